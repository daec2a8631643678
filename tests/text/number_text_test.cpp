// The number formatter against texts worked out by hand, against printf in
// the C locale (an independent formatter with the same rules) and by reading
// its texts back.
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace {

using taper::fixedNumber;
using taper::shortestNumber;
using taper::significantNumber;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Known {
    const char* text;
    std::string (*format)(double, int);
    double value;
    int digits;  // decimals or significant digits; unused by the shortest form
};

void PrintTo(const Known& k, std::ostream* out)
{
    *out << '"' << k.text << '"';
}

std::string shortest(double v, int)
{
    return shortestNumber(v);
}

class KnownText : public testing::TestWithParam<Known> { };

TEST_P(KnownText, IsWritten)
{
    const Known& k = GetParam();
    EXPECT_EQ(k.format(k.value, k.digits), k.text);
}

INSTANTIATE_TEST_SUITE_P(
    NumberText, KnownText,
    testing::Values(
        Known{"0.1", shortest, 0.1, 0}, Known{"14.877123", shortest, 14.877123, 0},
        Known{"1e-07", shortest, 1e-7, 0}, Known{"1e+06", shortest, 1e6, 0},
        Known{"123456", shortest, 123456, 0}, Known{"1e+22", shortest, 1e22, 0},
        Known{"-273.15", shortest, -273.15, 0}, Known{"5e-324", shortest, 4.9406564584124654e-324, 0},
        Known{"1.7976931348623157e+308", shortest, 1.7976931348623157e308, 0},
        Known{"-0", shortest, -0.0, 0}, Known{"0", shortest, 0.0, 0}, Known{"nan", shortest, nan, 0},
        Known{"nan", shortest, -nan, 0}, Known{"inf", shortest, inf, 0},
        Known{"-inf", shortest, -inf, 0},
        // fixed: as short as reads back, or with so many decimals
        Known{"1000000", fixedNumber, 1e6, -1}, Known{"0.033", fixedNumber, 0.033, -1},
        Known{"0.0000001", fixedNumber, 1e-7, -1}, Known{"-1.250", fixedNumber, -1.25, 3},
        Known{"2", fixedNumber, 2.5, 0}, Known{"0.30000000000000004441", fixedNumber, 0.1 + 0.2, 20},
        Known{"-0.0", fixedNumber, -0.0, 1}, Known{"nan", fixedNumber, -nan, 2},
        Known{"-inf", fixedNumber, -inf, 2},
        // significant digits, as %g: no trailing zeros, exponent from 1e-5 and 10^digits
        Known{"0.0460631", significantNumber, 0.046063149, 6},
        Known{"62.9685", significantNumber, 62.96849, 6}, Known{"1e+06", significantNumber, 1e6, 6},
        Known{"123457", significantNumber, 123456.7, 6}, Known{"1e-05", significantNumber, 1e-5, 6},
        Known{"0.0001", significantNumber, 1e-4, 6},
        Known{"225.81797733611401", significantNumber, 225.81797733611401, 17},
        Known{"38.2", significantNumber, 764 * 0.05, 15}, Known{"-0", significantNumber, -0.0, 6},
        Known{"nan", significantNumber, nan, 6}, Known{"inf", significantNumber, inf, 4}));

// Doubles spread over every exponent, signs and a few special patterns.
std::vector<double> sampleDoubles()
{
    std::mt19937_64 random(20261216);
    std::vector<double> out;
    while (out.size() < 200000) {
        const double v = std::bit_cast<double>(random());
        if (std::isfinite(v))
            out.push_back(v);
    }
    std::uniform_real_distribution<double> ordinary(-1e4, 1e4);
    for (int i = 0; i < 100000; ++i)
        out.push_back(ordinary(random));
    for (double v :
         {0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 5e-324, 2.2250738585072014e-308, 9007199254740993.0})
        out.push_back(v);
    return out;
}

TEST(NumberText, ShortestReadsBackAsTheSameDouble)
{
    for (double v : sampleDoubles()) {
        const std::string text = shortestNumber(v);
        double back = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_TRUE(res.ec == std::errc() && res.ptr == text.data() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << text;
        // No shorter than it must be, no longer than 17 significant digits.
        ASSERT_LE(text.size(), significantNumber(v, 17).size()) << text;
    }
}

TEST(NumberText, FixedAndSignificantMatchPrintfInTheCLocale)
{
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    char buf[2000];
    for (double v : sampleDoubles()) {
        if (std::fabs(v) > 1e30 || std::fabs(v) < 1e-30)
            continue;  // keeps the fixed texts short; the exponents are covered by %g
        for (int digits : {1, 3, 6, 10, 15, 17, 25}) {
            std::snprintf(buf, sizeof buf, "%.*g", digits, v);
            ASSERT_EQ(significantNumber(v, digits), buf) << digits;
            std::snprintf(buf, sizeof buf, "%.*f", digits, v);
            ASSERT_EQ(fixedNumber(v, digits), buf) << digits;
        }
    }
}

TEST(NumberText, ExtremeLengthsAreWhole)
{
    // The largest double in plain digits, the smallest with every decimal
    // and beyond: no truncation at a buffer's end.
    EXPECT_EQ(fixedNumber(1.7976931348623157e308).size(), 309u);
    EXPECT_EQ(fixedNumber(-1.7976931348623157e308, 2).size(), 313u);
    const std::string tiny = fixedNumber(5e-324, 1100);
    EXPECT_EQ(tiny.size(), 1102u);
    // 2^-1074 = 5^1074 / 10^1074: 1074 decimals ending in 5, then zeros.
    EXPECT_EQ(tiny.substr(0, 8), "0.000000");
    EXPECT_EQ(tiny.substr(1073, 4), "6250");
    EXPECT_EQ(tiny.find_first_not_of('0', 1076), std::string::npos);
    char buf[2000];
    std::snprintf(buf, sizeof buf, "%.800g", 5e-324);
    EXPECT_EQ(significantNumber(5e-324, 800), buf);
}

}  // namespace

TEST(NumberText, TransmissionPercentHasTheDecimalsItsErrorNeeds)
{
    // Worked by hand: the error in percent against half a unit of the last
    // decimal, two decimals at least and six at most.
    EXPECT_EQ(taper::transmissionPercent(0.9812345, 0.004), "98.12");  // 0.4 %: two
    EXPECT_EQ(taper::transmissionPercent(0.999075, 1e-6), "99.9075");  // 0.0001 %: four
    EXPECT_EQ(taper::transmissionPercent(0.9999999, 4.9e-7), "99.99999");  // 0.000049 %: five
    EXPECT_EQ(taper::transmissionPercent(0.5, 1e-12), "50.000000");  // below all: six
    EXPECT_EQ(taper::transmissionPercent(0.97, 0), "97.00");  // no error known: two
    EXPECT_EQ(taper::transmissionPercent(0.97, std::nan("")), "97.00");  // nor a NaN
}
