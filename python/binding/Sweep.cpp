// What a sweep needs beyond a draw: its count of threads checked as
// taper-sim's --jobs. The grid, the pool and Dask live in taper/__init__.py.

#include "binding/Binding.h"

#include "fit/FitLimits.h"

namespace taper::binding {

void bindSweep(py::module_& m)
{
    m.def(
        "check_count",
        [](const char* name, py::handle value) { return checkedCount(name, value, maxJobs); },
        py::arg("name"), py::arg("value"), "A count of threads, checked as taper-sim's --jobs.");
}

}  // namespace taper::binding
