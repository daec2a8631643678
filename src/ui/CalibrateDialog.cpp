/*
 * Lets the user choose what a simulated pull is fitted to (a measured profile, a measured trace or
 * both) and which parameters may vary. The constructor builds the fields; prepare reads and checks
 * them and returns a closure that does the fit and reports through storeResult or storeError. The
 * closure carries its own copies of the inputs, so later edits in the dialog do not reach a fit
 * under way. The trace's report lines come back through a shared string, which accepted hands on,
 * while traceOnly decides the unit of the misfit.
 */
#include "ui/CalibrateDialog.h"

#include "fit/TargetProfile.h"
#include "fit/TraceFit.h"
#include "ui/WindowSettings.h"
#include "text/ParameterText.h"
#include "ui/FileActions.h"
#include "ui/DialogHost.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace taper {

namespace {

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// "L0: initial heated length [mm], 0.1 to 1000 [mm]"
QString tipOf(const ParameterInfo& p)
{
    const QString unit = p.unit.empty() ? QString() : QStringLiteral(" [%1]").arg(text(p.unit));
    return QStringLiteral("%1%2; the window's range %3")
        .arg(text(p.description), unit, text(rangeText(p, UnitStyle::bracketed)));
}

// Resolution parameters get no check box, which leaves their entries in fitted null; code that
// walks the array has to test for that.
bool isResolution(int i)
{
    return i == parameterAt("segments") || i == parameterAt("steps");
}

}  // namespace

CalibrateDialog::CalibrateDialog(DialogHost& h) : FitDialog(h, tr("Calibrate"))
{
    setObjectName(QStringLiteral("calibrateDialog"));
    auto* file = new QHBoxLayout;
    measuredFile = new QLineEdit(this);
    measuredFile->setPlaceholderText(
        tr("CSV z_um,radius_um: distance from the taper centre and radius"));
    measuredFile->setText(host.measuredFile());
    auto* browse = new QPushButton(tr("Browse..."), this);
    file->addWidget(new QLabel(tr("Measured profile:"), this));
    file->addWidget(measuredFile, 1);
    file->addWidget(browse);
    fieldsLayout->addLayout(file);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Measured profile"), {},
                                                          QStringLiteral("CSV (*.csv);;All files (*)"));
        if (!path.isEmpty())
            measuredFile->setText(path);
    });

    toTrace = new QCheckBox(tr("Fit to the beats of the measured trace (File > Open measured trace...)"), this);
    toTrace->setObjectName(QStringLiteral("toTrace"));
    toTrace->setToolTip(tr("The simulated pull's beats are fitted to the measured trace's, as taper-sim --fit ... "
                           "--to-trace does; with a measured profile too, both are fitted at once"));
    fieldsLayout->addWidget(toTrace);

    auto* group = new QGroupBox(tr("Parameters to fit (from the values in the boxes)"), this);
    auto* grid = new QGridLayout(group);
    // Counted apart from i so that the skipped parameters leave no holes in the grid. With five
    // boxes to a row, cell 6 lands in row 1, column 1, both counted from 0.
    int cell = 0;
    for (int i = 0; i < parameterCount; ++i) {
        if (isResolution(i))
            continue;
        const ParameterInfo& p = parameterTable[i];
        auto* box = new QCheckBox(text(p.name), group);
        box->setObjectName(QStringLiteral("fit_") + text(p.name));
        box->setToolTip(tipOf(p));
        fitted[std::size_t(i)] = box;
        grid->addWidget(box, cell / 5, cell % 5);
        ++cell;
    }
    // These entries are dereferenced without a test, so the three names must stay outside
    // isResolution.
    for (const int i : {parameterAt("L0"), parameterAt("L1"), parameterAt("x0")})
        fitted[std::size_t(i)]->setChecked(true);
    fieldsLayout->addWidget(group);

    auto* peak = new QHBoxLayout;
    usePeak = new QCheckBox(tr("Measured peak temperature:"), this);
    usePeak->setToolTip(tr("A pyrometer reading fixes the laser power and the glass constants, "
                           "which the shape alone does not"));
    peakTemp = new QDoubleSpinBox(this);
    peakTemp->setRange(-273.0, 5000.0);
    peakTemp->setDecimals(1);
    peakTemp->setValue(1700.0);
    peakTemp->setSuffix(QStringLiteral(" C"));
    peakTemp->setToolTip(tr("degrees C, above absolute zero"));
    // Matches the unticked usePeak by hand, because toggled is emitted only when the state
    // changes.
    peakTemp->setEnabled(false);
    connect(usePeak, &QCheckBox::toggled, peakTemp, &QWidget::setEnabled);
    peak->addWidget(usePeak);
    peak->addWidget(peakTemp);
    peak->addStretch(1);
    fieldsLayout->addLayout(peak);
    resize(640, 520);
}

// Each refusal sets error and returns an empty Work. Those refusals all come before fittedCount,
// traceOnly and traceLines are assigned, so a rejected attempt leaves the state of the previous
// fit as it was.
FitDialog::Work CalibrateDialog::prepare(QString& error)
{
    const FormValues start = host.formValues();
    const QString path = measuredFile->text();
    std::shared_ptr<const MeasuredTrace> trace;
    if (toTrace->isChecked()) {
        trace = host.measuredTrace();
        if (!trace) {
            error = tr("Open the measured trace first (File > Open measured trace...).");
            return {};
        }
        // With a trace the profile is optional, but the peak temperature is accepted only beside a
        // profile.
        if (path.isEmpty() && usePeak->isChecked()) {
            error = tr("The peak temperature is fitted beside a measured profile; choose one too.");
            return {};
        }
    } else if (path.isEmpty()) {
        error = tr("Choose the measured profile first.");
        return {};
    }
    // Stays empty when no file is given; the trace fit below tells from its size whether a profile
    // takes part.
    TargetProfile target;
    try {
        if (!path.isEmpty())
            target = readTargetProfile(QFile::encodeName(path).toStdString(), r0_um(start));
    } catch (const TargetProfileError& e) {
        error = QString::fromLocal8Bit(e.what());
        return {};
    }
    std::vector<FitParameter> parameters;
    for (int i = 0; i < parameterCount; ++i)
        if (fitted[std::size_t(i)] && fitted[std::size_t(i)]->isChecked())
            parameters.push_back({std::string(parameterTable[i].name)});
    if (parameters.empty()) {
        error = tr("Choose at least one parameter to fit.");
        return {};
    }
    // Called only for its exception: bounds that cannot be resolved are reported here, before any
    // work is handed out.
    try {
        (void)resolveFitBounds(parameters, start);
    } catch (const FitError& e) {
        error = QString::fromStdString(e.what());
        return {};
    }
    fittedCount = int(parameters.size());
    std::optional<double> peak;
    if (usePeak->isChecked())
        peak = peakTemp->value();
    traceOnly = trace && path.isEmpty();
    // A new string for each fit, shared with the closure, so an older closure cannot write into
    // the lines of a newer one. A fit to a profile alone leaves it empty.
    traceLines = std::make_shared<std::string>();
    if (trace) {
        fittedCount = 0;  // Gauss-Newton steps first: the amount of work is not known
        // The optics settings are read now, while the closure is built, not when it runs. target
        // and parameters are moved into it and must not be used here afterwards; the shared
        // pointer keeps the trace alive for as long as the closure exists.
        return [this, target = std::move(target), trace, start, parameters = std::move(parameters), peak,
                fiber = toOptics(storedOptics()), lines = traceLines](FitOptions o) {
            o.peakTempC = peak;
            TraceFitOptions options;
            options.fit = o;
            try {
                // A profile that was read in means both are fitted at once, otherwise the trace
                // alone.
                const TraceFitResult r = target.size() > 0
                                             ? fitProfileAndTrace(target, *trace, fiber, start, parameters, options)
                                             : fitTrace(*trace, fiber, start, parameters, options);
                *lines = traceWaistLine(r) + traceErrorsLine(r);
                storeResult(r.fit);
            } catch (const std::invalid_argument& e) {  // FitError, a trace without beats
                storeError(e.what());
            }
        };
    }
    // The fit to a profile alone, which needs neither the fiber's optics nor the report string.
    return [this, target = std::move(target), start, parameters = std::move(parameters),
            peak](FitOptions o) {
        o.peakTempC = peak;
        try {
            storeResult(fitProfile(target, start, parameters, o));
        } catch (const FitError& e) {
            storeError(e.what());
        }
    };
}

QString CalibrateDialog::accepted()
{
    // The pointer is null until a prepare has passed all its checks.
    return traceLines ? QString::fromStdString(*traceLines) : QString();
}

QString CalibrateDialog::misfitUnit() const
{
    // A fit that includes a profile keeps the unit of the base class, even when a trace is fitted
    // beside it.
    return traceOnly ? tr("cycles") : FitDialog::misfitUnit();
}

}  // namespace taper
