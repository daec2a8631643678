/*
 * Checks the path from a one-line design text to a fitted taper. parseDesignSpec turns the text
 * into a DesignSpec, designTarget turns that into a target radius along z, heatZoneEstimate
 * derives starting values from the target, and designTaper runs the whole fit. The parser, the
 * target and the estimate are tested alone against fixed messages and closed forms; the last two
 * tests run the fit and measure the angles of its result. A spec gives the waist as a diameter in
 * um and its length in mm, while targets hold radii and positions in um, so waist=20,length=5
 * becomes radius 10 and a half waist of 2500.
 */
#include "fit/DesignTarget.h"
#include "fit/SimulatedProfile.h"
#include "fit/TaperDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace taper;

namespace {

// designTaper is handed form values and not this constant, so the two must stay equal or the fit
// tests would measure their margins against the wrong fiber.
constexpr double r0_um = 63;  // the form's initial fiber radius

TEST(DesignSpec, ParsesBothKinds)
{
    // Exact comparison is intended here: the parsed text and the literal must give the same
    // double.
    const DesignSpec a = parseDesignSpec("waist=20,length=5,angle=10");
    EXPECT_EQ(a.transition, DesignSpec::Transition::linear);
    EXPECT_EQ(a.waist_um, 20);
    EXPECT_EQ(a.length_mm, 5);
    EXPECT_EQ(a.angle_mrad, 10);
    // Blanks around keys and commas are ignored, and the keys may come in any order.
    const DesignSpec b = parseDesignSpec(" adiabatic=0.5 , waist=1.5,length=0.1");
    EXPECT_EQ(b.transition, DesignSpec::Transition::adiabatic);
    EXPECT_EQ(b.factor, 0.5);
    EXPECT_EQ(b.waist_um, 1.5);
    // A transmission also selects the adiabatic kind, though no factor is given; the program key
    // is independent of that choice.
    const DesignSpec c = parseDesignSpec("waist=20,length=5,transmission=0.999,program=table");
    EXPECT_EQ(c.transition, DesignSpec::Transition::adiabatic);
    EXPECT_EQ(c.transmission, 0.999);
    EXPECT_EQ(c.program, DesignSpec::Program::table);
}

TEST(DesignSpec, RefusesWithTheReason)
{
    // Each pair is an input and the whole text of its error, so rewording a message means changing
    // it here too. Several inputs differ in one detail to separate neighbouring checks: 99.9 and 1
    // get a hint about fractions, with the example worked out from the value, while 0 and -0.5 get
    // the plain range message.
    const std::pair<const char*, const char*> cases[] = {
        {"", "design: expected KEY=VALUE, found ''"},
        {"waist=20,length=5", "design: needs exactly one of angle=MRAD, adiabatic=F and transmission=T"},
        {"waist=20,length=5,angle=10,adiabatic=0.5",
         "design: needs exactly one of angle=MRAD, adiabatic=F and transmission=T"},
        {"waist=20,angle=10", "design: needs waist=UM and length=MM"},
        {"waist=20,length=5,angle=1O", "design: bad number '1O' for angle"},
        {"waist=20,length=5,slope=3",
         "design: unknown key 'slope' (expected waist, length, angle, adiabatic, transmission or "
         "program)"},
        {"waist=20,length=5,transmission=99.9",
         "design: the transmission is a fraction below 1 (0.999 for 99.9 %), not 99.9"},
        {"waist=20,length=5,transmission=1",
         "design: the transmission is a fraction below 1 (0.01 for 1 %), not 1"},
        {"waist=20,length=5,transmission=0",
         "design: the transmission must lie between 0 and 1 (exclusive)"},
        {"waist=20,length=5,transmission=-0.5",
         "design: the transmission must lie between 0 and 1 (exclusive)"},
        {"waist=20,length=5,transmission=0.9,angle=3",
         "design: transmission=T chooses the adiabatic factor itself; give neither angle=MRAD nor "
         "adiabatic=F with it"},
        {"waist=20,length=5,adiabatic=0.5,transmission=0.9",
         "design: transmission=T chooses the adiabatic factor itself; give neither angle=MRAD nor "
         "adiabatic=F with it"},
        {"waist=20,length=5,transmission=0.9,transmission=0.8", "design: transmission is given twice"},
        {"waist=20,length=5,angle=5,program=spline",
         "design: program must be table or polynomial, not 'spline'"},
        {"waist=20,waist=2,length=5,angle=3", "design: waist is given twice"},
        {"waist=0,length=5,angle=3", "design: the waist diameter must be positive"},
        {"waist=20,length=0,angle=3", "design: the waist length must be positive"},
        {"waist=20,length=5,angle=0", "design: the angle must lie between 0 and 1000 mrad"},
        {"waist=20,length=5,adiabatic=1.5", "design: the adiabatic factor must lie in (0, 1]"},
        {"waist=20,length=5,angle=nan", "design: bad number 'nan' for angle"},
    };
    // ADD_FAILURE records an accepted input and lets the loop go on, so one run reports all the
    // wrong cases; FAIL would return at the first.
    for (const auto& [text, message] : cases) {
        try {
            parseDesignSpec(text);
            ADD_FAILURE() << text << ": accepted";
        } catch (const DesignSpecError& e) {
            EXPECT_EQ(std::string(e.what()), message) << text;
        }
    }
}

// With Omega_d(r) = c r, dz = dr / (F c r): z(r) = Lw / 2 + ln(r / rw) / (F c).
TEST(DesignTarget, AdiabaticTransitionMatchesTheClosedForm)
{
    // These repeat the spec in the target's units. With F c = 5e-4 per um the transition is
    // ln(6.3) / 5e-4, about 3681 um long, so zEnd lies near 6181 um.
    const double c = 1e-3, F = 0.5, rw = 10, halfWaist = 2500;
    const TargetProfile t = designTarget(parseDesignSpec("waist=20,length=5,adiabatic=0.5"), r0_um,
                                         [c](double r) { return c * r; });
    const double zEnd = halfWaist + std::log(r0_um / rw) / (F * c);
    // Counts points strictly inside the transition. Without it, a target sampled on the waist and
    // the untapered fiber alone would pass the radius checks.
    int transitionPoints = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double z = t.z_um[i];
        // Three pieces: the flat waist, the closed form solved for r, and the untapered fiber
        // beyond zEnd.
        const double expected = z <= halfWaist ? rw
                                : z >= zEnd    ? r0_um
                                               : rw * std::exp((z - halfWaist) * F * c);
        // Linear interpolation of a table 2000 radii fine.
        EXPECT_NEAR(t.radius_um[i], expected, 1e-3) << "z = " << z;
        transitionPoints += z > halfWaist && z < zEnd;
    }
    EXPECT_GT(transitionPoints, 100);
    // The target runs on past the transition by a quarter of its length, about 920 um here, so its
    // last point is near 7101 um.
    EXPECT_NEAR(t.z_um.back(), zEnd + 0.25 * (zEnd - halfWaist), 1e-6 * zEnd);

    // The limit turns negative at radius 30, between the waist's 10 and the fiber's 63, so the
    // fault lies inside the transition and not at either end. The message is searched for a
    // fragment because the rest of it is not fixed by this test.
    try {
        designTarget(parseDesignSpec("waist=20,length=5,adiabatic=0.5"), r0_um,
                     [](double r) { return r < 30 ? 1e-3 : -1.0; });
        ADD_FAILURE() << "a negative limit was accepted";
    } catch (const DesignSpecError& e) {
        EXPECT_NE(std::string(e.what()).find("is not positive"), std::string::npos) << e.what();
    }
}

// The hot-zone model's estimate against its closed forms for a linear taper
// of half angle W: x0 by volume, 2 integral of (1 - r^2 / r0^2) dz, and
// L(r) = 2 r / (3 W) + (Lw - 2 rw / (3 W)) (rw / r)^2, so L0 at r = r0.
TEST(TaperDesign, HeatZoneEstimateOfALinearTaper)
{
    const double W = 0.01, rw = 10, Lw = 5000;
    const TargetProfile t = designTarget(parseDesignSpec("waist=20,length=5,angle=10"), r0_um);
    const FormValues v = heatZoneEstimate(t, initialFormValues());
    // The first term is the waist's share, about 4874 um, and the second is both transitions
    // together, about 6417 um, which makes x0 about 11291 um.
    const double x0 =
        Lw * (1 - rw * rw / (r0_um * r0_um))
        + 2 / W * ((r0_um - rw) - (std::pow(r0_um, 3) - std::pow(rw, 3)) / (3 * r0_um * r0_um));
    // With these numbers 4200 + 4333 * 0.0252, about 4309 um.
    const double L0 = 2 * r0_um / (3 * W) + (Lw - 2 * rw / (3 * W)) * std::pow(rw / r0_um, 2);
    // The form holds x0 and L0 in mm, hence the factor 1000 before comparing with um.
    EXPECT_NEAR(v[parameterAt("x0")] * 1000, x0, 0.005 * x0);
    EXPECT_NEAR(v[parameterAt("L0")] * 1000, L0, 0.02 * L0);
}

// The two vectors run in parallel: entry i of both belongs to the same midpoint, and callers index
// them together.
struct Transition {
    std::vector<double> radius_um;
    std::vector<double> angle_rad;
};

// Local angles of the fitted profile over the transition's middle (radii
// 10 % of the drop away from either end), smoothed over 3 midpoints either side.
Transition transitionAngles(const SimulationResult& r, double rw)
{
    const LocalAngles a = smoothedLocalAngles(SimulatedProfile(r.profile), 3);
    Transition t;
    // For a waist radius of 10 the margin is 5.3 um, so radii between 15.3 and 57.7 are kept.
    // Nearer the ends, smoothing would mix in angles from the flat waist or the untapered fiber.
    const double margin = 0.1 * (r0_um - rw);
    for (std::size_t i = 0; i < a.radius_um.size(); ++i)
        if (a.radius_um[i] > rw + margin && a.radius_um[i] < r0_um - margin) {
            t.radius_um.push_back(a.radius_um[i]);
            t.angle_rad.push_back(a.angle_rad[i]);
        }
    return t;
}

// The heat-zone estimate is the start that finds the design; further starts
// only cost time here.
FitOptions fromTheEstimate()
{
    FitOptions o;
    o.starts = 1;
    return o;
}

// Half the default segments and steps: the transition still spans hundreds
// of segments, and the design takes a fraction of the time.
FormValues halfResolution()
{
    FormValues v = initialFormValues();
    v[parameterAt("segments")] = 500;
    v[parameterAt("steps")] = 500;
    return v;
}

TEST(TaperDesign, LinearTransitionsKeepTheAskedAngle)
{
    const DesignResult d = designTaper(parseDesignSpec("waist=20,length=5,angle=10"),
                                       initialFormValues(), fromTheEstimate());
    EXPECT_TRUE(d.fit.converged) << d.fit.message;
    const Transition t = transitionAngles(d.fit.best, 10);
    // Stops the test here, since a mean over a handful of angles, or none, would say nothing about
    // the transition.
    ASSERT_GT(t.angle_rad.size(), 20u);
    double mean = 0;
    for (const double a : t.angle_rad)
        mean += a / static_cast<double>(t.angle_rad.size());
    EXPECT_NEAR(mean, 0.010, 0.001);
    EXPECT_NEAR(d.fitted_waist_um, 20, 0.4);
    EXPECT_NEAR(d.fitted_length_um, d.target_length_um, 0.02 * d.target_length_um);
}

// With Omega_d(r) = c r the adiabatic taper is exponential; a linear one with
// the same worst ratio F must take F c rw everywhere, and is longer.
TEST(TaperDesign, AdiabaticTransitionsAreShorterThanLinearOnes)
{
    const double c = 1e-3, F = 0.5, rw = 10;
    // The limit is passed in so that the expected shape has a closed form; the same function then
    // judges the result below.
    const LimitAngle limit = [c](double r) { return c * r; };
    const DesignResult d = designTaper(parseDesignSpec("waist=20,length=5,adiabatic=0.5"), halfResolution(),
                                       fromTheEstimate(), limit);
    EXPECT_TRUE(d.fit.converged) << d.fit.message;
    const Transition t = transitionAngles(d.fit.best, rw);
    ASSERT_GT(t.angle_rad.size(), 20u);
    // The largest ratio of local angle to the limit at that same radius. It is bounded on both
    // sides: well above F the taper is too steep, well below it the taper is longer than it need
    // be.
    double worst = 0;
    for (std::size_t i = 0; i < t.angle_rad.size(); ++i)
        worst = std::max(worst, t.angle_rad[i] / limit(t.radius_um[i]));
    EXPECT_NEAR(worst, F, 0.2 * F);
    EXPECT_NEAR(d.fitted_waist_um, 20, 0.4);

    // The parser insists on an angle, so angle=1 just gets the text accepted; the next line
    // replaces it with 1000 * 0.5 * 1e-3 * 10 = 5 mrad.
    DesignSpec linear = parseDesignSpec("waist=20,length=5,angle=1");
    linear.angle_mrad = 1000 * F * c * rw;
    const TargetProfile l = designTarget(linear, r0_um);
    // The half length is doubled because the fitted length it is compared with covers the whole
    // taper. By geometry alone the linear taper is about 5000 + 2 * 10600 = 26200 um and the
    // exponential one 5000 + 2 * 3681 = 12362 um, a ratio near 0.47, which leaves room below 0.6.
    const double linearLength = 2 * thinnedHalfLength(l.z_um, l.radius_um, r0_um);
    EXPECT_LT(d.fitted_length_um, 0.6 * linearLength);
}

}  // namespace
