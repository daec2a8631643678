// A lab's photodiode trace and the ridge of a trace's beats: the same reader
// and the same ridge as taper-sim's --measured-trace and --beats.

#include "binding/Binding.h"

#include "fit/MeasuredTrace.h"
#include "optics/BeatRidge.h"

#include <optional>

namespace taper::binding {

namespace {

std::optional<double> optionalNumber(const char* name, py::handle v)
{
    if (v.is_none())
        return std::nullopt;
    if (PyBool_Check(v.ptr()) || !PyNumber_Check(v.ptr()))
        throw py::type_error(std::string(name) + ": expected a number or None");
    return v.cast<double>();
}

py::dict readTrace(const std::string& path, py::handle pullSpeed, py::handle start)
{
    MeasuredTraceOptions o;
    o.pullSpeed_um_per_s = optionalNumber("pull_speed", pullSpeed);
    o.start_s = optionalNumber("start_s", start);
    MeasuredTrace t;
    {
        py::gil_scoped_release release;  // millions of rows take a while
        t = readMeasuredTrace(path, o);
    }
    py::dict d;
    d["elongation_um"] = ownedArray(std::move(t.elongation_um));
    d["transmission"] = ownedArray(std::move(t.transmission));
    return d;
}

py::dict beats(const ArrayArgument& elongation, const ArrayArgument& transmission)
{
    const std::vector<double> e = toVector(elongation, "elongation_um");
    const std::vector<double> t = toVector(transmission, "transmission");
    std::vector<BeatRidgePoint> ridge;
    {
        py::gil_scoped_release release;
        ridge = beatRidge(e, t);  // std::invalid_argument: ValueError
    }
    py::dict d;
    d["elongation_um"] = columnOf(ridge, &BeatRidgePoint::elongation_um);
    d["frequency_per_mm"] = columnOf(ridge, &BeatRidgePoint::frequency_per_mm);
    d["amplitude_db"] = columnOf(ridge, &BeatRidgePoint::amplitude_db);
    return d;
}

}  // namespace

void bindMeasuredTrace(py::module_& m)
{
    py::register_exception<MeasuredTraceError>(m, "MeasuredTraceError", PyExc_ValueError);
    m.def("read_trace", &readTrace, py::arg("path"), py::arg("pull_speed"), py::arg("start_s"));
    m.def("beats", &beats, py::arg("elongation_um"), py::arg("transmission"));
}

}  // namespace taper::binding
