#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace taper {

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

// The fiber's optical properties, which the window does not show: a
// step-index core inside a cladding whose outer radius is r0, surrounded by
// a homogeneous medium, and the light guided in it. While the fiber tapers
// the core keeps its share of the cladding: at an outer radius r the core
// radius is coreRadius_um * r / r0. The defaults are the table's
// (initialOptics()).
struct FiberOptics {
    double coreRadius_um = 0;
    double nCore = 0;
    double nCladding = 0;
    double nOutside = 0;  // the medium around the taper
    double wavelength_um = 0;
};

// The parameter table. Every front end reads its parameters from here:
// the window's spin boxes, its controller, taper-sim's options, manual,
// JSON and sweep columns, and the Python module's keywords.
//  - A parameter is one row of its group: the member of the group's block
//    it is written into, and, for the window's group, the spin box's cell
//    (the form creates the box where it is listed in MainWindowForm).
//  - A group is a block struct, a ParameterGroup of rows, one call in
//    forEachParameterGroup, and its values where a front end keeps them.
//  - The figures of a draw are the rows of resultFields (ResultFields.h).

// A parameter's row of the main window's form: the group box, the cell of
// the spin box in the group's grid, whether holding an arrow key speeds it
// up, its place in the order in which the boxes are connected to the window
// and in the tab order (the order in which they are made), whether the box
// takes whole numbers only, and its labels: object name and text of the name
// label, and of the unit label (none when unitName is null). Numerics puts
// the name above its box; the other groups put name and unit to its left
// (columns 0 and 1). polynomialTip: the unit label explains the heat-zone
// polynomial in a tooltip. The texts are the form's exactly; they go through
// Qt's translation, hence C strings. FormGroup::none: the window does not
// show the parameter.
enum class FormGroup : std::uint8_t { none, numerics, taper, glass };

struct FormCell {
    FormGroup group = FormGroup::none;
    int row = 0;
    int column = 0;
    bool accelerated = false;
    int connectRank = 0;
    int tabRank = 0;
    bool wholeNumbers = false;
    const char* labelName = nullptr;
    const char* label = nullptr;
    const char* unitName = nullptr;
    const char* unitText = nullptr;
    bool polynomialTip = false;
};

// Everything about one parameter that does not depend on the block it is
// written into: its name (the spin box's object name and the option
// --name), unit text (empty when dimensionless), a description, whether it
// counts whole things, range, decimals, step and initial value, all in the
// units the user gives it; toSimulation is the factor to the block's units.
// metavar and meaning are the columns of taper-sim's manual.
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
    std::string_view metavar;
    std::string_view meaning;
    FormCell form;
};

// A row of a group: the parameter and the member of the group's block it is
// written into. A whole-number count goes into an integer member (count);
// everything else into a double member (field), multiplied by toSimulation.
template <class Block>
struct ParameterRow : ParameterInfo {
    double Block::*field = nullptr;
    std::uint32_t Block::*count = nullptr;
};

// A set of parameters written into one block. reported: the group's values
// are in taper-sim's JSON and sweep CSV (and may be swept).
template <class Block, std::size_t N>
struct ParameterGroup {
    using BlockType = Block;
    using Values = std::array<double, N>;  // user units, indexed like rows
    static constexpr std::size_t size = N;

    std::string_view name;
    bool reported;
    std::array<ParameterRow<Block>, N> rows;

    // Index of a parameter by name, or -1.
    constexpr int indexOf(std::string_view parameter) const
    {
        for (std::size_t i = 0; i < N; ++i)
            if (rows[i].name == parameter)
                return static_cast<int>(i);
        return -1;
    }

    constexpr Values initialValues() const
    {
        Values v{};
        for (std::size_t i = 0; i < N; ++i)
            v[i] = rows[i].initial;
        return v;
    }

    // Converts values into the block, row by row. Counts must hold whole
    // numbers within range (the caller validates); anything that has no
    // 32-bit form becomes UINT32_MAX, which the simulation refuses, never a
    // conversion with undefined behaviour. Nothing is rounded.
    constexpr Block toBlock(const Values& v) const
    {
        Block b{};
        for (std::size_t i = 0; i < N; ++i) {
            const ParameterRow<Block>& p = rows[i];
            if (p.count)
                b.*p.count =
                    v[i] >= 0 && v[i] < 4294967296.0 ? static_cast<std::uint32_t>(v[i]) : UINT32_MAX;
            else
                b.*p.field = v[i] * p.toSimulation;
        }
        return b;
    }
};

// The 17 parameters of the window, in the order of its form values.
// Each row: name, unit, description, integer, minimum, maximum, decimals,
// step, initial, toSimulation, metavar, meaning, form cell (group, row,
// column, accelerated, connectRank, tabRank, wholeNumbers, labelName,
// label, unitName, unitText, polynomialTip), member.
// clang-format off
inline constexpr ParameterGroup<SimulationParameters, 17> formParameters{"window", true, {{
    {{"segments", "", "number of fiber segments", true, 100, 65000, 0, 1, 1000, 1, "N", "segments of the half fiber", {FormGroup::numerics, 1, 0, true, 0, 0, true, "label_3", "Number of fiber segments"}}, nullptr, &SimulationParameters::segments},
    {{"steps", "", "number of draw steps", true, 100, 10000, 0, 1, 1000, 1, "N", "draw steps", {FormGroup::numerics, 1, 1, true, 1, 1, true, "label_4", "Number of draw steps"}}, &SimulationParameters::steps},
    {{"r0", "um", "initial fiber radius", false, 1, 10000, 0, 1, 63, 1, "UM", "initial fiber radius", {FormGroup::taper, 0, 2, false, 15, 2, true, "label", "Initial fiber radius", "label_14", " [um]", true}}, &SimulationParameters::r0},
    {{"x0", "mm", "total taper extrusion", false, 0.01, 1000, 2, 1.0, 10.0, 1000.0, "MM", "extrusion of both halves", {FormGroup::taper, 1, 2, false, 14, 3, false, "label_2", "Total taper extrusion", "label_15", "[mm]", true}}, &SimulationParameters::x0},
    {{"L0", "mm", "L0: initial heated length", false, 0.1, 1000, 2, 1.0, 10.0, 1000.0, "MM", "heated length at the start", {FormGroup::taper, 2, 2, false, 13, 4, false, "label_8", "L0: Initial heated length", "label_16", "[mm]", true}}, &SimulationParameters::L0},
    {{"L1", "", "L1: heat polynomial, linear term", false, -1000, 1000, 2, 0.1, 0, 1, "X", "heat zone: x term", {FormGroup::taper, 3, 2, false, 12, 5, false, "label_9", "L1: Heat polynomial", "label_17", "[1]", true}}, &SimulationParameters::L1},
    {{"L2", "1E-4/um", "L2: heat polynomial, quadratic term", false, -1000, 1000, 2, 0.1, 0, 1e-4, "X", "heat zone: x^2 term", {FormGroup::taper, 4, 2, false, 11, 6, false, "label_10", "L2: Heat polynomial", "label_18", "[1E-4/um]", true}}, &SimulationParameters::L2},
    {{"L3", "1E-8/um2", "L3: heat polynomial, cubic term", false, -1000, 1000, 2, 0.1, 0, 1e-8, "X", "heat zone: x^3 term", {FormGroup::taper, 5, 2, false, 10, 7, false, "label_11", "L3: Heat polynomial", "label_19", "[1E-8/um2]", true}}, &SimulationParameters::L3},
    {{"L4", "1E-12/um3", "L4: heat polynomial, 4th-order term", false, -1000, 1000, 2, 0.1, 0, 1e-12, "X", "heat zone: x^4 term", {FormGroup::taper, 6, 2, false, 9, 8, false, "label_12", "L4: Heat polynomial", "label_20", "[1E-12/um3]", true}}, &SimulationParameters::L4},
    {{"L5", "1E-16/um4", "L5: heat polynomial, 5th-order term", false, -1000, 1000, 2, 0.1, 0, 1e-16, "X", "heat zone: x^5 term", {FormGroup::taper, 7, 2, false, 16, 11, false, "label_35", "L5: Heat polynomial", "label_36", "[1E-16/um4]"}}, &SimulationParameters::L5},
    {{"laserpower", "W", "laser power", false, 0.2, 1000, 2, 1.0, 3.0, 1, "W", "laser power", {FormGroup::taper, 9, 2, false, 8, 9, false, "label_13", "Laser Power", "label_37", "[W]"}}, &SimulationParameters::laserpower},
    {{"w0", "um", "beam radius at the focus", true, 11, 10000, 0, 1, 50, 1, "UM", "beam radius at the focus", {FormGroup::taper, 10, 2, false, 7, 10, true, "label_21", "Beam radius @ focus", "label_22", "[um]"}}, &SimulationParameters::w0},
    {{"absorption", "1/um", "absorption coefficient at 10.6 um", false, 0.001, 100, 3, 0.01, 0.033, 1, "X", "absorption at 10.6 um", {FormGroup::glass, 0, 2, false, 2, 12, false, "label_23", "Absorption coeff. @10.6um", "label_24", "[1/um]"}}, &SimulationParameters::absorption},
    {{"blackness", "", "emissivity ('blackness')", false, 0.01, 1.05, 2, 0.01, 0.86, 1, "X", "emissivity of the glass", {FormGroup::glass, 1, 2, false, 3, 16, false, "label_31", "'Blackness'", "label_32", "[1]"}}, &SimulationParameters::blackness},
    {{"A", "", "viscosity parameter A", false, -1000000, 1000000, 4, 1.0, -7.766, 1, "X", "viscosity: offset", {FormGroup::glass, 2, 2, false, 4, 13, false, "label_25", "Viscosity param A", "label_26", "[1]"}}, &SimulationParameters::A},
    {{"B", "", "viscosity parameter B", false, -1000000, 1000000, 3, 1.0, 27913, 1, "X", "viscosity: activation", {FormGroup::glass, 3, 2, false, 5, 14, false, "label_27", "Viscosity param B", "label_28", "[1]"}}, &SimulationParameters::B},
    {{"T0", "C", "viscosity parameter T0", false, -1000000, 1000000, 3, 1.0, -271.7, 1, "C", "viscosity: temperature", {FormGroup::glass, 4, 2, false, 6, 15, false, "label_29", "Viscosity param T0", "label_30", "[C]"}}, &SimulationParameters::T0},
}}};
// clang-format on

// The fiber's optics: a standard single-mode fiber at 1550 nm by default.
// Not in the window; not yet in the reports, as nothing uses them there.
// clang-format off
inline constexpr ParameterGroup<FiberOptics, 5> opticsParameters{"optics", false, {{
    {{"core-radius", "um", "core radius of the untapered fiber", false, 0.1, 100, 3, 0.1, 4.1, 1, "UM", "core radius", {}}, &FiberOptics::coreRadius_um},
    {{"n-core", "", "refractive index of the core", false, 1, 4, 4, 0.0001, 1.4504, 1, "X", "core index", {}}, &FiberOptics::nCore},
    {{"n-cladding", "", "refractive index of the cladding", false, 1, 4, 4, 0.0001, 1.4447, 1, "X", "cladding index", {}}, &FiberOptics::nCladding},
    {{"n-outside", "", "refractive index around the taper", false, 1, 4, 4, 0.0001, 1.0, 1, "X", "index around the taper", {}}, &FiberOptics::nOutside},
    {{"wavelength", "um", "vacuum wavelength of the light", false, 0.2, 20, 3, 0.01, 1.55, 1, "UM", "wavelength in vacuum", {}}, &FiberOptics::wavelength_um},
}}};
// clang-format on

// Calls f with every group, the window's first. A new group is one more
// call here (and its values wherever a front end keeps them).
template <class F>
constexpr void forEachParameterGroup(F&& f)
{
    f(formParameters);
    f(opticsParameters);
}

// The window's parameters under their long-standing names.
inline constexpr const auto& parameterTable = formParameters.rows;
inline constexpr int parameterCount = static_cast<int>(formParameters.size);

// Values in form units, indexed like parameterTable.
using FormValues = decltype(formParameters)::Values;
using OpticsValues = decltype(opticsParameters)::Values;

// Index of a window parameter by name, or -1.
constexpr int parameterIndex(std::string_view name)
{
    return formParameters.indexOf(name);
}

// The same, for a name known at compile time: an unknown name does not
// compile. The group form finds a row of any group.
consteval int parameterAt(std::string_view name)
{
    const int i = parameterIndex(name);
    if (i < 0)
        throw "no parameter of that name";
    return i;
}

template <class Group>
consteval int parameterAt(const Group& group, std::string_view name)
{
    const int i = group.indexOf(name);
    if (i < 0)
        throw "no parameter of that name";
    return i;
}

// The initial fiber radius in um: the one place that knows r0's row and unit.
// (r0 takes any real in taper-sim and Python; the window's box, whole
// numbers as its form has them, says so in the row's form cell.)
constexpr double r0_um(const FormValues& v)
{
    constexpr int i = parameterAt("r0");
    return v[i] * parameterTable[i].toSimulation;
}

FormValues initialFormValues();
OpticsValues initialOpticsValues();

// Converts form values into the parameter block, once, in the table's order.
// Integer parameters must hold whole numbers within range (the caller
// validates); the conversion itself never rounds.
SimulationParameters toSimulation(const FormValues& v);
FiberOptics toOptics(const OpticsValues& v);
// The optics group's defaults: a standard single-mode fiber at 1550 nm in air.
FiberOptics initialOptics();

} // namespace taper
