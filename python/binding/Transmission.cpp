// The transmission of a drawn taper: the powers along it with the figure's
// resolution error, the figure during the pull, its spectrum, and a sweep's
// column. The same core calls as taper-sim's --transmission,
// --transmission-trace and --sweep ... --transmission -, so the numbers are
// the same to the last bit.

#include "binding/Binding.h"
#include "binding/Interruptible.h"
#include "binding/Results.h"

#include "fit/MeasuredTaper.h"
#include "fit/TargetProfile.h"
#include "optics/FiberOptics.h"
#include "optics/ModeSolver.h"
#include "optics/OpticsWords.h"
#include "optics/Transmission.h"
#include "optics/TransmissionRun.h"
#include "text/NumberText.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>

namespace taper::binding {

namespace {

// The coupled modes, N checked as taper-sim's --coupled-modes and the
// model's word as its --coupled-model.
TransmissionOptions transmissionOptions(py::handle modes, const std::string& model)
{
    TransmissionOptions o;
    o.modes = checkedCount("modes", modes, ModeValues::maxModes);
    o.model = modelNamed(model);
    return o;
}

// The fiber of the optics values, checked for a fiber of radius r0_um as
// taper-sim checks it before a transmission: a guide that users describe
// and the untapered fiber's modes solvable.
FiberOptics checkedFiber(const OpticsValues& optics, double r0_um, ModeModel model = ModeModel::scalar)
{
    const FiberOptics fiber = toOptics(optics);
    if (const std::string error = fiberFault(fiber, r0_um, model); !error.empty())
        throw py::value_error(error);
    return fiber;
}

// The outer radius of the untapered fiber of a draw, um.
double r0Of(const FormValues& values)
{
    return toSimulation(values).r0;
}

Dispersion dispersionNamed(const std::string& name)
{
    if (const std::optional<Dispersion> d = choiceNamed(dispersionWords, name))
        return *d;
    throw py::value_error("dispersion: '" + name + "' is not a dispersion; allowed: "
                          + allowedWords(dispersionWords));
}

// taper-sim's --json "transmission" member, the figure's resolution error
// only where it was computed.
py::dict transmissionAttrs(const ResolvedTransmission& r, bool withError, ModeModel model)
{
    const TransmissionResult& t = r.transmission;
    namespace field = transmissionField;
    py::dict attrs;
    attrs[field::model] = wordOf(modeModelWords, model);
    attrs[field::modes] = t.modes;
    attrs[field::fundamental] = t.fundamental;
    attrs[field::lossDb] = t.loss_db;
    py::list powers;
    for (const double p : t.powers)
        powers.append(p);
    attrs[field::powers] = powers;
    if (withError) {
        attrs[field::resolutionError] = r.resolutionError;
        attrs[field::resolutionEstimate] = resolutionEstimateName;
        py::dict compared;
        compared[field::segments] = r.compareSegments;
        compared[field::steps] = static_cast<long long>(r.compareSteps);
        attrs[field::resolutionCompared] = compared;
    }
    return attrs;
}

// The powers along the taper: z_um, radius_um, power_1 .. power_N.
py::dict powerTable(const TransmissionResult& t)
{
    const std::size_t n = static_cast<std::size_t>(t.modes);
    const std::size_t nodes = t.z_um.size();
    py::dict table;
    table["z_um"] = ownedArray(std::vector<double>(t.z_um));
    table["radius_um"] = ownedArray(std::vector<double>(t.radius_um));
    for (std::size_t m = 0; m < n; ++m) {
        std::vector<double> power(nodes);
        for (std::size_t i = 0; i < nodes; ++i)
            power[i] = t.powerAlong[i * n + m];
        table[py::str("power_" + std::to_string(m + 1))] = ownedArray(std::move(power));
    }
    return table;
}

// The warning taper-sim prints when the draw is too coarse for the figure;
// empty below the limit.
std::string resolutionWarningOf(const ResolvedTransmission& r)
{
    const std::string warning = resolutionWarning(r.resolutionError, r.compareSegments, r.compareSteps);
    return warning.empty() ? warning : warning + "; draw with more segments and steps";
}

// The powers along the whole taper of a draw (table: z_um, radius_um,
// power_1 .. power_N), the figure (attrs) and the warning, if any. With
// resolutionError the draw is compared with its finer twin, which runs with
// the draw's heat program; Ctrl-C stops that draw.
py::dict transmission(const Draw& d, py::handle modes, const std::string& model, bool resolutionError,
                      const std::string& engine, const py::dict& optics)
{
    TransmissionOptions options = transmissionOptions(modes, model);
    options.recordPowers = true;
    const double r0_um = r0Of(d.values);
    const FiberOptics fiber = checkedFiber(readKeywords(optics, false, true).optics, r0_um, options.model);
    const DrawSpec draw = drawOf(d.values, d.heat, {engineNamed(engine), {}});
    const ResolvedTransmission r = interruptible([&](const std::atomic<bool>& stop) {
        TransmissionOptions stoppableOptions = options;
        stoppableOptions.stop = &stop;
        if (!resolutionError) {
            ResolvedTransmission only;
            only.transmission = computeTransmission(d.result.profile, fiber, r0_um, stoppableOptions);
            return only;
        }
        RunOptions stoppable;
        stoppable.stop = &stop;
        return transmissionWithResolutionError(draw, fiber, stoppableOptions, stoppable, &d.result);
    });
    py::dict out;
    out["table"] = powerTable(r.transmission);
    out["attrs"] = transmissionAttrs(r, resolutionError, options.model);
    out["warning"] = resolutionWarningOf(r);
    return out;
}

// The draw of params (form and optics keywords) with the transmission after
// at most `points` passes: pass, extrusion_um, elongation_um,
// waist_radius_um, transmission, loss_db. Ctrl-C stops the draw.
py::dict transmissionTraceOf(const py::dict& params, py::handle hotZone, py::handle points,
                             py::handle modes, const std::string& model, const std::string& engine)
{
    const Keywords k = readKeywords(params, true, true);
    const DrawSpec draw = drawOf(k.form, heatProgramArgument(hotZone, params), {engineNamed(engine), {}});
    const TransmissionOptions options = transmissionOptions(modes, model);
    const int count = checkedCount("points", points, maxTracePoints, 2);
    const FiberOptics fiber = checkedFiber(k.optics, draw.params.r0, options.model);
    const TransmissionTrace trace = interruptible([&](const std::atomic<bool>& stop) {
        RunOptions stoppable;
        stoppable.stop = &stop;
        TransmissionOptions stoppableOptions = options;
        stoppableOptions.stop = &stop;
        return transmissionTrace(draw, fiber, stoppableOptions, count, stoppable);
    });
    const std::vector<TransmissionTracePoint>& rows = trace.points;
    py::array_t<std::int64_t> pass(static_cast<py::ssize_t>(rows.size()));
    auto passes = pass.mutable_unchecked<1>();
    for (std::size_t i = 0; i < rows.size(); ++i)
        passes(static_cast<py::ssize_t>(i)) = static_cast<std::int64_t>(rows[i].pass);
    py::dict table;
    table["pass"] = pass;
    table["extrusion_um"] = columnOf(rows, &TransmissionTracePoint::extrusion_um);
    table["elongation_um"] = columnOf(rows, &TransmissionTracePoint::elongation_um);
    table["waist_radius_um"] = columnOf(rows, &TransmissionTracePoint::waist_radius_um);
    table["transmission"] = columnOf(rows, &TransmissionTracePoint::transmission);
    table["loss_db"] = columnOf(rows, &TransmissionTracePoint::loss_db);
    return table;
}

// The draw's transmission at each wavelength (um): wavelength_um,
// transmission, loss_db. Every wavelength is checked before the first is
// computed; Ctrl-C stops it between wavelengths.
py::dict spectrum(const Draw& d, const ArrayArgument& wavelengths, const std::string& dispersionName,
                  py::handle modes, const std::string& model, const py::dict& optics)
{
    const std::vector<double> lambda = toVector(wavelengths, "wavelengths");
    const Dispersion dispersion = dispersionNamed(dispersionName);
    const TransmissionOptions options = transmissionOptions(modes, model);
    const double r0_um = r0Of(d.values);
    const FiberOptics fiber = checkedFiber(readKeywords(optics, false, true).optics, r0_um, options.model);
    if (lambda.empty())
        throw py::value_error("wavelengths: expected at least one wavelength [um]");
    if (lambda.size() > maxSpectrumWavelengths)
        throw py::value_error("wavelengths: " + std::to_string(lambda.size()) + " wavelengths; at most "
                              + std::to_string(maxSpectrumWavelengths));
    const ParameterInfo& range = opticsParameters.rows[parameterAt(opticsParameters, "wavelength")];
    for (std::size_t i = 0; i < lambda.size(); ++i) {
        const std::string at = "wavelengths[" + std::to_string(i) + "]: ";
        if (const std::string problem = valueProblem(range, lambda[i]); !problem.empty())
            throw py::value_error(at + problem);
        if (const std::string error = validateGuide(opticsAt(fiber, lambda[i], dispersion), r0_um);
            !error.empty())
            throw py::value_error(at + shortestNumber(lambda[i]) + " um: " + error);
    }
    const std::vector<SpectrumPoint> points = interruptible([&](const std::atomic<bool>& stop) {
        TransmissionOptions stoppableOptions = options;
        stoppableOptions.stop = &stop;
        // Two at a time, as the core shares them out between two threads.
        constexpr std::size_t share = 2;
        std::vector<SpectrumPoint> out;
        const std::span<const double> all(lambda);
        for (std::size_t first = 0; first < all.size() && !stop.load(); first += share) {
            const auto part = transmissionSpectrum(d.result.profile, fiber, r0_um, stoppableOptions,
                                                   all.subspan(first, std::min(share, all.size() - first)),
                                                   dispersion);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    });
    py::dict table;
    table["wavelength_um"] = columnOf(points, &SpectrumPoint::wavelength_um);
    table["transmission"] = columnOf(points, &SpectrumPoint::transmission);
    table["loss_db"] = columnOf(points, &SpectrumPoint::loss_db);
    return table;
}

// A sweep's transmission before its points run: the modes and the fiber at
// every r0 the sweep draws (form units). Returns the modes.
int checkSweepTransmission(py::handle modes, const py::dict& optics, const std::vector<double>& r0s)
{
    const TransmissionOptions options =
        transmissionOptions(modes, wordOf(modeModelWords, TransmissionOptions{}.model));
    const OpticsValues fiber = readKeywords(optics, false, true).optics;
    for (const double r0 : r0s) {
        FormValues values = initialFormValues();
        values[parameterAt("r0")] = r0;
        (void)checkedFiber(fiber, r0Of(values));
    }
    return options.modes;
}

// A sweep's cell: the draw's transmission without its resolution error, NaN
// where it cannot be computed (as in taper-sim's column).
double sweepTransmission(const Draw& d, int modes, const py::dict& optics)
{
    TransmissionOptions options;
    options.modes = modes;
    const double r0_um = r0Of(d.values);
    const FiberOptics fiber = toOptics(readKeywords(optics, false, true).optics);
    py::gil_scoped_release release;
    try {
        return computeTransmission(d.result.profile, fiber, r0_um, options).fundamental;
    } catch (const std::exception&) {  // the cell says nan
        return notANumber;
    }
}

// The transmission of a taper given as arrays (a whole taper from r0, or a
// half profile from the centre, mirrored), as taper-sim's --transmission-of
// computes it for the same points: the powers along it and the figure
// (attrs, without a resolution error: there is no draw).
py::dict transmissionOf(const ArrayArgument& z, const ArrayArgument& radius, py::handle r0,
                        py::handle modes, const std::string& model, const py::dict& optics)
{
    const std::vector<double> zs = toVector(z, "z_um"), rs = toVector(radius, "radius_um");
    const double r0_um = checkedValue(parameterTable[parameterAt("r0")], r0);  // um, as the form
    TransmissionOptions options = transmissionOptions(modes, model);
    options.recordPowers = true;
    const FiberOptics fiber = checkedFiber(readKeywords(optics, false, true).optics, r0_um, options.model);
    MeasuredTaper taper;
    try {
        taper = measuredTaperOf(zs, rs, r0_um, TaperPointPlaces{"transmission_of"});
    } catch (const TargetProfileError& e) {
        throw py::value_error(e.what());
    }
    ResolvedTransmission r;
    r.transmission = interruptible([&](const std::atomic<bool>& stop) {
        TransmissionOptions stoppable = options;
        stoppable.stop = &stop;
        return computeTransmission(TaperPath{taper.z_um, taper.radius_um}, fiber, r0_um, stoppable);
    });
    py::dict out;
    out["table"] = powerTable(r.transmission);
    out["attrs"] = transmissionAttrs(r, false, options.model);
    return out;
}

}  // namespace

void bindTransmission(py::module_& m)
{
    m.attr("default_modes") = TransmissionOptions{}.modes;
    m.attr("default_model") = wordOf(modeModelWords, TransmissionOptions{}.model);
    m.attr("default_trace_points") = defaultTracePoints;
    m.def("transmission", &transmission, py::arg("draw"), py::arg("modes"), py::arg("model"),
          py::arg("resolution_error"), py::arg("engine"), py::arg("optics"));
    m.def("transmission_trace", &transmissionTraceOf, py::arg("params"), py::arg("hot_zone"),
          py::arg("points"), py::arg("modes"), py::arg("model"), py::arg("engine"));
    m.def("spectrum", &spectrum, py::arg("draw"), py::arg("wavelengths"), py::arg("dispersion"),
          py::arg("modes"), py::arg("model"), py::arg("optics"));
    m.def("transmission_of", &transmissionOf, py::arg("z_um"), py::arg("radius_um"), py::arg("r0"),
          py::arg("modes"), py::arg("model"), py::arg("optics"));
    m.def("check_sweep_transmission", &checkSweepTransmission, py::arg("modes"), py::arg("optics"),
          py::arg("r0s"));
    m.def("sweep_transmission", &sweepTransmission, py::arg("draw"), py::arg("modes"), py::arg("optics"));
}

}  // namespace taper::binding
