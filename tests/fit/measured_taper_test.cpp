// A taper's profile read for its transmission: the three forms told apart,
// a half profile mirrored, and each refusal naming its line.
#include "fit/MeasuredTaper.h"
#include "fit/TargetProfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace taper;

namespace {

// The 2 % band around this radius is 1.25 um wide on either side, 61.25 to 63.75. The accepted
// ends 62 and 63 lie inside it, and the refused 63.8 just outside.
constexpr double r0_um = 62.5;

}  // namespace

TEST(MeasuredTaper, ReadsTheThreeForms)
{
    // As taper-sim --profile writes it: the segments, outer end first.
    const MeasuredTaper drawn = parseMeasuredTaper(
        "index,z_um,radius_um,length_um,temperature_k\n0,0,62.5,10,300\n1,10,40,20,1800\n2,30,20,5,1900\n",
        "p.csv", r0_um);
    // ASSERT, because the next lines index the second segment.
    ASSERT_EQ(drawn.halfProfile.size(), 3u);
    EXPECT_EQ(drawn.halfProfile[1].radius, 40);
    EXPECT_EQ(drawn.halfProfile[1].length, 20);
    // A drawn profile fills halfProfile and leaves the z table empty; the z,radius forms do the
    // reverse. The emptiness checks here and below pin that split.
    EXPECT_TRUE(drawn.z_um.empty());

    // A whole taper, starting at r0 (within 2 %), anywhere in z.
    const MeasuredTaper whole =
        parseMeasuredTaper("z_um,radius_um\n-50,62\n0,10\n# waist\n50,63\n", "w.csv", r0_um);
    // Positions are kept as given, negative ones too, and the comment row between the points adds
    // nothing.
    EXPECT_EQ(whole.z_um, (std::vector<double>{-50, 0, 50}));
    EXPECT_EQ(whole.radius_um, (std::vector<double>{62, 10, 63}));
    EXPECT_TRUE(whole.halfProfile.empty());

    // A half profile from the centre: mirrored, its point at z = 0 once.
    const MeasuredTaper half = parseMeasuredTaper("z_um,radius_um\n0,0.1\n20,30\n40,62.5\n", "h.csv", r0_um);
    // Three rows become five: the rows at 20 and 40 gain mirror images, and the one at 0 is its
    // own.
    EXPECT_EQ(half.z_um, (std::vector<double>{-40, -20, 0, 20, 40}));
    EXPECT_EQ(half.radius_um, (std::vector<double>{62.5, 30, 0.1, 30, 62.5}));
    const MeasuredTaper offCentre = parseMeasuredTaper("z_um,radius_um\n5,9\n40,62.5\n", "h.csv", r0_um);
    // With no point at z = 0 both rows are mirrored, so two become four and the span from -5 to 5
    // has no point inside it.
    EXPECT_EQ(offCentre.z_um, (std::vector<double>{-40, -5, 5, 40}));
}

// One row of the table: a label for failure output, the file's text, and the error expected for
// it. The message starts with the line number, since the test puts the file name in front.
struct Refused {
    const char* what;
    const char* text;
    const char* message;  // after "bad.csv:"
};

class RefusedTaper : public testing::TestWithParam<Refused> { };

TEST_P(RefusedTaper, NamesItsLine)
{
    const Refused& c = GetParam();
    try {
        // The name passed here must match the prefix expected in the catch below.
        parseMeasuredTaper(std::string(c.text), "bad.csv", r0_um);
        FAIL() << c.what << " was accepted";
    } catch (const TargetProfileError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("bad.csv:") + c.message) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedTaper,
    testing::Values(
        Refused{"no header", "0,1\n",
                "1: expected the header 'index,z_um,radius_um,length_um,temperature_k' or "
                "'z_um,radius_um', found '0,1'"},
        Refused{"one point", "z_um,radius_um\n0,62.5\n", "2: only 1 points; a taper needs at least 2"},
        Refused{"z repeated", "z_um,radius_um\n0,62.5\n1,30\n1,31\n2,62.5\n",
                "4: z 1 um does not increase (line 3: 1 um)"},
        Refused{"z falling", "z_um,radius_um\n0,10\n# c\n2,30\n1,62.5\n",
                "5: z 1 um does not increase (line 4: 2 um)"},
        Refused{"zero radius", "z_um,radius_um\n0,62.5\n1,0\n2,62.5\n", "3: radius 0 um is not positive"},
        Refused{"negative radius", "z_um,radius_um\n0,62.5\n1,-1\n2,62.5\n", "3: negative radius -1"},
        Refused{"far above r0", "z_um,radius_um\n0,62.5\n1,63.8\n2,62.5\n",
                "3: radius 63.8 um is more than 2 % above the fiber radius r0 = 62.5 um"},
        Refused{"whole taper thin at its far end", "z_um,radius_um\n0,62.5\n1,30\n2,40\n",
                "4: the profile ends at radius 40 um, 22.5 um (36 %) below the fiber radius r0 = 62.5 "
                "um; a taper's ends lie within 2 % of it"},
        Refused{"half profile thin at its outer end", "z_um,radius_um\n0,5\n1,30\n2,60\n",
                "4: the profile ends at radius 60 um, 2.5 um (4 %) below the fiber radius r0 = 62.5 "
                "um; a taper's ends lie within 2 % of it"},
        Refused{"negative z not starting at r0", "z_um,radius_um\n-5,30\n5,62.5\n",
                "2: the profile starts at radius 30 um, 32.5 um (52 %) below the fiber radius r0 = "
                "62.5 um; a taper's ends lie within 2 % of it"},
        Refused{"drawn, outer end thin", "index,z_um,radius_um,length_um,temperature_k\n0,0,50,1,300\n1,1,20,1,300\n",
                "2: the profile starts at radius 50 um, 12.5 um (20 %) below the fiber radius r0 = "
                "62.5 um; a taper's ends lie within 2 % of it"},
        Refused{"drawn, empty segment", "index,z_um,radius_um,length_um,temperature_k\n0,0,62.5,0,300\n1,1,20,1,300\n",
                "2: length 0 um is not positive"},
        Refused{"drawn, four columns", "index,z_um,radius_um,length_um,temperature_k\n0,0,62.5,1\n",
                "2: expected 5 columns (index,z_um,radius_um,length_um,temperature_k), found 4"}));
