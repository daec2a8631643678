// One complete draw.

#include "binding/Interruptible.h"
#include "binding/Results.h"

#include "optics/OpticsWords.h"

#include <memory>
#include <stdexcept>

namespace taper::binding {

// hot_zone: an (n, 2) array of rows x_um, hot_zone_um (taper/__init__.py
// turns a DataFrame into one) as the heat program of a draw, checked by the
// core's own rules; null for None. It replaces the polynomial, so a keyword
// L0 .. L5 beside it is refused, as taper-sim refuses --L0 with --hot-zone.
HeatProgram heatProgramArgument(py::handle hotZone, const py::dict& params)
{
    if (hotZone.is_none())
        return {};
    for (int k = 0; k <= 5; ++k) {
        const std::string name = keywordOf(parameterTable[parameterAt("L0") + k].name);
        if (params.contains(name))
            throw py::value_error("hot_zone replaces the polynomial L0 to L5; leave out " + name);
    }
    const auto rows = hotZone.cast<ArrayArgument>();
    if (rows.ndim() != 2 || rows.shape(1) != 2)
        throw py::value_error("hot_zone: expected rows of two columns x_um, hot_zone_um (an (n, 2) "
                              "array or a DataFrame with those columns)");
    auto program = std::make_shared<HotZoneProgram>();
    const auto r = rows.unchecked<2>();
    for (py::ssize_t i = 0; i < r.shape(0); ++i) {
        program->x_um.push_back(r(i, 0));
        program->hot_zone_um.push_back(r(i, 1));
    }
    if (const std::string problem = hotZoneProgramProblem(*program); !problem.empty())
        throw py::value_error("hot_zone: " + problem);
    return HeatProgram(std::move(program));
}

namespace {

// One complete draw for params (name -> value in form units; the rest keep
// their defaults). Returns a Result, its profile empty without profile (a
// sweep's row needs only the figures). The GIL is released while the draw runs.
Draw simulate(const py::dict& params, const std::string& engine, bool helperThread, bool profile,
              py::handle hotZone)
{
    const FormValues values = formValues(params);
    DrawEngine how{engineNamed(engine), {}};
    // A sweep that keeps every core busy with draws of its own goes without.
    how.fast.helperThread = helperThread;
    const DrawSpec draw = drawOf(values, heatProgramArgument(hotZone, params), how);
    RunOptions options;
    // The draw runs on this thread, which polls for signals between passes.
    SignalWatch watch;
    options.stop = &watch.stop;
    options.onPass = [&watch](std::uint64_t) { watch.poll(); };
    SimulationResult result;
    {
        py::gil_scoped_release release;
        result = runSimulation(draw, options);
        if (!profile)
            result.profile = {};
    }
    watch.raiseIfInterrupted();
    if (!result.initialised)  // the segment range keeps below the capacity
        throw std::runtime_error("segments: the count exceeds the simulation's capacity");
    return Draw(values, std::move(result), draw.heat);
}

}  // namespace

void bindDraw(py::module_& m)
{
    m.def("simulate", &simulate, py::arg("params"), py::arg("engine") = "fast",
          py::arg("helper_thread") = true, py::arg("profile") = true, py::arg("hot_zone") = py::none());
    m.def(
        "check_hot_zone", [](py::handle hotZone, const py::dict& params) { (void)heatProgramArgument(hotZone, params); },
        py::arg("hot_zone"), py::arg("params"),
        "Checks a heat program and the keywords beside it as simulate does.");
    m.def(
        "engine_words",
        [] {
            py::list words;
            for (const Word<TaperSimulation::Engine>& w : engineWords)
                words.append(w.word);
            return words;
        },
        "The engines' names, as taper-sim's --engine takes them.");
}

}  // namespace taper::binding
