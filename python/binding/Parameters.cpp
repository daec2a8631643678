// The parameter tables as Python sees them, and the check of a parameter dict.

#include "binding/Binding.h"

namespace taper::binding {

namespace {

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

}  // namespace

void bindParameters(py::module_& m)
{
    m.def(
        "parameter_table", [] { return parameterList(formParameters); },
        "The window's parameters in table order: name, unit, minimum, maximum, default, "
        "decimals, step, integer, description (form units).");
    m.def(
        "optics_table", [] { return parameterList(opticsParameters); },
        "The fiber's optics parameters, the same columns; names as Python keywords.");
    m.def(
        "check", [](const py::dict& params) { return parameterDict(formValues(params)); },
        py::arg("params"), "Every parameter (defaults filled in), after checking params like simulate.");
}

}  // namespace taper::binding
