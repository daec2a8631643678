/*
 * Turns a wanted waist and transition into fitted draw parameters, a tabulated heat program or a
 * search for a transmission target. prepare passes the fields through specText and the design
 * parser, then returns a closure that fills a fresh Outcome. accepted publishes that Outcome as
 * shown, and the recipe, the heat for Apply, the extra applied values and the target are all read
 * from there. A search also posts its steps to a SearchState under a lock, which searchProgress
 * reads while the work runs.
 */
#include "ui/DesignDialog.h"

#include "fit/DesignLimit.h"
#include "fit/HeatProgramDesign.h"
#include "fit/HeatZoneRecipe.h"
#include "optics/ModeSolver.h"
#include "optics/TransmissionRun.h"
#include "sim/SimulationRun.h"
#include "text/NumberText.h"
#include "ui/FileActions.h"
#include "ui/DialogHost.h"
#include "ui/OpticsWorker.h"
#include "ui/WindowSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace taper {

namespace {

constexpr int segmentsIndex = parameterAt("segments");
constexpr int stepsIndex = parameterAt("steps");

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The value is set last because the box clamps and rounds it to the range and decimals in force at
// that moment.
QDoubleSpinBox* spin(QWidget* parent, double low, double high, int decimals, double value,
                     const QString& suffix, const QString& tip)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(low, high);
    s->setDecimals(decimals);
    s->setValue(value);
    s->setSuffix(suffix);
    s->setToolTip(tip);
    return s;
}

// The figure taper-sim's --design ...,transmission=T decides a factor by: the
// draw at values and its resolution error, as --transmission computes them.
// stop ends the draws within a pass; a stopped draw has no figure.
TransmissionOfDraw transmissionOfDraw(const FiberOptics& fiber, const std::atomic<bool>* stop)
{
    return [fiber, stop](const DrawSpec& draw) {
        RunOptions run;
        run.stop = stop;
        const SimulationResult drawn = runSimulation(draw, run);
        if (!drawn.completed)
            throw std::runtime_error("the draw was stopped");
        TransmissionOptions options;
        // The draw just made is passed along with its spec, so the figure belongs to that same
        // draw.
        const ResolvedTransmission r = transmissionWithResolutionError(draw, fiber, options, run, &drawn);
        return TransmissionFigure{r.transmission.fundamental, r.resolutionError};
    };
}

}  // namespace

DesignDialog::DesignDialog(DialogHost& h) : FitDialog(h, tr("Design"))
{
    setObjectName(QStringLiteral("designDialog"));
    auto* form = new QFormLayout;
    waist = spin(this, 0.1, 10000, 2, 20, QStringLiteral(" um"),
                 tr("waist diameter [um], thinner than the fiber (the window shows the radius)"));
    length = spin(this, 0.01, 1000, 2, 10, QStringLiteral(" mm"),
                  tr("length of the uniform waist [mm], both halves"));
    transition = new QComboBox(this);
    // The order of the three items is fixed: the enabling code below and the switch in specText
    // both go by index 0, 1 and 2.
    transition->addItem(tr("linear: half angle"), QStringLiteral("angle"));
    transition->addItem(tr("adiabatic: fraction of the limit"), QStringLiteral("adiabatic"));
    transition->addItem(tr("adiabatic: transmission target"), QStringLiteral("transmission"));
    transition->setToolTip(
        tr("linear transitions of a given half angle, adiabatic ones at a fraction of the fiber's "
           "adiabaticity limit, or the shortest adiabatic ones whose transmission reaches a target "
           "(the fiber's optics: View > Optics)"));
    angle = spin(this, 0.01, 1000, 2, 5, QStringLiteral(" mrad"),
                 tr("half angle of the transitions [mrad]"));
    factor = spin(this, 0.01, 1, 2, 0.5, QString(),
                  tr("local angle / adiabaticity limit, above 0 and at most 1"));
    target = spin(this, 0, 1, 6, 0.99, QString(),
                  tr("power left in the fundamental mode, a fraction between 0 and 1 (0.999 for "
                     "99.9 %); the largest adiabatic factor that reaches it is searched, deciding "
                     "each at segments and steps fine enough for the figure"));
    table = new QCheckBox(tr("Tabulated heat program"), this);
    table->setToolTip(tr("solve the hot-zone length pass by pass as a table (program=table) instead of "
                         "fitting L0 to L5; Apply then heats the draw by that table, as File > Open "
                         "heat program... does"));
    // Leaves only the field of the chosen transition editable. Disabling the table box does not
    // untick it, so specText has to leave the program out for a transmission target by itself.
    connect(transition, &QComboBox::currentIndexChanged, this, [this](int i) {
        angle->setEnabled(i == 0);
        factor->setEnabled(i == 1);
        target->setEnabled(i == 2);
        table->setEnabled(i != 2);  // a transmission search fits the polynomial
    });
    // The items were added before the signal was connected, so the state for index 0 is set by
    // hand.
    factor->setEnabled(false);
    target->setEnabled(false);
    form->addRow(tr("Waist diameter"), waist);
    form->addRow(tr("Waist length"), length);
    form->addRow(tr("Transitions"), transition);
    form->addRow(tr("Half angle"), angle);
    form->addRow(tr("Adiabatic factor"), factor);
    form->addRow(tr("Transmission target"), target);
    form->addRow(QString(), table);
    fieldsLayout->addLayout(form);

    auto* recipe = new QPushButton(tr("Save recipe..."), this);
    recipe->setToolTip(
        tr("The hot-zone length for every pass as CSV x_um,hot_zone_um, as taper-sim --recipe"));
    recipe->setEnabled(false);
    fieldsLayout->addWidget(recipe);
    // shown is replaced only by accepted and never cleared, so after a failed or cancelled fit the
    // button still offers the recipe of the last finished design.
    connect(this, &FitDialog::fitEnded, recipe,
            [this, recipe] { recipe->setEnabled(shown != nullptr); });
    connect(recipe, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save recipe"), {},
                                                          QStringLiteral("CSV (*.csv);;All files (*)"));
        if (path.isEmpty())
            return;
        const QString error = saveRecipe(path);
        if (!error.isEmpty())
            QMessageBox::warning(this, tr("Save recipe"), error);
    });
    resize(560, 540);
}

// With the starting values this gives "waist=20,length=10,angle=5", followed by ",program=table"
// when the box is ticked. The transmission case omits the program even if the disabled box is
// still ticked.
QString DesignDialog::specText() const
{
    // Built from value() because the box's own text carries the unit suffix and follows the
    // locale, neither of which belongs in the spec.
    const auto number = [](const QDoubleSpinBox* box) { return text(shortestNumber(box->value())); };
    QString s = QStringLiteral("waist=%1,length=%2,").arg(number(waist), number(length));
    const QString program = table->isChecked() ? QStringLiteral(",program=table") : QString();
    switch (transition->currentIndex()) {
    case 0:
        return s + QStringLiteral("angle=") + number(angle) + program;
    case 1:
        return s + QStringLiteral("adiabatic=") + number(factor) + program;
    default:
        return s + QStringLiteral("transmission=") + number(target);
    }
}

// Empty unless the design on show brings a heat program of its own in place of the polynomial.
QString DesignDialog::appliedHeatName() const
{
    return shown && shown->heat.replacesPolynomial() ? tr("of the design") : QString();
}

// Everything the work needs is copied into the closure, so the boxes and the stored optics can
// change while it runs. Errors in the fields or the fiber are returned through error with an empty
// Work; errors during the fit go through storeError.
FitDialog::Work DesignDialog::prepare(QString& error)
{
    const FormValues base = host.formValues();
    DesignSpec s;
    try {
        s = parseDesignSpec(specText().toStdString());
    } catch (const DesignSpecError& e) {
        error = text(e.what());
        return {};
    }
    const double r0 = r0_um(base);
    const FiberOptics fiber = toOptics(storedOptics());
    // The fiber's optics matter only for the adiabaticity limit, so settings that fail this test
    // do not block a design with linear transitions.
    if (s.transition == DesignSpec::Transition::adiabatic) {
        const std::string why = validateFiberOptics(fiber, r0);
        if (!why.empty()) {
            error = text(why);
            return {};
        }
    }
    // x0 and L0 .. L5; a transmission search makes one design per factor,
    // how many is not known beforehand.
    fittedCount = s.transmission > 0 || s.program == DesignSpec::Program::table ? 0 : 7;
    // A new Outcome for each run, so the design on show stays intact until accepted swaps it. The
    // closure shares ownership of both objects, which keeps them alive even if the members are
    // replaced.
    running = std::make_shared<Outcome>();
    searching = std::make_shared<SearchState>();
    return [this, s, base, fiber, r0, out = running, state = searching](const FitOptions& o) {
        try {
            // Stays default-constructed for linear transitions.
            LimitAngle limit;
            // Halving turns the waist diameter into a radius. With r0 = 62.5, a waist of 20 um
            // gives a lower end of 10, while one of 200 um would give 100 and is capped at 62.5,
            // so the lower end never exceeds r0.
            if (s.transition == DesignSpec::Transition::adiabatic)  // from the waist radius to r0
                limit = adiabaticDesignLimit(fiber, r0, std::min(s.waist_um / 2, r0), ModeModel::vector);
            if (s.transmission > 0) {
                TransmissionDesignOptions options;
                options.fit = o;
                // Runs on the thread of the fit, so the lock is held just long enough to store the
                // step that searchProgress copies.
                options.onStep = [state](const TransmissionSearchStep& step) {
                    const std::lock_guard hold(state->lock);
                    state->step = step;
                };
                out->search = designForTransmission(s, base, limit, transmissionOfDraw(fiber, o.stop),
                                                    options);
                out->byTransmission = true;
                // Returns with neither a result nor an error stored, and before the design is
                // copied out of the search.
                if (out->search.stopped)
                    return;  // the dialog says it was cancelled
                // The values and the draw are those at the resolution the
                // figure was decided at, as taper-sim reports them.
                out->design = out->search.design;
                // The values inside the fit are replaced too, because storeResult below passes on
                // the fit and not out->values.
                out->design.fit.values = out->search.values;
                out->values = out->search.values;
            } else if (s.program == DesignSpec::Program::table) {
                ProgramDesign p = designHeatProgram(s, base, o.draw(), limit);
                out->design = std::move(p.design);
                // The solved table becomes shared and constant, and Apply and the recipe both get
                // their heat from this one object.
                out->heat = HeatProgram(std::make_shared<const HotZoneProgram>(std::move(p.program)));
                out->values = out->design.fit.values;
                // The table's x0 is solved unrounded; Apply needs what its box
                // holds, whose draw the applied check then reports (the
                // rounded RMS belongs to no draw of that value: unknown).
                FitResult& fit = out->design.fit;
                // Only the parameters listed in bounds are rounded. With 2 decimals the scale is
                // 100, so 12.3456 becomes 1234.56, then 1235, then 12.35. out->values keeps the
                // full precision for the recipe.
                for (const FitBounds& b : fit.bounds) {
                    const double scale = std::pow(10.0, parameterTable[b.index].decimals);
                    fit.rounded[b.index] = std::round(fit.values[b.index] * scale) / scale;
                }
                fit.rounded_rms_um = std::numeric_limits<double>::quiet_NaN();
            } else {
                out->design = designTaper(s, base, o, limit);
                out->values = out->design.fit.values;
            }
            // Reached by all three kinds of design, and only once out is filled in completely.
            storeResult(out->design.fit);
        } catch (const std::exception& e) {  // DesignSpecError, FitError, a fiber too thin to solve
            storeError(e.what());
        }
    };
}

// Must run after the work has ended, since it reads the Outcome without a lock.
QString DesignDialog::accepted()
{
    // Comes first because transmissionDesign below looks at shown; set later, it would describe
    // the previous design.
    shown = running;
    const DesignResult& d = shown->design;
    QString t = tr("Design length: %1 um fitted, %2 um asked\nDesign waist diameter: %3 um fitted, %4 "
                   "um asked\n")
                    .arg(text(significantNumber(d.fitted_length_um, 6)),
                         text(significantNumber(d.target_length_um, 6)),
                         text(significantNumber(d.fitted_waist_um, 6)),
                         text(significantNumber(d.target_waist_um, 6)));
    if (const TransmissionDesign* td = transmissionDesign()) {
        t += text(transmissionDesignLine(*td));
        t += tr("Apply also sets %1 segments and %2 steps: the resolution the transmission was "
                "decided at.\n")
                 .arg(text(shortestNumber(td->values[segmentsIndex])),
                      text(shortestNumber(td->values[stepsIndex])));
    }
    return t;
}

// The transmission holds for one resolution only, so Apply has to set the segments and steps along
// with the fitted values. For other designs the list is empty.
std::vector<std::pair<int, double>> DesignDialog::appliedBesides() const
{
    const TransmissionDesign* td = transmissionDesign();
    if (!td)
        return {};
    return {{segmentsIndex, td->values[segmentsIndex]}, {stepsIndex, td->values[stepsIndex]}};
}

// Taken from the finished design and not from the box, which may have been edited since.
std::optional<double> DesignDialog::transmissionTarget() const
{
    if (const TransmissionDesign* td = transmissionDesign())
        return td->spec.transmission;
    return std::nullopt;
}

// Empty before the first design and until its search reports a step, which also covers designs
// without a search.
QString DesignDialog::searchProgress(qint64 secondsSpent) const
{
    if (!searching)
        return {};
    // Copied under the lock and formatted after its release, so the search never waits for the
    // text to be built.
    std::optional<TransmissionSearchStep> step;
    {
        const std::lock_guard hold(searching->lock);
        step = searching->step;
    }
    if (!step)
        return {};
    // The figure flag tells the two phases of a factor apart: working out its transmission, or
    // still designing the taper. The second reads, for instance, "designing at factor 0.5; 2
    // factors done, 30 s".
    const QString what = step->figure ? tr("transmission of factor %1 at %2 segments, %3 steps")
                                            .arg(text(significantNumber(step->factor, 3)),
                                                 text(shortestNumber(step->segments)),
                                                 text(shortestNumber(step->steps)))
                                      : tr("designing at factor %1").arg(text(significantNumber(step->factor, 3)));
    // Chained arg calls replace the lowest marker left, so the text inserted first must not
    // contain a marker such as %2 itself.
    return tr("%1; %2 factors done, %3 s").arg(what).arg(step->factorsTried).arg(secondsSpent);
}

// Lists the draw at the design's full-precision values and its own heat, not at the values rounded
// for the boxes.
QString DesignDialog::saveRecipe(const QString& path)
{
    if (!shown)
        return tr("There is no design yet.");
    // The whole CSV is built in memory first, so a recipe that cannot be computed returns its
    // error before the chosen path is touched.
    std::string csv;
    try {
        std::ostringstream out;
        writeRecipeCsv(out, heatZoneRecipe(drawOf(shown->values, shown->heat)));
        csv = out.str();
    } catch (const FitError& e) {
        return text(e.what());
    }
    QString error;
    // The outcome of the write comes back through error, which stays empty on success and is
    // returned as it is.
    host.writeOutput(path, QByteArray::fromStdString(csv), error);
    return error;
}

}  // namespace taper
