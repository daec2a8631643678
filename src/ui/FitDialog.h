#pragma once

#include "fit/ProfileFit.h"
#include "ui/AppliedCheck.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace taper {

class DialogHost;
class FitJob;

// What the calibration and design dialogs share: a Fit button that starts
// the work on a FitJob, a progress bar with Cancel, the report of the
// result, and Apply, which puts the fitted parameters' rounded values into
// the window's boxes (one restart). After the fit the same job draws the
// values Apply will set and reports their figures as the window and its
// optics dock will show them (AppliedCheck); Save exact parameters... writes
// the unrounded values as a parameters file for taper-sim --params.
// Non-modal: the window, and its Quit (also Ctrl+Q in the dialog), work
// while a fit runs.
class FitDialog : public QDialog {
    Q_OBJECT

public:
    ~FitDialog() override;

    // Starts a fit from the dialog's fields: false, with error set to one
    // line, when a field is not usable (nothing runs then).
    bool startFit(QString& error);
    void cancelFit();
    bool fitRunning() const;
    // Puts the rounded fitted values (those the check chose, once it ran)
    // into the boxes: false with error set when there is no result or a box
    // cannot hold a value.
    bool apply(QString& error);
    // The fit's full-precision values as a parameters file (with the optics).
    bool saveExactParameters(const QString& path, QString& error);

    // The figures of what Apply sets, once the check after the fit ended.
    const std::optional<AppliedCheck>& appliedCheck() const { return checked; }

    // The result of the last fit that ran to its end (converged or not).
    const std::optional<FitResult>& fitResult() const { return result; }

    QPushButton* fitButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* saveExactButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QPlainTextEdit* report = nullptr;

signals:
    // The fit ended, and after a fit with a result the check of what Apply
    // sets: finished, cancelled or failed (for tests and the buttons).
    void fitEnded();

protected:
    FitDialog(DialogHost& host, const QString& title);

    // The dialog's own fields go into fieldsLayout; the shared part follows.
    QVBoxLayout* fieldsLayout = nullptr;
    DialogHost& host;

    // The work of a fit from the fields, prepared on the GUI thread: a
    // closure that owns copies of everything it reads (it runs on the job's
    // thread, and may outlive the derived dialog's members until the base
    // joins it) and stores its FitResult through storeResult. Empty, with
    // error set, when the fields are not usable.
    using Work = std::function<void(const FitOptions&)>;
    virtual Work prepare(QString& error) = 0;
    // A fit ran to its end and its result is shown: report lines after
    // the fit's own (none by default).
    virtual QString accepted() { return {}; }
    // The unit of the fit's misfit (FitResult::rms_um and its kin) in the
    // report and the progress bar: um of radius, or the cycles of a trace's
    // beats.
    virtual QString misfitUnit() const { return QStringLiteral("um"); }
    // Values Apply puts into the boxes besides the fitted parameters' rounded
    // ones (parameter index, form units); none by default.
    virtual std::vector<std::pair<int, double>> appliedBesides() const { return {}; }
    // A transmission the values Apply sets must reach (a power fraction):
    // the check then looks for a rounded neighbour that does. None by default.
    virtual std::optional<double> transmissionTarget() const { return {}; }
    // What heats the draw after Apply, and its name for the user: the
    // polynomial L0 .. L5 by default (a calibration's and a polynomial
    // design's values mean nothing under a table).
    virtual HeatProgram appliedHeat() const { return {}; }
    virtual QString appliedHeatName() const { return {}; }
    // What a fit without a known amount of work is trying now, for the
    // progress bar (empty: the count of simulations); secondsSpent since the
    // fit started.
    virtual QString searchProgress(qint64 /*secondsSpent*/) const { return {}; }
    void storeResult(FitResult r) { pending = std::move(r); }
    void storeError(std::string e) { pendingError = std::move(e); }
    // The number of simulations a fit of n parameters is expected to make.
    static int expectedSimulations(const FitOptions& options, int n);
    int fittedCount = 0;  // set by prepare(), for the progress bar; 0: the amount of work is not known

private:
    void ended();
    void startCheck();
    void checkEnded();
    void showProgress(quint64 simulations, double best);
    QString reportText(const FitResult& r) const;
    // The values in the boxes with the fit's (rounded or exact) and the
    // dialog's own put in; none, with error set, when a box cannot hold one.
    std::optional<FormValues> fittedValues(bool exact, QString& error) const;

    FitJob* job = nullptr;
    bool checking = false;  // the job checks the values Apply sets
    std::shared_ptr<AppliedCheck> checkOut;  // written by the check, read after it ended
    std::shared_ptr<std::string> checkError;
    std::optional<AppliedCheck> checked;
    QElapsedTimer clock;
    std::optional<FitResult> pending;  // written by the work, read after the join
    std::string pendingError;
    std::optional<FitResult> result;
};

}  // namespace taper
