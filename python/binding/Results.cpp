// The results of a draw and of a fit as Python receives them.

#include "binding/Results.h"

#include "sim/ResultFields.h"
#include "text/GlassWarnings.h"

#include <pybind11/stl.h>

namespace taper::binding {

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

void bindResults(py::module_& m)
{
    m.def(
        "result_fields",
        [] {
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
        },
        "The scalar result fields in output order: name, integer, in_sweep.");
    m.def("profile_fields", [] {
        py::list names;
        for (const char* name : profileFields)
            names.append(name);
        return names;
    });
}

}  // namespace taper::binding
