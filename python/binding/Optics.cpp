// The fiber's guided modes and the adiabaticity of a drawn profile.

#include "binding/Binding.h"
#include "binding/Interruptible.h"

#include "optics/Adiabaticity.h"
#include "optics/FiberOptics.h"
#include "text/NumberText.h"

#include <cmath>

namespace taper::binding {

namespace {

// An outer radius r0 for the mode solver, within r0's range.
double checkedRadius(py::handle r0)
{
    return checkedValue(parameterTable[parameterAt("r0")], r0);
}

// Both modes at each radius: radius_um, n_eff_1, n_eff_2 and beat_length_um,
// NaN where the second mode is cut off.
py::dict modes(const ArrayArgument& radii, py::handle r0, const std::string& model,
               const py::dict& optics)
{
    const std::vector<double> r = toVector(radii, "radii");
    for (std::size_t i = 0; i < r.size(); ++i)
        if (!(std::isfinite(r[i]) && r[i] > 0))
            throw py::value_error("radii[" + std::to_string(i) + "]: " + shortestNumber(r[i])
                                  + " is not a positive radius [um]");
    const double r0_um = checkedRadius(r0);
    const ModeModel m = modelNamed(model);
    const FiberOptics fiber = toOptics(readKeywords(optics, false, true).optics);
    if (const std::string error = validateFiberOptics(fiber, r0_um); !error.empty())
        throw py::value_error(error);
    std::vector<double> n1(r.size()), n2(r.size()), beat(r.size());
    const std::vector<ModePair> pairs = interruptible(
        [&](const std::atomic<bool>& stop) { return solveModes(fiber, r0_um, m, r, &stop); });
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        n1[i] = pairs[i].nEff1;
        n2[i] = pairs[i].secondGuided ? pairs[i].nEff2 : notANumber;
        beat[i] = pairs[i].secondGuided ? pairs[i].beatLength_um : notANumber;
    }
    py::dict out;
    out["radius_um"] = ownedArray(std::vector<double>(r));
    out["n_eff_1"] = ownedArray(std::move(n1));
    out["n_eff_2"] = ownedArray(std::move(n2));
    out["beat_length_um"] = ownedArray(std::move(beat));
    return out;
}

// The length-scale criterion along a half profile (segment 0 the outer end):
// the per-segment table as arrays and the summary.
py::dict adiabaticity(const ArrayArgument& radius, const ArrayArgument& length, double r0_um,
                      const std::string& model, double factor, const py::dict& optics)
{
    const std::vector<double> r = toVector(radius, "radius_um");
    const std::vector<double> len = toVector(length, "length_um");
    const ModeModel m = modelNamed(model);
    const FiberOptics fiber = toOptics(readKeywords(optics, false, true).optics);
    if (const std::string error = validateFiberOptics(fiber, r0_um); !error.empty())
        throw py::value_error(error);
    AdiabaticityReport report;
    {
        py::gil_scoped_release release;
        report = evaluateAdiabaticity(r, len, fiber, r0_um, m, factor);
    }
    const std::vector<SegmentAdiabaticity>& rows = report.segments;
    py::dict table;
    table["segment"] = py::array(columnOf(rows, &SegmentAdiabaticity::index)).attr("astype")("int64");
    table["z_um"] = columnOf(rows, &SegmentAdiabaticity::z_um);
    table["radius_um"] = columnOf(rows, &SegmentAdiabaticity::radius_um);
    table["slope_mrad"] = columnOf(rows, &SegmentAdiabaticity::slope_mrad);
    table["angle_mrad"] = columnOf(rows, &SegmentAdiabaticity::angle_mrad);
    table["limit_mrad"] = columnOf(rows, &SegmentAdiabaticity::limit_mrad);
    table["ratio"] = columnOf(rows, &SegmentAdiabaticity::ratio);
    const AdiabaticitySummary& s = report.summary;
    py::dict summary;
    summary["worst_ratio"] = s.worstRatio;
    summary["z_um"] = s.worstZ_um;
    summary["radius_um"] = s.worstRadius_um;
    summary["max_local_angle_mrad"] = s.maxLocalAngle_mrad;
    summary["factor"] = s.factor;
    summary["adiabatic"] = s.adiabatic;
    py::dict out;
    out["table"] = table;
    out["summary"] = summary;
    return out;
}

}  // namespace

void bindOptics(py::module_& m)
{
    m.def("modes", &modes, py::arg("radii"), py::arg("r0"), py::arg("model"), py::arg("optics"));
    m.def("adiabaticity", &adiabaticity, py::arg("radius_um"), py::arg("length_um"), py::arg("r0"),
          py::arg("model"), py::arg("factor"), py::arg("optics"));
}

}  // namespace taper::binding
