#include "ui/MainWindow.h"

#include "sim/SimulationParameters.h"
#include "text/ResultText.h"
#include "ui/FileActions.h"
#include "ui/MainWindowForm.h"
#include "ui/RenderArea.h"
#include "ui/TaperThread.h"
#include "ui/ToolsMenu.h"
#include "ui/ViewMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

namespace taper {

namespace {

constexpr int firstTickMs = 1000;  // the splash covers the first results
constexpr int tickMs = 500;

QString labelText(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), form(std::make_unique<MainWindowForm>())
{
    form->setupForm(this);
    form->connectParameterChanges(this, &MainWindow::params_updated);
    connect(form->actionQuit, &QAction::triggered, this, &MainWindow::on_actionQuit_triggered);
    connect(form->actionAbout_Quorvane, &QAction::triggered, this,
            &MainWindow::on_actionAbout_Quorvane_triggered);

    thread = std::make_unique<TaperThread>();

    // The view shares graph's cell and lies over it; graph stays empty.
    render_area = new RenderArea(form->graph);
    form->gridLayout->addWidget(render_area, 1, 1);

    // Beyond the form: its own objects stay as they are.
    file_actions = new FileActions(this);
    view_menu = new ViewMenu(this);
    tools_menu = new ToolsMenu(this);

    splash_countdown = 5;
    params_updated();  // starts the worker
    QTimer::singleShot(firstTickMs, this, &MainWindow::anim);
}

MainWindow::~MainWindow()
{
    thread->stop();
    delete about_splash;
}

void MainWindow::on_actionQuit_triggered()
{
    // The worker ends before its next pass; then the event loop, or
    // start-up's wait for the splash, returns and the program ends with 0.
    thread->stop();
    quitting = true;
    QCoreApplication::exit(0);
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
    // The worker stores 2 in result_ready with every snapshot it publishes,
    // so a new one is shown on two ticks in a row, then nothing until the
    // next.
    if (SnapshotPtr s = thread->takeNewSnapshot()) {
        showResults(*s);
        render_area->setSnapshot(std::move(s));
    }
    if (splash_countdown > 0)
        --splash_countdown;
    QTimer::singleShot(tickMs, this, &MainWindow::anim);
}

void MainWindow::params_updated()
{
    showNotAvailable();
    thread->restart(toSimulation(form->values()));
}

void MainWindow::applyValues(const FormValues& v)
{
    form->setValues(v);
    params_updated();
}

QAction* MainWindow::quitAction() const
{
    return form->actionQuit;
}

FormValues MainWindow::formValues() const
{
    return form->values();
}

QString MainWindow::measuredFile() const
{
    return file_actions->measuredFile();
}

bool MainWindow::writeOutput(const QString& path, const QByteArray& bytes, QString& error) const
{
    return file_actions->writeFile(path, bytes, error);
}

void MainWindow::splash_destroyed()
{
    if (!about_splash)
        return;
    about_splash->deleteLater();
    about_splash = nullptr;
}

void MainWindow::showResults(const ProfileSnapshot& s)
{
    form->result_maxtemp->setText(labelText(resulttext::peakTemperature(s.peak_temp)));
    form->result_diameter->setText(labelText(resulttext::minimumRadius(s.figures.waist_diameter)));
    form->result_length->setText(labelText(resulttext::taperLength(s.figures.taper_length)));
    form->result_angle->setText(labelText(resulttext::steepestAngle(s.figures.steepest_angle)));
}

void MainWindow::showNotAvailable()
{
    const QString notAvailable = QString::fromLatin1(resulttext::notAvailable);
    for (QLabel* label :
         {form->result_angle, form->result_maxtemp, form->result_diameter, form->result_length})
        label->setText(notAvailable);
}

}  // namespace taper
