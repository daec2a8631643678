#pragma once

#include "fit/TaperDesign.h"
#include "sim/HeatProgram.h"
#include "fit/TransmissionDesign.h"
#include "ui/FitDialog.h"

#include <memory>
#include <mutex>
#include <optional>

class QCheckBox;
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
    QCheckBox* table = nullptr;        // program=table: a tabulated hot zone, not L0 .. L5

    // The fields as taper-sim's --design text ("waist=20,length=10,transmission=0.8").
    QString specText() const;
    // The recipe of the last design: empty, or one line of error.
    QString saveRecipe(const QString& path);
    // The last design that ran to its end, null before.
    const DesignResult* design() const { return shown ? &shown->design : nullptr; }
    // With program=table, the last design's table, which Apply heats by.
    HeatProgram appliedHeat() const override { return shown ? shown->heat : HeatProgram(); }
    QString appliedHeatName() const override;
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
    std::optional<double> transmissionTarget() const override;
    QString searchProgress(qint64 secondsSpent) const override;

private:
    struct Outcome {
        DesignResult design;
        bool byTransmission = false;
        TransmissionDesign search;  // with byTransmission
        FormValues values{};        // the draw the recipe lists, full precision
        HeatProgram heat;           // program=table: the solved table; else the polynomial
    };
    // The transmission search's latest step, written on the fit's thread.
    struct SearchState {
        mutable std::mutex lock;
        std::optional<TransmissionSearchStep> step;  // guarded by lock
    };
    std::shared_ptr<Outcome> running;  // written by the work, read after it ended
    std::shared_ptr<SearchState> searching;
    std::shared_ptr<const Outcome> shown;
};

}  // namespace taper
