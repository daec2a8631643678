#include "ui/MainWindow.h"

#include "ui/MainWindowForm.h"
#include "ui/RenderArea.h"
#include "text/ResultText.h"
#include "sim/SimulationParameters.h"
#include "ui/TaperThread.h"

#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QSplashScreen>
#include <QTimer>

#include <cstdlib>

namespace taper {

namespace {

constexpr int firstTickMs = 1000;  // the splash covers the first results
constexpr int tickMs = 500;

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    form = new MainWindowForm;
    form->setupForm(this);

    thread = std::make_unique<TaperThread>();

    // The view shares graph's cell and lies over it; graph stays empty.
    render_area = new RenderArea(form->graph);
    form->gridLayout->addWidget(render_area, 1, 1);

    splash_countdown = 5;
    render_area->profile = &thread->fiber();

    params_updated();
    thread->start(QThread::InheritPriority);
    QTimer::singleShot(firstTickMs, this, &MainWindow::anim);
}

MainWindow::~MainWindow()
{
    delete form;
    render_area->profile = nullptr;
    thread->stop();
    thread.reset();
    delete about_splash;
}

void MainWindow::on_actionQuit_triggered()
{
    // End the run before its next pass so that no worker is left running
    // while exit() destroys the statics it may touch.
    thread->stop();
    std::exit(0);
}

void MainWindow::on_actionAbout_Quorvane_triggered()
{
    // One About window: made on first use, shown again on later ones.
    if (!about_splash) {
        about_splash = new QSplashScreen;
        about_splash->setPixmap(QPixmap(QString::fromLatin1(":/images/splash.png")));
    }
    about_splash->show();
    about_splash->raise();
}

void MainWindow::redraw_slot()
{
    render_area->update();
}

void MainWindow::anim()
{
    if (thread->result_ready.load() != 0) {
        // The figures of the view's latest paint; the repaint asked for
        // below shows in the next refresh.
        const double peakTemp = thread->fiber().latest().peak_temp;
        form->result_maxtemp->setText(QString::fromStdString(resulttext::peakTemperature(peakTemp)));
        form->result_diameter->setText(
            QString::fromStdString(resulttext::minimumRadius(render_area->waist_diameter)));
        form->result_length->setText(
            QString::fromStdString(resulttext::taperLength(render_area->taper_length)));
        form->result_angle->setText(
            QString::fromStdString(resulttext::steepestAngle(render_area->steepest_angle)));
        const SimulationParameters p = thread->parameters();
        render_area->segment_count = p.segments;
        render_area->r0 = p.r0;
        render_area->update();
        // While the window is hidden nothing paints; work the figures out
        // as the paint would have, so the next refresh has them.
        if (!render_area->isVisible())
            render_area->updateFigures();
        thread->result_ready.fetch_sub(1);
    }
    if (splash_countdown > 0)
        --splash_countdown;
    if (thread->isFinished())
        thread->start(QThread::InheritPriority);
    QTimer::singleShot(tickMs, this, &MainWindow::anim);
}

void MainWindow::params_updated()
{
    FormValues v{};
    for (int i = 0; i < parameterCount; ++i) {
        QAbstractSpinBox* box = form->parameterBoxes[i];
        v[i] = parameterTable[i].integer ? static_cast<QSpinBox*>(box)->value()
                                         : static_cast<QDoubleSpinBox*>(box)->value();
    }
    const SimulationParameters p = toSimulation(v);
    // The whole block is in place before request_no announces it.
    thread->setParameters(p);

    const QString notAvailable = QString::fromLatin1(resulttext::notAvailable);
    form->result_angle->setText(notAvailable);
    form->result_maxtemp->setText(notAvailable);
    form->result_diameter->setText(notAvailable);
    form->result_length->setText(notAvailable);

    render_area->segment_count = p.segments;
    thread->request_no.fetch_add(1);
    if (thread->isFinished())
        thread->start(QThread::InheritPriority);
    render_area->update();
}

void MainWindow::splash_destroyed()
{
    if (!about_splash)
        return;
    about_splash->deleteLater();
    about_splash = nullptr;
}

} // namespace taper
