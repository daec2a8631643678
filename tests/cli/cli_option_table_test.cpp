// taper-sim's option tables: what the parser, the manual and the conflict
// checks read from them.
#include "cli/Conflicts.h"
#include "cli/OptionTable.h"
#include "sim/SimulationParameters.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

using namespace taper;

namespace {

TEST(OptionTableTest, EveryNameIsDeclaredOnceAndNoParameterIsShadowed)
{
    std::set<std::string> declared, manualOnlyNames;
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table) {
            if (row.has(manualOnly)) {
                manualOnlyNames.insert(row.name);
                continue;
            }
            EXPECT_TRUE(declared.insert(row.name).second) << row.name << " is in two tables";
            forEachParameterGroup([&](const auto& group) {
                for (const ParameterInfo& p : group.rows)
                    EXPECT_NE(p.name, row.name) << "an option hides parameter " << row.name;
            });
        }
    for (const std::string& name : manualOnlyNames)
        EXPECT_TRUE(declared.count(name)) << "--" << name << " is described but not declared";
}

// The refusal of the arguments, or empty.
QString faultOf(QStringList arguments)
{
    QCommandLineParser parser;
    declareOptions(parser);
    arguments.prepend(QStringLiteral("taper-sim"));
    EXPECT_TRUE(parser.parse(arguments)) << parser.errorText().toStdString();
    return conflictFault(parser);
}

// Each option that can write standard output, as it asks for it.
std::vector<QStringList> stdoutTakers()
{
    std::vector<QStringList> takers;
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table)
            if (row.stdoutConflict)
                takers.push_back(
                    {QStringLiteral("--") + QLatin1String(row.name),
                     row.has(ownsStdout) ? QStringLiteral("1.3:1.5:0.1") : QStringLiteral("-")});
    return takers;
}

TEST(OptionTableTest, StandardOutputHasOneWriter)
{
    const std::vector<QStringList> takers = stdoutTakers();
    ASSERT_GE(takers.size(), 6u);  // profile, recipe, adiabaticity, transmission, its trace, spectrum
    for (std::size_t i = 0; i < takers.size(); ++i) {
        EXPECT_TRUE(faultOf(takers[i]).isEmpty()) << takers[i].join(' ').toStdString();
        for (const char* results : {"--json", "--compare-analytic"}) {
            EXPECT_FALSE(faultOf(takers[i] + QStringList{QLatin1String(results)}).isEmpty())
                << takers[i].join(' ').toStdString() << " with " << results;
        }
        for (std::size_t j = 0; j < takers.size(); ++j) {
            if (i == j)
                continue;
            EXPECT_FALSE(faultOf(takers[i] + takers[j]).isEmpty())
                << takers[i].join(' ').toStdString() << " with " << takers[j].join(' ').toStdString();
        }
    }
    // Written to files, they go together.
    EXPECT_TRUE(faultOf({"--profile", "p.csv", "--recipe", "r.csv", "--adiabaticity", "a.csv", "--json"})
                    .isEmpty());
}

TEST(OptionTableTest, SweepsAndModeListsRefuseWhatTheyCannotWrite)
{
    struct Case {
        QStringList arguments;
        const char* refusal;  // part of it; empty: accepted
    };
    const Case cases[] = {
        {{"--sweep", "x0=1:2:1", "--outline", "o.svg"}, "--outline applies to one run"},
        {{"--sweep", "x0=1:2:1", "--plot-fit", "f.svg"}, "--plot-fit applies to one run"},
        {{"--sweep", "x0=1:2:1", "--adiabaticity", "a.csv"}, "adds a worst_adiabaticity_ratio column"},
        {{"--sweep", "x0=1:2:1", "--transmission", "-"}, ""},
        {{"--sweep", "x0=1:2:1", "--progress", "--jobs", "2"}, ""},
        {{"--modes", "10", "--sweep", "x0=1:2:1"}, "--sweep does not go with it"},
        {{"--modes", "10", "--recipe", "r.csv"}, "--recipe does not go with it"},
        {{"--modes", "10", "--json", "--mode-model", "scalar"}, ""},
        {{"--hot-zone", "h.csv", "--modes", "10"}, "--modes does not go with it"},
    };
    for (const Case& c : cases) {
        const QString fault = faultOf(c.arguments);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        } else {
            EXPECT_TRUE(fault.contains(QLatin1String(c.refusal)))
                << c.arguments.join(' ').toStdString() << ": " << fault.toStdString();
        }
    }
}

TEST(OptionTableTest, ManualRowsStartTheHelpAtOneColumn)
{
    const OptionTable table = {
        {.name = "json", .valueName = "", .help = QStringLiteral("One object.")},
        {.name = "adiabaticity", .valueName = "FILE", .help = QStringLiteral("Fits.\nSecond line.")},
        {.name = "plot-spectrum", .valueName = "FILE", .help = QStringLiteral("Too long to share.")},
    };
    EXPECT_EQ(manualRows(table).toStdString(), "  --json              One object.\n"
                                               "  --adiabaticity FILE Fits.\n"
                                               "                      Second line.\n"
                                               "  --plot-spectrum FILE\n"
                                               "                      Too long to share.\n");
}

}  // namespace
