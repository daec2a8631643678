#pragma once

#include "sim/DrawSpec.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "sim/TaperSimulation.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace taper {

// Parameter studies: every combination of the values of one or more
// parameters, one independent simulation per point, run on a small pool of
// threads and printed as CSV rows in a fixed order.

struct SweepAxis {
    int parameter = -1;          // index into parameterTable
    std::vector<double> values;  // form units, in the order given
};

// Parses NAME=START:STOP:STEP into its values: START, START + STEP, ... up
// to STOP inclusive (a STOP off the grid ends the range at the last point
// before it); a negative STEP counts down. Plain decimals are exact: 0:1:0.1
// gives the doubles nearest 0, 0.1, ..., 1, not accumulated sums. Every
// value is checked like an option's value. False, with error set to one
// line, for an unknown name, a malformed or empty range, or a value out of
// range or not whole where the parameter needs whole numbers.
bool parseSweepAxis(const std::string& spec, SweepAxis& axis, std::string& error);

inline constexpr std::size_t maxSweepPoints = 1000000;

// START:STOP:STEP read as a sweep's range (STOP inclusive, plain decimals
// exact, a negative STEP counting down), at most maxPoints values. False,
// with error set to one line (without the option's name), for a malformed
// or empty range or too many points.
bool parseRangeValues(std::string_view text, std::size_t maxPoints, std::vector<double>& values,
                      std::string& error);

class SweepPlan {
public:
    FormValues base{};            // every parameter not swept
    std::vector<SweepAxis> axes;  // the first varies slowest

    // Points in all: the product of the axes' sizes (1 with no axis).
    std::size_t size() const;
    // The values of point i, 0 <= i < size().
    FormValues point(std::size_t i) const;
};

// The CSV header: the 17 parameter names, then passes, half_length_um,
// fiber_length_um, taper_length_um, waist_diameter_um, min_radius_um,
// steepest_angle_mrad, peak_temp_k.
std::string sweepHeader();
// One row of the sweep for a point and its result (no elapsed time: rows
// depend on nothing but the parameters).
std::string sweepRow(const FormValues& values, const SimulationResult& r);

struct SweepOptions {
    // How every point draws (heat program, engine); each point's parameters
    // take the place of draw.params.
    DrawSpec draw;
    int jobs = 1;  // points run at once, at least 1
    // Called on the calling thread with each row in point order, as soon as
    // it and every row before it are done.
    std::function<void(const std::string& row)> writeRow;
    // Called on the calling thread with the points done so far, at least
    // every tenth of a second while points run and once at the end.
    std::function<void(std::size_t done)> progress;
    // When set, called on the worker threads with each point and its
    // result: cells appended to the row, each with its comma in front (the
    // figures of other layers, such as the optics).
    std::function<std::string(const FormValues&, const SimulationResult&)> extraCells;
};

// Runs every point of the plan. Each point is a whole simulation of its own
// (its own TaperSimulation), so the rows are the same for any jobs. With
// more than one job the fast engine's helper thread is switched off for the
// duration (a process-wide default): every core already runs a point. False,
// with error set, when a point could not be run (out of memory).
bool runSweep(const SweepPlan& plan, const SweepOptions& options, std::string& error);

}  // namespace taper
