// Calls into each core library, so that the linker keeps what each one needs
// and the check sees every library they pull in.
#include "fit/TargetProfile.h"
#include "optics/ModeSolver.h"
#include "sim/SimulationRun.h"
#include "text/ParameterText.h"

#include <cstdio>

int main()
{
    auto params = taper::toSimulation(taper::initialFormValues());
    params.segments = 100;
    params.steps = 10;
    const auto result = taper::runSimulation(params);
    const taper::ModeSolver solver(taper::initialOptics(), 62.5, taper::ModeModel::scalar);
    const auto target =
        taper::parseTargetProfile(std::string("z_um,radius_um\n0,60\n1,60\n2,60\n"), "probe", 62.5);
    std::printf("%s %s %zu\n", taper::fixedNumber(result.peak_temp_k, 1).c_str(),
                taper::fixedNumber(solver.solve(30).nEff1, 6).c_str(), target.z_um.size());
    return 0;
}
