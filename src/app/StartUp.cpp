#include "app/StartUp.h"

#include "text/Version.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>

#include <cstdio>
#include <cstring>

namespace taper {

int runDesktopProgram(int& argc, char** argv)
{
    // --version alone answers before any window or display; Qt's own
    // options are consumed by the application object.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(versionLine("taper-calculator").c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    QApplication app(argc, argv);
    QPixmap splashPicture(QString::fromLatin1(":/images/splash.png"));
    QSplashScreen splash(splashPicture);
    splash.show();
    // Starts the simulation thread; the first results are ready behind the
    // splash.
    MainWindow w;
    // Block for events rather than poll: the ticks that lower the countdown
    // are timer events. Quit ends the program here too: the event loop that
    // it would end does not run yet.
    while (w.splash_countdown > 0 && !w.quitRequested())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (w.quitRequested())
        return 0;
    QPixmap iconPicture(QString::fromLatin1(":/images/icon64.png"));
    w.setWindowIcon(QIcon(iconPicture));
    w.show();
    splash.finish(&w);
    return app.exec();
}

}  // namespace taper
