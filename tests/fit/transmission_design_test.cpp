#include "fit/HeatProgramDesign.h"
#include "fit/TransmissionDesign.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using namespace taper;

namespace {

constexpr int segmentsIndex = parameterAt("segments");
constexpr int stepsIndex = parameterAt("steps");
constexpr int x0Index = parameterAt("x0");

// Omega_d = c r, as in the design tests: the taper's length grows as 1 / F.
const LimitAngle limit = [](double r) { return 1e-3 * r; };

// Coarse draws keep the table designs quick; the search refines only the
// figure, never the design.
FormValues coarse()
{
    FormValues v = initialFormValues();
    v[segmentsIndex] = 250;
    v[stepsIndex] = 250;
    return v;
}

// The extrusion a table design of spec at factor F draws with.
double extrusionAt(const char* spec, double factor)
{
    DesignSpec s = parseDesignSpec(spec);
    s.transmission = 0;
    s.factor = factor;
    return designHeatProgram(s, coarse(), FitDraw{}, limit).design.fit.values[x0Index];
}

// A transmission that rises with the extrusion (the longer, the gentler the
// taper) and whose resolution error halves with each doubling of segments:
// the search knows neither, so it must find the factor the extrusion says.
struct SyntheticOptics {
    double x0Scale_mm;   // 1 - T falls by e over this extrusion
    double errorAt1000;  // resolution error at 1000 segments
    std::vector<double> segmentsSeen;

    TransmissionFigure operator()(const DrawSpec& draw)
    {
        EXPECT_TRUE(draw.heat.replacesPolynomial()) << "a table design draws with its heat program";
        const double segments = draw.params.segments;
        const double x0_mm = draw.params.x0 / parameterTable[x0Index].toSimulation;
        segmentsSeen.push_back(segments);
        return {1 - std::exp(-x0_mm / x0Scale_mm), errorAt1000 * 1000 / segments};
    }
};

constexpr const char* spec = "waist=20,length=5,transmission=0.9,program=table";

// The target is the transmission of the design at F = 0.4. The search must
// end at a factor that reaches it, decided at the resolution where the error
// is a tenth of the margin (segments and steps doubled together to get
// there, the steps going to their limit of 10000 once another doubling
// would pass it), with a factor at most 2 % larger that falls short. (The table
// design's extrusion is not quite monotone in F: it jumps by a few percent
// at some factors, so the factor found need not be 0.4 itself.)
TEST(TransmissionDesign, FindsTheLargestFactorThatReachesTheTarget)
{
    DesignSpec s = parseDesignSpec(spec);
    SyntheticOptics optics{extrusionAt(spec, 0.4) / 2.5, 1e-3, {}};
    s.transmission = 1 - std::exp(-2.5);  // T at F = 0.4, 0.918
    const TransmissionDesign d = designForTransmission(s, coarse(), limit, std::ref(optics));

    ASSERT_TRUE(d.reached);
    EXPECT_FALSE(d.stopped);
    EXPECT_GE(d.figure.transmission, s.transmission);
    EXPECT_EQ(d.figure.transmission, 1 - std::exp(-d.values[x0Index] / optics.x0Scale_mm));
    EXPECT_LT(d.figure.resolutionError, (d.figure.transmission - s.transmission) / 10);
    EXPECT_GT(d.values[segmentsIndex], 250) << "the close factors need finer draws";
    // From 4000 x 4000 the next figure is drawn at 8000 x 10000.
    EXPECT_EQ(d.values[stepsIndex], d.values[segmentsIndex] < 8000 ? d.values[segmentsIndex] : 10000);
    EXPECT_LT(d.spec.factor, 1);
    EXPECT_GT(d.failedFactor, d.spec.factor);
    EXPECT_LE(d.failedFactor, 1.02 * d.spec.factor);
    EXPECT_LT(1 - std::exp(-extrusionAt(spec, d.failedFactor) / optics.x0Scale_mm), s.transmission);
    // F = 1, 0.5, 0.25, then the bisection of [0.25, 0.5] down to 2 %.
    EXPECT_EQ(d.factorsTried, 3 + int(std::ceil(std::log2(std::log(2.0) / std::log(1.02)))));
}

// The untouched ends of a draw lie at r0 give or take the last bits; a
// tabulated limit (which ends at r0) is solved directly off its table, a
// millisecond a radius, which once made most of a table design's time. The
// design asks its limit only where the taper slopes, below r0.
TEST(TransmissionDesign, TableDesignsAskTheLimitOnlyWhereTheTaperSlopes)
{
    const double r0 = r0_um(coarse());
    int asked = 0, aboveR0 = 0;
    const LimitAngle recording = [&](double r) {
        ++asked;
        aboveR0 += r > r0;
        return limit(r);
    };
    DesignSpec s = parseDesignSpec("waist=20,length=5,adiabatic=0.5,program=table");
    designHeatProgram(s, coarse(), FitDraw{}, recording);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(aboveR0, 0);
}

// A design of the factor alone must not take the target's placeholder factor.
TEST(TransmissionDesign, PlainDesignsRefuseATransmissionTarget)
{
    EXPECT_THROW(designHeatProgram(parseDesignSpec(spec), coarse(), FitDraw{}, limit),
                 DesignSpecError);
    EXPECT_THROW(designTarget(parseDesignSpec("waist=20,length=5,transmission=0.9"), 63, limit),
                 DesignSpecError);
}

TEST(TransmissionDesign, AFactorOfOneThatPassesEndsTheSearch)
{
    SyntheticOptics optics{1e-3, 1e-6, {}};  // every taper passes
    const TransmissionDesign d =
        designForTransmission(parseDesignSpec(spec), coarse(), limit, std::ref(optics));
    EXPECT_TRUE(d.reached);
    EXPECT_EQ(d.spec.factor, 1);
    EXPECT_EQ(d.factorsTried, 1);
    EXPECT_EQ(d.failedFactor, 0);
}

// A figure whose error never falls below a tenth of the margin is refined
// up to the table's limit and then fails; when no factor passes the design
// says why. The segments double from 250 (F = 1) and the next factor starts
// where the last ended; the plain search steps from 64000 to 65000, the
// other goes from 32000 to the limit at once.
class UndecidedFigure : public ::testing::TestWithParam<bool> { };

TEST_P(UndecidedFigure, FailsAtTheResolutionLimit)
{
    SyntheticOptics optics{1e-3, 1e3, {}};
    TransmissionDesignOptions o;
    o.smallestFactor = 0.5;
    o.plainSearch = GetParam();
    try {
        designForTransmission(parseDesignSpec(spec), coarse(), limit, std::ref(optics), o);
        ADD_FAILURE() << "passed";
    } catch (const FitError& e) {
        EXPECT_NE(std::string(e.what()).find("not decided at the largest segments and steps"),
                  std::string::npos)
            << e.what();
    }
    std::vector<double> ladder{250, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 65000, 65000};
    if (!o.plainSearch)
        ladder.erase(ladder.begin() + 8);
    EXPECT_EQ(optics.segmentsSeen, ladder);
}

INSTANTIATE_TEST_SUITE_P(TransmissionDesign, UndecidedFigure, ::testing::Bool());

TEST(TransmissionDesign, TheStopFlagEndsTheSearch)
{
    std::atomic<bool> stop{false};
    TransmissionDesignOptions o;
    o.fit.stop = &stop;
    int calls = 0;
    const TransmissionOfDraw stopping = [&](const DrawSpec&) {
        ++calls;
        stop = true;  // as Cancel would, during the first figure
        return TransmissionFigure{0.5, 1e-6};
    };
    const TransmissionDesign d =
        designForTransmission(parseDesignSpec(spec), coarse(), limit, stopping, o);
    EXPECT_TRUE(d.stopped);
    EXPECT_FALSE(d.reached);
    EXPECT_EQ(calls, 1);
}

}  // namespace
