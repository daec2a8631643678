// taper._taper: the simulation core as Python sees it. This is the only file
// of the module that names the core's types and functions, so a change of the
// core's interface is adapted here alone; keywords, sweeps and Dask live in
// taper/__init__.py and know parameters and result fields only through the
// tables this file hands out.

#include "FastEngine.h"
#include "SimulationParameters.h"
#include "SimulationRun.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The scalar results of a draw, in the order of taper-sim's JSON after
// "parameters". inSweep: a column of the sweep CSV (elapsed_s is not: rows
// depend on nothing but the parameters).
struct ResultField {
    const char* name;
    const char* unit;
    const char* description;
    bool integer;
    bool inSweep;
    double (*get)(const SimulationResult&);
};

const ResultField resultFields[] = {
    {"passes", "", "heating passes made", true, true,
     [](const SimulationResult& r) { return static_cast<double>(r.passes); }},
    {"half_length_um", "um", "length of the half fiber, every segment", false, true,
     [](const SimulationResult& r) { return r.half_length_um; }},
    {"fiber_length_um", "um", "length of segments 1 to n-1", false, true,
     [](const SimulationResult& r) { return r.figures.fiber_length; }},
    {"taper_length_um", "um", "total taper length, both halves", false, true,
     [](const SimulationResult& r) { return r.figures.taper_length; }},
    {"waist_diameter_um", "um", "waist diameter", false, true,
     [](const SimulationResult& r) { return r.figures.waist_diameter; }},
    {"min_radius_um", "um", "minimum radius", false, true,
     [](const SimulationResult& r) { return r.figures.waist_diameter / 2; }},
    {"steepest_angle_mrad", "mrad", "steepest half angle", false, true,
     [](const SimulationResult& r) { return r.figures.steepest_angle; }},
    {"peak_temp_k", "K", "peak temperature of the last pass", false, true,
     [](const SimulationResult& r) { return r.peak_temp_k; }},
    {"elapsed_s", "s", "wall time of layout and draw", false, false,
     [](const SimulationResult& r) { return r.elapsed_s; }},
};

// The profile as four arrays, segment 0 (outer end) first.
const char* const profileFields[] = {"z_um", "radius_um", "length_um", "temperature_k"};

std::string shortestNumber(double v)
{
    if (std::isnan(v))
        return "nan";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string plainNumber(double v)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// "0.2 to 1000 [W]", as taper-sim writes a range.
std::string rangeText(const ParameterInfo& p)
{
    return (p.integer ? "whole numbers " : "") + plainNumber(p.minimum) + " to "
           + plainNumber(p.maximum) + (p.unit.empty() ? "" : " [" + std::string(p.unit) + "]");
}

std::string parameterNames()
{
    std::string names;
    for (const ParameterInfo& p : parameterTable)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

// A Python number as the value of parameter p, checked as taper-sim checks an
// option's value: nothing is clamped or rounded.
double checkedValue(const ParameterInfo& p, py::handle value)
{
    const std::string name(p.name);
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
        throw py::value_error(name + ": " + text + " is out of range; allowed: " + rangeText(p));
    }
    const char* why = nullptr;
    if (std::isnan(v))
        why = "is not a number";
    else if (p.integer && std::isfinite(v) && v != std::floor(v))
        why = "is not a whole number";
    else if (!(v >= p.minimum && v <= p.maximum))
        why = "is out of range";
    if (why)
        throw py::value_error(name + ": " + shortestNumber(v) + " " + why + "; allowed: "
                              + rangeText(p));
    return v;
}

// The defaults with the values in params (name -> number) in their place.
FormValues formValues(const py::dict& params)
{
    FormValues values = initialFormValues();
    for (const auto& [key, value] : params) {
        const std::string name = py::str(key);
        const int i = parameterIndex(name);
        if (i < 0)
            throw py::type_error("'" + name + "' is not a parameter; parameters: "
                                 + parameterNames());
        values[i] = checkedValue(parameterTable[i], value);
    }
    return values;
}

py::object parameterValue(int i, double v)
{
    // Whole-number parameters are checked whole and within 32 bits.
    if (parameterTable[i].integer)
        return py::int_(static_cast<long long>(v));
    return py::float_(v);
}

py::dict parameterDict(const FormValues& values)
{
    py::dict d;
    for (int i = 0; i < parameterCount; ++i)
        d[py::str(std::string(parameterTable[i].name))] = parameterValue(i, values[i]);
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

// The fast engine's helper thread is still a process-wide default, read when
// an engine is made. While at least one draw that asked to go without it is
// being made, the default is off; the last such draw restores it. A draw that
// starts meanwhile and wanted the helper goes without: its results are the
// same, only its speed differs. (Once RunOptions carries the choice per run,
// this class becomes one assignment in runOptions().)
class HelperThreadOff {
public:
    explicit HelperThreadOff(bool engaged) : active(engaged)
    {
        if (!active)
            return;
        const std::lock_guard lock(state().mutex);
        if (state().users++ == 0) {
            state().saved = fastEngineDefaults();
            FastEngineOptions off = state().saved;
            off.helperThread = false;
            setFastEngineDefaults(off);
        }
    }
    ~HelperThreadOff()
    {
        if (!active)
            return;
        const std::lock_guard lock(state().mutex);
        if (--state().users == 0)
            setFastEngineDefaults(state().saved);
    }
    HelperThreadOff(const HelperThreadOff&) = delete;
    HelperThreadOff& operator=(const HelperThreadOff&) = delete;

private:
    struct State {
        std::mutex mutex;
        int users = 0;
        FastEngineOptions saved;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    bool active;
};

RunOptions runOptions(TaperSimulation::Engine engine)
{
    RunOptions options;
    options.engine = engine;
    return options;
}

// A NumPy array that owns v's buffer: the data is moved, not copied.
py::array_t<double> ownedArray(std::vector<double>&& v)
{
    auto heap = std::make_unique<std::vector<double>>(std::move(v));
    py::capsule owner(heap.get(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
    auto* data = heap.release();
    return py::array_t<double>(static_cast<py::ssize_t>(data->size()), data->data(), owner);
}

// One complete draw for params (name -> value in form units; the rest keep
// their defaults). Returns a dict: "parameters" (every parameter, form units),
// every result field, and with profile the four profile arrays. The GIL is
// released while the draw runs and its profile is laid out as arrays.
py::dict simulate(const py::dict& params, const std::string& engine, bool helperThread,
                  bool profile)
{
    const FormValues values = formValues(params);
    const RunOptions options = runOptions(engineNamed(engine));
    SimulationResult result;
    std::vector<double> arrays[std::size(profileFields)];
    {
        py::gil_scoped_release release;
        {
            const HelperThreadOff guard(!helperThread);
            result = runSimulation(toSimulation(values), options);
        }
        if (result.initialised && profile) {
            const std::size_t n = result.profile.size();
            for (auto& a : arrays)
                a.resize(n);
            double z = 0;  // where each segment starts, from the outer end
            for (std::size_t i = 0; i < n; ++i) {
                const Segment& s = result.profile[i];
                arrays[0][i] = z;
                arrays[1][i] = s.radius;
                arrays[2][i] = s.length;
                arrays[3][i] = s.temperature;
                z += s.length;
            }
            result.profile = {};
        }
    }
    if (!result.initialised)  // the segment range keeps below the capacity
        throw std::runtime_error("segments: the count exceeds the simulation's capacity");

    py::dict out;
    out["parameters"] = parameterDict(values);
    for (const ResultField& f : resultFields) {
        const double v = f.get(result);
        if (f.integer)  // passes: a count, exact in a double
            out[f.name] = py::int_(static_cast<unsigned long long>(v));
        else
            out[f.name] = py::float_(v);
    }
    if (profile)
        for (std::size_t k = 0; k < std::size(profileFields); ++k)
            out[profileFields[k]] = ownedArray(std::move(arrays[k]));
    return out;
}

py::list parameterList()
{
    py::list rows;
    for (int i = 0; i < parameterCount; ++i) {
        const ParameterInfo& p = parameterTable[i];
        py::dict row;
        row["name"] = std::string(p.name);
        row["unit"] = std::string(p.unit);
        row["minimum"] = parameterValue(i, p.minimum);
        row["maximum"] = parameterValue(i, p.maximum);
        row["default"] = parameterValue(i, p.initial);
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
        row["name"] = f.name;
        row["unit"] = f.unit;
        row["description"] = f.description;
        row["integer"] = f.integer;
        row["in_sweep"] = f.inSweep;
        rows.append(row);
    }
    return rows;
}

}  // namespace

PYBIND11_MODULE(_taper, m)
{
    m.doc() = "The taper simulation core (use the package taper, not this module).";
    m.def("parameter_table", &parameterList,
          "The parameters in table order: name, unit, minimum, maximum, default, decimals, "
          "step, integer, description (form units).");
    m.def("result_fields", &resultFieldList,
          "The scalar result fields in output order: name, unit, description, integer, "
          "in_sweep.");
    m.def("profile_fields", [] {
        py::list names;
        for (const char* name : profileFields)
            names.append(name);
        return names;
    });
    m.def("check", [](const py::dict& params) { return parameterDict(formValues(params)); },
          py::arg("params"),
          "Every parameter (defaults filled in), after checking params like simulate.");
    m.def("simulate", &simulate, py::arg("params"), py::arg("engine") = "fast",
          py::arg("helper_thread") = true, py::arg("profile") = true);
}
