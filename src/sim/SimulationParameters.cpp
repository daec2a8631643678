#include "SimulationParameters.h"

FormValues initialFormValues()
{
    FormValues v{};
    for (int i = 0; i < parameterCount; ++i)
        v[i] = parameterTable[i].initial;
    return v;
}

SimulationParameters toSimulation(const FormValues& v)
{
    auto at = [&v](std::string_view name) {
        const int i = parameterIndex(name);
        return v[i] * parameterTable[i].toSimulation;
    };
    SimulationParameters p;
    // Callers validate segments as a whole number in range; anything that has
    // no 32-bit form becomes a count that init_fiber() refuses, never a
    // conversion with undefined behaviour.
    const double n = v[parameterIndex("segments")];
    p.segments = n >= 0 && n < 4294967296.0 ? static_cast<std::uint32_t>(n) : UINT32_MAX;
    p.steps = at("steps");
    p.r0 = at("r0");
    p.x0 = at("x0");
    p.L0 = at("L0");
    p.L1 = at("L1");
    p.L2 = at("L2");
    p.L3 = at("L3");
    p.L4 = at("L4");
    p.L5 = at("L5");
    p.laserpower = at("laserpower");
    p.w0 = at("w0");
    p.absorption = at("absorption");
    p.blackness = at("blackness");
    p.A = at("A");
    p.B = at("B");
    p.T0 = at("T0");
    return p;
}
