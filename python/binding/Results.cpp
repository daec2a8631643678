// The result classes: taper._taper.Result, Fit and Design.

#include "binding/Results.h"

#include "sim/ResultFields.h"
#include "text/GlassWarnings.h"

#include <pybind11/stl.h>

#include <iterator>

namespace taper::binding {

Draw::Draw(const FormValues& v, SimulationResult&& r, HeatProgram program)
    : values(v),
      result(std::move(r)),
      warnings(glassWarnings(toSimulation(values), result)),
      heat(std::move(program))
{
}

FitAnswer::FitAnswer(FitResult&& f, std::size_t aboveR0)
    : fit(std::move(f)), best(fit.values, std::move(fit.best)), pointsAboveR0(aboveR0)
{
}

DesignAnswer::DesignAnswer(DesignResult&& d)
    : design(std::move(d)), fit(std::move(design.fit), design.target.aboveR0)
{
}

DesignAnswer::DesignAnswer(DesignResult&& d, FitAnswer&& f) : design(std::move(d)), fit(std::move(f))
{
}

namespace {

// The half profile's columns, segment 0 (the outer end) first; z_um is where
// each segment starts, from the outer end.
struct ProfileColumn {
    const char* name;
    double Segment::*member;  // null for z_um
};
constexpr ProfileColumn profileColumns[] = {{"z_um", nullptr},
                                            {"radius_um", &Segment::radius},
                                            {"length_um", &Segment::length},
                                            {"temperature_k", &Segment::temperature}};

py::array_t<double> profileColumn(const std::vector<Segment>& profile, const ProfileColumn& c)
{
    std::vector<double> column(profile.size());
    double z = 0;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        column[i] = c.member ? profile[i].*c.member : z;
        z += profile[i].length;
    }
    return ownedArray(std::move(column));
}

std::vector<double> valueList(const FormValues& values)
{
    return std::vector<double>(values.begin(), values.end());
}

FormValues valuesFromState(py::handle state)
{
    const auto v = state.cast<std::vector<double>>();
    FormValues values{};
    if (v.size() != values.size())
        throw std::runtime_error("pickled with another parameter table");
    std::copy(v.begin(), v.end(), values.begin());
    return values;
}

// The results travel by pickle (Dask ships them between processes). A draw
// as the scalars of SimulationResult and its segments as three columns; its
// warnings follow from its values and result again.
py::tuple resultState(const SimulationResult& r)
{
    std::vector<double> columns[3];
    for (const Segment& s : r.profile)
        for (std::size_t k = 0; k < 3; ++k)
            columns[k].push_back(s.*profileColumns[k + 1].member);
    return py::make_tuple(r.initialised, r.completed, r.passes, r.figures.fiber_length,
                          r.figures.taper_length, r.figures.waist_diameter, r.figures.steepest_angle,
                          r.half_length_um, r.peak_temp_k, r.peak_viscosity_pa_s, r.elapsed_s,
                          columns[0], columns[1], columns[2]);
}

SimulationResult resultFromState(const py::tuple& t)
{
    if (t.size() != 14)
        throw std::runtime_error("not a pickled draw");
    SimulationResult r;
    r.initialised = t[0].cast<bool>();
    r.completed = t[1].cast<bool>();
    r.passes = t[2].cast<std::uint64_t>();
    r.figures = {t[3].cast<double>(), t[4].cast<double>(), t[5].cast<double>(), t[6].cast<double>()};
    r.half_length_um = t[7].cast<double>();
    r.peak_temp_k = t[8].cast<double>();
    r.peak_viscosity_pa_s = t[9].cast<double>();
    r.elapsed_s = t[10].cast<double>();
    const auto radius = t[11].cast<std::vector<double>>();
    const auto length = t[12].cast<std::vector<double>>();
    const auto temperature = t[13].cast<std::vector<double>>();
    for (std::size_t i = 0; i < radius.size() && i < length.size() && i < temperature.size(); ++i)
        r.profile.push_back({radius[i], length[i], temperature[i]});
    return r;
}

// A draw's heat program travels as its two columns, or None for the polynomial.
py::object hotZoneState(const HeatProgram& heat)
{
    const HotZoneProgram* program = heat.table();
    if (!program)
        return py::none();
    return py::make_tuple(program->x_um, program->hot_zone_um);
}

HeatProgram hotZoneFromState(py::handle state)
{
    if (state.is_none())
        return {};
    const auto [x, hotZone] = state.cast<std::tuple<std::vector<double>, std::vector<double>>>();
    auto program = std::make_shared<HotZoneProgram>(HotZoneProgram{x, hotZone});
    if (const std::string problem = hotZoneProgramProblem(*program); !problem.empty())
        throw std::runtime_error("not a pickled draw: heat program: " + problem);
    return HeatProgram(std::move(program));
}

py::tuple drawState(const Draw& d)
{
    return py::make_tuple(valueList(d.values), resultState(d.result), hotZoneState(d.heat));
}

Draw drawFromState(const py::tuple& t)
{
    // A draw pickled before it could carry a heat program has two items.
    if (t.size() != 2 && t.size() != 3)
        throw std::runtime_error("not a pickled draw");
    return Draw(valuesFromState(t[0]), resultFromState(t[1]),
                t.size() == 3 ? hotZoneFromState(t[2]) : HeatProgram{});
}

py::tuple fitState(const FitAnswer& a)
{
    const FitResult& f = a.fit;
    py::list bounds;
    for (const FitBounds& b : f.bounds)
        bounds.append(py::make_tuple(b.index, b.lower, b.upper));
    return py::make_tuple(valueList(f.values), valueList(f.rounded), f.rms_um, f.largest_um,
                          f.rounded_rms_um, f.merit, f.peak_temp_c, f.simulations, f.elapsed_s,
                          f.converged, f.message, bounds, f.undetermined, resultState(a.best.result),
                          a.pointsAboveR0, hotZoneState(a.best.heat));
}

FitAnswer fitFromState(const py::tuple& t)
{
    if (t.size() != 15 && t.size() != 16)  // 15: pickled before a best draw kept its heat program
        throw std::runtime_error("not a pickled Fit");
    FitResult f;
    f.values = valuesFromState(t[0]);
    f.rounded = valuesFromState(t[1]);
    f.rms_um = t[2].cast<double>();
    f.largest_um = t[3].cast<double>();
    f.rounded_rms_um = t[4].cast<double>();
    f.merit = t[5].cast<double>();
    f.peak_temp_c = t[6].cast<double>();
    f.simulations = t[7].cast<std::uint64_t>();
    f.elapsed_s = t[8].cast<double>();
    f.converged = t[9].cast<bool>();
    f.message = t[10].cast<std::string>();
    for (const py::handle b : t[11].cast<py::list>()) {
        const auto [index, lower, upper] = b.cast<std::tuple<int, double, double>>();
        f.bounds.push_back({index, lower, upper});
    }
    f.undetermined = t[12].cast<std::vector<std::string>>();
    f.best = resultFromState(t[13]);
    FitAnswer a(std::move(f), t[14].cast<std::size_t>());
    if (t.size() == 16)
        a.best.heat = hotZoneFromState(t[15]);
    return a;
}

py::object transmissionState(const std::optional<DesignTransmission>& t)
{
    if (!t)
        return py::none();
    return py::make_tuple(t->factor, t->target, t->reached, t->resolutionError, t->segments, t->steps,
                          t->factorsTried, t->failedFactor);
}

std::optional<DesignTransmission> transmissionFromState(py::handle h)
{
    if (h.is_none())
        return std::nullopt;
    const auto t = h.cast<py::tuple>();
    if (t.size() != 8)
        throw std::runtime_error("not a pickled Design");
    return DesignTransmission{t[0].cast<double>(), t[1].cast<double>(), t[2].cast<double>(),
                              t[3].cast<double>(), t[4].cast<int>(),    t[5].cast<int>(),
                              t[6].cast<int>(),    t[7].cast<double>()};
}

py::tuple designState(const DesignAnswer& a)
{
    const DesignResult& d = a.design;
    return py::make_tuple(d.target.z_um, d.target.radius_um, d.target.aboveR0, valueList(d.start),
                          fitState(a.fit), d.target_length_um, d.target_waist_um, d.fitted_length_um,
                          d.fitted_waist_um, transmissionState(a.transmission));
}

DesignAnswer designFromState(const py::tuple& t)
{
    if (t.size() != 9 && t.size() != 10)  // 9: pickled before designs had a transmission target
        throw std::runtime_error("not a pickled Design");
    DesignResult d;
    d.target.z_um = t[0].cast<std::vector<double>>();
    d.target.radius_um = t[1].cast<std::vector<double>>();
    d.target.aboveR0 = t[2].cast<std::size_t>();
    d.start = valuesFromState(t[3]);
    d.target_length_um = t[5].cast<double>();
    d.target_waist_um = t[6].cast<double>();
    d.fitted_length_um = t[7].cast<double>();
    d.fitted_waist_um = t[8].cast<double>();
    DesignAnswer a(std::move(d), fitFromState(t[4]));
    if (t.size() == 10)
        a.transmission = transmissionFromState(t[9]);
    return a;
}

void bindDrawResult(py::module_& m)
{
    py::class_<Draw> c(m, "Result", "One complete draw.");
    c.def_property_readonly("parameters", [](const Draw& d) { return parameterDict(d.values); });
    for (const ResultField& f : resultFields) {
        const ResultField* field = &f;
        c.def_property_readonly(std::string(f.name).c_str(), [field](const Draw& d) -> py::object {
            if (field->count)
                return py::int_(field->count(d.result));
            return py::float_(field->real(d.result));
        });
    }
    c.def_readonly("warnings", &Draw::warnings);
    for (const ProfileColumn& column : profileColumns)
        c.def_property_readonly(
            column.name, [&column](const Draw& d) { return profileColumn(d.result.profile, column); });
    // The heat program as (n, 2) rows x_um, hot_zone_um; None for the polynomial.
    c.def_property_readonly("_hot_zone_rows", [](const Draw& d) -> py::object {
        if (!d.heat.table())
            return py::none();
        const HotZoneProgram& p = *d.heat.table();
        py::array_t<double> rows({p.size(), std::size_t{2}});
        auto r = rows.mutable_unchecked<2>();
        for (std::size_t i = 0; i < p.size(); ++i) {
            r(i, 0) = p.x_um[i];
            r(i, 1) = p.hot_zone_um[i];
        }
        return rows;
    });
    c.def(py::pickle(&drawState, &drawFromState));
}

void bindFitResult(py::module_& m)
{
    py::class_<FitAnswer>(m, "Fit", "A calibration fit.")
        .def_property_readonly("values", [](const FitAnswer& a) { return parameterDict(a.fit.values); })
        .def_property_readonly("rounded",
                               [](const FitAnswer& a) { return parameterDict(a.fit.rounded); })
        .def_property_readonly("fitted",
                               [](const FitAnswer& a) {
                                   std::vector<std::string> names;
                                   for (const FitBounds& b : a.fit.bounds)
                                       names.emplace_back(parameterTable[b.index].name);
                                   return names;
                               })
        .def_property_readonly("undetermined", [](const FitAnswer& a) { return a.fit.undetermined; })
        .def_property_readonly("rms_um", [](const FitAnswer& a) { return a.fit.rms_um; })
        .def_property_readonly("largest_um", [](const FitAnswer& a) { return a.fit.largest_um; })
        .def_property_readonly("rounded_rms_um", [](const FitAnswer& a) { return a.fit.rounded_rms_um; })
        .def_property_readonly("merit", [](const FitAnswer& a) { return a.fit.merit; })
        .def_property_readonly("peak_temp_c", [](const FitAnswer& a) { return a.fit.peak_temp_c; })
        .def_property_readonly("simulations", [](const FitAnswer& a) { return a.fit.simulations; })
        .def_property_readonly("elapsed_s", [](const FitAnswer& a) { return a.fit.elapsed_s; })
        .def_property_readonly("converged", [](const FitAnswer& a) { return a.fit.converged; })
        .def_property_readonly("message", [](const FitAnswer& a) { return a.fit.message; })
        .def_readonly("best", &FitAnswer::best)
        .def_readonly("points_above_r0", &FitAnswer::pointsAboveR0)
        .def(py::pickle(&fitState, &fitFromState));
}

void bindDesignResult(py::module_& m)
{
    py::class_<DesignAnswer>(m, "Design", "A design.")
        .def_property_readonly(
            "target_z_um",
            [](const DesignAnswer& a) { return ownedArray(std::vector<double>(a.design.target.z_um)); })
        .def_property_readonly("target_radius_um",
                               [](const DesignAnswer& a) {
                                   return ownedArray(std::vector<double>(a.design.target.radius_um));
                               })
        .def_property_readonly("start",
                               [](const DesignAnswer& a) { return parameterDict(a.design.start); })
        .def_readonly("fit", &DesignAnswer::fit)
        .def_property_readonly("target_length_um",
                               [](const DesignAnswer& a) { return a.design.target_length_um; })
        .def_property_readonly("target_waist_um",
                               [](const DesignAnswer& a) { return a.design.target_waist_um; })
        .def_property_readonly("fitted_length_um",
                               [](const DesignAnswer& a) { return a.design.fitted_length_um; })
        .def_property_readonly("fitted_waist_um",
                               [](const DesignAnswer& a) { return a.design.fitted_waist_um; })
        .def_property_readonly("transmission",
                               [](const DesignAnswer& a) -> py::object {
                                   if (!a.transmission)
                                       return py::none();
                                   const DesignTransmission& t = *a.transmission;
                                   py::dict d;
                                   d["adiabaticity_factor"] = t.factor;
                                   d["target"] = t.target;
                                   d["reached"] = t.reached;
                                   d["resolution_error"] = t.resolutionError;
                                   d["segments"] = t.segments;
                                   d["steps"] = t.steps;
                                   d["factors_tried"] = t.factorsTried;
                                   d["failed_factor"] = t.failedFactor;
                                   return d;
                               })
        .def(py::pickle(&designState, &designFromState));
}

}  // namespace

void bindResults(py::module_& m)
{
    bindDrawResult(m);
    bindFitResult(m);
    bindDesignResult(m);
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
        std::vector<std::string> names;
        for (const ProfileColumn& column : profileColumns)
            names.emplace_back(column.name);
        return names;
    });
}

}  // namespace taper::binding
