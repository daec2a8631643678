#include "CommandLine.h"

#include <QCommandLineParser>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Plain decimal digits, as short as round-trips: 1000000, 0.033.
QString number(double v)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString unitSuffix(const ParameterInfo& p)
{
    return p.unit.empty() ? QString() : QStringLiteral(" [%1]").arg(QString::fromLatin1(p.unit));
}

QString rangeText(const ParameterInfo& p)
{
    return number(p.minimum) + QStringLiteral(" to ") + number(p.maximum) + unitSuffix(p);
}

// Parses text as the whole of a value of parameter p; an empty string is returned
// on success, otherwise the reason.
QString parseValue(const ParameterInfo& p, const QString& text, double& out)
{
    const std::string s = text.trimmed().toStdString();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (!s.empty() && *first == '+')
        ++first;
    if (p.integer) {
        long long v = 0;
        const auto res = std::from_chars(first, last, v);
        if (s.empty() || res.ec != std::errc() || res.ptr != last)
            return QStringLiteral("is not a whole number");
        out = static_cast<double>(v);
    } else {
        double v = 0;
        const auto res = std::from_chars(first, last, v);
        if (s.empty() || res.ec != std::errc() || res.ptr != last || !std::isfinite(v))
            return QStringLiteral("is not a number");
        out = v;
    }
    if (!(out >= p.minimum && out <= p.maximum))
        return QStringLiteral("is out of range");
    return {};
}

}  // namespace

CliParse parseCommandLine(const QStringList& arguments)
{
    CliParse result;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Simulates the draw of a fiber taper heated by a CO2 laser and prints "
                       "the total taper length, the minimum radius, the steepest half angle "
                       "and the peak temperature."));

    QList<QCommandLineOption> parameterOptions;
    for (const ParameterInfo& p : parameterTable) {
        // "laser power [W]: 0.2 to 1000, default 3."
        const QString description =
            QString::fromLatin1(p.description) + unitSuffix(p) + QStringLiteral(": ")
            + (p.integer ? QStringLiteral("whole number ") : QString()) + number(p.minimum)
            + QStringLiteral(" to ") + number(p.maximum) + QStringLiteral(", default ")
            + number(p.initial) + QStringLiteral(".");
        QCommandLineOption option(QString::fromLatin1(p.name), description,
                                  QStringLiteral("value"));
        parameterOptions.append(option);
        parser.addOption(option);
    }
    const QCommandLineOption engineOption(
        QStringLiteral("engine"),
        QStringLiteral("Simulation engine: fast (vector maths on all cores, the default) or "
                       "reference (the plain scalar algorithm)."),
        QStringLiteral("name"));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object with the parameters, the pass count and the "
                       "figures instead of the four result lines."));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    parser.addOption(engineOption);
    parser.addOption(jsonOption);
    parser.addOption(helpOption);

    auto fail = [&result](const QString& message) {
        result.status = CliParse::Status::error;
        result.text = message;
        return result;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"));
    if (parser.isSet(helpOption)) {
        result.status = CliParse::Status::help;
        result.text = parser.helpText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'")
                        .arg(parser.positionalArguments().first()));

    for (int i = 0; i < parameterCount; ++i) {
        const ParameterInfo& p = parameterTable[i];
        const QStringList given = parser.values(parameterOptions[i]);
        if (given.isEmpty())
            continue;
        const QString name = QStringLiteral("--") + QString::fromLatin1(p.name);
        if (given.size() > 1)
            return fail(QStringLiteral("%1 is given more than once").arg(name));
        double v = 0;
        const QString why = parseValue(p, given.first(), v);
        if (!why.isEmpty())
            return fail(QStringLiteral("%1: '%2' %3; allowed: %4%5")
                            .arg(name, given.first(), why,
                                 p.integer ? QStringLiteral("whole numbers ") : QString(),
                                 rangeText(p)));
        result.request.values[i] = v;
    }

    if (parser.isSet(engineOption)) {
        const QString engine = parser.value(engineOption);
        if (engine == QLatin1String("fast"))
            result.request.engine = TaperSimulation::Engine::fast;
        else if (engine == QLatin1String("reference"))
            result.request.engine = TaperSimulation::Engine::reference;
        else
            return fail(QStringLiteral("--engine: '%1' is not an engine; allowed: fast, reference")
                            .arg(engine));
    }
    result.request.json = parser.isSet(jsonOption);
    return result;
}
