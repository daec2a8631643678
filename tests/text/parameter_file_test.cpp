// Parameters files: what is written reads back to the same doubles, a file
// sets only what it names, and a bad file changes nothing and names the
// file and the line or the parameter.

#include "text/ParameterFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace taper;

namespace {

TEST(ParameterFile, WrittenValuesReadBackExactly)
{
    FormValues values = initialFormValues();
    OpticsValues optics = initialOpticsValues();
    // Values whose shortest text is long, the extremes of the ranges, a negative.
    values[parameterAt("x0")] = 0.1 + 0.2;
    values[parameterAt("L1")] = -1000;
    values[parameterAt("A")] = -7.766000000000001;
    values[parameterAt("segments")] = 65000;
    optics[parameterAt(opticsParameters, "wavelength")] = 1.3100000000000003;

    FormValues readValues{};
    OpticsValues readOptics{};
    applyParameterFile(parameterFileText(values, optics), "p.json", readValues, readOptics);
    EXPECT_EQ(readValues, values);
    EXPECT_EQ(readOptics, optics);
}

TEST(ParameterFile, SetsOnlyWhatItNamesAndIgnoresOtherMembers)
{
    // A --json report is a parameters file: its results are not parameters.
    const std::string text = R"({"parameters": {"x0": 15, "n-outside": 1.33}, "taper_length_um": 1e4})";
    FormValues values = initialFormValues();
    OpticsValues optics = initialOpticsValues();
    applyParameterFile(text, "p.json", values, optics);
    FormValues expected = initialFormValues();
    expected[parameterAt("x0")] = 15;
    OpticsValues expectedOptics = initialOpticsValues();
    expectedOptics[parameterAt(opticsParameters, "n-outside")] = 1.33;
    EXPECT_EQ(values, expected);
    EXPECT_EQ(optics, expectedOptics);
}

struct BadFile {
    const char* name;
    const char* text;
    const char* message;  // what() exactly
};

class ParameterFileFault : public testing::TestWithParam<BadFile> { };

TEST_P(ParameterFileFault, NamesFileAndLineOrKeyAndChangesNothing)
{
    FormValues values = initialFormValues();
    OpticsValues optics = initialOpticsValues();
    // Every bad file names a valid x0 first: it must not be applied.
    try {
        applyParameterFile(GetParam().text, "run.json", values, optics);
        FAIL() << "accepted";
    } catch (const ParameterFileError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    EXPECT_EQ(values, initialFormValues());
    EXPECT_EQ(optics, initialOpticsValues());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterFileFault,
    testing::Values(
        BadFile{"syntax", "{\n  \"parameters\": {\n    \"x0\": 12,\n    \"L0\": 8,,\n  }\n}\n",
                "run.json:4: not JSON: syntax error while parsing object key - unexpected ','; "
                "expected string literal"},
        BadFile{"unknownKey", "{\"parameters\": {\n\"x0\": 12,\n\"x9\": 1}}",
                "run.json:3: unknown parameter 'x9'"},
        BadFile{"outOfRange", "{\"parameters\": {\"x0\": 12,\n\n \"laserpower\" : 2000}}",
                "run.json:3: laserpower: 2000 is out of range; allowed: 0.2 to 1000 [W]"},
        BadFile{
            "notWhole", "{\"parameters\": {\"x0\": 12, \"segments\": 1000.5}}",
            "run.json:1: segments: 1000.5 is not a whole number; allowed: whole numbers 100 to 65000"},
        BadFile{"string", "{\"parameters\": {\"x0\": 12,\n\"L0\": \"8\"}}",
                "run.json:2: L0: \"8\" is not a number; allowed: 0.1 to 1000 [mm]"},
        BadFile{"opticsRange", "{\"parameters\": {\"x0\": 12,\n\"n-core\": 0.5}}",
                "run.json:2: n-core: 0.5 is out of range; allowed: 1 to 4"},
        BadFile{"noGroup", "{\"x0\": 12}", "run.json: not a parameters file (no \"parameters\" object)"},
        BadFile{"empty", "",
                "run.json:1: not JSON: syntax error while parsing value - unexpected "
                "end of input; expected '[', '{', or a literal"}),
    [](const testing::TestParamInfo<BadFile>& row) { return std::string(row.param.name); });

}  // namespace
