#include "cli/OptionTable.h"

#include "text/ParameterText.h"

namespace taper {

namespace {

// The column where the manual's help text starts.
constexpr qsizetype helpColumn = 22;

}  // namespace

void declareOptions(QCommandLineParser& parser)
{
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table) {
            if (row.has(manualOnly))
                continue;
            const QString name = QString::fromLatin1(row.name);
            parser.addOption(row.has(takesNoValue)
                                 ? QCommandLineOption(name)
                                 : QCommandLineOption(name, QString(), QStringLiteral("value")));
        }
}

QCommandLineOption namedOption(const char* name)
{
    return QCommandLineOption(QString::fromLatin1(name));
}

const OptionRow* optionRow(QStringView name)
{
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table)
            if (!row.has(manualOnly) && name == QLatin1String(row.name))
                return &row;
    return nullptr;
}

bool isRepeatable(QStringView name)
{
    const OptionRow* row = optionRow(name);
    return row && row->has(repeatable);
}

bool anyGiven(const QCommandLineParser& parser, OptionFlag flag)
{
    for (const OptionTable* table : optionTables())
        for (const OptionRow& row : *table)
            if (row.has(flag) && !row.has(manualOnly) && parser.isSet(QString::fromLatin1(row.name)))
                return true;
    return false;
}

QString manualRows(const OptionTable& table)
{
    QString rows;
    for (const OptionRow& row : table) {
        QString option = QStringLiteral("  --") + QLatin1String(row.name);
        if (*row.valueName != '\0')
            option += QLatin1Char(' ') + QLatin1String(row.valueName);
        // The help starts beside the option when a space still separates them.
        if (option.size() < helpColumn)
            rows += option.leftJustified(helpColumn);
        else
            rows += option + QLatin1Char('\n') + QString(helpColumn, QLatin1Char(' '));
        rows += QString(row.help).replace(QLatin1Char('\n'),
                                          QLatin1Char('\n') + QString(helpColumn, QLatin1Char(' ')));
        rows += QLatin1Char('\n');
    }
    return rows;
}

QString latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QString utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<double> finiteIn(const QString& text)
{
    return parseFinite(text.trimmed().toStdString());
}

std::optional<long long> wholeIn(const QString& text)
{
    return parseWhole(text.trimmed().toStdString());
}

}  // namespace taper
