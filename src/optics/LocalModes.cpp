#include "optics/LocalModes.h"

#include <stdexcept>

namespace taper {

LocalModes solveLocalModes(const ModeSolver& solver, double radius_um, int modes)
{
    if (solver.model() != ModeModel::scalar)
        throw std::invalid_argument("local modes: the coupled modes are the scalar LP0m");
    const FiberOptics& f = solver.fiber();
    LocalModes out;
    out.radius_um = radius_um;
    out.nEff.assign(modes, f.nOutside);
    out.psiCore.assign(modes, 0.0);
    out.psiSurface.assign(modes, 0.0);
    const std::vector<double> n = solver.allModes(radius_um, modes);
    for (std::size_t m = 0; m < n.size() && static_cast<int>(m) < modes; ++m) {
        if (!(n[m] > f.nOutside))
            break;
        const ScalarModeField field(f, solver.r0(), radius_um, n[m]);
        out.nEff[m] = n[m];
        out.psiCore[m] = field.atCore();
        out.psiSurface[m] = field.atSurface();
        out.guided = static_cast<int>(m) + 1;
    }
    return out;
}

}  // namespace taper
