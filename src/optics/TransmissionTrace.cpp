#include "optics/TransmissionTrace.h"

#include "sim/ProfileFigures.h"
#include "sim/SimulationRun.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace taper {

namespace {

struct Snapshot {
    TracePoint point;
    std::vector<Segment> profile;
};

// Computes the figures of a batch, `jobs` profiles at once; the table is
// shared (each walk keeps its own hint).
void computeBatch(std::vector<Snapshot>& batch, const CoupledModeTable& table, const TraceOptions& o,
                  std::vector<TracePoint>& out)
{
    std::exception_ptr failure;
    auto work = [&](std::size_t first, std::size_t stride, std::exception_ptr& error) {
        try {
            for (std::size_t i = first; i < batch.size(); i += stride) {
                const TransmissionResult r =
                    computeTransmission(wholeTaper(batch[i].profile), table, o.transmission);
                batch[i].point.transmission = r.fundamental;
                batch[i].point.loss_db = r.loss_db;
            }
        } catch (...) {
            error = std::current_exception();
        }
    };
    const std::size_t jobs = static_cast<std::size_t>(std::max(1, o.jobs));
    std::vector<std::exception_ptr> errors(jobs);
    std::vector<std::thread> helpers;
    for (std::size_t j = 1; j < jobs; ++j)
        helpers.emplace_back(work, j, jobs, std::ref(errors[j]));
    work(0, jobs, errors[0]);
    for (std::thread& t : helpers)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    for (const Snapshot& s : batch)
        out.push_back(s.point);
    batch.clear();
}

// Copies the profile after the chosen passes and computes them a batch at a
// time, so that memory stays bounded on a long draw of many segments.
class TraceObserver final : public TaperSimulation::DrawObserver {
public:
    TraceObserver(TaperSimulation& simulation, std::vector<std::uint64_t> chosen,
                  const CoupledModeTable& modes, const TraceOptions& options,
                  std::vector<TracePoint>& points)
        : sim(simulation), passes(std::move(chosen)), table(modes), o(options), out(points)
    {
        const std::uint32_t n = sim.params.segments;
        profile.resize(n);
        sim.copyProfile(profile.data(), n);
        initialHalf = halfLength(profile.data(), n);
    }

    bool stopRequested() override { return o.stop && o.stop->load(std::memory_order_relaxed); }

    void passDone(bool /*drawComplete*/) override
    {
        x += sim.step_extrusion;  // the draw loop's own running sum
        if (next >= passes.size() || sim.passes() != passes[next])
            return;
        ++next;
        const std::uint32_t n = sim.params.segments;
        Snapshot s;
        s.profile.resize(n);
        sim.copyProfile(s.profile.data(), n);
        s.point.pass = sim.passes();
        s.point.extrusion_um = 2 * x;
        s.point.elongation_um = 2 * (halfLength(s.profile.data(), n) - initialHalf);
        s.point.waistRadius_um =
            std::min_element(s.profile.begin(), s.profile.end(), [](const Segment& a, const Segment& b) {
                return a.radius < b.radius;
            })->radius;
        batch.push_back(std::move(s));
        if (batch.size() >= batchSize())
            finish();
    }

    void finish() { computeBatch(batch, table, o, out); }

private:
    // Enough to keep every job busy, few enough to bound the copies.
    std::size_t batchSize() const { return static_cast<std::size_t>(4 * std::max(1, o.jobs)); }

    TaperSimulation& sim;
    std::vector<std::uint64_t> passes;
    const CoupledModeTable& table;
    const TraceOptions& o;
    std::vector<TracePoint>& out;
    std::vector<Segment> profile;
    std::vector<Snapshot> batch;
    std::size_t next = 0;
    double x = 0, initialHalf = 0;
};

}  // namespace

std::vector<std::uint64_t> tracePasses(std::uint64_t passes, int points)
{
    std::vector<std::uint64_t> chosen;
    if (passes == 0 || points < 1)
        return chosen;
    const std::uint64_t m = std::min<std::uint64_t>(passes, static_cast<std::uint64_t>(points));
    if (m == 1)
        return {passes};
    for (std::uint64_t i = 0; i < m; ++i)  // (passes - 1) i / (m - 1) in integers: no rounding
        chosen.push_back(
            1 + static_cast<std::uint64_t>((static_cast<unsigned __int128>(passes - 1) * i) / (m - 1)));
    return chosen;
}

std::vector<TracePoint> transmissionTrace(const SimulationParameters& params, const FiberOptics& fiber,
                                          const TraceOptions& o)
{
    if (o.points < 1)
        throw std::invalid_argument("transmission trace: at least one point");
    if (!(o.rMin_um > 0) || !(o.rMax_um >= o.rMin_um) || !std::isfinite(o.rMax_um))
        throw std::invalid_argument("transmission trace: radius range must satisfy 0 < min <= max");
    const CoupledModeTable table =
        transmissionTable(fiber, params.r0, o.transmission.modes, o.rMin_um, o.rMax_um);
    TaperSimulation sim(o.engine);
    sim.params = params;
    std::vector<TracePoint> out;
    if (!sim.init_fiber())
        throw std::invalid_argument("transmission trace: the segment count exceeds the capacity");
    TraceObserver observer(sim, tracePasses(expectedPasses(params), o.points), table, o, out);
    if (!sim.draw_fiber(observer))
        return {};
    observer.finish();
    return out;
}

}  // namespace taper
