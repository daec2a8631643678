#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The parameter block in simulation units: lengths in um, temperatures in K
// (except T0, which the viscosity law takes in degrees Celsius), power in W.
struct SimulationParameters {
    std::uint32_t segments = 0;  // n, segments in use
    double r0 = 0;               // initial fiber radius, um
    double absorption = 0;       // absorption coefficient at 10.6 um, 1/um
    double blackness = 0;        // emissivity, 1
    double steps = 0;            // number of draw steps, a whole number
    double x0 = 0;               // total extrusion of both halves, um
    double L0 = 0;               // heat-zone polynomial: constant term, um
    double L1 = 0;               // linear coefficient, 1
    double L2 = 0;               // 1/um
    double L3 = 0;               // 1/um^2
    double L4 = 0;               // 1/um^3
    double L5 = 0;               // 1/um^4
    double A = 0;                // viscosity law: log10 offset, 1
    double B = 0;                // viscosity law: numerator, K
    double T0 = 0;               // viscosity law: temperature offset, degrees C
    double laserpower = 0;       // W
    double w0 = 0;               // beam radius at the focus, um
};

// One of the 17 user-facing parameters as the form shows it: its name (the
// spin box's object name), unit (empty when dimensionless), range, decimals,
// step and initial value, all in form units. toSimulation is the factor from form units to
// the parameter block's units.
struct ParameterInfo {
    std::string_view name;
    std::string_view unit;
    std::string_view description;
    bool integer;
    double minimum;
    double maximum;
    int decimals;
    double step;
    double initial;
    double toSimulation;
};

inline constexpr int parameterCount = 17;

// In the order in which the form's values are written into the block.
inline constexpr std::array<ParameterInfo, parameterCount> parameterTable{{
    {"segments", "", "number of fiber segments", true, 100, 65000, 0, 1, 1000, 1},
    {"steps", "", "number of draw steps", true, 100, 10000, 0, 1, 1000, 1},
    {"r0", "um", "initial fiber radius", true, 1, 10000, 0, 1, 63, 1},
    {"x0", "mm", "total taper extrusion", false, 0.01, 1000, 2, 1.0, 10.0, 1000.0},
    {"L0", "mm", "L0: initial heated length", false, 0.1, 1000, 2, 1.0, 10.0, 1000.0},
    {"L1", "", "L1: heat polynomial, linear term", false, -1000, 1000, 2, 0.1, 0, 1},
    {"L2", "1E-4/um", "L2: heat polynomial, quadratic term", false, -1000, 1000, 2, 0.1, 0, 1e-4},
    {"L3", "1E-8/um2", "L3: heat polynomial, cubic term", false, -1000, 1000, 2, 0.1, 0, 1e-8},
    {"L4", "1E-12/um3", "L4: heat polynomial, 4th-order term", false, -1000, 1000, 2, 0.1, 0, 1e-12},
    {"L5", "1E-16/um4", "L5: heat polynomial, 5th-order term", false, -1000, 1000, 2, 0.1, 0, 1e-16},
    {"laserpower", "W", "laser power", false, 0.2, 1000, 2, 1.0, 3.0, 1},
    {"w0", "um", "beam radius at the focus", true, 11, 10000, 0, 1, 50, 1},
    {"absorption", "1/um", "absorption coefficient at 10.6 um", false, 0.001, 100, 3, 0.01, 0.033, 1},
    {"blackness", "", "emissivity ('blackness')", false, 0.01, 1.05, 2, 0.01, 0.86, 1},
    {"A", "", "viscosity parameter A", false, -1000000, 1000000, 4, 1.0, -7.766, 1},
    {"B", "", "viscosity parameter B", false, -1000000, 1000000, 3, 1.0, 27913, 1},
    {"T0", "C", "viscosity parameter T0", false, -1000000, 1000000, 3, 1.0, -271.7, 1},
}};

// Values in form units, indexed like parameterTable.
using FormValues = std::array<double, parameterCount>;

// Index of a parameter by name, or -1.
constexpr int parameterIndex(std::string_view name)
{
    for (int i = 0; i < parameterCount; ++i)
        if (parameterTable[i].name == name)
            return i;
    return -1;
}

// The same, for a name known at compile time: an unknown name does not compile.
consteval int parameterAt(std::string_view name)
{
    const int i = parameterIndex(name);
    if (i < 0)
        throw "no parameter of that name";
    return i;
}

FormValues initialFormValues();

// Converts form values into the parameter block, once, in the table's order.
// Integer parameters must hold whole numbers within range (the caller
// validates); the conversion itself never rounds.
SimulationParameters toSimulation(const FormValues& v);
