#include "ui/MainWindow.h"

#include "optics/TransmissionRun.h"
#include "sim/SimulationParameters.h"
#include "text/GlassWarnings.h"
#include "text/ResultText.h"
#include "ui/EditMenu.h"
#include "ui/FileActions.h"
#include "ui/MainWindowForm.h"
#include "ui/OpticsDock.h"
#include "ui/RenderArea.h"
#include "ui/TaperThread.h"
#include "ui/ToolsMenu.h"
#include "ui/ViewMenu.h"
#include "ui/WindowSettings.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <string_view>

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
    edit_menu = new EditMenu(this);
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
    showWarnings();
    if (splash_countdown > 0)
        --splash_countdown;
    QTimer::singleShot(tickMs, this, &MainWindow::anim);
}

void MainWindow::params_updated()
{
    showNotAvailable();
    const FormValues values = form->values();
    thread->restart(toSimulation(values), heat);
    if (edit_menu)  // null while the constructor starts the first run
        edit_menu->changed({values, heat, heatName, storedOptics(), storedModeModel()});
    showWarnings();  // those of the old values no longer hold
}

void MainWindow::applyValues(const FormValues& v)
{
    applyDraw(v, heat, heatName);
}

void MainWindow::applyDraw(const FormValues& v, const HeatProgram& h, const QString& source)
{
    heat = h;
    heatName = h.replacesPolynomial() ? source : QString();
    showHeatProgram();
    form->setValues(v);
    params_updated();
}

void MainWindow::showHeatProgram()
{
    const bool table = heat.replacesPolynomial();
    const QString why = tr("Not used: the heat program %1 sets the hot zone (File > Use heat polynomial "
                           "brings L0 to L5 back)")
                            .arg(heatName);
    static constexpr std::array<std::string_view, 6> terms{"L0", "L1", "L2", "L3", "L4", "L5"};
    for (int k = 0; k < int(terms.size()); ++k) {
        QAbstractSpinBox* box = form->parameterRows[std::size_t(parameterIndex(terms[std::size_t(k)]))].box;
        if (polynomialTips.size() <= k)
            polynomialTips << box->toolTip();
        box->setEnabled(!table);
        box->setToolTip(table ? why : polynomialTips[k]);
    }
    if (file_actions)  // null while the constructor builds the form
        file_actions->actionUseHeatPolynomial->setEnabled(table);
    if (table && !heatNote) {
        heatNote = new QLabel(this);
        heatNote->setObjectName(QStringLiteral("heatNote"));
        form->statusBar->addPermanentWidget(heatNote);
    }
    if (heatNote) {
        heatNote->setText(tr("Heat program: %1").arg(heatName));
        heatNote->setToolTip(why);
        heatNote->setVisible(table);
    }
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

std::shared_ptr<const MeasuredTrace> MainWindow::measuredTrace() const
{
    return file_actions->measuredTrace();
}

QString MainWindow::measuredTraceFile() const
{
    return file_actions->measuredTraceFile();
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

// Worked out afresh on every tick: a finished draw's peak temperature, and
// the dock's figures once they belong to the values in the boxes.
void MainWindow::showWarnings()
{
    const int current = thread->request_no.load(std::memory_order_acquire);
    QStringList now;
    const SnapshotPtr s = thread->latest();
    if (s && s->complete && s->run_no == current) {
        SimulationResult drawn;
        drawn.peak_temp_k = s->peak_temp;
        for (const std::string& w : glassWarnings(s->parameters, drawn))
            now << labelText(w);
    }
    const OpticsDock* dock = view_menu ? view_menu->opticsDock() : nullptr;
    if (dock && dock->isVisible() && dock->figures()) {
        const OpticsFigures& f = *dock->figures();
        if (f.compared && f.input.snapshot->run_no == current)
            if (const std::string w = resolutionWarning(f.resolutionError, f.comparedSegments, f.comparedSteps);
                !w.empty())
                now << labelText(w);
    }
    QStatusBar* bar = form->statusBar;
    const QString said = now.isEmpty() ? QString() : tr("Warning: %1").arg(now.join(QStringLiteral("; ")));
    const QString before =
        shownWarnings.isEmpty() ? QString() : tr("Warning: %1").arg(shownWarnings.join(QStringLiteral("; ")));
    shownWarnings = now;
    // A menu's status tip clears the message; the next tick brings it back.
    if (!said.isEmpty() && bar->currentMessage() != said)
        bar->showMessage(said);
    else if (said.isEmpty() && !before.isEmpty() && bar->currentMessage() == before)
        bar->clearMessage();
}

}  // namespace taper
