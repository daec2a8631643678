#pragma once

// The results of a draw, a fit and a design as Python receives them: each a
// class of read-only properties, bound once here, whichever call (simulate,
// fit, design) made it. taper/__init__.py only adds conveniences to them.

#include "binding/Binding.h"

#include "fit/ProfileFit.h"
#include "fit/TaperDesign.h"
#include "sim/HeatProgram.h"

#include <memory>
#include <optional>

namespace taper::binding {

// One complete draw (taper.Result): its parameters, its figures, its glass
// warnings and its half profile.
struct Draw {
    FormValues values{};  // form units
    SimulationResult result;
    std::vector<std::string> warnings;
    // The heat program the draw ran with.
    HeatProgram heat;

    Draw() = default;
    Draw(const FormValues& v, SimulationResult&& r, HeatProgram program = {});
};

// hot_zone: an (n, 2) array of rows x_um, hot_zone_um as the heat program
// of a draw, checked by the core's rules (ValueError naming the row); the
// polynomial for None. A keyword L0 .. L5 in params beside it is refused.
HeatProgram heatProgramArgument(py::handle hotZone, const py::dict& params);

// A calibration fit (taper.Fit); its best draw apart, as a Result.
struct FitAnswer {
    FitResult fit;  // best moved into the Draw
    Draw best;
    std::size_t pointsAboveR0 = 0;  // target points a little above r0

    FitAnswer(FitResult&& f, std::size_t aboveR0);
};

// What a design for a transmission target decided (taper.Design.transmission),
// with taper-sim's JSON names.
struct DesignTransmission {
    double factor = 0;  // the adiabatic factor found
    double target = 0;
    double reached = 0;
    double resolutionError = 0;
    int segments = 0;  // the resolution the figure was decided at
    int steps = 0;
    int factorsTried = 0;
    double failedFactor = 0;  // 0: F = 1 passed
};

// A design (taper.Design); its fit apart, as a Fit.
struct DesignAnswer {
    DesignResult design;  // fit moved into the FitAnswer
    FitAnswer fit;
    std::optional<DesignTransmission> transmission;  // of a transmission target

    explicit DesignAnswer(DesignResult&& d);
    DesignAnswer(DesignResult&& d, FitAnswer&& f);
};

}  // namespace taper::binding
