#include "optics/LocalModes.h"

namespace taper {

void localFieldValues(const ModeSolver& solver, double radius_um, double nEff, double* out)
{
    using namespace localField;
    const FiberOptics& f = solver.fiber();
    if (solver.model() == ModeModel::scalar) {
        const ScalarModeField field(f, solver.r0(), radius_um, nEff);
        out[psiCore] = field.atCore();
        out[psiSurface] = field.atSurface();
        return;
    }
    const VectorModeField field(f, solver.r0(), radius_um, nEff);
    const InterfaceField core = field.atCore(), surface = field.atSurface();
    out[eZCore] = core.eZ;
    out[ePhiCore] = core.ePhi;
    out[dRhoCore] = core.dRho;
    out[eZSurface] = surface.eZ;
    out[ePhiSurface] = surface.ePhi;
    out[dRhoSurface] = surface.dRho;
}

LocalModes solveLocalModes(const ModeSolver& solver, double radius_um, int modes)
{
    const FiberOptics& f = solver.fiber();
    LocalModes out;
    out.radius_um = radius_um;
    out.fields = localFieldCount(solver.model());
    out.nEff.assign(modes, f.nOutside);
    out.field.assign(out.fields, std::vector<double>(modes, 0.0));
    const std::vector<double> n = solver.allModes(radius_um, modes);
    double values[maxLocalFields];
    for (std::size_t m = 0; m < n.size() && static_cast<int>(m) < modes; ++m) {
        if (!(n[m] > f.nOutside))
            break;
        localFieldValues(solver, radius_um, n[m], values);
        out.nEff[m] = n[m];
        for (int k = 0; k < out.fields; ++k)
            out.field[k][m] = values[k];
        out.guided = static_cast<int>(m) + 1;
    }
    return out;
}

}  // namespace taper
