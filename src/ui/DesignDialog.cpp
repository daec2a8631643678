#include "ui/DesignDialog.h"

#include "fit/HeatZoneRecipe.h"
#include "optics/ModeSolver.h"
#include "optics/ModeTable.h"
#include "text/NumberText.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/WindowSettings.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>

#include <algorithm>
#include <sstream>

namespace taper {

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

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

}  // namespace

DesignDialog::DesignDialog(MainWindow* w) : FitDialog(w, tr("Design"))
{
    setObjectName(QStringLiteral("designDialog"));
    auto* form = new QFormLayout;
    waist = spin(this, 0.1, 10000, 2, 20, QStringLiteral(" um"),
                 tr("waist diameter [um], thinner than the fiber (the window shows the radius)"));
    length = spin(this, 0.01, 1000, 2, 10, QStringLiteral(" mm"),
                  tr("length of the uniform waist [mm], both halves"));
    transition = new QComboBox(this);
    transition->addItem(tr("linear: half angle"), QStringLiteral("angle"));
    transition->addItem(tr("adiabatic: fraction of the limit"), QStringLiteral("adiabatic"));
    transition->setToolTip(
        tr("linear transitions of a given half angle, or adiabatic ones at a fraction of "
           "the fiber's adiabaticity limit (its optics: View > Optics)"));
    angle = spin(this, 0.01, 1000, 2, 5, QStringLiteral(" mrad"),
                 tr("half angle of the transitions [mrad]"));
    factor = spin(this, 0.01, 1, 2, 0.5, QString(),
                  tr("local angle / adiabaticity limit, above 0 and at most 1"));
    factor->setEnabled(false);
    connect(transition, &QComboBox::currentIndexChanged, this, [this](int i) {
        angle->setEnabled(i == 0);
        factor->setEnabled(i == 1);
    });
    form->addRow(tr("Waist diameter"), waist);
    form->addRow(tr("Waist length"), length);
    form->addRow(tr("Transitions"), transition);
    form->addRow(tr("Half angle"), angle);
    form->addRow(tr("Adiabatic factor"), factor);
    fieldsLayout->addLayout(form);

    auto* recipe = new QPushButton(tr("Save recipe..."), this);
    recipe->setToolTip(
        tr("The hot-zone length for every pass as CSV x_um,hot_zone_um, as taper-sim --recipe"));
    recipe->setEnabled(false);
    fieldsLayout->addWidget(recipe);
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
    resize(560, 520);
}

DesignSpec DesignDialog::spec() const
{
    DesignSpec s;
    s.waist_um = waist->value();
    s.length_mm = length->value();
    if (transition->currentIndex() == 0) {
        s.transition = DesignSpec::Transition::linear;
        s.angle_mrad = angle->value();
    } else {
        s.transition = DesignSpec::Transition::adiabatic;
        s.factor = factor->value();
    }
    return s;
}

FitDialog::Work DesignDialog::prepare(QString& error)
{
    const FormValues base = window->form->values();
    const DesignSpec s = spec();
    const double r0 = r0_um(base);
    const FiberOptics fiber = toOptics(storedOptics());
    if (s.transition == DesignSpec::Transition::adiabatic) {
        const std::string why = validateFiberOptics(fiber, r0);
        if (!why.empty()) {
            error = text(why);
            return {};
        }
    }
    fittedCount = 7;  // x0 and L0 .. L5
    running = std::make_shared<DesignResult>();
    return [this, s, base, fiber, r0, out = running](const FitOptions& o) {
        try {
            std::optional<ModeTable> modes;
            LimitAngle limit;
            if (s.transition == DesignSpec::Transition::adiabatic) {
                // The transitions run from the waist radius to r0.
                modes.emplace(ModeSolver(fiber, r0, ModeModel::vector), std::min(s.waist_um / 2, r0),
                              r0);
                limit = [&modes](double r) { return modes->adiabaticLimit(r); };
            }
            *out = designTaper(s, base, o, limit);
            storeResult(out->fit);
        } catch (const std::exception& e) {  // DesignSpecError, FitError, a fiber too thin to solve
            storeError(e.what());
        }
    };
}

QString DesignDialog::accepted()
{
    shown = running;
    const DesignResult& d = *shown;
    return tr("Design length: %1 um fitted, %2 um asked\nDesign waist diameter: %3 um fitted, %4 um "
              "asked\n")
        .arg(text(significantNumber(d.fitted_length_um, 6)),
             text(significantNumber(d.target_length_um, 6)),
             text(significantNumber(d.fitted_waist_um, 6)),
             text(significantNumber(d.target_waist_um, 6)));
}

QString DesignDialog::saveRecipe(const QString& path)
{
    if (!shown)
        return tr("There is no design yet.");
    std::string csv;
    try {
        std::ostringstream out;
        writeRecipeCsv(out, heatZoneRecipe(shown->fit.values));
        csv = out.str();
    } catch (const FitError& e) {
        return text(e.what());
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return tr("%1: not a regular file; the window writes only regular files").arg(path);
    QSaveFile file(path);
    const QByteArray bytes = QByteArray::fromStdString(csv);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return {};
}

}  // namespace taper
