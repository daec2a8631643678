#include "SimTestSupport.h"
#include "sim/ProfileFigures.h"
#include "sim/SimulationRun.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace taper;

namespace {

class Draw : public testing::TestWithParam<TaperSimulation::Engine> { };

TEST_P(Draw, TwoSegmentStretchSharesByFlowWeight)
{
    TaperSimulation sim(GetParam());
    sim.params = defaults();
    sim.params.segments = 2;
    sim.params.A = 0;  // viscosity 1 everywhere
    sim.params.B = 0;
    sim.step_extrusion = 3;
    sim.radius()[0] = 2;
    sim.length()[0] = 8;
    sim.radius()[1] = 1;
    sim.length()[1] = 1;
    sim.stretch_step();
    // weights 8/4 = 2 and 1/1 = 1: shares 2 um and 1 um
    EXPECT_DOUBLE_EQ(sim.length()[0], 10);
    EXPECT_DOUBLE_EQ(sim.radius()[0], std::sqrt(3.2));
    EXPECT_DOUBLE_EQ(sim.length()[1], 2);
    EXPECT_DOUBLE_EQ(sim.radius()[1], std::sqrt(0.5));
}

TEST_P(Draw, DefaultDrawMatchesTheWorkedFigures)
{
    RunOptions options;
    const DrawEngine engine{GetParam(), {}};
    const SimulationResult r = runSimulation({defaults(), {}, engine}, options);
    ASSERT_TRUE(r.initialised);
    EXPECT_EQ(r.passes, 1001u);
    // 12018.006 um to start, plus 1001 passes of 5 um
    EXPECT_NEAR(r.half_length_um, 17023.006, 1e-7);
    EXPECT_NEAR(r.profile.back().radius, 38.2475, 1e-4);
    EXPECT_NEAR(r.peak_temp_k, 2027.22984, 1e-5);
    EXPECT_NEAR(r.figures.fiber_length, 16987.006, 1e-7);
    EXPECT_NEAR(r.figures.taper_length, 20034.08264, 1e-5);
    EXPECT_NEAR(r.figures.waist_diameter, 76.495087, 1e-6);
    EXPECT_NEAR(r.figures.steepest_angle, 7.5923595, 1e-7);
}

TEST_P(Draw, EverySegmentKeepsItsVolume)
{
    SimulationParameters p = defaults();
    p.segments = 500;
    p.laserpower = 6;
    p.L1 = 0.5;
    TaperSimulation initial;
    initial.params = p;
    ASSERT_TRUE(initial.init_fiber());

    RunOptions options;
    const DrawEngine engine{GetParam(), {}};
    const SimulationResult r = runSimulation({p, {}, engine}, options);
    double initialSum = 0;
    for (std::uint32_t i = 0; i < p.segments; ++i) {
        initialSum += initial.length()[i];
        const double before = p.r0 * p.r0 * initial.length()[i];
        const Segment& s = r.profile[i];
        ASSERT_NEAR(s.radius * s.radius * s.length, before, 1e-9 * before) << i;
    }
    const double dx = p.x0 * 0.5 / p.steps;
    EXPECT_NEAR(r.half_length_um, initialSum + double(r.passes) * dx, 1e-8 * r.half_length_um);
}

TEST_P(Draw, HugeViscosityTurnsTheProfileIntoNaN)
{
    // Every viscosity overflows to infinity: all weights 0, every share 0/0.
    SimulationParameters p = defaults();
    p.B = 1e6;
    RunOptions options;
    const DrawEngine engine{GetParam(), {}};
    const SimulationResult r = runSimulation({p, {}, engine}, options);
    EXPECT_EQ(r.passes, 1001u);
    EXPECT_TRUE(std::isnan(r.profile.back().radius));
    EXPECT_TRUE(std::isnan(r.profile.front().length));
    EXPECT_TRUE(std::isnan(r.half_length_um));
}

// The profile hook: exactly the passes asked for (repeats and passes past
// the draw ignored), each profile as the draw left it then; the last pass's
// is the final profile.
TEST_P(Draw, ProfileHookSeesTheAskedPasses)
{
    SimulationParameters p = defaults();
    p.segments = 300;
    RunOptions options;
    const DrawEngine engine{GetParam(), {}};
    options.profilePasses = {1, 2, 2, 500, 1001, 5000};
    std::vector<std::uint64_t> seen;
    std::vector<double> halfLengths;
    std::vector<Segment> last;
    options.onProfile = [&](std::uint64_t pass, std::span<const Segment> profile) {
        seen.push_back(pass);
        halfLengths.push_back(halfLength(profile.data(), static_cast<std::uint32_t>(profile.size())));
        last.assign(profile.begin(), profile.end());
    };
    const SimulationResult r = runSimulation({p, {}, engine}, options);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 500, 1001}));
    const double dx = p.x0 * 0.5 / p.steps;
    EXPECT_NEAR(halfLengths[1] - halfLengths[0], dx, 1e-9);
    EXPECT_NEAR(halfLengths[3] - halfLengths[2], 501 * dx, 1e-7);
    ASSERT_EQ(last.size(), r.profile.size());
    for (std::size_t i = 0; i < last.size(); ++i)
        EXPECT_EQ(last[i].radius, r.profile[i].radius) << i;
}

TAPER_BOTH_ENGINES(Draw);

TEST(DrawLoop, PassCountFollowsTheRunningSumOfDx)
{
    struct {
        double x0_um, steps;
        std::uint64_t passes;
    } const cases[] = {
        {10000, 1000, 1001},  // dx = 5 lands on x0/2 exactly
        {10000, 100, 101},
        {10000, 300, 300},  // dx = 16.666666666666668 overshoots after 300 additions
    };
    for (const auto& c : cases) {
        TaperSimulation sim;
        sim.params = defaults();
        sim.params.segments = 100;
        sim.params.x0 = c.x0_um;
        sim.params.steps = c.steps;
        ASSERT_TRUE(sim.init_fiber());
        EXPECT_TRUE(sim.draw_fiber());
        EXPECT_EQ(sim.passes(), c.passes) << c.steps << " steps";
        EXPECT_EQ(expectedPasses(sim.params), c.passes) << c.steps << " steps";
    }
}

TEST(DrawLoop, NegativeOrNaNExtrusionMakesNoPassButReportsReady)
{
    for (double x0 : {-1.0, std::nan("")}) {
        struct Observer : TaperSimulation::DrawObserver {
            int completions = 0, stopQuestions = 0;
            bool stopRequested() override { return ++stopQuestions, false; }
            void passDone(bool complete) override { completions += complete; }
        } observer;
        TaperSimulation sim;
        sim.params = defaults();
        sim.params.x0 = x0;
        EXPECT_TRUE(sim.draw_fiber(observer));
        EXPECT_EQ(sim.passes(), 0u);
        EXPECT_EQ(observer.completions, 1);
        EXPECT_EQ(observer.stopQuestions, 0);
    }
}

TEST(DrawLoop, StopIsAskedBeforeEveryPassAndEndsTheDrawAtOnce)
{
    struct Observer : TaperSimulation::DrawObserver {
        int passes = 0;
        bool stopRequested() override { return passes == 3; }
        void passDone(bool complete) override
        {
            ++passes;
            EXPECT_FALSE(complete);
        }
    } observer;
    TaperSimulation sim;
    sim.params = defaults();
    ASSERT_TRUE(sim.init_fiber());
    EXPECT_FALSE(sim.draw_fiber(observer));
    EXPECT_EQ(sim.passes(), 3u);
}

// A front end's stop flag (Ctrl-C in Python), set by another thread while a
// long draw runs, ends it before the next pass and says so.
TEST(DrawLoop, AStopFlagEndsARunBeforeItsNextPass)
{
    SimulationParameters p = defaults();
    p.segments = 20000;
    p.steps = 10000;
    std::atomic<bool> stop{true};
    RunOptions options;
    const DrawEngine engine{TaperSimulation::Engine::reference, {}};
    options.stop = &stop;
    const SimulationResult never = runSimulation({p, {}, engine}, options);
    EXPECT_TRUE(never.initialised);
    EXPECT_FALSE(never.completed);
    EXPECT_EQ(never.passes, 0u);

    stop = false;
    std::uint64_t seen = 0;
    options.onPass = [&](std::uint64_t done) {
        seen = done;
        if (done == 50)
            std::thread([&stop] { stop = true; }).join();
    };
    const SimulationResult stopped = runSimulation({p, {}, engine}, options);
    EXPECT_FALSE(stopped.completed);
    EXPECT_EQ(stopped.passes, 50u);
    EXPECT_EQ(seen, 50u);

    p.segments = 200;
    p.steps = 100;
    stop = false;
    options.onPass = {};
    EXPECT_TRUE(runSimulation({p, {}, engine}, options).completed);
}

}  // namespace
