#include "fit/DesignTarget.h"

#include "text/NumberText.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace taper {

namespace {

constexpr int tableRadii = 2000;       // radii of the z(r) table of a transition
constexpr int targetPoints = 600;      // samples of the whole target
constexpr double tailFraction = 0.25;  // flat r0 beyond the transition, of its length

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The values parsed, and which of angle, adiabatic and transmission were
// given together.
void checkDesignSpec(DesignSpec& spec, bool haveAngle, bool haveFactor, bool haveTransmission)
{
    if (haveTransmission && (haveAngle || haveFactor))
        throw DesignSpecError("design: transmission=T chooses the adiabatic factor itself; give "
                              "neither angle=MRAD nor adiabatic=F with it");
    if (!haveTransmission && haveAngle == haveFactor)
        throw DesignSpecError("design: needs exactly one of angle=MRAD, adiabatic=F and transmission=T");
    if (!(spec.waist_um > 0))
        throw DesignSpecError("design: the waist diameter must be positive");
    // The waist is what the hot zone holds at the end of the draw, and a
    // hot zone has a length.
    if (!(spec.length_mm > 0))
        throw DesignSpecError("design: the waist length must be positive");
    if (haveAngle && !(spec.angle_mrad > 0 && spec.angle_mrad < 1000))
        throw DesignSpecError("design: the angle must lie between 0 and 1000 mrad");
    if (haveFactor && !(spec.factor > 0 && spec.factor <= 1))
        throw DesignSpecError("design: the adiabatic factor must lie in (0, 1]");
    if (haveTransmission) {
        const double t = spec.transmission;
        // A percentage is the likely slip: name the fraction it meant.
        if (t >= 1 && t < 100)
            throw DesignSpecError("design: the transmission is a fraction below 1 ("
                                  + significantNumber(t / 100) + " for " + significantNumber(t)
                                  + " %), not " + significantNumber(t));
        if (!(t > 0 && t < 1))
            throw DesignSpecError("design: the transmission must lie between 0 and 1 (exclusive)");
        spec.transition = DesignSpec::Transition::adiabatic;
        spec.factor = 1;  // the first the design tries
    }
}

}  // namespace

DesignSpec parseDesignSpec(std::string_view text)
{
    DesignSpec spec;
    bool haveWaist = false, haveLength = false, haveAngle = false, haveFactor = false;
    bool haveProgram = false, haveTransmission = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = trimmed(
            text.substr(start, comma == std::string_view::npos ? text.size() - start : comma - start));
        start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            throw DesignSpecError("design: expected KEY=VALUE, found '" + std::string(item) + "'");
        const std::string key(trimmed(item.substr(0, eq)));
        const std::string_view valueText = trimmed(item.substr(eq + 1));
        if (key == "program") {
            if (haveProgram)
                throw DesignSpecError("design: program is given twice");
            haveProgram = true;
            if (valueText == "table")
                spec.program = DesignSpec::Program::table;
            else if (valueText != "polynomial")
                throw DesignSpecError("design: program must be table or polynomial, not '"
                                      + std::string(valueText) + "'");
            continue;
        }
        double v = 0;
        const auto [ptr, ec] = std::from_chars(valueText.data(), valueText.data() + valueText.size(), v);
        if (valueText.empty() || ec != std::errc() || ptr != valueText.data() + valueText.size()
            || !std::isfinite(v))
            throw DesignSpecError("design: bad number '" + std::string(valueText) + "' for " + key);
        bool* seen;
        if (key == "waist") {
            seen = &haveWaist;
            spec.waist_um = v;
        } else if (key == "length") {
            seen = &haveLength;
            spec.length_mm = v;
        } else if (key == "angle") {
            seen = &haveAngle;
            spec.angle_mrad = v;
            spec.transition = DesignSpec::Transition::linear;
        } else if (key == "adiabatic") {
            seen = &haveFactor;
            spec.factor = v;
            spec.transition = DesignSpec::Transition::adiabatic;
        } else if (key == "transmission") {
            seen = &haveTransmission;
            spec.transmission = v;
        } else {
            throw DesignSpecError(
                "design: unknown key '" + key
                + "' (expected waist, length, angle, adiabatic, transmission or program)");
        }
        if (*seen)
            throw DesignSpecError("design: " + key + " is given twice");
        *seen = true;
    }
    if (!haveWaist || !haveLength)
        throw DesignSpecError("design: needs waist=UM and length=MM");
    checkDesignSpec(spec, haveAngle, haveFactor, haveTransmission);
    return spec;
}

TargetProfile designTarget(const DesignSpec& spec, double r0_um, const LimitAngle& limit)
{
    // The factor of a transmission target is not known yet: a design that
    // took the placeholder would silently ignore the target.
    if (spec.transmission != 0)
        throw DesignSpecError("design: transmission=T is designed by the transmission's search "
                              "(taper-sim --design); here give angle=MRAD or adiabatic=F");
    const double rw = 0.5 * spec.waist_um;
    if (!(rw > 0 && rw < r0_um))
        throw DesignSpecError("design: the waist diameter must be below the fiber's "
                              + significantNumber(2 * r0_um) + " um");
    const double waistHalf = 0.5 * spec.length_mm * 1000.0;

    // z(r) of the transition, from the waist's edge outwards.
    std::vector<double> r(tableRadii + 1);
    std::vector<double> z(tableRadii + 1);
    for (int i = 0; i <= tableRadii; ++i)
        r[i] = rw + (r0_um - rw) * i / tableRadii;
    z[0] = waistHalf;
    if (spec.transition == DesignSpec::Transition::linear) {
        const double angle = spec.angle_mrad * 1e-3;
        for (int i = 1; i <= tableRadii; ++i)
            z[i] = waistHalf + (r[i] - rw) / angle;
    } else {
        if (!limit)
            throw DesignSpecError("design: an adiabatic transition needs the limit angle");
        auto slope = [&](double radius) {
            const double omega = limit(radius);
            if (!(omega > 0) || !std::isfinite(omega))
                throw DesignSpecError("design: the adiabaticity limit at r = "
                                      + significantNumber(radius) + " um is not positive");
            return 1.0 / (spec.factor * omega);
        };
        using Quadrature = boost::math::quadrature::gauss_kronrod<double, 15>;
        for (int i = 1; i <= tableRadii; ++i)
            z[i] = z[i - 1] + Quadrature::integrate(slope, r[i - 1], r[i], 5, 1e-10);
    }

    const double end = z.back() + tailFraction * (z.back() - waistHalf);
    TargetProfile t;
    std::size_t k = 0;
    for (int i = 0; i < targetPoints; ++i) {
        const double zi = end * i / (targetPoints - 1);
        double ri;
        if (zi <= waistHalf) {
            ri = rw;
        } else if (zi >= z.back()) {
            ri = r0_um;
        } else {
            while (z[k + 1] < zi)
                ++k;
            const double f = (zi - z[k]) / (z[k + 1] - z[k]);
            ri = r[k] + f * (r[k + 1] - r[k]);
        }
        t.z_um.push_back(zi);
        t.radius_um.push_back(ri);
    }
    return t;
}

double thinnedHalfLength(const std::vector<double>& z_um, const std::vector<double>& radius_um,
                         double r0_um)
{
    if (z_um.empty())
        return 0;
    const double thinnest = *std::min_element(radius_um.begin(), radius_um.end());
    const double edge = r0_um - 0.01 * (r0_um - thinnest);
    for (std::size_t i = z_um.size(); i-- > 0;) {
        if (radius_um[i] < edge) {
            if (i + 1 == z_um.size())
                return z_um[i];
            const double f = (edge - radius_um[i]) / (radius_um[i + 1] - radius_um[i]);
            return z_um[i] + f * (z_um[i + 1] - z_um[i]);
        }
    }
    return 0;
}

}  // namespace taper
