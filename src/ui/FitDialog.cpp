/*
 * Runs a fit on a background job and offers its result to the window. startFit() gets the work
 * from prepare() and hands it to the job; ended() then turns pending into result and, where values
 * can be applied, starts a second job that draws the values Apply would set. Both jobs report
 * through the same two signals, and the checking flag tells showProgress() and ended() which one
 * is meant. The window is reached through DialogHost alone. fitEnded is emitted once per run,
 * after the check when there is one.
 */
#include "ui/FitDialog.h"

#include "text/NumberText.h"
#include "text/ParameterFile.h"
#include "ui/FitJob.h"
#include "ui/DialogHost.h"
#include "ui/MainWindowForm.h"  // boxFault
#include "ui/WindowSettings.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace taper {

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QString name(int index)
{
    const std::string_view n = parameterTable[index].name;
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

}  // namespace

FitDialog::FitDialog(DialogHost& h, const QString& title) : QDialog(h.hostWidget()), host(h)
{
    setWindowTitle(title);
    setModal(false);
    // Quit works here too, by its shortcut.
    addAction(host.quitAction());
    auto* layout = new QVBoxLayout(this);
    // Left empty here, above the shared buttons and the report, as the place for a particular
    // dialog's own fields.
    fieldsLayout = new QVBoxLayout;
    layout->addLayout(fieldsLayout);

    auto* run = new QHBoxLayout;
    fitButton = new QPushButton(tr("Fit"), this);
    fitButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setEnabled(false);
    progressBar = new QProgressBar(this);
    // The range 0 to 1 is the bar at rest; 0 to 0 would set it moving without an end.
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    run->addWidget(fitButton);
    run->addWidget(progressBar, 1);
    run->addWidget(cancelButton);
    layout->addLayout(run);

    report = new QPlainTextEdit(this);
    report->setReadOnly(true);
    report->setMinimumHeight(140);
    layout->addWidget(report, 1);

    auto* bottom = new QHBoxLayout;
    applyButton = new QPushButton(tr("Apply"), this);
    // Apply and Save have nothing to work with until a fit has ended. Save is enabled as soon as
    // there is a result, Apply only after the check.
    applyButton->setEnabled(false);
    applyButton->setToolTip(
        tr("Puts the rounded fitted values into the window's boxes; the simulation restarts"));
    saveExactButton = new QPushButton(tr("Save exact parameters..."), this);
    saveExactButton->setEnabled(false);
    saveExactButton->setToolTip(tr("The fitted values at full precision, which the boxes cannot "
                                   "hold, as a parameters file for taper-sim --params"));
    auto* close = new QPushButton(tr("Close"), this);
    bottom->addWidget(saveExactButton);
    bottom->addStretch(1);
    bottom->addWidget(applyButton);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    job = new FitJob(this);
    connect(job, &FitJob::progress, this, &FitDialog::showProgress);
    connect(job, &FitJob::finished, this, &FitDialog::ended);
    connect(fitButton, &QPushButton::clicked, this, [this] {
        QString error;
        if (!startFit(error))
            QMessageBox::warning(this, windowTitle(), error);
    });
    connect(cancelButton, &QPushButton::clicked, this, &FitDialog::cancelFit);
    connect(applyButton, &QPushButton::clicked, this, [this] {
        QString error;
        if (!apply(error))
            QMessageBox::warning(this, windowTitle(), error);
    });
    connect(saveExactButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save exact parameters"), {},
                                                          QStringLiteral("Parameters (*.json);;All files (*)"));
        QString error;
        if (!path.isEmpty() && !saveExactParameters(path, error))
            QMessageBox::warning(this, tr("Save exact parameters"), error);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// The job is a child of the dialog, and QObject's destructor would delete it only after the
// dialog's own members were gone, while its work might still be using them.
FitDialog::~FitDialog()
{
    delete job;  // cancels and joins while the dialog's members still exist
}

bool FitDialog::startFit(QString& error)
{
    if (job->running())
        return false;
    // Asked before anything is reset: when prepare() refuses, the last report and the state of the
    // buttons stay as they were.
    Work work = prepare(error);
    if (!work)
        return false;
    // What the last run left is cleared, since ended() decides by pendingError and pending, and
    // apply() prefers checked when it is set.
    pending.reset();
    pendingError.clear();
    checked.reset();
    saveExactButton->setEnabled(false);
    clock.start();
    // Without an expected amount the bar only shows that the work goes on.
    progressBar->setRange(0, fittedCount > 0 ? expectedSimulations(job->options(), fittedCount) : 0);
    progressBar->setValue(0);
    progressBar->setFormat(QStringLiteral("%p%"));
    report->setPlainText(tr("Fitting..."));
    fitButton->setEnabled(false);
    applyButton->setEnabled(false);
    cancelButton->setEnabled(true);
    job->start(std::move(work));
    return true;
}

// Only passes the request on; the buttons and the report change when the job's finished signal
// reaches ended().
void FitDialog::cancelFit()
{
    job->cancel();
}

bool FitDialog::fitRunning() const
{
    return job->running();
}

int FitDialog::expectedSimulations(const FitOptions& o, int n)
{
    // A set maxEvaluations is the limit for each start; otherwise it grows with the number of
    // fitted values. With 3 starts, 50 evaluations per parameter and 2 values, 3 * (50 * 2) gives
    // 300. The result is at least 1, because a maximum of 0 would make the bar endless.
    const int perStart = o.maxEvaluations > 0 ? o.maxEvaluations : o.evaluationsPerParameter * n;
    return std::max(1, o.starts * perStart);
}

void FitDialog::showProgress(quint64 simulations, double best)
{
    // The count is clamped before the cast, as it may pass the expected amount and is wider than
    // int. For an endless bar the maximum is 0, and so is the value.
    progressBar->setValue(int(std::min<quint64>(simulations, quint64(progressBar->maximum()))));
    if (checking) {
        progressBar->setFormat(tr("Drawing the values Apply sets: %1 drawn, %2 s")
                                   .arg(simulations)
                                   .arg(clock.elapsed() / 1000));
        return;
    }
    // A non-empty text from searchProgress() takes the place of the usual count and RMS.
    if (const QString search = searchProgress(clock.elapsed() / 1000); !search.isEmpty()) {
        progressBar->setFormat(search);
        return;
    }
    // Until a finite misfit has been found the bar keeps the format it had.
    if (std::isfinite(best))
        progressBar->setFormat(
            tr("%1 simulations, best RMS %2 %3")
                .arg(simulations)
                .arg(text(significantNumber(best, 3)), misfitUnit()));
}

void FitDialog::ended()
{
    // The check's end arrives by the same signal as the fit's, so it is sorted out first.
    if (checking) {
        checkEnded();
        return;
    }
    fitButton->setEnabled(true);
    cancelButton->setEnabled(false);
    if (progressBar->maximum() == 0) {  // a bar without an end stops moving
        progressBar->setRange(0, 1);
        progressBar->setValue(0);
    }
    // Cancelling comes before the other outcomes, so a cancelled run shows neither an error nor a
    // partial result.
    if (job->cancelled()) {
        report->setPlainText(tr("Cancelled; the boxes are as they were."));
    } else if (!pendingError.empty()) {
        report->setPlainText(text(pendingError));
    } else if (pending) {
        result = std::move(pending);
        report->setPlainText(reportText(*result) + accepted());
        saveExactButton->setEnabled(true);
        progressBar->setValue(progressBar->maximum());
        progressBar->setFormat(tr("%1 simulations, RMS %2 %3")
                                   .arg(result->simulations)
                                   .arg(text(significantNumber(result->rms_um, 3)), misfitUnit()));
        pending.reset();
        // Returns without fitEnded, because startCheck() or checkEnded() emits it.
        startCheck();
        return;
    }
    pending.reset();
    emit fitEnded();
}

// Draws what Apply would set, on the fit's job, before Apply is offered: the
// report then says what the boxes will show.
void FitDialog::startCheck()
{
    QString error;
    const std::optional<FormValues> values = fittedValues(false, error);
    // Apply is still enabled here: with checked empty, apply() calls fittedValues() again and so
    // gets the same kind of refusal to show.
    if (!values) {  // Apply says why
        applyButton->setEnabled(true);
        emit fitEnded();
        return;
    }
    // The request gathers its inputs here, before the job starts, so that the work reads neither
    // the widgets nor the stored settings.
    AppliedCheckRequest request;
    request.rounded = *values;
    for (const FitBounds& b : result->bounds)
        request.fitted.push_back(b.index);
    request.fiber = toOptics(storedOptics());
    request.model = storedModeModel();
    request.target = transmissionTarget();
    request.heat = appliedHeat();
    checking = true;
    // The outcome is shared between the dialog and the work: the work fills it, and checkEnded()
    // reads it after the job has finished.
    checkOut = std::make_shared<AppliedCheck>();
    checkError = std::make_shared<std::string>();
    fitButton->setEnabled(false);
    cancelButton->setEnabled(true);
    // The number of draws is not known beforehand, so the bar is set to run without an end.
    progressBar->setRange(0, 0);
    clock.start();
    showProgress(0, 0);
    report->appendPlainText(tr("Drawing the values Apply sets..."));
    // Captures copies and shared pointers but not the dialog. Exceptions are caught inside the
    // work and carried over as text in checkError.
    job->start([request, out = checkOut, fault = checkError](const FitOptions& o) {
        try {
            *out = checkApplied(request, o.stop, [&o](int drawn) {
                // The check has no best misfit to report; infinity fills that argument, and
                // showProgress() does not look at it while checking is set.
                if (o.onEvaluation)
                    o.onEvaluation(std::uint64_t(drawn), std::numeric_limits<double>::infinity());
            });
        } catch (const std::exception& e) {
            *fault = e.what();
        }
    });
}

void FitDialog::checkEnded()
{
    // Cleared first, so that the next finished signal is taken as a fit's again.
    checking = false;
    fitButton->setEnabled(true);
    cancelButton->setEnabled(false);
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    progressBar->setFormat(tr("%1 simulations, RMS %2 %3")
                               .arg(result->simulations)
                               .arg(text(significantNumber(result->rms_um, 3)), misfitUnit()));
    QString t = report->toPlainText();
    // Cuts off the line startCheck() appended, by its length. Both places must use the same
    // translated text, and nothing may be appended in between.
    t.chop(tr("Drawing the values Apply sets...").size());
    // In this case and the next, checked stays empty, so apply() falls back on the rounded values
    // of the fit.
    if (job->cancelled() || checkOut->stopped)
        t += tr("The check of the values Apply sets was cancelled; Apply sets the rounded values "
                "unchecked.\n");
    else if (!checkError->empty())
        t += tr("The values Apply sets could not be drawn: %1\n").arg(text(*checkError));
    else {
        checked = *checkOut;
        t += appliedCheckText(*checked);
    }
    report->setPlainText(t);
    applyButton->setEnabled(true);
    emit fitEnded();
}

QString FitDialog::reportText(const FitResult& r) const
{
    QStringList fitted, rounded;
    for (const FitBounds& b : r.bounds) {
        // Shown at full precision here and with the box's decimals in the next list, so the effect
        // of rounding can be seen; its RMS is given separately.
        fitted << name(b.index) + QLatin1Char(' ') + text(shortestNumber(r.values[b.index]));
        rounded << name(b.index) + QLatin1Char(' ')
                       + text(fixedNumber(r.rounded[b.index], parameterTable[b.index].decimals));
    }
    QString t = tr("Fitted values: %1\n").arg(fitted.join(QStringLiteral(", ")));
    const QString unit = misfitUnit();
    t += tr("Rounded to the window's decimals (Apply): %1 (RMS %2 %3)\n")
             .arg(rounded.join(QStringLiteral(", ")), text(significantNumber(r.rounded_rms_um, 6)), unit);
    t += tr("RMS difference: %1 %3, largest %2 %3\n")
             .arg(text(significantNumber(r.rms_um, 6)), text(significantNumber(r.largest_um, 6)), unit);
    // The names are listed only when the fit left some values undetermined.
    if (!r.undetermined.empty()) {
        QStringList names;
        for (const std::string& n : r.undetermined)
            names << text(n);
        t += tr("Not determined by the profile: %1 (kept at the values in the boxes)\n")
                 .arg(names.join(QStringLiteral(", ")));
    }
    t += r.converged ? tr("Converged after %1 simulations.\n").arg(r.simulations)
                     : tr("Not converged (%1): the best point found is shown.\n").arg(text(r.message));
    return t;
}

// Merges the fitted values into those now in the boxes. With exact set they keep full precision
// and need only lie within the parameter's range; otherwise the rounded ones are taken, and
// boxFault() must accept each as well. One value that does not fit refuses the whole set.
std::optional<FormValues> FitDialog::fittedValues(bool exact, QString& error) const
{
    if (!result) {
        error = tr("There is no fit to apply.");
        return std::nullopt;
    }
    std::vector<std::pair<int, double>> fitted;
    for (const FitBounds& b : result->bounds)
        fitted.emplace_back(b.index, exact ? result->values[b.index] : result->rounded[b.index]);
    // These come after the fitted values, so for an index that occurs twice the later one wins;
    // they pass the same tests.
    for (const std::pair<int, double>& more : appliedBesides())
        fitted.push_back(more);
    FormValues values = host.formValues();
    for (const auto& [index, v] : fitted) {
        // Written as a negated range test so that NaN, for which both comparisons are false,
        // counts as outside.
        const bool outside = !(v >= parameterTable[index].minimum && v <= parameterTable[index].maximum);
        if (outside || (!exact && !boxFault(index, v).empty())) {
            error = tr("%1: %2 does not fit its box").arg(name(index), text(shortestNumber(v)));
            return std::nullopt;
        }
        values[index] = v;
    }
    return values;
}

bool FitDialog::apply(QString& error)
{
    std::optional<FormValues> values;
    // A finished check has already settled on values to set, so they are used without merging
    // again.
    if (checked)
        values = checked->values;  // the rounded values or the neighbour that reaches the target
    else
        values = fittedValues(false, error);
    if (!values)
        return false;
    // Values and heat go over in one call, since the fit holds for the two together.
    host.applyDraw(*values, appliedHeat(), appliedHeatName());
    return true;
}

bool FitDialog::saveExactParameters(const QString& path, QString& error)
{
    const std::optional<FormValues> values = fittedValues(true, error);
    // A table design's values mean its table: the file carries it.
    const HeatProgram heat = appliedHeat();
    // Without values, error already says why and nothing is written. The host's writeOutput()
    // gives this file the same protection as the window's other outputs.
    return values
           && host.writeOutput(
               path, QByteArray::fromStdString(parameterFileText(*values, storedOptics(), heat.table())), error);
}

}  // namespace taper
