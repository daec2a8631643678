// Calibration against a measured profile, and the design of a taper.

#include "binding/Binding.h"
#include "binding/Interruptible.h"
#include "binding/Results.h"

#include "fit/FitLimits.h"
#include "fit/ProfileFit.h"
#include "fit/DesignLimit.h"
#include "fit/HeatProgramDesign.h"
#include "fit/TaperDesign.h"
#include "fit/TargetProfile.h"
#include "fit/TraceFit.h"
#include "fit/TransmissionDesign.h"
#include "optics/FiberOptics.h"
#include "optics/OpticsWords.h"
#include "optics/TransmissionRun.h"
#include "text/NumberText.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace taper::binding {

namespace {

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

// The seed of the Latin hypercube: a whole number that fits 64 bits unsigned.
std::uint64_t checkedSeed(py::handle value)
{
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr()))
        throw py::type_error("seed: expected a whole number, not " + typeName(value));
    const unsigned long long v = PyLong_AsUnsignedLongLong(value.ptr());
    if (PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error("seed: " + std::string(py::str(value)).substr(0, 24)
                              + " is not a whole number from 0 to "
                              + std::to_string(std::numeric_limits<std::uint64_t>::max()));
    }
    return v;
}

// 0 (max_evaluations' default) asks for the library's budget per fitted parameter.
bool libraryBudget(py::handle v)
{
    return PyLong_Check(v.ptr()) && !PyBool_Check(v.ptr())
           && py::reinterpret_borrow<py::object>(v).equal(py::int_(0));
}

// The fit's keywords in Python, each with its FitOptions member, checked as
// taper-sim checks its options: fit_defaults() lists them with the library's
// defaults, from which taper/__init__.py makes the keywords of fit and design.
struct FitKeyword {
    const char* name;
    py::object (*initial)(const FitOptions&);
    void (*read)(FitOptions&, py::handle);
};

const FitKeyword fitKeywords[] = {
    {"starts", [](const FitOptions& o) -> py::object { return py::int_(o.starts); },
     [](FitOptions& o, py::handle v) { o.starts = checkedCount("starts", v, maxFitStarts); }},
    {"jobs", [](const FitOptions& o) -> py::object { return py::int_(o.jobs); },
     [](FitOptions& o, py::handle v) { o.jobs = checkedCount("jobs", v, maxJobs); }},
    {"seed", [](const FitOptions& o) -> py::object { return py::int_(o.seed); },
     [](FitOptions& o, py::handle v) { o.seed = checkedSeed(v); }},
    {"max_evaluations", [](const FitOptions& o) -> py::object { return py::int_(o.maxEvaluations); },
     [](FitOptions& o, py::handle v) {
         if (!libraryBudget(v))
             o.maxEvaluations = checkedCount("max_evaluations", v, maxFitEvaluations);
     }},
};

// The options of a fit or a design: the engine, the fit's keywords given in
// keywords (None: FitOptions' default) and the measured peak temperature;
// the rest keep the library's defaults.
FitOptions fitOptions(const std::string& engine, const py::dict& keywords, const py::object& peakTempC)
{
    FitOptions o;
    o.engine = engineNamed(engine);
    for (const auto& [key, value] : keywords) {
        const std::string name = py::str(key);
        const auto row = std::find_if(std::begin(fitKeywords), std::end(fitKeywords),
                                      [&name](const FitKeyword& k) { return name == k.name; });
        if (row == std::end(fitKeywords))
            throw py::type_error("'" + name + "' is not a keyword of the fit");
        if (!value.is_none())
            row->read(o, value);
    }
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

// The fitted parameters by name, with their bounds (name -> (lower, upper)
// in form units, either None for the default).
std::vector<FitParameter> fittedParameters(const std::vector<std::string>& names, const py::dict& bounds)
{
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
    return parameters;
}

// Calibration: fits the named parameters (bounds: name -> (lower, upper) in
// form units, either None for the default) so that the simulated profile
// matches the target. The GIL is released while the fit runs.
FitAnswer fit(const std::vector<std::string>& names, const py::dict& bounds,
              const ArrayArgument& targetZ, const ArrayArgument& targetRadius,
              const py::object& peakTempC, const py::dict& params, const std::string& engine,
              const py::dict& keywords)
{
    const FormValues start = formValues(params);
    const TargetProfile target = targetFromArrays(
        toVector(targetZ, "target_z_um"), toVector(targetRadius, "target_radius_um"), r0_um(start));
    FitOptions options = fitOptions(engine, keywords, peakTempC);
    const std::vector<FitParameter> parameters = fittedParameters(names, bounds);
    FitResult result = interruptible([&](const std::atomic<bool>& stop) {
        FitOptions run = options;
        run.stop = &stop;
        return fitProfile(target, start, parameters, run);
    });
    return FitAnswer(std::move(result), target.aboveR0);
}

// Calibration from the light: the parameters names fitted so that the
// beats of the simulated pull match those of the measured trace
// (transmission against elongation_um, rows as read_trace gives them).
// Returns the Fit, the waist at the end of the pull and its +- interval,
// both ridges as columns, and the +- interval of each fitted parameter.
py::tuple fitTrace(const std::vector<std::string>& names, const py::dict& bounds,
                   const ArrayArgument& elongation, const ArrayArgument& transmission, py::handle modes,
                   py::handle points, const py::dict& params, const std::string& engine,
                   const py::dict& keywords)
{
    const Keywords k = readKeywords(params, true, true);
    MeasuredTrace measured;
    measured.elongation_um = toVector(elongation, "elongation_um");
    measured.transmission = toVector(transmission, "transmission");
    if (measured.elongation_um.size() != measured.transmission.size())
        throw py::value_error("the trace's columns differ in length");
    TraceFitOptions options;
    options.fit = fitOptions(engine, keywords, py::none());
    options.transmission.modes = checkedCount("modes", modes, ModeValues::maxModes);
    options.tracePoints = checkedCount("points", points, 1000000);
    const std::vector<FitParameter> parameters = fittedParameters(names, bounds);
    const FiberOptics fiber = toOptics(k.optics);
    if (const std::string error = validateFiberOptics(fiber, r0_um(k.form)); !error.empty())
        throw py::value_error(error);
    TraceFitResult r = interruptible([&](const std::atomic<bool>& stop) {
        TraceFitOptions run = options;
        run.fit.stop = &stop;
        return fitTrace(measured, fiber, k.form, parameters, run);  // ValueError: no beats
    });
    auto ridge = [](const std::vector<BeatRidgePoint>& rows) {
        py::dict d;
        d["elongation_um"] = columnOf(rows, &BeatRidgePoint::elongation_um);
        d["frequency_per_mm"] = columnOf(rows, &BeatRidgePoint::frequency_per_mm);
        d["amplitude_db"] = columnOf(rows, &BeatRidgePoint::amplitude_db);
        return d;
    };
    const py::dict measuredRidge = ridge(r.measured), simulatedRidge = ridge(r.simulated);
    py::dict errors;
    for (std::size_t j = 0; j < r.fit.bounds.size() && j < r.errors.size(); ++j)
        errors[py::str(std::string(parameterTable[r.fit.bounds[j].index].name))] = r.errors[j];
    return py::make_tuple(FitAnswer(std::move(r.fit), 0), r.waist_um, r.waistError_um, measuredRidge,
                          simulatedRidge, errors);
}

// The limit angle of an adiabatic spec (a transmission target's too), from
// the mode solver with the optics keywords; none for a linear one.
LimitAngle limitOf(const DesignSpec& spec, const Keywords& k, ModeModel model)
{
    if (spec.transition != DesignSpec::Transition::adiabatic)
        return {};
    const double r0 = r0_um(k.form);
    const FiberOptics fiber = toOptics(k.optics);
    if (const std::string error = validateFiberOptics(fiber, r0); !error.empty())
        throw py::value_error(error);
    if (!(spec.waist_um > 0 && spec.waist_um / 2 < r0))
        throw py::value_error("waist: " + shortestNumber(spec.waist_um)
                              + " um is not a diameter below the fiber's 2 r0");
    // The transition runs from the waist radius up to r0.
    return adiabaticDesignLimit(fiber, r0, spec.waist_um / 2, model);
}

// The figure a factor of a transmission search is decided by, as taper-sim
// --design ...,transmission=T computes it: the draw's transmission and its
// resolution error. A stopped draw has no figure.
TransmissionOfDraw transmissionFigure(const FiberOptics& fiber, const TransmissionOptions& options,
                                      const std::atomic<bool>& stop)
{
    return [fiber, options, &stop](const DrawSpec& draw) {
        RunOptions run;
        run.stop = &stop;
        const SimulationResult drawn = runSimulation(draw, run);
        if (!drawn.completed)
            throw std::runtime_error("the draw was stopped");
        const ResolvedTransmission r = transmissionWithResolutionError(draw, fiber, options, run, &drawn);
        return TransmissionFigure{r.transmission.fundamental, r.resolutionError};
    };
}

// The shortest adiabatic taper whose transmission reaches the design's
// target; its draw and fitted values at the resolution the figure was
// decided at (the lengths and waist at the base resolution), as taper-sim
// reports it.
DesignAnswer transmissionDesign(const DesignSpec& spec, const Keywords& k, const FitOptions& options,
                                const LimitAngle& limit, py::handle modes)
{
    TransmissionOptions figureOptions;
    figureOptions.modes = checkedCount("modes", modes, ModeValues::maxModes);
    figureOptions.recordPowers = false;
    const FiberOptics fiber = toOptics(k.optics);
    if (const std::string error = fiberFault(fiber, r0_um(k.form), figureOptions.model); !error.empty())
        throw py::value_error(error);
    TransmissionDesign found = interruptible([&](const std::atomic<bool>& stop) {
        TransmissionDesignOptions o;
        o.fit = options;
        o.fit.stop = &stop;
        TransmissionDesign t = designForTransmission(spec, k.form, limit,
                                                     transmissionFigure(fiber, figureOptions, stop), o);
        if (!t.stopped) {
            FitDraw how = options.draw();
            how.heat = t.heat;
            t.design.fit.values = t.values;
            t.design.fit.best = simulateForm(t.values, how);
        }
        return t;
    });
    DesignAnswer answer(std::move(found.design));
    answer.fit.best.heat = found.heat;
    answer.transmission = DesignTransmission{found.spec.factor,
                                             found.spec.transmission,
                                             found.figure.transmission,
                                             found.figure.resolutionError,
                                             static_cast<int>(found.values[parameterAt("segments")]),
                                             static_cast<int>(found.values[parameterAt("steps")]),
                                             found.factorsTried,
                                             found.failedFactor};
    return answer;
}

// A design: x0 and the heat-zone polynomial (or with program=table the
// tabulated heat program) that make the taper spec describes
// ("waist=UM,length=MM,angle=MRAD", "...,adiabatic=F" or
// "...,transmission=T"). An adiabatic transition takes its limit angle from
// the mode solver with the optics keywords in params.
DesignAnswer design(const std::string& specText, const py::dict& params, const std::string& model,
                    const std::string& engine, const py::dict& keywords, py::handle modes)
{
    const DesignSpec spec = parseDesignSpec(specText);
    const Keywords k = readKeywords(params, true, true);
    const FitOptions options = fitOptions(engine, keywords, py::none());
    const LimitAngle limit = limitOf(spec, k, modelNamed(model));
    if (spec.transmission > 0)
        return transmissionDesign(spec, k, options, limit, modes);
    if (spec.program == DesignSpec::Program::table) {
        ProgramDesign p = interruptible([&](const std::atomic<bool>& stop) {
            FitDraw how = options.draw();
            how.stop = &stop;
            return designHeatProgram(spec, k.form, how, limit);
        });
        DesignAnswer answer(std::move(p.design));
        answer.fit.best.heat = HeatProgram(std::make_shared<const HotZoneProgram>(std::move(p.program)));
        return answer;
    }
    DesignResult result = interruptible([&](const std::atomic<bool>& stop) {
        FitOptions run = options;
        run.stop = &stop;
        return designTaper(spec, k.form, run, limit);
    });
    return DesignAnswer(std::move(result));
}

}  // namespace

void bindFit(py::module_& m)
{
    // The fit's input errors are ValueErrors in Python.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const TargetProfileError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    m.def(
        "fit_defaults",
        [] {
            const FitOptions o;
            py::dict d;
            for (const FitKeyword& k : fitKeywords)
                d[k.name] = k.initial(o);
            return d;
        },
        "The fit's keywords, name -> the library's default (max_evaluations 0: the library's "
        "budget for each fitted parameter).");
    m.def("fit", &fit, py::arg("names"), py::arg("bounds"), py::arg("target_z_um"),
          py::arg("target_radius_um"), py::arg("peak_temp_c"), py::arg("params"), py::arg("engine"),
          py::arg("keywords"));
    m.def("fit_trace", &fitTrace, py::arg("names"), py::arg("bounds"), py::arg("elongation_um"),
          py::arg("transmission"), py::arg("modes"), py::arg("points"), py::arg("params"), py::arg("engine"),
          py::arg("keywords"));
    m.def("design", &design, py::arg("spec"), py::arg("params"), py::arg("model"), py::arg("engine"),
          py::arg("keywords"), py::arg("modes"));
}

}  // namespace taper::binding
