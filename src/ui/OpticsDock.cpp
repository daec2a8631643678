#include "ui/OpticsDock.h"

#include "optics/OpticsCsv.h"
#include "optics/OpticsWords.h"
#include "plot/AdiabaticityPlot.h"
#include "plot/ChartFile.h"
#include "plot/TransmissionPlot.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"
#include "ui/FileActions.h"
#include "ui/MainWindow.h"
#include "ui/TaperThread.h"
#include "ui/WindowSettings.h"

#include <chrono>

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QXYSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace taper {

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// "core radius of the untapered fiber [um], 0.1 to 100 [um]" for a tooltip.
QString tipOf(const ParameterInfo& p)
{
    const QString unit =
        p.unit.empty() ? QString() : QStringLiteral(" [%1]").arg(text(std::string(p.unit)));
    return QStringLiteral("%1%2; %3")
        .arg(text(std::string(p.description)), unit, text(rangeText(p, UnitStyle::bracketed)));
}

const QString pictureOrDataFilter =
    QStringLiteral("PNG picture (*.png);;SVG picture (*.svg);;CSV data (*.csv)");
const QString adiabaticityFilter = QStringLiteral("Adiabaticity table (*.csv)");
const QString traceFilter = QStringLiteral("Transmission trace (*.csv)");

bool isCsv(const QString& path)
{
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

// A chart and its legend below it: a label that wraps its entries, where
// the chart's own legend would cut them short in a narrow dock.
QWidget* chartPage(QChartView* view, QLabel* legend)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 1);
    legend->setWordWrap(true);
    legend->setTextFormat(Qt::RichText);
    layout->addWidget(legend);
    return page;
}

// The entries of chart's legend as rich text: a square of each named
// series' colour and its name.
QString legendText(const QChart& chart)
{
    QStringList entries;
    for (const QAbstractSeries* series : chart.series()) {
        const auto* xy = qobject_cast<const QXYSeries*>(series);
        if (!xy || series->name().isEmpty())
            continue;
        entries << QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
                       .arg(xy->color().name(), series->name().toHtmlEscaped().replace(QLatin1Char(' '),
                                                                                       QStringLiteral("&nbsp;")));
    }
    return entries.join(QStringLiteral(" &nbsp; "));
}

}  // namespace

OpticsDock::OpticsDock(TaperThread* t, QWidget* parent) : QDockWidget(tr("Optics"), parent), thread(t)
{
    setObjectName(QStringLiteral("opticsDock"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(createOpticsBoxes());
    charts = new QTabWidget(body);
    chartView = new QChartView;
    chartView->setMinimumSize(460, 300);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartLegend = new QLabel;
    charts->addTab(chartPage(chartView, chartLegend), tr("Adiabaticity"));
    traceView = new QChartView;
    traceView->setRenderHint(QPainter::Antialiasing);
    traceView->setToolTip(tr("The transmission of the pull after up to %1 evenly spread passes, "
                             "as taper-sim --transmission-trace computes it, drawn again beside "
                             "the pull; a restart or other optics start a new trace")
                              .arg(defaultTracePoints));
    traceLegend = new QLabel;
    charts->addTab(chartPage(traceView, traceLegend), tr("Transmission trace"));
    beatsView = new QChartView;
    beatsView->setRenderHint(QPainter::Antialiasing);
    beatsView->setToolTip(tr("The beats of the transmission: in each window of the trace the frequency of its "
                             "strongest beat, as taper-sim --beats finds it, of the simulated pull and of a "
                             "measured trace (File > Open measured trace...)"));
    beatsLegend = new QLabel;
    charts->addTab(chartPage(beatsView, beatsLegend), tr("Beats"));
    layout->addWidget(charts, 1);
    adiabaticityText = new QLabel(body);
    transmissionText = new QLabel(body);
    measuredText = new QLabel(body);
    measuredText->hide();  // until a measured profile is opened
    statusText = new QLabel(body);
    for (QLabel* l : {adiabaticityText, transmissionText, measuredText, statusText}) {
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }
    layout->addLayout(createSaveButtons(body));
    // The dock scrolls when the screen has no room for all of it; the window
    // grows to fit it where it can (fullSize()).
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    setWidget(scroll);
    statusText->setText(tr("Waiting for a profile."));
    showTrace();

    tracer = std::make_unique<TraceWorker>();
    worker = std::make_unique<OpticsWorker>([this](std::shared_ptr<const OpticsFigures> f) {
        std::lock_guard lock(deliveredMutex);
        delivered = std::move(f);
    });
    timer = new QTimer(this);
    timer->setInterval(refreshMs);
    connect(timer, &QTimer::timeout, this, &OpticsDock::refresh);
    timer->start();
    connect(this, &QDockWidget::visibilityChanged, this, &OpticsDock::shownOrHidden);
    refresh();
}

OpticsDock::~OpticsDock()
{
    // Both stop and join before the widgets go; a trace ends within a pass
    // and the few profiles it has queued.
    tracer.reset();
    worker.reset();
    if (measuredStop)
        measuredStop->store(true);  // the job's table build ends at its next mode solve
}

QHBoxLayout* OpticsDock::createSaveButtons(QWidget* body)
{
    savePlotButton = new QPushButton(tr("Save plot..."), body);
    savePlotButton->setToolTip(
        tr("The adiabaticity plot as PNG or SVG, as taper-sim --plot-adiabaticity, or its table as "
           "CSV, as taper-sim --adiabaticity"));
    saveTraceButton = new QPushButton(tr("Save trace..."), body);
    saveTraceButton->setToolTip(tr("The transmission trace of the pull as PNG or SVG, or its rows "
                                   "as CSV, as taper-sim --transmission-trace"));
    saveDataButton = new QPushButton(tr("Save data..."), body);
    saveDataButton->setToolTip(tr("The numbers: the adiabaticity table or the transmission trace as "
                                  "CSV, the files of taper-sim --adiabaticity and --transmission-trace"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(savePlotButton);
    buttons->addWidget(saveTraceButton);
    buttons->addWidget(saveDataButton);
    buttons->addStretch(1);
    const auto askAndSave = [this](const QString& title, QString (OpticsDock::*save)(const QString&)) {
        const QString path = QFileDialog::getSaveFileName(this, title, {}, pictureOrDataFilter);
        if (path.isEmpty())
            return;
        const QString error = (this->*save)(path);
        if (!error.isEmpty())
            QMessageBox::warning(this, title, error);
    };
    connect(savePlotButton, &QPushButton::clicked, this,
            [askAndSave] { askAndSave(tr("Save plot"), &OpticsDock::savePlot); });
    connect(saveTraceButton, &QPushButton::clicked, this,
            [askAndSave] { askAndSave(tr("Save trace"), &OpticsDock::saveTrace); });
    connect(saveDataButton, &QPushButton::clicked, this, &OpticsDock::askForData);
    return buttons;
}

QWidget* OpticsDock::createOpticsBoxes()
{
    auto* box = new QWidget(this);
    auto* form = new QFormLayout(box);
    const OpticsValues values = storedOptics();
    for (std::size_t i = 0; i < opticsParameters.size; ++i) {
        const ParameterInfo& p = opticsParameters.rows[i];
        auto* spin = new QDoubleSpinBox(box);
        spin->setObjectName(text(std::string(p.name)));
        spin->setRange(p.minimum, p.maximum);
        spin->setDecimals(p.decimals);
        spin->setSingleStep(p.step);
        spin->setValue(values[i]);
        spin->setToolTip(tipOf(p));
        if (!p.unit.empty())
            spin->setSuffix(QStringLiteral(" ") + text(std::string(p.unit)));
        form->addRow(text(std::string(p.description)), spin);
        boxes[i] = spin;
        connect(spin, &QDoubleSpinBox::valueChanged, this, &OpticsDock::opticsEdited);
    }
    model = new QComboBox(box);
    model->setObjectName(QStringLiteral("modeModel"));
    // The settings keep the model's word, as taper-sim and Python spell it.
    model->addItem(tr("vector (HE11, HE12)"), QLatin1String(wordOf(modeModelWords, ModeModel::vector)));
    model->addItem(tr("scalar (LP01, LP02)"), QLatin1String(wordOf(modeModelWords, ModeModel::scalar)));
    model->setCurrentIndex(storedModeModel() == ModeModel::scalar ? 1 : 0);
    model->setToolTip(
        tr("the mode pair of the adiabaticity limit; the transmission always couples the vector modes "
           "HE11, HE12 and the rest of their azimuthal order"));
    form->addRow(tr("mode model"), model);
    connect(model, &QComboBox::currentIndexChanged, this, &OpticsDock::opticsEdited);
    return box;
}

QSize OpticsDock::fullSize() const
{
    // The chart views would ask for two thirds of the screen; the dock asks
    // for its smallest layout with the plot a little taller than its least
    // and room for the lines the figures' texts will take.
    const QWidget* body = scroll->widget();
    const int lines = 6 * fontMetrics().lineSpacing();
    const QSize least = body->minimumSizeHint();
    // Room for a scroll bar, so that a dock a pixel short does not wrap its
    // texts anew under a bar it has just grown.
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return {least.width() + bar, least.height() + lines + chartGrowth + title};
}

int OpticsDock::scrolledHeight() const
{
    return scroll->verticalScrollBar()->maximum();
}

void OpticsDock::reloadOptics()
{
    const OpticsValues values = storedOptics();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QSignalBlocker quiet(boxes[i]);
        boxes[i]->setValue(values[i]);
    }
    const QSignalBlocker quiet(model);
    model->setCurrentIndex(model->findData(QLatin1String(wordOf(modeModelWords, storedModeModel()))));
    refresh();
}

void OpticsDock::opticsEdited()
{
    OpticsValues values{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        values[i] = boxes[i]->value();
    storeOptics(values);
    storeModeModel(modeModelNamed(model->currentData().toString()));
    emit opticsStored();
    refresh();
}

OpticsInput OpticsDock::currentInput(SnapshotPtr s) const
{
    OpticsValues values{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        values[i] = boxes[i]->value();
    return {std::move(s), toOptics(values), modeModelNamed(model->currentData().toString())};
}

namespace {

bool sameFiber(const FiberOptics& f, const FiberOptics& g)
{
    return f.coreRadius_um == g.coreRadius_um && f.nCore == g.nCore && f.nCladding == g.nCladding
           && f.nOutside == g.nOutside && f.wavelength_um == g.wavelength_um;
}

}  // namespace

bool OpticsDock::sameInput(const OpticsInput& a) const
{
    if (!submitted)
        return false;
    const OpticsInput& b = *submitted;
    return a.snapshot == b.snapshot && a.model == b.model && sameFiber(a.fiber, b.fiber);
}

// Of the run and the fiber the trace follows (the mode model does not
// change the transmission).
bool OpticsDock::ofTrace(const OpticsInput& input) const
{
    return traceOf && input.snapshot->run_no == traceOf->run_no && sameFiber(input.fiber, traceOf->fiber);
}

void OpticsDock::showMeasured(const QString& name, std::shared_ptr<const MeasuredTaper> taper,
                              double r0_um)
{
    if (measuredStop)
        measuredStop->store(true);
    measuredJob = {};  // waits for a job stopped: it ends at its next mode solve
    measuredName = name;
    measuredStop = std::make_shared<std::atomic<bool>>(false);
    OpticsValues values{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        values[i] = boxes[i]->value();
    measuredJob = std::async(std::launch::async, [taper = std::move(taper), fiber = toOptics(values), r0_um,
                                                  stop = measuredStop] {
        MeasuredFigure f;
        try {
            TransmissionOptions options;
            options.stop = stop.get();
            f.result = taper->halfProfile.empty()
                           ? computeTransmission(TaperPath{taper->z_um, taper->radius_um}, fiber, r0_um, options)
                           : computeTransmission(taper->halfProfile, fiber, r0_um, options);
        } catch (const std::exception& e) {  // a waist too thin to solve, a stop
            f.error = e.what();
        }
        return f;
    });
    measuredText->setText(tr("Measured profile %1: computing its transmission...").arg(name));
    measuredText->show();
}

void OpticsDock::showMeasuredFault(const QString& name, const QString& why)
{
    if (measuredStop)
        measuredStop->store(true);
    measuredJob = {};
    measuredText->setText(tr("Measured profile %1: no transmission (%2)").arg(name, why));
    measuredText->show();
}

void OpticsDock::takeMeasured()
{
    if (!measuredJob.valid() || measuredJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    const MeasuredFigure f = measuredJob.get();
    if (!f.result) {
        measuredText->setText(tr("Measured profile %1: %2").arg(measuredName, text(f.error)));
        return;
    }
    // Its transmission runs on the default coupled modes, as the draw's does.
    measuredText->setText(tr("Measured profile %1: transmission %2 % in the fundamental mode (loss %3 dB; "
                             "%4 %5 coupled modes)")
                              .arg(measuredName, text(fixedNumber(100 * f.result->fundamental, 4)),
                                   text(significantNumber(f.result->loss_db, 3)))
                              .arg(f.result->modes)
                              .arg(QLatin1String(wordOf(modeModelWords, TransmissionOptions{}.model))));
}

void OpticsDock::refresh()
{
    takeMeasured();
    std::shared_ptr<const OpticsFigures> figures;
    {
        std::lock_guard lock(deliveredMutex);
        figures = std::move(delivered);
        delivered.reset();
    }
    if (figures)
        showFigures(std::move(figures));
    if (!isVisible() && submitted)
        return;
    takeTraceRows();
    SnapshotPtr s = thread->latest();
    if (!s)
        return;
    OpticsInput input = currentInput(std::move(s));
    if (isVisible() && !ofTrace(input))  // a restart, other optics, the dock shown again
        startTrace(input);
    if (sameInput(input))
        return;
    submitted = input;
    worker->submit(std::move(input));
}

void OpticsDock::shownOrHidden(bool visible)
{
    if (visible) {
        refresh();
        return;
    }
    // Hidden: a trace still running is stopped, and started afresh when the
    // dock is shown again; a finished one stays.
    takeTraceRows();
    if (traceOf && !traceDone) {
        tracer->stop();
        traceOf.reset();
    }
}

void OpticsDock::startTrace(const OpticsInput& input)
{
    traceOf = TraceKey{input.snapshot->run_no, input.fiber};
    tracePoints.clear();
    traceDone = false;
    traceFault.clear();
    tracer->start({input.snapshot->parameters, input.fiber, input.snapshot->heat});
    showTrace();
}

void OpticsDock::takeTraceRows()
{
    if (!traceOf || traceDone)
        return;
    TraceWorker::Progress p = tracer->take();
    if (p.rows.empty() && !p.ended)
        return;
    tracePoints.insert(tracePoints.end(), p.rows.begin(), p.rows.end());
    traceDone = p.ended;
    traceFault = text(p.error);
    showTrace();
}

void OpticsDock::showFigures(std::shared_ptr<const OpticsFigures> f)
{
    shown = std::move(f);
    showAdiabaticity(*shown);
    showTransmission(*shown);
    const ProfileSnapshot& s = *shown->input.snapshot;
    statusText->setText(s.complete ? tr("Figures of the finished draw (%1 segments, %2 steps).")
                                         .arg(s.parameters.segments)
                                         .arg(text(shortestNumber(s.parameters.steps)))
                                   : tr("The draw is running: figures of its latest profile."));
    emit figuresShown();
}

void OpticsDock::showAdiabaticity(const OpticsFigures& f)
{
    QChart* old = chartView->chart();
    if (!f.adiabaticity) {
        adiabaticityText->setText(tr("Adiabaticity: %1").arg(text(f.adiabaticityError)));
        return;
    }
    const AdiabaticitySummary& a = f.adiabaticity->summary;
    QString line =
        tr("Adiabaticity: worst ratio %1 at radius %2 um (local angle / limit)")
            .arg(text(significantNumber(a.worstRatio, 3)), text(significantNumber(a.worstRadius_um, 3)));
    if (a.unresolved > 0)
        line += tr("; not adiabatic: %1 segments too thin to solve").arg(a.unresolved);
    adiabaticityText->setText(line);
    try {
        AdiabaticityPlotOptions options;
        options.model = f.input.model;
        std::unique_ptr<QChart> chart = adiabaticityChart(*f.adiabaticity, options);
        fitToDock(*chart, chartLegend);
        chartView->setChart(chart.release());
        if (old != chartView->chart())
            delete old;
    } catch (const std::invalid_argument& e) {
        adiabaticityText->setText(line + QStringLiteral(" (") + text(e.what()) + QStringLiteral(")"));
    }
}

// The chart's fonts are sized for a saved picture; in the narrow dock the
// title would be cut off, so it gets the widget's fonts, and the legend
// moves to a label below the chart (legend) where its entries wrap.
void OpticsDock::fitToDock(QChart& chart, QLabel* legend) const
{
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    QFont title = font();
    title.setBold(true);
    chart.setTitleFont(title);
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setTitleFont(font());
        axis->setLabelsFont(small);
    }
    chart.legend()->setVisible(false);
    legend->setText(legendText(chart));
}

namespace {

// The ridge of a trace's beats, or why there is none.
std::vector<BeatRidgePoint> ridgeOf(std::span<const double> elongation, std::span<const double> transmission,
                                    QString& why)
{
    try {
        return beatRidge(elongation, transmission);
    } catch (const std::invalid_argument& e) {  // too few rows, no window between gaps
        why = QString::fromStdString(e.what());
        return {};
    }
}

// A chart that holds only a title: what is missing and why.
std::unique_ptr<QChart> titleChart(const QString& title)
{
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    return chart;
}

void replaceChart(QChartView* view, std::unique_ptr<QChart> chart)
{
    QChart* old = view->chart();
    view->setChart(chart.release());
    if (old != view->chart())
        delete old;
}

}  // namespace

void OpticsDock::showMeasuredTrace(const QString& name, std::shared_ptr<const MeasuredTrace> trace)
{
    measuredTrace = std::move(trace);
    measuredTraceName = name;
    measuredRidge.clear();
    beatsFault.clear();
    if (measuredTrace)
        measuredRidge = ridgeOf(measuredTrace->elongation_um, measuredTrace->transmission, beatsFault);
    showTrace();
}

void OpticsDock::showTrace()
{
    std::unique_ptr<QChart> chart;
    if (tracePoints.empty()) {
        chart = titleChart(traceFault.isEmpty() ? tr("Transmission trace: waiting for the pull's first row")
                                                : tr("Transmission trace: %1").arg(traceFault));
    } else {
        MeasuredCurve measured;
        if (measuredTrace)
            measured = {measuredTrace->elongation_um, measuredTrace->transmission};
        chart = transmissionTraceChart(tracePoints, measured);
        if (!traceFault.isEmpty())
            chart->setTitle(tr("%1 (ended: %2)").arg(chart->title(), traceFault));
    }
    fitToDock(*chart, traceLegend);
    replaceChart(traceView, std::move(chart));
    saveTraceButton->setEnabled(!tracePoints.empty());
    showBeats();
}

// The simulated ridge is found once the pull's trace has all its rows: the
// windows of a trace still growing would move with every row.
void OpticsDock::showBeats()
{
    QString simulatedFault;
    simulatedRidge.clear();
    if (traceDone && !tracePoints.empty()) {
        std::vector<double> elongation, transmission;
        for (const TransmissionTracePoint& p : tracePoints) {
            elongation.push_back(p.elongation_um);
            transmission.push_back(p.transmission);
        }
        simulatedRidge = ridgeOf(elongation, transmission, simulatedFault);
    }
    std::unique_ptr<QChart> chart;
    if (measuredRidge.empty() && simulatedRidge.empty()) {
        QString why = traceDone ? simulatedFault : tr("waiting for the pull's trace");
        if (measuredTrace && !beatsFault.isEmpty())
            why = tr("%1; measured trace %2: %3").arg(why, measuredTraceName, beatsFault);
        chart = titleChart(tr("Beats: %1").arg(why));
    } else {
        chart = beatsComparisonChart(measuredRidge, simulatedRidge,
                                     measuredTrace ? tr("Beats: %1 and the simulated pull").arg(measuredTraceName)
                                                   : tr("Beats of the simulated pull"),
                                     tr("simulated"));
    }
    fitToDock(*chart, beatsLegend);
    replaceChart(beatsView, std::move(chart));
}

QString OpticsDock::traceLegendText() const
{
    return traceLegend->text();
}

QString OpticsDock::beatsLegendText() const
{
    return beatsLegend->text();
}

QString OpticsDock::saveTrace(const QString& path)
{
    if (tracePoints.empty())
        return tr("%1: there is no trace yet").arg(path);
    if (isCsv(path))
        return writeData(path, traceCsv(tracePoints));
    return plotTransmissionTrace(tracePoints, path);
}

void OpticsDock::askForData()
{
    QString filter;
    const QString path = QFileDialog::getSaveFileName(this, tr("Save data"), {},
                                                      adiabaticityFilter + QStringLiteral(";;") + traceFilter,
                                                      &filter);
    if (path.isEmpty())
        return;
    const QString error = filter == traceFilter ? saveTrace(path) : savePlot(path);
    if (!error.isEmpty())
        QMessageBox::warning(this, tr("Save data"), error);
}

// Written as the window's other outputs are: never over a device, a FIFO or
// the measured profile shown, and the old file stays when writing fails.
QString OpticsDock::writeData(const QString& path, const std::string& csv) const
{
    QString error;
    if (const auto* window = qobject_cast<const MainWindow*>(parent()))
        window->file_actions->writeFile(path, QByteArray::fromStdString(csv), error);
    else
        error = tr("%1: the dock is not in the window").arg(path);
    return error;
}

void OpticsDock::showTransmission(const OpticsFigures& f)
{
    if (!f.transmission) {
        transmissionText->setText(tr("Transmission: %1").arg(text(f.transmissionError)));
        return;
    }
    const TransmissionResult& t = *f.transmission;
    const double e = f.compared ? f.resolutionError : 0;
    QString line = tr("Transmission: %1 %").arg(text(transmissionPercent(t.fundamental, e)));
    if (f.compared)
        line += tr(" (+-%1 %)").arg(text(transmissionPercent(e, e)));
    // The dock's transmission runs on the default coupled modes.
    line += tr(" in the fundamental mode (loss %1 dB; %2 coupled modes)")
                .arg(text(significantNumber(t.loss_db, 3)),
                     QLatin1String(wordOf(modeModelWords, TransmissionOptions{}.model)));
    if (f.compared && e > resolutionErrorLimit) {
        const auto next = resolutionComparison(f.input.snapshot->parameters);
        line += tr("\nThe grid is too coarse for this figure: its error, estimated against the same draw "
                   "at %1 segments and %2 steps, is %3 %. Draw with more segments and steps and check "
                   "again; stop when the error is below a tenth of the margin you need.")
                    .arg(next.segments)
                    .arg(text(shortestNumber(next.steps)))
                    .arg(text(significantNumber(100 * e, 2)));
    } else if (!f.compared && f.input.snapshot->complete) {
        line += tr(" (the comparison draw was stopped)");
    }
    transmissionText->setText(line);
}

QString OpticsDock::savePlot(const QString& path)
{
    if (!shown || !shown->adiabaticity)
        return tr("%1: there is no plot yet").arg(path);
    if (isCsv(path))
        return writeData(path, adiabaticityCsv(*shown->adiabaticity));
    AdiabaticityPlotOptions options;
    options.model = shown->input.model;
    try {
        return plotAdiabaticity(*shown->adiabaticity, path, options);
    } catch (const std::invalid_argument& e) {
        return QStringLiteral("%1: %2").arg(path, text(e.what()));
    }
}

}  // namespace taper
