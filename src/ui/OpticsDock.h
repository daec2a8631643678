#pragma once

#include "fit/MeasuredTaper.h"
#include "fit/MeasuredTrace.h"
#include "optics/BeatRidge.h"
#include "sim/SimulationParameters.h"
#include "ui/OpticsWorker.h"
#include "ui/TraceWorker.h"

#include <QDockWidget>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace taper {

class TaperThread;

// View > Optics: the fiber's optics (remembered: they describe the user's
// fiber), the adiabaticity plot of the current profile (local angle against
// the limit, the worst point ringed), its transmission with loss and
// resolution error, and the transmission trace of the pull. Every half
// second while it is shown, the newest published snapshot goes to a worker
// thread if it is new; the window never waits for the optics. The trace is
// taper-sim --transmission-trace's for the pull's parameters and the optics
// (defaultTracePoints rows), run on a worker of its own from the pull's first
// snapshot the dock sees; the tick adds the rows it has finished. A restart
// or other optics stop it and start a new trace; hiding the dock stops one
// still running (showing it again starts it afresh); the rows stay when the
// pull ends.
class OpticsDock : public QDockWidget {
    Q_OBJECT

public:
    static constexpr int refreshMs = 500;
    // How much taller than its least the plot is at the dock's full size, px.
    static constexpr int chartGrowth = 80;

    OpticsDock(TaperThread* thread, QWidget* parent);
    ~OpticsDock() override;

    // The figures shown, null before the first.
    const std::shared_ptr<const OpticsFigures>& figures() const { return shown; }
    // The size the dock needs to show everything without scrolling.
    QSize fullSize() const;
    // How many pixels of the dock lie beyond its view now (0: it shows all).
    int scrolledHeight() const;
    // Reads the optics and the mode model again from the settings (a
    // parameters file or Undo set them).
    void reloadOptics();
    // The plot as a picture (.png or .svg), as taper-sim --plot-adiabaticity
    // draws it, or its table (.csv), taper-sim --adiabaticity's bytes:
    // empty, or one line of error.
    QString savePlot(const QString& path);
    // The pull's trace so far, passes ascending: the rows of taper-sim
    // --transmission-trace; its last is the figure of the finished draw.
    std::span<const TransmissionTracePoint> trace() const { return tracePoints; }
    // The trace has all its rows (or ended with traceError()).
    bool traceEnded() const { return traceDone; }
    const QString& traceError() const { return traceFault; }
    // The trace as a picture (.png or .svg), or its rows (.csv), taper-sim
    // --transmission-trace's bytes: empty, or one line of error.
    QString saveTrace(const QString& path);

    // File > Open measured profile...: the transmission of the taper read
    // (computed on a thread of its own with the optics shown, and shown on
    // the dock's tick), or why the file is no whole taper (empty: none).
    void showMeasured(const QString& name, std::shared_ptr<const MeasuredTaper> taper, double r0_um);
    void showMeasuredFault(const QString& name, const QString& why);
    // The measured taper's transmission has been shown (or there is none).
    bool measuredShown() const { return !measuredJob.valid(); }

    // File > Open measured trace...: the lab's trace, drawn under the
    // simulated trace, and the ridge of its beats (as taper-sim --beats
    // finds it) in the Beats tab beside the simulated pull's once its trace
    // has ended. Null: none.
    void showMeasuredTrace(const QString& name, std::shared_ptr<const MeasuredTrace> trace);
    // The ridges the Beats tab shows; empty while there are none (a trace
    // without beats, or a simulated trace not yet ended).
    const std::vector<BeatRidgePoint>& measuredBeats() const { return measuredRidge; }
    const std::vector<BeatRidgePoint>& simulatedBeats() const { return simulatedRidge; }
    // Why a ridge is missing, empty when it is not.
    const QString& beatsNote() const { return beatsFault; }
    // The legends under the trace and the Beats charts (their rich text).
    QString traceLegendText() const;
    QString beatsLegendText() const;

    QLabel* adiabaticityText = nullptr;
    QLabel* transmissionText = nullptr;
    QLabel* measuredText = nullptr;
    QLabel* statusText = nullptr;

signals:
    // New figures are shown (for tests and the picture).
    void figuresShown();
    // The user changed the optics in the dock's boxes or its mode model
    // (they are stored already).
    void opticsStored();

private:
    QWidget* createOpticsBoxes();
    QHBoxLayout* createSaveButtons(QWidget* body);
    void opticsEdited();
    void refresh();
    void showFigures(std::shared_ptr<const OpticsFigures> f);
    void showAdiabaticity(const OpticsFigures& f);
    void showTransmission(const OpticsFigures& f);
    void startTrace(const OpticsInput& input);
    void takeTraceRows();
    void shownOrHidden(bool visible);
    void showTrace();
    void showBeats();
    void askForData();
    QString writeData(const QString& path, const std::string& csv) const;
    void fitToDock(QChart& chart, QLabel* legend) const;
    OpticsInput currentInput(SnapshotPtr s) const;
    bool sameInput(const OpticsInput& a) const;
    bool ofTrace(const OpticsInput& input) const;

    TaperThread* thread;
    std::array<QDoubleSpinBox*, opticsParameters.size> boxes{};
    QComboBox* model = nullptr;
    QScrollArea* scroll = nullptr;
    QTabWidget* charts = nullptr;
    QChartView* chartView = nullptr;
    QChartView* traceView = nullptr;
    QLabel* chartLegend = nullptr;  // the legends of the two charts
    QLabel* traceLegend = nullptr;
    QChartView* beatsView = nullptr;
    QLabel* beatsLegend = nullptr;
    QPushButton* savePlotButton = nullptr;
    QPushButton* saveTraceButton = nullptr;
    QPushButton* saveDataButton = nullptr;
    QTimer* timer = nullptr;
    std::optional<OpticsInput> submitted;  // the last input given to the worker
    std::shared_ptr<const OpticsFigures> shown;
    // The run and the fiber the trace follows (not a snapshot: holding one
    // would keep a buffer of the exchange from the worker for good).
    struct TraceKey {
        int run_no = 0;
        FiberOptics fiber;
    };
    std::optional<TraceKey> traceOf;  // none: no trace, or one stopped unfinished
    std::vector<TransmissionTracePoint> tracePoints;
    bool traceDone = false;
    QString traceFault;
    // The lab's trace and its beats' ridge (found once, when it is opened),
    // and the simulated pull's ridge (found once its trace has ended).
    std::shared_ptr<const MeasuredTrace> measuredTrace;
    QString measuredTraceName;
    std::vector<BeatRidgePoint> measuredRidge;
    std::vector<BeatRidgePoint> simulatedRidge;
    QString beatsFault;
    std::unique_ptr<TraceWorker> tracer;   // joined before the widgets go
    // The worker's newest figures, taken on the dock's tick: the hand-off is
    // a plain mutex, never an object made on the worker's thread and read on
    // this one.
    std::mutex deliveredMutex;
    std::shared_ptr<const OpticsFigures> delivered;
    // The measured taper's transmission: one job at a time, its stop flag
    // shared with it; the tick takes the result once it is ready.
    struct MeasuredFigure {
        std::optional<TransmissionResult> result;
        std::string error;
    };
    void takeMeasured();
    QString measuredName;
    std::shared_ptr<std::atomic<bool>> measuredStop;
    std::future<MeasuredFigure> measuredJob;
    std::unique_ptr<OpticsWorker> worker;  // last: joined before the widgets go
};

}  // namespace taper
