#pragma once

#include "fit/TaperDesign.h"
#include "fit/TransmissionDesign.h"
#include "ui/FitDialog.h"

#include <memory>

class QComboBox;
class QDoubleSpinBox;

namespace taper {

// Tools > Design...: a waist of a given diameter and length with linear
// (half angle) or adiabatic (a fraction of the fiber's adiabaticity limit)
// transitions, or the shortest adiabatic ones whose transmission reaches a
// target; fits x0 and L0 .. L5 to it from the values in the boxes (the
// design of taper-sim --design). The fields are read as --design's text by
// its own reader. Save recipe... writes the hot-zone length for every pass
// of the fitted draw, as --recipe.
class DesignDialog : public FitDialog {
    Q_OBJECT

public:
    explicit DesignDialog(DialogHost& host);

    QDoubleSpinBox* waist = nullptr;   // diameter, um
    QDoubleSpinBox* length = nullptr;  // uniform waist, mm
    QComboBox* transition = nullptr;   // "angle", "adiabatic" or "transmission"
    QDoubleSpinBox* angle = nullptr;   // half angle, mrad
    QDoubleSpinBox* factor = nullptr;  // of the adiabaticity limit
    QDoubleSpinBox* target = nullptr;  // transmission, a fraction of the power

    // The fields as taper-sim's --design text ("waist=20,length=10,transmission=0.8").
    QString specText() const;
    // The recipe of the last design: empty, or one line of error.
    QString saveRecipe(const QString& path);
    // The last design that ran to its end, null before.
    const DesignResult* design() const { return shown ? &shown->design : nullptr; }
    // The last transmission design that ran to its end; null before, and
    // after a design of an angle or a factor.
    const TransmissionDesign* transmissionDesign() const
    {
        return shown && shown->byTransmission ? &shown->search : nullptr;
    }

protected:
    Work prepare(QString& error) override;
    QString accepted() override;
    std::vector<std::pair<int, double>> appliedBesides() const override;

private:
    struct Outcome {
        DesignResult design;
        bool byTransmission = false;
        TransmissionDesign search;  // with byTransmission
        FormValues values{};        // the draw the recipe lists, full precision
    };
    std::shared_ptr<Outcome> running;  // written by the work, read after it ended
    std::shared_ptr<const Outcome> shown;
};

}  // namespace taper
