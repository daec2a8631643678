// One complete draw.

#include "binding/Interruptible.h"
#include "binding/Results.h"

#include <stdexcept>

namespace taper::binding {

namespace {

// One complete draw for params (name -> value in form units; the rest keep
// their defaults). Returns a Result, its profile empty without profile (a
// sweep's row needs only the figures). The GIL is released while the draw runs.
Draw simulate(const py::dict& params, const std::string& engine, bool helperThread, bool profile)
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
    {
        py::gil_scoped_release release;
        result = runSimulation(toSimulation(values), options);
        if (!profile)
            result.profile = {};
    }
    watch.raiseIfInterrupted();
    if (!result.initialised)  // the segment range keeps below the capacity
        throw std::runtime_error("segments: the count exceeds the simulation's capacity");
    return Draw(values, std::move(result));
}

}  // namespace

void bindDraw(py::module_& m)
{
    m.def("simulate", &simulate, py::arg("params"), py::arg("engine") = "fast",
          py::arg("helper_thread") = true, py::arg("profile") = true);
}

}  // namespace taper::binding
