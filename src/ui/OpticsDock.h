#pragma once

#include "sim/SimulationParameters.h"
#include "ui/OpticsWorker.h"

#include <QDockWidget>

#include <array>
#include <memory>

class QChartView;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;

namespace taper {

class TaperThread;

// View > Optics: the fiber's optics (remembered: they describe the user's
// fiber), the adiabaticity plot of the current profile (local angle against
// the limit, the worst point ringed) and its transmission with loss and
// resolution error. Every half second while it is shown, the newest
// published snapshot goes to a worker thread if it is new; the window never
// waits for the optics.
class OpticsDock : public QDockWidget {
    Q_OBJECT

public:
    static constexpr int refreshMs = 500;

    OpticsDock(TaperThread* thread, QWidget* parent);
    ~OpticsDock() override;

    // The figures shown, null before the first.
    const std::shared_ptr<const OpticsFigures>& figures() const { return shown; }
    // Reads the optics again from the settings (a parameters file set them).
    void reloadOptics();
    // The plot as a picture (.png or .svg), as taper-sim --plot-adiabaticity
    // draws it: empty, or one line of error.
    QString savePlot(const QString& path);

    QLabel* adiabaticityText = nullptr;
    QLabel* transmissionText = nullptr;
    QLabel* statusText = nullptr;

signals:
    // New figures are shown (for tests and the picture).
    void figuresShown();

private:
    QWidget* createOpticsBoxes();
    void opticsEdited();
    void refresh();
    void showFigures(std::shared_ptr<const OpticsFigures> f);
    void showAdiabaticity(const OpticsFigures& f);
    void showTransmission(const OpticsFigures& f);
    OpticsInput currentInput(SnapshotPtr s) const;
    bool sameInput(const OpticsInput& a) const;

    TaperThread* thread;
    std::array<QDoubleSpinBox*, opticsParameters.size> boxes{};
    QComboBox* model = nullptr;
    QChartView* chartView = nullptr;
    QPushButton* savePlotButton = nullptr;
    QTimer* timer = nullptr;
    std::optional<OpticsInput> submitted;  // the last input given to the worker
    std::shared_ptr<const OpticsFigures> shown;
    std::unique_ptr<OpticsWorker> worker;  // last: joined before the widgets go
};

}  // namespace taper
