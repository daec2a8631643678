/*
 * Checks how a table of z and radius values becomes a TargetProfile, and how bad tables are
 * refused. Most tests hand text straight to parseTargetProfile with a source name and the fiber
 * radius; the file tests go through readTargetProfile, which takes a path instead. Both report
 * trouble by throwing TargetProfileError, its message starting with the source name or path,
 * followed by a line number when a line is at fault. The tests compare those messages in full, so
 * rewording one in the parser means changing it here too.
 */
#include "fit/TargetProfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace taper;

namespace {

constexpr double r0_um = 62.5;

TEST(TargetProfile, ReadsSortsAndMirrors)
{
    // The point at -300 comes first in the text but must land third: its z is mirrored to 300,
    // then sorted between 150 and 1000. Mixed line endings, padded fields, a space in the header
    // and an exponent must not matter.
    const std::string text = "# measured 2026-05-01\r\n"
                             "\n"
                             "z_um, radius_um\r\n"
                             "  -300 , 40\n"
                             "# a comment between points\n"
                             "0,10.5\n"
                             "\n"
                             "150,20\n"
                             "1e3,62.5\n";
    const TargetProfile t = parseTargetProfile(text, "mem", r0_um);
    // An assertion, not an expectation: the loop below indexes four points and must not run on a
    // shorter profile.
    ASSERT_EQ(t.size(), 4u);
    const double z[] = {0, 150, 300, 1000};
    const double r[] = {10.5, 20, 40, 62.5};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.z_um[i], z[i]) << i;
        EXPECT_EQ(t.radius_um[i], r[i]) << i;
    }
}

// Radii a little above r0 are a gauge's noise on the untapered fiber: kept
// as measured up to 2 % above r0 and counted; the simulation's own r0 (a
// few ulp above it) is the fiber itself and not counted.
TEST(TargetProfile, KeepsRadiiALittleAboveR0AndCountsThem)
{
    struct Case {
        // Kept as text so that the parser, not the compiler, reads the digits.
        const char* radius;
        std::size_t aboveR0;
    };
    // The limit for r0 = 63 is 63 * 1.02 = 64.26, the last case; 64.27 below must throw. The
    // second case is one ulp above 63.
    for (const Case c :
         {Case{"63", 0}, Case{"63.00000000000001", 0}, Case{"63.05", 1}, Case{"64.26", 1}}) {
        const std::string text =
            std::string("z_um,radius_um\n0,30\n1,") + c.radius + "\n2," + c.radius + "\n3,62.9\n";
        const TargetProfile t = parseTargetProfile(text, "lab.csv", 63);
        // The radius stands in two rows, hence the factor 2; the rows with 30 and 62.9 lie below
        // r0 and add nothing.
        EXPECT_EQ(t.aboveR0, 2 * c.aboveR0) << c.radius;
        // Shows that the radius is not clamped to r0.
        EXPECT_EQ(t.radius_um[1], std::stod(c.radius)) << c.radius;
    }
    EXPECT_THROW(parseTargetProfile("z_um,radius_um\n0,30\n1,50\n2,64.27\n", "lab.csv", 63),
                 TargetProfileError);
}

struct Malformed {
    // Only labels a failure; the parser never sees it.
    const char* what;
    const char* text;
    const char* message;  // the whole message after "bad.csv:"
};

class MalformedTarget : public testing::TestWithParam<Malformed> { };

TEST_P(MalformedTarget, IsRefusedWithItsLine)
{
    const Malformed& c = GetParam();
    try {
        parseTargetProfile(std::string(c.text), "bad.csv", r0_um);
        FAIL() << c.what << " was accepted";
    } catch (const TargetProfileError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("bad.csv:") + c.message) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedTarget,
    testing::Values(
        Malformed{"empty", "", "1: no header 'z_um,radius_um'"},
        Malformed{"comments only", "# x\n\n", "2: no header 'z_um,radius_um'"},
        Malformed{"no header", "0,1\n1,2\n2,3\n",
                  "1: expected the header 'z_um,radius_um', found '0,1'"},
        Malformed{"swapped header", "radius_um,z_um\n",
                  "1: expected the header 'z_um,radius_um', found 'radius_um,z_um'"},
        Malformed{"diameters", "z_um,diameter_um\n0,20\n1,40\n2,60\n",
                  "1: expected the header 'z_um,radius_um', found 'z_um,diameter_um'"},
        Malformed{"z in mm", "z_mm,radius_um\n0,20\n",
                  "1: expected the header 'z_um,radius_um', found 'z_mm,radius_um'"},
        Malformed{"third column", "z_um,radius_um,note\n",
                  "1: expected the header 'z_um,radius_um', found 'z_um,radius_um,note'"},
        Malformed{"bad number", "z_um,radius_um\n0,1\n1,2x\n", "3: bad number '2x'"},
        Malformed{"empty field", "z_um,radius_um\n0,\n", "2: bad number ''"},
        Malformed{"three columns", "z_um,radius_um\n# c\n0,1,2\n",
                  "3: expected 2 columns (z_um,radius_um), found 3"},
        Malformed{"one column", "z_um,radius_um\n5\n",
                  "2: expected 2 columns (z_um,radius_um), found 1"},
        Malformed{"two points", "z_um,radius_um\n0,1\n1,2\n\n",
                  "4: only 2 points; a target profile needs at least 3"},
        Malformed{"infinite", "z_um,radius_um\n0,1\ninf,2\n", "3: value 'inf' is not finite"},
        Malformed{"not a number", "z_um,radius_um\n0,nan\n", "2: value 'nan' is not finite"},
        Malformed{"overflow", "z_um,radius_um\n1e999,1\n", "2: bad number '1e999'"},
        Malformed{"negative radius", "z_um,radius_um\n0,1\n1,-0.5\n", "3: negative radius -0.5"},
        Malformed{"far above r0", "z_um,radius_um\n0,1\n1,2\n2,63.8\n",
                  "4: radius 63.8 um is more than 2 % above the fiber radius r0 = 62.5 um"},
        Malformed{"z beyond any taper", "z_um,radius_um\n0,1\n1e308,2\n",
                  "3: z 1e+308 um is farther from the taper centre than any taper reaches (1723060 um: "
                  "the half fiber laid out at the largest L0 and x0 with the fewest segments, drawn by "
                  "x0 / 2 in the fewest steps)"},
        Malformed{"mirrored z beyond any taper", "z_um,radius_um\n-1723061,2\n",
                  "2: z -1723061 um is farther from the taper centre than any taper reaches (1723060 "
                  "um: the half fiber laid out at the largest L0 and x0 with the fewest segments, "
                  "drawn by x0 / 2 in the fewest steps)"}));

TEST(TargetProfile, FileErrorsNameTheFile)
{
    const std::string missing = testing::TempDir() + "no_such_target.csv";
    try {
        readTargetProfile(missing, r0_um);
        FAIL() << "a missing file was read";
    } catch (const TargetProfileError& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": cannot read the file");
    }

    const std::string path = testing::TempDir() + "target_profile_test.csv";
    {
        std::ofstream out(path);
        out << "z_um,radius_um\n0,5\n10,6\nabc,7\n";
    }
    try {
        readTargetProfile(path, r0_um);
        FAIL() << "a bad file was read";
    } catch (const TargetProfileError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":4: bad number 'abc'");
    }
    std::remove(path.c_str());

    // A folder is named as one, not read as an empty table.
    try {
        readTargetProfile(testing::TempDir(), r0_um);
        FAIL() << "a folder was read";
    } catch (const TargetProfileError& e) {
        EXPECT_EQ(std::string(e.what()), testing::TempDir() + ": is a folder, not a target profile");
    }
}

// A spreadsheet's byte-order mark before the header is no part of it.
TEST(TargetProfile, ByteOrderMarkBeforeTheHeaderIsSkipped)
{
    // The escape \xBF ends at the z because z is no hex digit; a header starting with a to f would
    // need the literal split there.
    const TargetProfile t =
        parseTargetProfile("\xEF\xBB\xBFz_um,radius_um\n0,10\n1,20\n2,30\n", "excel.csv", r0_um);
    EXPECT_EQ(t.size(), 3u);
}

}  // namespace
