// The tolerance study: its plan from Python's arguments, samples drawn on
// threads (or one batch on a cluster's worker) and the summary taper-sim
// prints. The spreads are read by the core's parser, so Python and taper-sim
// accept and refuse the same texts; the grid of batches lives in
// taper/__init__.py.

#include "binding/Binding.h"
#include "binding/Interruptible.h"

#include "fit/FitLimits.h"
#include "fit/Tolerance.h"
#include "optics/CoupledModeTable.h"

#include <cmath>

namespace taper::binding {

namespace {

constexpr long long maxSeed = (1LL << 53) - 1;  // as taper-sim's --seed

struct PlanArguments {
    std::string spreads;  // NAME=SPREAD,... as taper-sim's --tolerance
    py::dict params;      // form and optics keywords
    py::object seed;
    std::string engine, model;
    double factor;
    int modes;  // coupled modes of the transmission; 0: none
};

TolerancePlan planOf(const PlanArguments& a)
{
    TolerancePlan plan;
    const Keywords k = readKeywords(a.params, true, true);
    plan.nominal = k.form;
    plan.fiber = toOptics(k.optics);
    plan.engine = engineNamed(a.engine);
    plan.model = modelNamed(a.model);
    if (!(a.factor > 0) || !std::isfinite(a.factor))
        throw py::value_error("factor: expected a positive number");
    plan.factor = a.factor;
    plan.transmissionModes = a.modes;
    std::string why;
    if (!parseToleranceSpreads(a.spreads, plan.spreads, why))
        throw py::value_error("spreads: " + why);
    if (const std::string problem = toleranceProblem(plan.spreads, plan.nominal); !problem.empty())
        throw py::value_error("spreads: " + problem);
    if (PyBool_Check(a.seed.ptr()) || !PyLong_Check(a.seed.ptr()))
        throw py::type_error("seed: expected a whole number, not " + typeName(a.seed));
    int overflow = 0;
    const long long s = PyLong_AsLongLongAndOverflow(a.seed.ptr(), &overflow);
    if (overflow || s < 0 || s > maxSeed)
        throw py::value_error("seed: expected a whole number from 0 to " + std::to_string(maxSeed));
    plan.seed = std::uint64_t(s);
    return plan;
}

// (values, figures): an array of the varied parameters and one of the
// figures, a row per sample.
py::tuple sampleArrays(const TolerancePlan& plan, const std::vector<ToleranceSample>& samples)
{
    const std::size_t n = samples.size(), k = plan.spreads.size();
    py::array_t<double> values({n, k}), figures({n, std::size_t(toleranceFigureCount)});
    auto v = values.mutable_unchecked<2>();
    auto f = figures.mutable_unchecked<2>();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < k; ++j)
            v(i, j) = samples[i].values[std::size_t(plan.spreads[j].parameter)];
        for (std::size_t j = 0; j < std::size_t(toleranceFigureCount); ++j)
            f(i, j) = samples[i].figures[j];
    }
    return py::make_tuple(values, figures);
}

py::tuple drawSamples(const PlanArguments& a, long long first, long long count, int threads)
{
    TolerancePlan plan = planOf(a);
    if (first < 0 || count < 0 || std::size_t(first) + std::size_t(count) > maxToleranceSamples)
        throw py::value_error("samples: at most " + std::to_string(maxToleranceSamples));
    const std::vector<ToleranceSample> samples = interruptible([&](const std::atomic<bool>& stop) {
        prepareTolerance(plan);
        return runTolerance(plan, std::uint64_t(first), std::size_t(count), threads, {}, &stop);
    });
    return sampleArrays(plan, samples);
}

py::dict summaryOf(const PlanArguments& a, const ArrayArgument& values, const ArrayArgument& figures)
{
    const TolerancePlan plan = planOf(a);
    const std::size_t k = plan.spreads.size();
    if (values.ndim() != 2 || figures.ndim() != 2 || std::size_t(values.shape(1)) != k
        || figures.shape(1) != toleranceFigureCount || values.shape(0) != figures.shape(0))
        throw py::value_error("the samples' arrays do not match the spreads");
    std::vector<ToleranceSample> samples(std::size_t(values.shape(0)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        for (std::size_t j = 0; j < k; ++j)
            samples[i].values[std::size_t(plan.spreads[j].parameter)] = values.at(i, j);
        for (std::size_t j = 0; j < std::size_t(toleranceFigureCount); ++j)
            samples[i].figures[j] = figures.at(i, j);
    }
    const ToleranceSummary summary = summarizeTolerance(plan, samples);
    py::dict out;
    for (int f = 0; f < toleranceFigureCount; ++f) {
        if (!summary.reported[std::size_t(f)])
            continue;
        const ToleranceStatistics& s = summary.figures[std::size_t(f)];
        py::dict rho;
        for (std::size_t j = 0; j < k; ++j)
            rho[py::str(std::string(parameterTable[std::size_t(plan.spreads[j].parameter)].name))] =
                s.rankCorrelation[j];
        py::object mover = py::none();
        if (s.strongest >= 0)
            mover = py::str(std::string(parameterTable[std::size_t(plan.spreads[std::size_t(s.strongest)].parameter)].name));
        out[toleranceFigureInfo[std::size_t(f)].column] =
            py::dict(py::arg("finite") = s.finite, py::arg("mean") = s.mean, py::arg("sd") = s.std,
                     py::arg("p5") = s.p5, py::arg("p50") = s.p50, py::arg("p95") = s.p95,
                     py::arg("rank_correlation") = rho, py::arg("moved_most_by") = mover);
    }
    return out;
}

PlanArguments planArguments(const std::string& spreads, const py::dict& params, const py::object& seed,
                            const std::string& engine, const std::string& model, double factor,
                            py::handle modes)
{
    return {spreads, params, seed, engine, model, factor,
            modes.is_none() ? 0 : checkedCount("modes", modes, ModeValues::maxModes)};
}

}  // namespace

void bindTolerance(py::module_& m)
{
    m.attr("max_tolerance_samples") = maxToleranceSamples;
    m.attr("tolerance_columns") = [] {
        py::list columns;
        for (const ToleranceFigureInfo& f : toleranceFigureInfo)
            columns.append(f.column);
        return columns;
    }();
    m.def(
        "tolerance_samples",
        [](const std::string& spreads, const py::dict& params, const py::object& seed, long long first,
           long long count, py::handle threads, const std::string& engine, const std::string& model,
           double factor, py::handle modes) {
            const int t = checkedCount("threads", threads, maxJobs);
            return drawSamples(planArguments(spreads, params, seed, engine, model, factor, modes),
                               first, count, t);
        },
        py::arg("spreads"), py::arg("params"), py::arg("seed"), py::arg("first"), py::arg("count"),
        py::arg("threads"), py::arg("engine"), py::arg("model"), py::arg("factor"), py::arg("modes"),
        "Samples first .. first + count - 1 of the study: (values of the varied parameters, "
        "figures), one row each; the GIL is released while they are drawn.");
    m.def(
        "tolerance_summary",
        [](const std::string& spreads, const py::dict& params, const py::object& seed,
           const ArrayArgument& values, const ArrayArgument& figures, const std::string& model,
           double factor, py::handle modes) {
            return summaryOf(planArguments(spreads, params, seed, "fast", model, factor, modes), values,
                             figures);
        },
        py::arg("spreads"), py::arg("params"), py::arg("seed"), py::arg("values"), py::arg("figures"),
        py::arg("model"), py::arg("factor"), py::arg("modes"),
        "The summary of the samples, as taper-sim's JSON \"tolerance\" figures.");
}

}  // namespace taper::binding
