#pragma once

#include "ui/FitDialog.h"

#include <array>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;

namespace taper {

// Tools > Calibrate...: fits the chosen parameters, from the values in the
// boxes, until the simulated final radius matches a measured profile (the
// fit of taper-sim --fit ... --to FILE, optionally --peak-temp C).
class CalibrateDialog : public FitDialog {
    Q_OBJECT

public:
    explicit CalibrateDialog(DialogHost& host);

    QLineEdit* measuredFile = nullptr;
    // One per window parameter, null for the resolution (never fitted).
    std::array<QCheckBox*, parameterCount> fitted{};
    QCheckBox* usePeak = nullptr;
    QDoubleSpinBox* peakTemp = nullptr;  // degrees C

protected:
    Work prepare(QString& error) override;
};

}  // namespace taper
