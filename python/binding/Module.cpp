// taper._taper: the simulation core, the mode solver and the fitting library
// as Python sees them. Only this folder names their types and functions, so
// a change of their interfaces is adapted here alone; keywords, tables,
// sweeps and Dask live in taper/__init__.py and know parameters and result
// fields only through the tables the binding hands out.
//
// One topic a file, each with one bindTopic(m) (Binding.h): a new topic is
// a new .cpp in this folder, its declaration there and one line below.

#include "binding/Binding.h"

PYBIND11_MODULE(_taper, m)
{
    using namespace taper::binding;
    m.doc() = "The taper simulation core (use the package taper, not this module).";
    bindParameters(m);
    bindResults(m);
    bindDraw(m);
    bindOptics(m);
    bindFit(m);
    bindSweep(m);
    bindTransmission(m);
    bindTolerance(m);
    bindMeasuredTrace(m);
}
