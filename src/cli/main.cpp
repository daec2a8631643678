// taper-sim: the taper simulation without a window.
#include "cli/CommandLine.h"
#include "cli/OutputPart.h"
#include "cli/TaperSimCommand.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace taper;

namespace {

QtMessageHandler previousHandler = nullptr;

// While the platform starts, Qt notes things that matter to a desktop
// session (no XDG_RUNTIME_DIR and the like), not to a picture written
// offscreen; only its critical and fatal messages pass.
void quietStartUp(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        previousHandler(type, context, message);
}

// Pictures need an application object: the outline a QGuiApplication, the
// Qt Charts plots a QApplication (a chart is a graphics widget). One
// QApplication serves both.
bool drawsPictures(const CliRequest& request)
{
    const auto parts = outputParts();
    return std::any_of(parts.begin(), parts.end(), [&request](const OutputPart* part) {
        return part->drawsPicture() && part->asked(request);
    });
}

}  // namespace

int main(int argc, char* argv[])
{
    // A reader that goes away (a closed pipe or FIFO) is a write error that
    // the output names, with exit status 1, not a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // Parsed before the application object exists, because only a picture
    // needs a QApplication (and with it a platform plugin).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CliParse parse = parseCommandLine(arguments);
    switch (parse.status) {
    case CliParse::Status::help:
        std::fputs(parse.text.toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? exit_ok : exit_output_failed;
    case CliParse::Status::error:
        std::fputs(("taper-sim: " + parse.text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return exit_usage;
    case CliParse::Status::run:
        break;
    }

    std::unique_ptr<QCoreApplication> app;
    if (drawsPictures(parse.request)) {
        // Pictures are painted offscreen: no display needed, unless the
        // user asks for a platform of their own.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        previousHandler = qInstallMessageHandler(quietStartUp);
        // Charts are graphics widgets: pictures need a QApplication.
        app = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previousHandler);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("taper-sim"));
    return runTaperSim(parse.request);
}
