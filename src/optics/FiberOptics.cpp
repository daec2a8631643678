#include "optics/FiberOptics.h"

#include "text/NumberText.h"

#include <cmath>
#include <numbers>

namespace taper {

namespace {

// The modified Bessel functions of the outer field are evaluated in long
// double above an argument of about 600; beyond this the exponent range of
// long double ends as well.
constexpr double maxOuterArgument = 11000.0;

// A value in an error message, to ten significant digits.
std::string num(double v)
{
    return significantNumber(v, 10);
}

}  // namespace

std::string validateGuide(const FiberOptics& fiber, double r0_um)
{
    const double values[] = {fiber.coreRadius_um, fiber.nCore,         fiber.nCladding,
                             fiber.nOutside,      fiber.wavelength_um, r0_um};
    for (double v : values) {
        if (!std::isfinite(v))
            return "fiber optics: every value must be a finite number";
    }
    if (!(fiber.wavelength_um > 0))
        return "fiber optics: wavelength " + num(fiber.wavelength_um) + " um must be positive";
    if (!(fiber.nOutside >= 1))
        return "fiber optics: outside index " + num(fiber.nOutside) + " must be at least 1";
    if (!(fiber.nCladding > fiber.nOutside))
        return "fiber optics: cladding index " + num(fiber.nCladding) + " must exceed outside index "
               + num(fiber.nOutside);
    if (!(fiber.nCore >= fiber.nCladding))
        return "fiber optics: core index " + num(fiber.nCore) + " must not be below cladding index "
               + num(fiber.nCladding);
    if (!(fiber.coreRadius_um > 0))
        return "fiber optics: core radius " + num(fiber.coreRadius_um) + " um must be positive";
    if (!(fiber.coreRadius_um < r0_um))
        return "fiber optics: core radius " + num(fiber.coreRadius_um)
               + " um must be below fiber radius " + num(r0_um) + " um";
    const double k = 2 * std::numbers::pi / fiber.wavelength_um;
    const double outer =
        k * r0_um * std::sqrt(fiber.nCore * fiber.nCore - fiber.nOutside * fiber.nOutside);
    if (!(outer < maxOuterArgument))
        return "fiber optics: fiber radius " + num(r0_um) + " um is too large for wavelength "
               + num(fiber.wavelength_um) + " um";
    return {};
}

std::string validateFiberOptics(const FiberOptics& fiber, double r0_um)
{
    if (std::isfinite(fiber.nCore) && std::isfinite(fiber.nCladding) && !(fiber.nCore > fiber.nCladding))
        return "fiber optics: core index " + num(fiber.nCore) + " must exceed cladding index "
               + num(fiber.nCladding);
    return validateGuide(fiber, r0_um);
}

}  // namespace taper
