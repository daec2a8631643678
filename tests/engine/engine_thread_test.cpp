// The fast engine's helper thread: a pass shared between two threads gives
// the same bits as the same pass on one, engines live in several threads at
// once, and making and dropping engines never hangs. Under ThreadSanitizer
// these also check the hand-off between the caller and the helper.
#include "EngineTestSupport.h"

#include <cstring>
#include <thread>
#include <vector>

namespace {

SimulationParameters drawOf(std::uint32_t segments, double steps)
{
    SimulationParameters p = toSimulation(initialFormValues());
    p.segments = segments;
    p.steps = steps;
    return p;
}

bool sameBits(const SimulationResult& a, const SimulationResult& b)
{
    return a.passes == b.passes && a.profile.size() == b.profile.size()
           && std::memcmp(&a.peak_temp_k, &b.peak_temp_k, sizeof(double)) == 0
           && std::memcmp(a.profile.data(), b.profile.data(), a.profile.size() * sizeof(Segment)) == 0;
}

class Helper : public testing::TestWithParam<Isa> { };

// Chunks have fixed boundaries and their partial sums are added in a fixed
// order, so who computed a chunk never shows in the result. Small counts
// force the helper in (it normally stays out below a few thousand
// segments) and make thousands of hand-offs quickly.
TEST_P(Helper, SharedPassesGiveTheSameBitsAsOneThread)
{
    struct Case {
        std::uint32_t segments;
        double steps;
    };
    for (const Case c : {Case{3, 2000}, Case{101, 1000}, Case{4999, 200}, Case{20000, 60}}) {
        SCOPED_TRACE(testing::Message() << c.segments << " segments");
        const SimulationParameters p = drawOf(c.segments, c.steps);
        const SimulationResult alone = runFast(p, optionsFor(GetParam(), false));
        const SimulationResult shared = runFast(p, optionsFor(GetParam(), true, 1));
        EXPECT_TRUE(sameBits(alone, shared));
    }
}

INSTANTIATE_TEST_SUITE_P(Isas, Helper, testing::ValuesIn(supportedIsas()), isaName);

// A sweep runs several simulations at once, each engine with its own helper;
// each is made on one thread and run on another, like TaperThread's.
TEST(HelperThreads, SimulationsRunSideBySide)
{
    const std::uint32_t count = 3;
    const SimulationParameters p = drawOf(6000, 100);
    const SimulationResult expected = runFast(p, optionsFor(Isa::automatic, false));

    const FastEngineOptions helpers = optionsFor(Isa::automatic, true, 1000);
    std::vector<std::unique_ptr<TaperSimulation>> sims;
    for (std::uint32_t i = 0; i < count; ++i) {
        sims.push_back(std::make_unique<TaperSimulation>(TaperSimulation::Engine::fast, helpers));
        sims.back()->params = p;
    }
    std::vector<std::thread> threads;
    for (auto& sim : sims)
        threads.emplace_back([&sim] {
            sim->init_fiber();
            sim->draw_fiber();
        });
    for (std::thread& t : threads)
        t.join();
    for (auto& sim : sims) {
        SimulationResult r;
        r.passes = sim->passes();
        r.peak_temp_k = sim->peak_temp;
        r.profile.resize(p.segments);
        sim->copyProfile(r.profile.data(), p.segments);
        EXPECT_TRUE(sameBits(expected, r));
    }
}

// Engines made and dropped at once, after one pass, or after their helper
// has gone to sleep: the destructor always joins it.
TEST(HelperThreads, EnginesComeAndGo)
{
    WorkingArrays storage;
    const FiberArrays f = storage.arrays();
    const std::uint32_t n = 5000;
    for (std::uint32_t i = 0; i < n; ++i) {
        f.radius[i] = 63;
        f.length[i] = 1;
    }
    const HeatingConstants heating{1000, 1e13, -0.05, TaperSimulation::t_ambient};
    const StretchConstants stretch{-7.766, 27913, -1.45, 5};
    for (int round = 0; round < 50; ++round) {
        auto engine = makeFastEngine(optionsFor(Isa::automatic, true, 1));
        if (round % 3 == 1) {
            engine->temperaturePass(f, n, heating);
            engine->stretchStep(f, n, stretch);
        }
        if (round % 10 == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // helper asleep
    }
    SUCCEED();
}

}  // namespace
