#pragma once

#include "optics/FiberOptics.h"
#include "optics/TransmissionRun.h"
#include "sim/TaperSimulation.h"
#include "text/Words.h"

namespace taper {

// The words of the optics' choices and of its results, the same in
// taper-sim's options and JSON, Python's keywords and results, and the
// window's settings.

inline constexpr Word<ModeModel> modeModelWords[] = {{"vector", ModeModel::vector},
                                                     {"scalar", ModeModel::scalar}};
inline constexpr Word<Dispersion> dispersionWords[] = {{"none", Dispersion::none},
                                                       {"silica", Dispersion::silica}};
inline constexpr Word<TaperSimulation::Engine> engineWords[] = {
    {"fast", TaperSimulation::Engine::fast}, {"reference", TaperSimulation::Engine::reference}};

// The fields of a transmission, in taper-sim's --json "transmission" object
// and in Python's Transmission attrs, in this order.
namespace transmissionField {
inline constexpr const char* model = "model";            // the mode model's word
inline constexpr const char* modes = "modes";            // the modes coupled
inline constexpr const char* fundamental = "fundamental";  // power left in LP01
inline constexpr const char* lossDb = "loss_db";
inline constexpr const char* powers = "powers";  // each mode's power at the end
inline constexpr const char* resolutionError = "resolution_error";
inline constexpr const char* resolutionEstimate = "resolution_estimate";  // how it was estimated
inline constexpr const char* resolutionCompared = "resolution_compared";  // {segments, steps}
inline constexpr const char* segments = "segments";
inline constexpr const char* steps = "steps";
}  // namespace transmissionField

}  // namespace taper
