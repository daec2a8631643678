// Parameters files: what is written reads back to the same doubles, a file
// sets only what it names, and a bad file changes nothing and names the
// file and the line or the parameter.

#include "text/ParameterFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
        // The JSON library's own refusals, with the line, never its exception.
        BadFile{"overflow", "{\"parameters\": {\"x0\": 12,\n\"L0\": -1e400}}",
                "run.json:2: L0: -1e400 is out of range; allowed: 0.1 to 1000 [mm]"},
        BadFile{"overflowElsewhere", "{\"passes\": 1e999,\n\"parameters\": {\"x0\": 12}}",
                "run.json:1: the number 1e999 is beyond the range of a double"},
        // Which of two would win is a guess: both are refused, at the second.
        BadFile{"twice", "{\"parameters\": {\"x0\": 12,\n\"L0\": 8,\n\"x0\": 13}}",
                "run.json:3: 'x0' is given twice"},
        BadFile{"groupTwice", "{\"parameters\": {\"x0\": 12},\n\"parameters\": {}}",
                "run.json: the \"parameters\" object is given twice"},
        BadFile{"keyWithBreak", "{\"parameters\": {\"x0\": 12,\n\"x\\n\\u001b0\": 1}}",
                "run.json:2: unknown parameter 'x\\n\\u001b0'"},
        BadFile{"empty", "",
                "run.json:1: not JSON: syntax error while parsing value - unexpected "
                "end of input; expected '[', '{', or a literal"}),
    [](const testing::TestParamInfo<BadFile>& row) { return std::string(row.param.name); });

// A front end's narrower rule (the window's boxes) refuses a value the
// table takes, with the reader's words around its own, and changes nothing.
TEST(ParameterFile, NarrowerRuleOfTheFrontEndRefuses)
{
    const ParameterCheck oneDecimal = [](const ParameterInfo& p, double v) {
        return p.name == "L0" && v * 10 != std::floor(v * 10) ? std::string("has more than 1 decimal")
                                                              : std::string();
    };
    FormValues values = initialFormValues();
    OpticsValues optics = initialOpticsValues();
    applyParameterFile("{\"parameters\": {\"L0\": 8.5}}", "p.json", values, optics, oneDecimal);
    EXPECT_EQ(values[parameterAt("L0")], 8.5);
    try {
        applyParameterFile("{\"parameters\": {\"x0\": 12,\n\"L0\": 8.25}}", "p.json", values, optics,
                           oneDecimal);
        FAIL() << "accepted";
    } catch (const ParameterFileError& e) {
        EXPECT_STREQ(e.what(), "p.json:2: L0: 8.25 has more than 1 decimal");
    }
    EXPECT_EQ(values[parameterAt("L0")], 8.5);
    EXPECT_EQ(values[parameterAt("x0")], initialFormValues()[parameterAt("x0")]);
}

// What is not a parameters file is refused before it is parsed: a folder,
// and a file too large to be one (refused by its size, unread).
TEST(ParameterFile, FolderAndOversizedFileAreNamed)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "parameter_file_test";
    std::filesystem::create_directories(dir);
    const std::string big = (dir / "big.json").string();
    {
        std::ofstream out(big, std::ios::binary);
        out << "{\"parameters\": {\"x0\": 12}}";
    }
    // Sparse: the limit is that of a heat program's file, and the file is
    // refused by its size without being read.
    std::filesystem::resize_file(big, maxParameterFileBytes + 1);
    FormValues values = initialFormValues();
    OpticsValues optics = initialOpticsValues();
    const std::pair<std::string, std::string> cases[] = {
        {dir.string(), dir.string() + ": is a folder, not a parameters file"},
        {big, big + ": larger than 1 GB, more than a parameters file ever holds"},
    };
    for (const auto& [path, message] : cases) {
        try {
            readParameterFile(path, values, optics);
            ADD_FAILURE() << path;
        } catch (const ParameterFileError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(values, initialFormValues());
    std::filesystem::remove_all(dir);
}

// A tabulated heat program travels in the file: its rows come back bit for
// bit, a file without one says so, and a draw heated by the polynomial
// writes no member at all.
TEST(ParameterFile, HeatProgramReadsBackExactly)
{
    const FormValues values = initialFormValues();
    const OpticsValues optics = initialOpticsValues();
    HotZoneProgram table;
    table.x_um = {0, 0.1 + 0.2, 1234.5678901234567, 9.99e5};
    table.hot_zone_um = {4000, 3999.999999999999, 1e-3, 1e6};
    const std::string text = parameterFileText(values, optics, &table);
    EXPECT_EQ(text.substr(0, parameterFileText(values, optics).size() - 3),
              parameterFileText(values, optics).substr(0, parameterFileText(values, optics).size() - 3));
    EXPECT_NE(text.find("\n  \"hot_zone_program\": [\n    [0, 4000],\n    [0.30000000000000004, "
                        "3999.999999999999],\n"),
              std::string::npos)
        << text;

    FormValues readValues{};
    OpticsValues readOptics{};
    std::optional<HotZoneProgram> read;
    applyParameterFile(text, "p.json", readValues, readOptics, {}, &read);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->x_um, table.x_um);
    EXPECT_EQ(read->hot_zone_um, table.hot_zone_um);
    EXPECT_EQ(readValues, values);

    // The member may come first; a file without it resets the program.
    applyParameterFile("{\"hot_zone_program\": [[0, 5]], \"parameters\": {}}", "p.json", readValues,
                       readOptics, {}, &read);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hot_zone_um, std::vector<double>{5});
    applyParameterFile(parameterFileText(values, optics), "p.json", readValues, readOptics, {}, &read);
    EXPECT_FALSE(read);
    EXPECT_EQ(parameterFileText(values, optics).find("hot_zone_program"), std::string::npos);
}

// A bad program is refused as taper-sim --hot-zone refuses its file, naming
// the line of the row at fault, and nothing changes: not the values, not
// the program held before.
TEST(ParameterFile, BadHeatProgramNamesTheRowsLine)
{
    const std::string head = "{\"parameters\": {\"x0\": 12},\n\"hot_zone_program\": ";
    const std::pair<std::string, std::string> cases[] = {
        {"{\"x_um\": [0]}}", "run.json:2: hot_zone_program: not an array of rows [x_um, hot_zone_um]"},
        {"[]}", "run.json:2: hot_zone_program: no rows; a heat program needs at least one"},
        {"[\n[0, 10],\n[5, \"11\"]]}", "run.json:4: hot_zone_program: row 2 is not two numbers [x_um, hot_zone_um]"},
        {"[\n[0, 10, 1]]}", "run.json:3: hot_zone_program: row 1 is not two numbers [x_um, hot_zone_um]"},
        {"[\n[0, 10],\n[[5], 10]]}", "run.json:4: hot_zone_program: row 2 is not two numbers [x_um, hot_zone_um]"},
        {"[\n[0, 10],\n7]}", "run.json:4: hot_zone_program: row 2 is not two numbers [x_um, hot_zone_um]"},
        {"[\n[0, 10],\n[]]}", "run.json:4: hot_zone_program: row 2 is not two numbers [x_um, hot_zone_um]"},
        {"[\n[0, 10],\n[5, 10],\n[5, 12]]}", "run.json:5: hot_zone_program: the extrusion '5' does not increase"},
        {"[\n[-1, 10]]}", "run.json:3: hot_zone_program: negative extrusion '-1'"},
        {"[\n[0, 10],\n  [1, 0]]}", "run.json:4: hot_zone_program: the hot zone '0' is not positive"},
        {"[\n[0, 1e7]]}",
         "run.json:3: hot_zone_program: the hot zone '1e+07' is longer than the largest L0 (1000 mm)"},
        {"[[0, 10]],\n\"hot_zone_program\": [[0, 11]]}", "run.json: the \"hot_zone_program\" member is given twice"},
    };
    for (const auto& [tail, message] : cases) {
        FormValues values = initialFormValues();
        OpticsValues optics = initialOpticsValues();
        std::optional<HotZoneProgram> program = HotZoneProgram{{0}, {1}};
        try {
            applyParameterFile(head + tail, "run.json", values, optics, {}, &program);
            ADD_FAILURE() << "accepted: " << tail;
        } catch (const ParameterFileError& e) {
            EXPECT_EQ(std::string(e.what()), message) << tail;
        }
        EXPECT_EQ(values, initialFormValues());
        ASSERT_TRUE(program);
        EXPECT_EQ(program->hot_zone_um, std::vector<double>{1});
    }
}

}  // namespace
