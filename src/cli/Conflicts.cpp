#include "cli/Conflicts.h"

#include "cli/OptionTable.h"

namespace taper {

namespace {

QString given(const QCommandLineParser& parser, const char* name)
{
    const QString key = QString::fromLatin1(name);
    return parser.isSet(key) ? key : QString();
}

// Given, and writing standard output: --NAME - for an option that may, or
// any value of one that always does.
bool takesStdout(const QCommandLineParser& parser, const OptionRow& row)
{
    if (!row.stdoutConflict || !parser.isSet(QString::fromLatin1(row.name)))
        return false;
    return row.has(ownsStdout) || parser.value(QString::fromLatin1(row.name)) == QLatin1String("-");
}

QString refusal(const char* message, const OptionRow& other)
{
    return QString::fromLatin1(message).replace(QLatin1String("%1"),
                                                QStringLiteral("--") + QLatin1String(other.name));
}

// The first row of the tables, in their order, that has flag and is given.
const OptionRow* firstGiven(const QCommandLineParser& parser, OptionFlag flag)
{
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table)
            if (row.has(flag) && !row.has(manualOnly) && parser.isSet(QString::fromLatin1(row.name)))
                return &row;
    return nullptr;
}

// Each row's own exclusions: --target-waist and --design both choose
// parameters, say.
QString exclusionFault(const QCommandLineParser& parser)
{
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table) {
            if (row.excludes.empty() || given(parser, row.name).isEmpty())
                continue;
            for (const char* other : row.excludes)
                if (!given(parser, other).isEmpty())
                    return QString::fromLatin1(row.excludeMessage)
                        .replace(QLatin1String("%1"), QStringLiteral("--") + QLatin1String(other));
        }
    return {};
}

// A sweep prints one row per point: the options of one run do not go with
// it, and a column's option writes no file.
QString sweepFault(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("sweep")))
        return {};
    if (const OptionRow* row = firstGiven(parser, singleRun))
        return refusal("--sweep prints one CSV row per point; %1 applies to one run and does not go "
                       "with it",
                       *row);
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table) {
            const QString name = QString::fromLatin1(row.name);
            if (row.sweepColumn && parser.isSet(name) && parser.value(name) != QLatin1String("-"))
                return QStringLiteral("--sweep: --%1 adds a %2 column to the rows on standard "
                                      "output; give it as --%1 - (no file)")
                    .arg(name, QLatin1String(row.sweepColumn));
        }
    return {};
}

// --modes lists modes and draws nothing.
QString modesFault(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("modes")))
        return {};
    if (const OptionRow* row = firstGiven(parser, needsDraw))
        return refusal("--modes lists modes without a draw; %1 does not go with it", *row);
    return {};
}

// --transmission-of takes a profile in place of a draw: only the
// transmission's own outputs go with it.
QString transmissionOfFault(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("transmission-of")))
        return {};
    if (parser.isSet(QStringLiteral("modes")))
        return QStringLiteral("--transmission-of does not go with --modes");
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table)
            if (row.has(needsDraw) && std::string_view(row.name) != "transmission"
                && parser.isSet(QString::fromLatin1(row.name)))
                return refusal("--transmission-of takes a given profile without a draw; %1 does not "
                               "go with it",
                               row);
    return {};
}

// Standard output carries one thing: the results (with what --json and
// --compare-analytic add to them) or one table. Each option that takes it
// refuses those and every such option before it in the tables.
QString stdoutFault(const QCommandLineParser& parser)
{
    std::vector<const OptionRow*> before;  // given, taking standard output, in table order
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table) {
            if (!takesStdout(parser, row))
                continue;
            for (const OptionTable* t : optionTables())
                for (const OptionRow& other : *t)
                    if (other.has(printsResults) && parser.isSet(QString::fromLatin1(other.name)))
                        return refusal(row.stdoutConflict, other);
            if (!before.empty())
                return refusal(row.stdoutConflict, *before.front());
            before.push_back(&row);
        }
    return {};
}

}  // namespace

QString conflictFault(const QCommandLineParser& parser)
{
    for (QString (*check)(const QCommandLineParser&) :
         {exclusionFault, sweepFault, modesFault, transmissionOfFault, stdoutFault}) {
        QString fault = check(parser);
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

}  // namespace taper
