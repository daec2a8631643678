#pragma once

#include "fit/TaperDesign.h"
#include "ui/FitDialog.h"

#include <memory>

class QComboBox;
class QDoubleSpinBox;

namespace taper {

// Tools > Design...: a waist of a given diameter and length with linear
// (half angle) or adiabatic (a fraction of the fiber's adiabaticity limit)
// transitions; fits x0 and L0 .. L5 to it from the values in the boxes (the
// design of taper-sim --design). Save recipe... writes the hot-zone length
// for every pass of the fitted draw, as --recipe.
class DesignDialog : public FitDialog {
    Q_OBJECT

public:
    explicit DesignDialog(MainWindow* window);

    QDoubleSpinBox* waist = nullptr;   // diameter, um
    QDoubleSpinBox* length = nullptr;  // uniform waist, mm
    QComboBox* transition = nullptr;   // "angle" or "adiabatic"
    QDoubleSpinBox* angle = nullptr;   // half angle, mrad
    QDoubleSpinBox* factor = nullptr;  // of the adiabaticity limit

    // The recipe of the last design: empty, or one line of error.
    QString saveRecipe(const QString& path);
    // The last design that ran to its end, null before.
    const DesignResult* design() const { return shown.get(); }

protected:
    Work prepare(QString& error) override;
    QString accepted() override;

private:
    DesignSpec spec() const;

    std::shared_ptr<DesignResult> running;  // written by the work, read after it ended
    std::shared_ptr<DesignResult> shown;
};

}  // namespace taper
