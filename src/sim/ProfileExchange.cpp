#include "sim/ProfileExchange.h"

#include "sim/TaperSimulation.h"

#include <limits>
#include <utility>

namespace taper {

void ProfileSnapshot::record(const TaperSimulation& sim, int run, bool drawComplete)
{
    parameters = sim.params;
    heat = sim.heat;  // shares the table, copies nothing
    // init_fiber() refused any count above the simulation's capacity.
    const std::uint32_t n = parameters.segments;
    fiber.resize(n);
    sim.copyProfile(fiber.data(), n);
    peak_temp = sim.peak_temp;
    run_no = run;
    complete = drawComplete;
    updateFigures();
}

void ProfileSnapshot::updateFigures()
{
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    figures = {unknown, unknown, unknown, unknown};
    computeProfileFigures(fiber.data(), static_cast<std::uint32_t>(fiber.size()), parameters.r0,
                          figures);
}

struct ProfileExchange::Spares {
    std::mutex lock;
    std::vector<std::unique_ptr<ProfileSnapshot>> free;  // guarded by lock
};

namespace {

// The deleter of a published snapshot: its buffer goes back to the spares,
// which it keeps alive, so a snapshot may outlive the exchange.
template <class Spares>
struct ReturnToSpares {
    std::shared_ptr<Spares> spares;

    void operator()(const ProfileSnapshot* s) const
    {
        // Made non-const by the exchange; const only while shared.
        std::unique_ptr<ProfileSnapshot> buffer(const_cast<ProfileSnapshot*>(s));
        std::lock_guard lock(spares->lock);
        spares->free.push_back(std::move(buffer));
    }
};

std::unique_ptr<ProfileSnapshot> makeBuffer(std::uint32_t capacity)
{
    auto buffer = std::make_unique<ProfileSnapshot>();
    buffer->fiber.reserve(capacity);
    return buffer;
}

}  // namespace

ProfileExchange::ProfileExchange(std::uint32_t capacity)
    : cap(capacity), spares(std::make_shared<Spares>())
{
    spares->free.reserve(initialBuffers);
    for (int i = 0; i < initialBuffers; ++i)
        spares->free.push_back(makeBuffer(capacity));
}

ProfileExchange::~ProfileExchange() = default;

ProfileSnapshot* ProfileExchange::writeBuffer(bool grow)
{
    if (filling)
        return filling.get();
    {
        std::lock_guard lock(spares->lock);
        if (!spares->free.empty()) {
            filling = std::move(spares->free.back());
            spares->free.pop_back();
        }
    }
    if (!filling && grow)
        filling = makeBuffer(cap);
    return filling.get();
}

void ProfileExchange::publish()
{
    if (!filling)
        return;
    filling->serial = ++published;
    SnapshotPtr snapshot(filling.release(), ReturnToSpares<Spares>{spares});
    {
        std::lock_guard lock(latestLock);
        std::swap(newest, snapshot);
    }
    // The one replaced goes back to the spares here, outside latestLock,
    // unless a reader still holds it.
}

SnapshotPtr ProfileExchange::latest() const
{
    std::lock_guard lock(latestLock);
    return newest;
}

}  // namespace taper
