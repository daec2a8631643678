#pragma once

#include "fit/TargetProfile.h"

#include <functional>
#include <stdexcept>
#include <string_view>

namespace taper {

// What a lab asks for: a uniform waist of a given diameter and length, and
// transitions from the fiber's radius r0 down to it that are either linear
// with a given half angle or adiabatic with a given safety factor.
struct DesignSpec {
    enum class Transition { linear, adiabatic };
    double waist_um = 0;   // waist diameter
    double length_mm = 0;  // waist length, both halves together, > 0
    Transition transition = Transition::linear;
    double angle_mrad = 0;  // linear: half angle |dr/dz|
    double factor = 0;      // adiabatic: local angle / limit angle, in (0, 1]
    // How the hot zone is programmed: the polynomial L0 .. L5, or a table of
    // its length against the extrusion (program=table).
    enum class Program { polynomial, table };
    Program program = Program::polynomial;
    // A transmission target, a fraction of the power in (0, 1); 0: none.
    // With one the transition is adiabatic and the design chooses factor.
    double transmission = 0;
};

class DesignSpecError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Parses "waist=UM,length=MM,angle=MRAD", "waist=UM,length=MM,adiabatic=F"
// or "waist=UM,length=MM,transmission=T", any followed by ",program=table"
// or ",program=polynomial" (the default); throws DesignSpecError naming the
// bad key or value.
DesignSpec parseDesignSpec(std::string_view text);

// The adiabaticity limit angle (rad) of a fiber of outer radius r (um):
// Omega_d(r) = r (n_eff1 - n_eff2) / lambda, from the optics library.
using LimitAngle = std::function<double(double radius_um)>;

// The half-profile a DesignSpec describes for a fiber of radius r0_um, sampled
// evenly in z from the centre over the waist, the transition, and a quarter
// of the transition's length beyond it at r0. An adiabatic transition makes
// every local angle factor x limit(r): z(r) is the integral of
// dr / (factor limit(r)) from the waist radius. Throws DesignSpecError when
// the waist is not thinner than the fiber, or the limit is not positive, and
// for a spec with a transmission target (its factor is not chosen yet).
TargetProfile designTarget(const DesignSpec& spec, double r0_um, const LimitAngle& limit = {});

// Length of the thinned part of a half-profile: the z beyond which the
// radius stays within 1 % of (r0 - thinnest radius) of r0, um; doubled it is
// the taper's total length.
double thinnedHalfLength(const std::vector<double>& z_um, const std::vector<double>& radius_um,
                         double r0_um);

}  // namespace taper
