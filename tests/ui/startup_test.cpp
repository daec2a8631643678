// The start-up sequence as the program runs it: the splash is on screen
// before the main window exists, the window shows only after its countdown
// has run out (the fifth tick, about three seconds) and with its 64 x 64
// icon, the splash closes only once the window is visible, and closing the
// window makes the program return 0. An application-wide event filter,
// installed as the application object is built, watches it happen.

#include "ui/MainWindow.h"
#include "app/StartUp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>

using namespace taper;

namespace {

QStringList failures;

// What the probe saw; it goes with the application object, these stay.
struct Seen {
    bool splashShown = false;
    bool windowShown = false;
    bool splashClosed = false;
} seen;

void check(bool ok, const QString& what)
{
    if (!ok)
        failures << what;
}

MainWindow* findMainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<MainWindow*>(top))
            return w;
    return nullptr;
}

class StartUpProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* splash = qobject_cast<QSplashScreen*>(watched)) {
                seen.splashShown = true;
                sinceSplash.start();
                check(!findMainWindow(),
                      QStringLiteral("a main window existed before the splash showed"));
                check(splash->pixmap().size() == QSize(750, 562),
                      QStringLiteral("splash picture is not 750 x 562"));
            } else if (auto* w = qobject_cast<MainWindow*>(watched)) {
                seen.windowShown = true;
                check(seen.splashShown, QStringLiteral("window shown without a splash before it"));
                check(w->splash_countdown == 0,
                      QStringLiteral("window shown with countdown %1").arg(w->splash_countdown));
                // The fifth tick comes 1000 + 4 x 500 ms after construction;
                // allow for timers firing a little early.
                check(sinceSplash.elapsed() >= 2500,
                      QStringLiteral("window shown %1 ms after the splash").arg(sinceSplash.elapsed()));
                check(w->windowIcon().availableSizes().contains(QSize(64, 64)),
                      QStringLiteral("window icon is not the 64 x 64 picture"));
                // Let the splash close and a tick or two pass, then close
                // the window as a user would.
                QTimer::singleShot(1200, w, &QWidget::close);
            }
        } else if (event->type() == QEvent::Hide && qobject_cast<QSplashScreen*>(watched)) {
            seen.splashClosed = true;
            MainWindow* w = findMainWindow();
            check(w && w->isVisible(),
                  QStringLiteral("splash closed before the main window was visible"));
        }
        return false;
    }

private:
    QElapsedTimer sinceSplash;
};

void installProbe()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new StartUpProbe(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int /* argc */, char* argv[])
{
    // An argument the program does not know changes nothing.
    char extra[] = "--no-such-option";
    char* args[] = {argv[0], extra, nullptr};
    int count = 2;
    const int status = runDesktopProgram(count, args);

    check(seen.splashShown, QStringLiteral("no splash was shown"));
    check(seen.windowShown, QStringLiteral("the main window was never shown"));
    check(seen.splashClosed, QStringLiteral("the splash was never closed"));
    check(status == 0, QStringLiteral("returned %1, not 0").arg(status));
    if (failures.isEmpty()) {
        std::puts("PASS: start-up sequence");
        return 0;
    }
    for (const QString& f : failures)
        std::printf("FAIL: %s\n", qPrintable(f));
    return 1;
}
