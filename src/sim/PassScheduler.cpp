#include "sim/PassScheduler.h"

#include <atomic>
#include <cmath>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace taper {

#endif

namespace {

// Pause instructions a waiting thread spins for before it sleeps: a few tens
// of microseconds, longer than the serial work between two phases.
constexpr int spinLimit = 1 << 11;

// Tells the core that this is a spin-wait loop (saves power, and lets the
// other hyperthread run).
inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

// The hand-off between the calling thread (worker 0) and the helper thread
// (worker 1) for one phase at a time.
//
// Each worker's queue is one word, (epoch, front, back), on its own cache
// line; claims are compare-and-swaps on it, almost always by its owner. The
// epoch keeps a worker that comes late from claiming a chunk of a phase that
// is over. The calling thread waits only for chunks the helper claimed.
class PassScheduler::Helper {
public:
    // Chunks each worker ran of the other's part in one phase, and all the
    // helper ran.
    struct Taken {
        std::size_t byCaller = 0;
        std::size_t byHelper = 0;
        std::size_t helperRan = 0;
    };

    Helper() : thread([this] { helperLoop(); }) { }

    ~Helper()
    {
        quit.store(true, std::memory_order_relaxed);
        wake.fetch_add(2, std::memory_order_release);
        wake.notify_one();
        thread.join();
    }

    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Runs chunks [0, count), numbered in increasing order of place in the
    // arrays; owner[c] is 0 for the chunks of the lower part, 1 for the
    // upper. Each worker runs its own in increasing order of c, or
    // decreasing with descending.
    Taken run(std::size_t count, const unsigned char* owner, bool descending, ChunkFn fn, void* context)
    {
        // Read by the helper only after it claimed a chunk of this epoch, and
        // rewritten only once every claimed chunk is done.
        job = fn;
        jobContext = context;
        std::size_t sizes[2] = {0, 0};
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t c = descending ? count - 1 - i : i;
            const unsigned w = owner[c];
            lists[w][sizes[w]++] = static_cast<std::uint16_t>(c);
        }
        // The lowest bit of an epoch is the order of the phase, so that the
        // helper learns it from the words it synchronises on.
        lastEpoch += 2;
        const std::uint32_t epoch = lastEpoch | (descending ? 1u : 0u);
        for (unsigned w = 0; w < 2; ++w)
            queue[w].state.store(pack(epoch, 0, sizes[w]), std::memory_order_release);
        wake.store(epoch, std::memory_order_release);
        wake.notify_one();  // a system call only when the helper sleeps

        Taken taken;
        const std::size_t mine = work(0, epoch, taken.byCaller);
        if (mine == count)
            return taken;
        std::uint64_t seen = helperDone.load(std::memory_order_acquire);
        for (int spin = 0; !doneFor(seen, epoch, count - mine) && spin < spinLimit; ++spin) {
            spinPause();
            seen = helperDone.load(std::memory_order_acquire);
        }
        while (!doneFor(seen, epoch, count - mine)) {
            helperDone.wait(seen, std::memory_order_acquire);
            seen = helperDone.load(std::memory_order_acquire);
        }
        taken.byHelper = (seen >> 16) & 0xFFFF;
        taken.helperRan = count - mine;
        return taken;
    }

private:
    struct alignas(64) Queue {
        std::atomic<std::uint64_t> state{0};
    };

    static std::uint64_t pack(std::uint32_t epoch, std::size_t a, std::size_t b)
    {
        return std::uint64_t{epoch} << 32 | std::uint64_t(a) << 16 | std::uint64_t(b);
    }

    // helperDone is (epoch, chunks taken from the caller, chunks run).
    static bool doneFor(std::uint64_t state, std::uint32_t epoch, std::size_t ran)
    {
        return static_cast<std::uint32_t>(state >> 32) == epoch && (state & 0xFFFF) == ran;
    }

    // Claims the chunk at the front or the back of worker w's queue; false
    // when it is empty or belongs to another epoch.
    bool claim(unsigned w, std::uint32_t epoch, bool fromFront, std::size_t& chunk)
    {
        std::uint64_t state = queue[w].state.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<std::uint32_t>(state >> 32) != epoch)
                return false;
            std::size_t front = (state >> 16) & 0xFFFF;
            std::size_t back = state & 0xFFFF;
            if (front >= back)
                return false;
            const std::size_t slot = fromFront ? front++ : --back;
            if (queue[w].state.compare_exchange_weak(state, pack(epoch, front, back),
                                                     std::memory_order_acq_rel,
                                                     std::memory_order_acquire)) {
                chunk = lists[w][slot];
                return true;
            }
        }
    }

    // Worker w's share of a phase: its own chunks, then the other's, from
    // the end next to its own part (worker 1's lowest chunks are the front
    // of its queue when the order is increasing). Returns how many it ran.
    std::size_t work(unsigned w, std::uint32_t epoch, std::size_t& taken)
    {
        std::size_t ran = 0;
        std::size_t chunk;
        while (claim(w, epoch, true, chunk)) {
            job(jobContext, chunk);
            ++ran;
        }
        const unsigned other = 1 - w;
        const bool descending = epoch & 1;
        const bool nearEnd = (other == 1) != descending;
        while (claim(other, epoch, nearEnd, chunk)) {
            job(jobContext, chunk);
            ++ran;
            ++taken;
        }
        return ran;
    }

    void helperLoop()
    {
        std::uint32_t seen = 0;
        for (;;) {
            std::uint32_t now = wake.load(std::memory_order_acquire);
            for (int spin = 0; now == seen && spin < spinLimit; ++spin) {
                spinPause();
                now = wake.load(std::memory_order_acquire);
            }
            if (now == seen) {
                wake.wait(seen, std::memory_order_acquire);
                continue;
            }
            if (quit.load(std::memory_order_relaxed))
                return;
            seen = now;
            std::size_t taken = 0;
            const std::size_t ran = work(1, now, taken);
            if (ran > 0) {
                helperDone.store(pack(now, taken, ran), std::memory_order_release);
                helperDone.notify_one();
            }
        }
    }

    // Written by the calling thread only; see run().
    ChunkFn job = nullptr;
    void* jobContext = nullptr;
    std::uint32_t lastEpoch = 0;
    std::uint16_t lists[2][maxGrids * maxChunks];  // each worker's chunks, in its order

    Queue queue[2];
    alignas(64) std::atomic<std::uint64_t> helperDone{0};
    alignas(64) std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> quit{false};
    std::thread thread;  // last: starts once everything above exists
};

PassScheduler::PassScheduler(bool helperThread, std::uint32_t minSegments)
    : helperMinSegments(minSegments)
{
    if (helperThread)
        helper = std::make_unique<Helper>();
}

PassScheduler::~PassScheduler() = default;

std::size_t PassScheduler::chunkSizeFor(std::size_t n)
{
    std::size_t size = chunkSegments;
    while (n / size + 1 >= maxChunks)
        size *= 2;
    return size;
}

void PassScheduler::setOwners(std::size_t phase, const ChunkGrid& grid, std::size_t first, std::size_t n)
{
    const double splitAt = split[phase] * static_cast<double>(n);
    for (std::size_t i = 0; i < grid.count(); ++i)
        owners[first + i] = static_cast<double>(grid.chunkBegin(i)) >= splitAt;
}

bool PassScheduler::helperResting()
{
    if (restLeft == 0)
        return false;
    --restLeft;
    return true;
}

void PassScheduler::watchHelper(std::size_t helperRan, std::size_t chunks)
{
    watchedHelperChunks += helperRan;
    watchedChunks += chunks;
    if (++watchedPhases < watchWindow)
        return;
    if (watchedHelperChunks * 20 < watchedChunks)
        restLeft = restPhases;
    watchedPhases = 0;
    watchedHelperChunks = 0;
    watchedChunks = 0;
}

void PassScheduler::run(std::size_t phase, bool descending, std::initializer_list<ChunkGrid> grids,
                        std::size_t n, ChunkFn fn, void* context)
{
    std::size_t chunks = 0;
    for (const ChunkGrid& grid : grids)
        chunks += grid.count();
    if (helper && n >= helperMinSegments && chunks > 1 && !helperResting()) {
        std::size_t first = 0;
        for (const ChunkGrid& grid : grids) {
            setOwners(phase, grid, first, n);
            first += grid.count();
        }
        const Helper::Taken taken = helper->run(chunks, owners, descending, fn, context);
        // Half of what the caller took from the helper's part moves to the
        // caller's, and the other way round. Each phase has its own split:
        // their costs lie differently along the fiber.
        const double moved = (static_cast<double>(taken.byCaller) - static_cast<double>(taken.byHelper))
                             * 0.5 / static_cast<double>(chunks);
        double& at = split[phase];
        at = std::fmin(1.0, std::fmax(0.0, at + moved));
        watchHelper(taken.helperRan, chunks);
        return;
    }
    for (std::size_t i = 0; i < chunks; ++i)
        fn(context, descending ? chunks - 1 - i : i);
}

} // namespace taper
