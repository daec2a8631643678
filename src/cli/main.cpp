// taper-sim: the taper simulation without a window.
#include "CommandLine.h"
#include "Report.h"
#include "SimulationRun.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int exit_usage = 2;

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("taper-sim"));

    const CliParse parse = parseCommandLine(QCoreApplication::arguments());
    switch (parse.status) {
    case CliParse::Status::help:
        print(stdout, parse.text);
        return 0;
    case CliParse::Status::error:
        print(stderr, QStringLiteral("taper-sim: ") + parse.text + QLatin1Char('\n'));
        return exit_usage;
    case CliParse::Status::run:
        break;
    }

    const CliRequest& request = parse.request;
    RunOptions options;
    options.engine = request.engine;
    const SimulationResult result = runSimulation(toSimulation(request.values), options);
    const std::string out = request.json ? resultJson(request.values, result)
                                         : resultLines(result);
    std::fputs(out.c_str(), stdout);
    return 0;
}
