#pragma once

#include "ui/FitDialog.h"

#include <array>
#include <memory>
#include <string>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;

namespace taper {

// Tools > Calibrate...: fits the chosen parameters, from the values in the
// boxes, until the simulated final radius matches a measured profile (the
// fit of taper-sim --fit ... --to FILE, optionally --peak-temp C), or until
// the beats of the simulated pull match those of the measured trace shown
// in the optics dock (--to-trace FILE; with a profile too, both at once).
class CalibrateDialog : public FitDialog {
    Q_OBJECT

public:
    explicit CalibrateDialog(DialogHost& host);

    QLineEdit* measuredFile = nullptr;
    // One per window parameter, null for the resolution (never fitted).
    std::array<QCheckBox*, parameterCount> fitted{};
    QCheckBox* toTrace = nullptr;  // the measured trace (File > Open measured trace...) is a target
    QCheckBox* usePeak = nullptr;
    QDoubleSpinBox* peakTemp = nullptr;  // degrees C

protected:
    Work prepare(QString& error) override;
    QString accepted() override;
    QString misfitUnit() const override;

private:
    bool traceOnly = false;  // the last fit's target is the trace alone: its misfit is in cycles
    std::shared_ptr<std::string> traceLines;  // the trace fit's waist and errors, written by the work
};

}  // namespace taper
