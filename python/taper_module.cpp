// taper._taper: the simulation core, the mode solver and the fitting library
// as Python sees them. This is the only file of the module that names their
// types and functions, so a change of their interfaces is adapted here alone;
// keywords, tables, sweeps and Dask live in taper/__init__.py and know
// parameters and result fields only through the tables this file hands out.

#include "fit/FitLimits.h"
#include "fit/ProfileFit.h"
#include "fit/TaperDesign.h"
#include "fit/TargetProfile.h"
#include "optics/Adiabaticity.h"
#include "optics/FiberOptics.h"
#include "optics/ModeSolver.h"
#include "optics/ModeTable.h"
#include "sim/ResultFields.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"
#include "text/GlassWarnings.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace taper;

namespace py = pybind11;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The profile as four arrays, segment 0 (outer end) first.
const char* const profileFields[] = {"z_um", "radius_um", "length_um", "temperature_k"};

// A parameter's Python keyword: its name with '-' written '_' (n-core -> n_core).
std::string keywordOf(std::string_view name)
{
    std::string keyword(name);
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    return keyword;
}

template <class Group>
int keywordIndex(const Group& group, const std::string& keyword)
{
    for (std::size_t i = 0; i < group.size; ++i)
        if (keywordOf(group.rows[i].name) == keyword)
            return static_cast<int>(i);
    return -1;
}

// A Python number as the value of parameter p, checked as taper-sim checks an
// option's value (the same wording): nothing is clamped or rounded.
double checkedValue(const ParameterInfo& p, py::handle value)
{
    const std::string name = keywordOf(p.name);
    if (PyBool_Check(value.ptr()) || !PyNumber_Check(value.ptr()))
        throw py::type_error(name + ": expected a number, not "
                             + std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    const double v = PyFloat_AsDouble(value.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
        // An integer too large for a double is out of any range.
        PyErr_Clear();
        std::string text = py::str(value);
        if (text.size() > 24)
            text = text.substr(0, 20) + "...";
        throw py::value_error(name + ": " + text + " is out of range; allowed: " + allowedText(p));
    }
    // taper-sim never sees a NaN (its parser takes finite numbers only).
    const std::string_view why = std::isnan(v) ? "is not a number" : valueFault(p, v);
    if (!why.empty())
        throw py::value_error(name + ": " + shortestNumber(v) + " " + std::string(why)
                              + "; allowed: " + allowedText(p));
    return v;
}

// Values of the window's group and of the optics group, defaults where params
// (keyword -> number) gives none. Only the groups asked for are accepted.
struct Keywords {
    FormValues form = initialFormValues();
    OpticsValues optics = initialOpticsValues();
};

Keywords readKeywords(const py::dict& params, bool form, bool optics)
{
    Keywords k;
    for (const auto& [key, value] : params) {
        const std::string keyword = py::str(key);
        if (const int i = form ? keywordIndex(formParameters, keyword) : -1; i >= 0) {
            k.form[i] = checkedValue(formParameters.rows[i], value);
        } else if (const int j = optics ? keywordIndex(opticsParameters, keyword) : -1; j >= 0) {
            k.optics[j] = checkedValue(opticsParameters.rows[j], value);
        } else {
            std::string names;
            auto list = [&names](const auto& group) {
                for (const auto& row : group.rows)
                    names += (names.empty() ? "" : ", ") + keywordOf(row.name);
            };
            if (form)
                list(formParameters);
            if (optics)
                list(opticsParameters);
            throw py::type_error("'" + keyword + "' is not a parameter; parameters: " + names);
        }
    }
    return k;
}

FormValues formValues(const py::dict& params)
{
    return readKeywords(params, true, false).form;
}

py::object parameterValue(const ParameterInfo& p, double v)
{
    // Whole-number parameters are checked whole and within 32 bits.
    if (p.integer)
        return py::int_(static_cast<long long>(v));
    return py::float_(v);
}

py::dict parameterDict(const FormValues& values)
{
    py::dict d;
    for (int i = 0; i < parameterCount; ++i)
        d[py::str(std::string(parameterTable[i].name))] = parameterValue(parameterTable[i], values[i]);
    return d;
}

TaperSimulation::Engine engineNamed(const std::string& name)
{
    if (name == "fast")
        return TaperSimulation::Engine::fast;
    if (name == "reference")
        return TaperSimulation::Engine::reference;
    throw py::value_error("engine: '" + name + "' is not an engine; allowed: fast, reference");
}

ModeModel modelNamed(const std::string& name)
{
    if (name == "vector")
        return ModeModel::vector;
    if (name == "scalar")
        return ModeModel::scalar;
    throw py::value_error("model: '" + name + "' is not a mode model; allowed: vector, scalar");
}

// A NumPy array that owns v's buffer: the data is moved, not copied.
py::array_t<double> ownedArray(std::vector<double>&& v)
{
    auto heap = std::make_unique<std::vector<double>>(std::move(v));
    py::capsule owner(heap.get(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
    auto* data = heap.release();
    return py::array_t<double>(static_cast<py::ssize_t>(data->size()), data->data(), owner);
}

// A 1-D array of doubles as a vector (copied while the GIL is held, so the
// caller's array may change while the long call runs).
std::vector<double> toVector(const py::array_t<double, py::array::c_style | py::array::forcecast>& a,
                             const char* what)
{
    if (a.ndim() != 1)
        throw py::value_error(std::string(what) + ": expected a 1-D sequence of numbers");
    return std::vector<double>(a.data(), a.data() + a.size());
}

// Ctrl-C during a long call: Python's handler runs only when the main
// thread asks for pending signals, which a call that released the GIL never
// does by itself. poll() asks, at most every pollInterval, and on a raised
// handler sets stop, which the core reads before every pass, evaluation and
// radius. Made with the GIL held on the thread of the call.
class SignalWatch {
public:
    static constexpr auto pollInterval = std::chrono::milliseconds(50);

    SignalWatch()
        : onMainThread(py::module_::import("threading")
                           .attr("current_thread")()
                           .is(py::module_::import("threading").attr("main_thread")()))
    {
    }

    // Without the GIL, on the thread of the call.
    void poll()
    {
        if (!onMainThread || stop.load(std::memory_order_relaxed))
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now < next)
            return;
        next = now + pollInterval;
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0)  // the handler's exception is now pending
            stop.store(true);
    }

    // With the GIL, after the call: raises the handler's exception.
    void raiseIfInterrupted() const
    {
        if (stop.load())
            throw py::error_already_set();
    }

    const bool onMainThread;
    std::atomic<bool> stop{false};

private:
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now() + pollInterval;
};

// Runs work(stop) to its end and returns what it returns, without the GIL.
// On the main thread the work runs on a thread of its own, so that this one
// can poll for signals while the work waits on its own threads (a fit's
// starts); Ctrl-C stops it within a pass and raises KeyboardInterrupt.
template <class Work>
auto interruptible(Work&& work)
{
    SignalWatch watch;
    if (!watch.onMainThread) {
        py::gil_scoped_release release;
        return work(watch.stop);
    }
    auto task = std::async(std::launch::async, [&work, &watch] { return work(watch.stop); });
    {
        py::gil_scoped_release release;
        while (!watch.stop.load()
               && task.wait_for(SignalWatch::pollInterval) != std::future_status::ready)
            watch.poll();
        task.wait();
    }
    watch.raiseIfInterrupted();
    return task.get();
}

using ProfileArrays = std::vector<double>[std::size(profileFields)];

void layOutProfile(const std::vector<Segment>& profile, ProfileArrays& arrays)
{
    const std::size_t n = profile.size();
    for (std::size_t k = 0; k < std::size(profileFields); ++k)
        arrays[k].resize(n);
    double z = 0;  // where each segment starts, from the outer end
    for (std::size_t i = 0; i < n; ++i) {
        const Segment& s = profile[i];
        arrays[0][i] = z;
        arrays[1][i] = s.radius;
        arrays[2][i] = s.length;
        arrays[3][i] = s.temperature;
        z += s.length;
    }
}

// "parameters", every result field, and the profile arrays when given.
py::dict resultDict(const FormValues& values, const SimulationResult& result, ProfileArrays* arrays)
{
    py::dict out;
    out["parameters"] = parameterDict(values);
    for (const ResultField& f : resultFields) {
        if (f.count)
            out[py::str(std::string(f.name))] = py::int_(f.count(result));
        else
            out[py::str(std::string(f.name))] = py::float_(f.real(result));
    }
    out["warnings"] = glassWarnings(toSimulation(values), result);
    if (arrays)
        for (std::size_t k = 0; k < std::size(profileFields); ++k)
            out[profileFields[k]] = ownedArray(std::move((*arrays)[k]));
    return out;
}

// One complete draw for params (name -> value in form units; the rest keep
// their defaults). Returns a dict: "parameters" (every parameter, form units),
// every result field, and with profile the four profile arrays. The GIL is
// released while the draw runs and its profile is laid out as arrays.
py::dict simulate(const py::dict& params, const std::string& engine, bool helperThread, bool profile)
{
    const FormValues values = formValues(params);
    RunOptions options;
    options.engine = engineNamed(engine);
    // A sweep that keeps every core busy with draws of its own goes without.
    options.fastEngine.helperThread = helperThread;
    // The draw runs on this thread, which polls for signals between passes.
    SignalWatch watch;
    options.stop = &watch.stop;
    options.onPass = [&watch](std::uint64_t) { watch.poll(); };
    SimulationResult result;
    ProfileArrays arrays;
    {
        py::gil_scoped_release release;
        result = runSimulation(toSimulation(values), options);
        if (result.initialised && profile) {
            layOutProfile(result.profile, arrays);
            result.profile = {};
        }
    }
    watch.raiseIfInterrupted();
    if (!result.initialised)  // the segment range keeps below the capacity
        throw std::runtime_error("segments: the count exceeds the simulation's capacity");
    return resultDict(values, result, profile ? &arrays : nullptr);
}

// An outer radius r0 for the mode solver, within r0's range.
double checkedRadius(py::handle r0)
{
    return checkedValue(parameterTable[parameterAt("r0")], r0);
}

// Both modes at each radius: radius_um, n_eff_1, n_eff_2 and beat_length_um,
// NaN where the second mode is cut off.
py::dict modes(const py::array_t<double, py::array::c_style | py::array::forcecast>& radii,
               py::handle r0, const std::string& model, const py::dict& optics)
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
py::dict adiabaticity(const py::array_t<double, py::array::c_style | py::array::forcecast>& radius,
                      const py::array_t<double, py::array::c_style | py::array::forcecast>& length,
                      double r0_um, const std::string& model, double factor, const py::dict& optics)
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
    const std::size_t n = report.segments.size();
    std::vector<double> index(n), z(n), rad(n), slope(n), angle(n), limit(n), ratio(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SegmentAdiabaticity& s = report.segments[i];
        index[i] = s.index;
        z[i] = s.z_um;
        rad[i] = s.radius_um;
        slope[i] = s.slope_mrad;
        angle[i] = s.angle_mrad;
        limit[i] = s.limit_mrad;
        ratio[i] = s.ratio;
    }
    py::dict table;
    table["segment"] = py::array(ownedArray(std::move(index))).attr("astype")("int64");
    table["z_um"] = ownedArray(std::move(z));
    table["radius_um"] = ownedArray(std::move(rad));
    table["slope_mrad"] = ownedArray(std::move(slope));
    table["angle_mrad"] = ownedArray(std::move(angle));
    table["limit_mrad"] = ownedArray(std::move(limit));
    table["ratio"] = ownedArray(std::move(ratio));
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

// A target half-profile from two arrays, by the rules of a target file: at
// least 3 points, finite values, points that targetPointFault takes; negative z mirrored, then
// sorted by z (stable, as the file reader sorts).
TargetProfile targetFromArrays(const std::vector<double>& z, const std::vector<double>& r, double r0_um)
{
    if (z.size() != r.size())
        throw py::value_error("target: " + std::to_string(z.size()) + " z values but "
                              + std::to_string(r.size()) + " radii");
    if (z.size() < 3)
        throw py::value_error("target: only " + std::to_string(z.size())
                              + " points; a target profile needs at least 3");
    for (std::size_t i = 0; i < z.size(); ++i) {
        const std::string at = "[" + std::to_string(i) + "]: ";
        if (!std::isfinite(z[i]))
            throw py::value_error("target_z_um" + at + shortestNumber(z[i]) + " is not finite");
        if (!std::isfinite(r[i]))
            throw py::value_error("target_radius_um" + at + shortestNumber(r[i]) + " is not finite");
        if (const TargetPointFault f = targetPointFault(z[i], r[i], r0_um); !f.what.empty())
            throw py::value_error(
                (f.column == TargetPointFault::Column::z ? "target_z_um" : "target_radius_um") + at
                + f.what);
    }
    std::vector<std::size_t> order(z.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&z](std::size_t a, std::size_t b) { return std::fabs(z[a]) < std::fabs(z[b]); });
    TargetProfile target;
    for (const std::size_t i : order) {
        target.aboveR0 += isAboveR0(r[i], r0_um) ? 1 : 0;
        target.z_um.push_back(std::fabs(z[i]));
        target.radius_um.push_back(r[i]);
    }
    return target;
}

// A Python value as a whole number of name, by the limits taper-sim's options
// have (fit/FitLimits.h).
int checkedCount(const char* name, py::handle value, int most)
{
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr()))
        throw py::type_error(std::string(name) + ": expected a whole number, not "
                             + std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    const std::string text = py::str(value);
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    const std::string why = countFault(overflow ? notANumber : double(v), most);
    if (!why.empty())
        throw py::value_error(std::string(name) + ": " + text.substr(0, 24) + " " + why);
    return static_cast<int>(v);
}

// The seed of the Latin hypercube: a whole number that fits 64 bits unsigned.
std::uint64_t checkedSeed(py::handle value)
{
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr()))
        throw py::type_error("seed: expected a whole number, not "
                             + std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    const unsigned long long v = PyLong_AsUnsignedLongLong(value.ptr());
    if (PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error("seed: " + std::string(py::str(value)).substr(0, 24)
                              + " is not a whole number from 0 to "
                              + std::to_string(std::numeric_limits<std::uint64_t>::max()));
    }
    return v;
}

// The options a fit or a design takes from Python, checked as taper-sim
// checks its own (None: FitOptions' default); the rest keep the library's
// defaults.
FitOptions fitOptions(const std::string& engine, const py::object& starts, const py::object& jobs,
                      const py::object& seed, const py::object& maxEvaluations,
                      const py::object& peakTempC)
{
    FitOptions o;
    o.engine = engineNamed(engine);
    if (!starts.is_none())
        o.starts = checkedCount("starts", starts, maxFitStarts);
    if (!jobs.is_none())
        o.jobs = checkedCount("jobs", jobs, maxJobs);
    if (!seed.is_none())
        o.seed = checkedSeed(seed);
    // 0 (the default) asks for the library's budget per fitted parameter.
    const bool libraryBudget = PyLong_Check(maxEvaluations.ptr()) && !PyBool_Check(maxEvaluations.ptr())
                               && maxEvaluations.equal(py::int_(0));
    if (!maxEvaluations.is_none() && !libraryBudget)
        o.maxEvaluations = checkedCount("max_evaluations", maxEvaluations, maxFitEvaluations);
    if (!peakTempC.is_none()) {
        if (PyBool_Check(peakTempC.ptr()) || !PyNumber_Check(peakTempC.ptr()))
            throw py::type_error("peak_temp_c: expected a number");
        const double c = peakTempC.cast<double>();
        if (const std::string_view why = peakTemperatureFault(c); !why.empty())
            throw py::value_error("peak_temp_c: " + shortestNumber(c) + " " + std::string(why));
        o.peakTempC = c;
    }
    return o;
}

// One end of a fitted parameter's bounds: None (NaN: the default) or a number.
double boundEnd(const std::string& name, py::handle end)
{
    if (end.is_none())
        return notANumber;
    if (PyBool_Check(end.ptr()) || !PyNumber_Check(end.ptr()))
        throw py::type_error("bounds: '" + name + "': expected (lower, upper), numbers or None");
    const double v = py::cast<double>(end);
    if (std::isnan(v))
        throw py::value_error("bounds: '" + name
                              + "': nan is not a bound; give a number, or None "
                                "for the default");
    return v;
}

py::dict fitDict(const FitResult& fit)
{
    py::dict out;
    out["values"] = parameterDict(fit.values);
    out["rounded"] = parameterDict(fit.rounded);
    py::list fitted;
    for (const FitBounds& b : fit.bounds)
        fitted.append(std::string(parameterTable[b.index].name));
    out["fitted"] = fitted;
    out["undetermined"] = fit.undetermined;
    out["rms_um"] = fit.rms_um;
    out["largest_um"] = fit.largest_um;
    out["rounded_rms_um"] = fit.rounded_rms_um;
    out["merit"] = fit.merit;
    out["peak_temp_c"] = fit.peak_temp_c;
    out["simulations"] = fit.simulations;
    out["elapsed_s"] = fit.elapsed_s;
    out["converged"] = fit.converged;
    out["message"] = fit.message;
    ProfileArrays arrays;
    layOutProfile(fit.best.profile, arrays);
    out["best"] = resultDict(fit.values, fit.best, &arrays);
    return out;
}

// Calibration: fits the named parameters (bounds: name -> (lower, upper) in
// form units, either None for the default) so that the simulated profile
// matches the target. The GIL is released while the fit runs.
py::dict fit(const std::vector<std::string>& names, const py::dict& bounds,
             const py::array_t<double, py::array::c_style | py::array::forcecast>& targetZ,
             const py::array_t<double, py::array::c_style | py::array::forcecast>& targetRadius,
             const py::object& peakTempC, const py::dict& params, const std::string& engine,
             const py::object& starts, const py::object& jobs, const py::object& seed,
             const py::object& maxEvaluations)
{
    const FormValues start = formValues(params);
    const TargetProfile target = targetFromArrays(
        toVector(targetZ, "target_z_um"), toVector(targetRadius, "target_radius_um"), r0_um(start));
    FitOptions options = fitOptions(engine, starts, jobs, seed, maxEvaluations, peakTempC);
    std::vector<FitParameter> parameters;
    for (const std::string& name : names)
        parameters.push_back({name, notANumber, notANumber});
    for (const auto& [key, value] : bounds) {
        const std::string name = py::str(key);
        auto it = std::find_if(parameters.begin(), parameters.end(),
                               [&name](const FitParameter& p) { return p.name == name; });
        if (it == parameters.end())
            throw py::value_error("bounds: '" + name + "' is not among the fitted parameters");
        if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)
            || py::len(value) != 2)
            throw py::type_error("bounds: '" + name + "': expected (lower, upper), numbers or None");
        const auto pair = value.cast<py::sequence>();
        it->lower = boundEnd(name, pair[0]);
        it->upper = boundEnd(name, pair[1]);
    }
    const FitResult result = interruptible([&](const std::atomic<bool>& stop) {
        FitOptions run = options;
        run.stop = &stop;
        return fitProfile(target, start, parameters, run);
    });
    py::dict out = fitDict(result);
    out["points_above_r0"] = target.aboveR0;
    return out;
}

// A design: x0 and the heat-zone polynomial that make the taper spec
// describes ("waist=UM,length=MM,angle=MRAD" or "...,adiabatic=F"). An
// adiabatic transition takes its limit angle from the mode solver with the
// optics keywords in params.
py::dict design(const std::string& specText, const py::dict& params, const std::string& model,
                const std::string& engine, const py::object& starts, const py::object& jobs,
                const py::object& seed, const py::object& maxEvaluations)
{
    const DesignSpec spec = parseDesignSpec(specText);
    const Keywords k = readKeywords(params, true, true);
    const FitOptions options = fitOptions(engine, starts, jobs, seed, maxEvaluations, py::none());
    const ModeModel m = modelNamed(model);
    LimitAngle limit;
    const double r0 = r0_um(k.form);
    if (spec.transition == DesignSpec::Transition::adiabatic) {
        const FiberOptics fiber = toOptics(k.optics);
        if (const std::string error = validateFiberOptics(fiber, r0); !error.empty())
            throw py::value_error(error);
        if (!(spec.waist_um > 0 && spec.waist_um / 2 < r0))
            throw py::value_error("waist: " + shortestNumber(spec.waist_um)
                                  + " um is not a diameter below the fiber's 2 r0");
        // The transition runs from the waist radius up to r0.
        const auto table = std::make_shared<ModeTable>(ModeSolver(fiber, r0, m), spec.waist_um / 2, r0);
        limit = [table](double r) { return table->adiabaticLimit(r); };
    }
    const DesignResult result = interruptible([&](const std::atomic<bool>& stop) {
        FitOptions run = options;
        run.stop = &stop;
        return designTaper(spec, k.form, run, limit);
    });
    py::dict out;
    out["target_z_um"] = ownedArray(std::vector<double>(result.target.z_um));
    out["target_radius_um"] = ownedArray(std::vector<double>(result.target.radius_um));
    out["start"] = parameterDict(result.start);
    out["fit"] = fitDict(result.fit);
    out["target_length_um"] = result.target_length_um;
    out["target_waist_um"] = result.target_waist_um;
    out["fitted_length_um"] = result.fitted_length_um;
    out["fitted_waist_um"] = result.fitted_waist_um;
    return out;
}

template <class Group>
py::list parameterList(const Group& group)
{
    py::list rows;
    for (const ParameterInfo& p : group.rows) {
        py::dict row;
        row["name"] = keywordOf(p.name);
        row["unit"] = std::string(p.unit);
        row["minimum"] = parameterValue(p, p.minimum);
        row["maximum"] = parameterValue(p, p.maximum);
        row["default"] = parameterValue(p, p.initial);
        row["decimals"] = p.decimals;
        row["step"] = p.step;
        row["integer"] = p.integer;
        row["description"] = std::string(p.description);
        rows.append(row);
    }
    return rows;
}

py::list resultFieldList()
{
    py::list rows;
    for (const ResultField& f : resultFields) {
        py::dict row;
        row["name"] = std::string(f.name);
        row["integer"] = f.count != nullptr;
        // A column of the sweep table: the same for the same parameters.
        row["in_sweep"] = f.repeatable;
        rows.append(row);
    }
    return rows;
}

}  // namespace

PYBIND11_MODULE(_taper, m)
{
    m.doc() = "The taper simulation core (use the package taper, not this module).";
    // The libraries' own errors of bad input are ValueErrors in Python.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const TargetProfileError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    m.def(
        "parameter_table", [] { return parameterList(formParameters); },
        "The window's parameters in table order: name, unit, minimum, maximum, default, "
        "decimals, step, integer, description (form units).");
    m.def(
        "optics_table", [] { return parameterList(opticsParameters); },
        "The fiber's optics parameters, the same columns; names as Python keywords.");
    m.def("result_fields", &resultFieldList,
          "The scalar result fields in output order: name, integer, in_sweep.");
    m.def("profile_fields", [] {
        py::list names;
        for (const char* name : profileFields)
            names.append(name);
        return names;
    });
    m.def(
        "check", [](const py::dict& params) { return parameterDict(formValues(params)); },
        py::arg("params"), "Every parameter (defaults filled in), after checking params like simulate.");
    m.def("simulate", &simulate, py::arg("params"), py::arg("engine") = "fast",
          py::arg("helper_thread") = true, py::arg("profile") = true);
    m.def("modes", &modes, py::arg("radii"), py::arg("r0"), py::arg("model"), py::arg("optics"));
    m.def("adiabaticity", &adiabaticity, py::arg("radius_um"), py::arg("length_um"), py::arg("r0"),
          py::arg("model"), py::arg("factor"), py::arg("optics"));
    m.def(
        "fit_defaults",
        [] {
            const FitOptions o;
            py::dict d;
            d["starts"] = o.starts;
            d["jobs"] = o.jobs;
            d["seed"] = o.seed;
            d["max_evaluations"] = o.maxEvaluations;
            d["evaluations_per_parameter"] = o.evaluationsPerParameter;
            return d;
        },
        "The fit's defaults: starts, jobs, seed, max_evaluations (0: evaluations_per_parameter "
        "for each fitted parameter).");
    m.def("fit", &fit, py::arg("names"), py::arg("bounds"), py::arg("target_z_um"),
          py::arg("target_radius_um"), py::arg("peak_temp_c"), py::arg("params"), py::arg("engine"),
          py::arg("starts"), py::arg("jobs"), py::arg("seed"), py::arg("max_evaluations"));
    m.def(
        "check_count",
        [](const char* name, py::handle value) { return checkedCount(name, value, maxJobs); },
        py::arg("name"), py::arg("value"), "A count of threads, checked as taper-sim's --jobs.");
    m.def("design", &design, py::arg("spec"), py::arg("params"), py::arg("model"), py::arg("engine"),
          py::arg("starts"), py::arg("jobs"), py::arg("seed"), py::arg("max_evaluations"));
}
