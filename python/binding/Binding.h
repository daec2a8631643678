#pragma once

// What the binding's topics share: Python values checked as taper-sim checks
// its options, parameter dicts, NumPy arrays that own their buffers, and the
// one registration function of each topic. A topic (parameters, draw,
// results, optics, fit, sweep, ...) is one .cpp in this folder with a
// bindTopic(m) declared below and called once from Module.cpp.

#include "optics/ModeSolver.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace taper::binding {

namespace py = pybind11;

inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

using ArrayArgument = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A parameter's Python keyword: its name with '-' written '_' (n-core -> n_core).
std::string keywordOf(std::string_view name);

// A Python number as the value of parameter p, checked as taper-sim checks an
// option's value (the same wording): nothing is clamped or rounded.
double checkedValue(const ParameterInfo& p, py::handle value);
// "V is out of range; allowed: ..." (or another fault) when v is not a
// value of p, NaN included; empty when it is.
std::string valueProblem(const ParameterInfo& p, double v);

// Values of the window's group and of the optics group, defaults where params
// (keyword -> number) gives none. Only the groups asked for are accepted.
struct Keywords {
    FormValues form = initialFormValues();
    OpticsValues optics = initialOpticsValues();
};
Keywords readKeywords(const py::dict& params, bool form, bool optics);
FormValues formValues(const py::dict& params);

// The name of value's type, for "expected a number, not str".
std::string typeName(py::handle value);

// A parameter's value as Python shows it: int for whole-number parameters.
py::object parameterValue(const ParameterInfo& p, double v);
// Every window parameter, name -> value in form units.
py::dict parameterDict(const FormValues& values);

TaperSimulation::Engine engineNamed(const std::string& name);
ModeModel modelNamed(const std::string& name);

// A Python value as a whole number of name from least (1 unless given) to
// most, by the limits taper-sim's options have (fit/FitLimits.h): an int or
// a NumPy integer, never a bool or a float.
int checkedCount(const char* name, py::handle value, int most, int least = 1);

// A NumPy array that owns v's buffer: the data is moved, not copied.
py::array_t<double> ownedArray(std::vector<double>&& v);

// One member of each row (a number) as a column of doubles.
template <class Row, class Member>
py::array_t<double> columnOf(const std::vector<Row>& rows, Member Row::*member)
{
    std::vector<double> column;
    column.reserve(rows.size());
    for (const Row& row : rows)
        column.push_back(static_cast<double>(row.*member));
    return ownedArray(std::move(column));
}

// A 1-D array of doubles as a vector (copied while the GIL is held, so the
// caller's array may change while the long call runs).
std::vector<double> toVector(const ArrayArgument& a, const char* what);

void bindParameters(py::module_& m);
void bindResults(py::module_& m);
void bindDraw(py::module_& m);
void bindOptics(py::module_& m);
void bindFit(py::module_& m);
void bindSweep(py::module_& m);
void bindTransmission(py::module_& m);
void bindTolerance(py::module_& m);
void bindMeasuredTrace(py::module_& m);

}  // namespace taper::binding
