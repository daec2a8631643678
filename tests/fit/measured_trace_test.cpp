// The photodiode trace reader: the three light columns and the two axes
// read to the same transmission, the power level before the pull, and every
// fault named with its line and column.
#include "fit/MeasuredTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace taper;

namespace {

// A transmission that starts at 1 and dips with a cosine, row by row.
double transmissionAt(int i)
{
    // Stays between 0.8 and 1, so its logarithm is finite and the power made from it is positive.
    // A period is about 126 rows, so 200 rows pass through a full dip and into the next.
    return 0.9 + 0.1 * std::cos(0.05 * i);
}

// n rows of it, 10 um apart.
std::string many(int n)
{
    // Row i lands on line i + 2, after the header. std::to_string writes six decimals, so the
    // values read back can be off by up to 5e-7.
    std::string out = "elongation_um,transmission\n";
    for (int i = 0; i < n; ++i)
        out += std::to_string(10 * i) + "," + std::to_string(transmissionAt(i)) + "\n";
    return out;
}

}  // namespace

TEST(MeasuredTrace, EveryLightColumnAndAxisGivesTheSameTransmission)
{
    const int n = 200;
    // The three headers put their columns in different orders and add unknown ones, so columns
    // have to be found by name and extra ones skipped.
    std::string power = "# a photodiode in volts, a drift-free source\ntime_s,other,power\n";
    std::string loss = "elongation_um,loss_db\n";
    std::string fraction = "transmission,note,elongation_um\n";
    for (int i = 0; i < n; ++i) {
        const double t = transmissionAt(i);
        // The first 20 rows (the first 0.2 mm at 10 um a row) are before the
        // pull's beats: a level of 2.5 V with a little noise whose median is 2.5.
        const double volts = i < 21 ? 2.5 + (i % 3 - 1) * 0.01 : 2.5 * t;
        // Time starts at 100 s, not 0, so the elongation must be counted from the first row: 0.5 s
        // a row at 20 um/s gives 10 um a row, as in the other two files.
        power += std::to_string(100 + 0.5 * i) + ",x," + std::to_string(volts) + "\n";
        // Loss in dB is positive for lost light: a transmission of 0.9 is written as about 0.458.
        loss += std::to_string(10 * i) + "," + std::to_string(-10 * std::log10(t)) + "\n";
        fraction += std::to_string(t) + ",ignored," + std::to_string(10 * i) + "\n";
    }
    MeasuredTraceOptions timed;
    timed.pullSpeed_um_per_s = 20;  // 0.5 s a row: 10 um a row
    const MeasuredTrace fromPower = parseMeasuredTrace(power, "p.csv", timed);
    const MeasuredTrace fromLoss = parseMeasuredTrace(loss, "l.csv");
    const MeasuredTrace fromFraction = parseMeasuredTrace(fraction, "f.csv");
    EXPECT_EQ(fromPower.light, MeasuredTrace::Light::power);
    // The noisy rows hold 2.49, 2.50 and 2.51 in turn, seven of each over 21 rows, so the median
    // is 2.5.
    EXPECT_NEAR(fromPower.powerLevel, 2.5, 1e-12);
    for (const MeasuredTrace* t : {&fromPower, &fromLoss, &fromFraction}) {
        ASSERT_EQ(t->size(), std::size_t(n));
        // Starts at 21 because the earlier power rows carry the noisy level instead of the
        // transmission. The tolerance of 2e-6 leaves room for the six-decimal rounding of the
        // texts.
        for (int i = 21; i < n; ++i) {
            ASSERT_NEAR(t->elongation_um[i], 10.0 * i, 1e-9) << i;
            ASSERT_NEAR(t->transmission[i], transmissionAt(i), 2e-6) << i;
        }
    }
}

// The start time drops the rows before the pull; the elongation counts from it.
TEST(MeasuredTrace, StartTimeBeginsThePull)
{
    std::string text = "time_s,transmission\n";
    for (int i = 0; i < 100; ++i)
        text += std::to_string(i) + ",1\n";
    MeasuredTraceOptions o;
    o.pullSpeed_um_per_s = 3;
    o.start_s = 40;
    const MeasuredTrace t = parseMeasuredTrace(text, "t.csv", o);
    // Times 40 to 99 remain, 60 rows, so the row exactly at the start time is kept. It becomes
    // elongation 0, and the last is (99 - 40) * 3 = 177 um.
    ASSERT_EQ(t.size(), 60u);
    EXPECT_EQ(t.elongation_um.front(), 0);
    EXPECT_EQ(t.elongation_um.back(), 59 * 3);
}

// A gap in the axis stays: no rows are made up.
TEST(MeasuredTrace, AGapStaysAGap)
{
    std::string text = "elongation_um,transmission\n";
    for (int i = 0; i < 100; ++i)
        if (i < 40 || i >= 60)
            text += std::to_string(i) + ",0.5\n";
    const MeasuredTrace t = parseMeasuredTrace(text, "g.csv");
    ASSERT_EQ(t.size(), 80u);
    // Index 39 holds 39 um and index 40 holds 60 um, the rows on either side of the gap. Whole
    // numbers of this size are exact in a double, so the difference can be compared exactly.
    EXPECT_EQ(t.elongation_um[40] - t.elongation_um[39], 21);
}

struct Fault {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and made of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string text;
    std::string message;  // the whole what(), or its start when it ends in "..."
    // The default lets most rows of the table leave the options out; rows about the time axis set
    // them with speed().
    MeasuredTraceOptions options = {};
};

class MeasuredTraceFault : public testing::TestWithParam<Fault> { };

TEST_P(MeasuredTraceFault, IsNamedWithLineAndColumn)
{
    const Fault& f = GetParam();
    try {
        (void)parseMeasuredTrace(f.text, "m.csv", f.options);
        FAIL() << "accepted";
    } catch (const MeasuredTraceError& e) {
        const std::string what = e.what();
        // The three dots are cut from the expected text and the actual one is cut to the same
        // length. A shorter what() simply compares unequal, as substr from 0 does not throw.
        if (f.message.ends_with("..."))
            EXPECT_EQ(what.substr(0, f.message.size() - 3), f.message.substr(0, f.message.size() - 3));
        else
            EXPECT_EQ(what, f.message);
        // The error must fit on one line even though the texts it quotes from have several.
        EXPECT_EQ(what.find('\n'), std::string::npos);
    }
}

namespace {

MeasuredTraceOptions speed(double v)
{
    // Leaves the start time at its default, so cases using this differ in the speed alone.
    MeasuredTraceOptions o;
    o.pullSpeed_um_per_s = v;
    return o;
}

std::string withRow(const std::string& row)
{
    return many(40) + row + "\n";  // the row is on line 42
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, MeasuredTraceFault,
    testing::Values(
        Fault{"empty", "", "m.csv:1: no header naming the pull axis (elongation_um or time_s) and the light "
                           "(power, transmission or loss_db)"},
        Fault{"no_axis", "z_um,power\n1,2\n", "m.csv:1: no column elongation_um or time_s for the pull axis in "
                                             "the header 'z_um,power'"},
        Fault{"no_light", "# c\ntime_s,volts\n", "m.csv:2: no column power, transmission or loss_db for the "
                                                "light in the header 'time_s,volts'"},
        Fault{"two_axes", "time_s,elongation_um,power\n",
              "m.csv:1: ambiguous header: both time_s and elongation_um give the pull axis"},
        Fault{"two_lights", "elongation_um,power,loss_db\n",
              "m.csv:1: ambiguous header: both power and loss_db give the light"},
        Fault{"time_without_speed", "time_s,power\n",
              "m.csv:1: time_s: a time axis needs the pull speed (um/s) to give the elongation"},
        Fault{"speed_without_time", "elongation_um,power\n",
              "m.csv:1: elongation_um: the pull speed and start time apply to a time_s axis only", speed(2)},
        Fault{"zero_speed", "time_s,power\n", "m.csv: the pull speed 0 um/s is not a positive number",
              speed(0)},
        Fault{"nan_speed", "time_s,power\n", "m.csv: the pull speed nan um/s is not a positive number",
              speed(std::nan(""))},
        Fault{"not_a_number", withRow("410,abc"), "m.csv:42: transmission: 'abc' is not a number"},
        Fault{"empty_field", withRow(",0.5"), "m.csv:42: elongation_um: '' is not a number"},
        Fault{"infinite", withRow("410,inf"), "m.csv:42: transmission: 'inf' is not a finite number"},
        Fault{"nan", withRow("nan,0.5"), "m.csv:42: elongation_um: 'nan' is not a finite number"},
        Fault{"decimal_comma", withRow("410,0,5"),
              "m.csv:42: expected 2 fields as in the header, found 3 (numbers take a decimal point, not a "
              "comma)"},
        Fault{"short_row", withRow("410"), "m.csv:42: expected 2 fields as in the header, found 1"},
        Fault{"repeated_axis", withRow("390,0.5"),
              "m.csv:42: elongation_um: '390' does not increase (the row before has 390)"},
        Fault{"falling_axis", withRow("100,0.5"),
              "m.csv:42: elongation_um: '100' does not increase (the row before has 390)"},
        Fault{"negative_transmission", withRow("410,-0.01"), "m.csv:42: transmission: '-0.01' is negative"},
        Fault{"zero_power", "elongation_um,power\n1,0\n", "m.csv:2: power: '0' is not positive"},
        Fault{"negative_power", "elongation_um,power\n1,-3\n", "m.csv:2: power: '-3' is not positive"},
        Fault{"loss_beyond_any_fiber", "elongation_um,loss_db\n1,-4000\n",
              "m.csv:2: loss_db: '-4000' is no loss a fiber can have"},
        Fault{"power_out_of_range", "elongation_um,power\n" + [] {
                  std::string r;
                  for (int i = 0; i < 40; ++i)
                      r += std::to_string(i) + (i == 39 ? ",1e308\n" : ",1e-300\n");
                  return r;
              }(),
              "m.csv:41: power: 1e+308 over the level before the pull (1e-300) is out of range"},
        Fault{"too_few", many(31), "m.csv:32: only 31 rows; a trace needs at least 32"},
        Fault{"too_few_after_start", "time_s,power\n0,1\n1,1\n",
              "m.csv:3: only 2 rows from the start of the pull; a trace needs at least 32", speed(1)}),
    [](const testing::TestParamInfo<Fault>& row) { return std::string(row.param.name); });

// Exactly the fewest rows are enough.
TEST(MeasuredTrace, TheFewestRowsAreEnough)
{
    // Together with the refusal of many(31) in the table, this fixes the limit from both sides.
    EXPECT_EQ(parseMeasuredTrace(many(32), "m.csv").size(), 32u);
}
