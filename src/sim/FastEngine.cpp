// The fast engine: the reference algorithm with vector maths, the heated-run
// boundary found without walking the whole run one addition at a time, and
// large passes shared with a helper thread on the second core.
//
// A pass runs in four phases: length sums per chunk (for the boundary),
// temperatures, flow weights, stretch. Each phase is cut into chunks at
// fixed multiples of the chunk size; the calling thread and the helper run
// them. Partial results (length and weight sums, peaks) are kept per chunk
// and combined in chunk order, so the bits of a result never depend on which
// thread ran what, nor on whether there is a helper at all.
#include "FastEngine.h"

#include "FastEngineKernels.h"
#include "TaperSimulation.h"

#include <immintrin.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>

namespace {

// Segments per chunk: a multiple of every vector width, small enough that
// taking a few of the other core's chunks evens out the two, large enough
// that claiming one costs little next to computing it.
constexpr std::size_t chunkSegments = 1024;
constexpr std::size_t maxChunks = 128;  // per phase; larger counts get larger chunks

// Pause instructions a waiting thread spins for before it sleeps: a few tens
// of microseconds, longer than the serial work between two phases.
constexpr int spinLimit = 1 << 11;

// The chunks of [begin, end) at multiples of size.
struct ChunkGrid {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size = chunkSegments;

    ChunkGrid() = default;
    ChunkGrid(std::size_t b, std::size_t e, std::size_t s) : begin(b), end(e), size(s) {}

    std::size_t count() const { return begin < end ? (end - 1) / size - begin / size + 1 : 0; }
    std::size_t chunkBegin(std::size_t c) const
    {
        const std::size_t b = (begin / size + c) * size;
        return b > begin ? b : begin;
    }
    std::size_t chunkEnd(std::size_t c) const
    {
        const std::size_t e = (begin / size + c + 1) * size;
        return e < end ? e : end;
    }
};

// The chunk size for n segments: chunkSegments, doubled until the count fits.
std::size_t chunkSizeFor(std::size_t n)
{
    std::size_t size = chunkSegments;
    while (n / size + 1 >= maxChunks)
        size *= 2;
    return size;
}

// Runs the chunks of one phase on the calling thread (worker 0) and the
// helper (worker 1). Each worker owns one contiguous part of the arrays,
// worker 0 the lower one, and keeps it from phase to phase and pass to pass,
// so its part stays in its own cache: lines written by one core and read by
// the other would have to cross between them several times a pass.
// (Alternating small chunks between the cores is much slower: the hardware
// prefetchers then keep pulling the other core's lines across.)
//
// A worker runs its own chunks first, then takes the other's, from the end
// next to its own part, so neither waits for a worker that is slow or that
// the system has not scheduled. The caller moves the split between the parts
// by what was taken, so that the parts come to cost the same.
//
// Each worker's queue is one word, (epoch, front, back), on its own cache
// line; claims are compare-and-swaps on it, almost always by its owner. The
// epoch keeps a worker that comes late from claiming a chunk of a phase
// that is over. The calling thread waits only for chunks the helper claimed.
class HelperCore {
public:
    using ChunkFn = void (*)(void* context, std::size_t chunk);

    // Chunks each worker ran of the other's part in one phase, and all the
    // helper ran.
    struct Taken {
        std::size_t byCaller = 0;
        std::size_t byHelper = 0;
        std::size_t helperRan = 0;
    };

    HelperCore() : thread([this] { helperLoop(); }) {}

    ~HelperCore()
    {
        quit.store(true, std::memory_order_relaxed);
        wake.fetch_add(2, std::memory_order_release);
        wake.notify_one();
        thread.join();
    }

    HelperCore(const HelperCore&) = delete;
    HelperCore& operator=(const HelperCore&) = delete;

    // Runs chunks [0, count), numbered in increasing order of place in the
    // arrays; owner[c] is 0 for the chunks of the lower part, 1 for the
    // upper. Each worker runs its own in increasing order of c, or
    // decreasing with descending.
    Taken run(std::size_t count, const unsigned char* owner, bool descending, ChunkFn fn,
              void* context)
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
            _mm_pause();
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
                _mm_pause();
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
    std::uint16_t lists[2][2 * maxChunks];  // each worker's chunks, in its order

    Queue queue[2];
    alignas(64) std::atomic<std::uint64_t> helperDone{0};
    alignas(64) std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> quit{false};
    std::thread thread;  // last: starts once everything above exists
};

// The sequential walk of the reference, on lengths alone: the lowest heated
// index. Used where the fast bound cannot decide.
std::size_t exactHeatedStart(const double* length, std::size_t n, double halfZone)
{
    double s = 0;  // um, summed length of the segments above j
    for (std::size_t j = n; j-- > 0;) {
        if (!(s < halfZone))
            return j + 1;
        s += length[j];
    }
    return 0;
}

// The lowest heated index lo: segments [lo, n) are heated, [0, lo) not, with
// the same decision as the reference's sequential walk for every segment.
// chunkSums holds the sum of the lengths of each chunk of grid.
//
// Segment j is heated iff P_j < halfZone, P_j the sum of the lengths above
// it added in order from the top. With lengths >= 0 (or NaN, which stops the
// run for good) P only grows, so the heated segments are one run from the
// top; the caller has checked that no length is negative. Any other
// summation order Q of the same m terms is within gamma_m * S of the exact
// sum S (gamma_m = m u / (1 - m u), u = 2^-53), so |P - Q| <= 2 gamma_m S;
// rel = 8 (n + 1) u covers that, and the rounding of Q * (1 +- rel), with a
// wide margin. Sums of nonnegative terms that stay below the normal range
// are exact in any order, so the bound holds there too. Where
// Q * (1 + rel) < halfZone the segment is heated for certain; where
// Q * (1 - rel) >= halfZone (Q finite) it is not; in between, or with
// anything non-finite, the exact walk decides.
std::size_t heatedStart(const FastKernels& k, const double* length, std::size_t n,
                        double halfZone, const ChunkGrid& grid, const double* chunkSums)
{
    const double rel = 8.0 * (static_cast<double>(n) + 1.0) * 0x1p-53;
    const double up = 1.0 + rel;
    const double down = 1.0 - rel;
    // Whole chunks from the top, then blocks of the chunk where that stops,
    // then single segments. q is the sum of the lengths of [j, n), um.
    double q = 0;
    std::size_t j = n;
    for (std::size_t c = grid.count(); c-- > 0;) {
        const double qe = q + chunkSums[c];
        if (!(qe * up < halfZone))
            break;
        q = qe;
        j = grid.chunkBegin(c);
    }
    j = k.scanHeated(length, j, halfZone, up, q);
    // Segment j - 1 is tested against the sum over [j, n).
    while (j > 0) {
        if (q * up < halfZone) {
            q += length[j - 1];
            --j;
        } else if (q * down >= halfZone && std::isfinite(q)) {
            break;
        } else {
            return exactHeatedStart(length, n, halfZone);
        }
    }
    return j;
}

// The phases of a pass. Each runs chunk c of its grid given the job as a
// context; results go to per-chunk slots.

struct LengthSumJob {
    const FastKernels* kernels;
    const double* length;
    ChunkGrid grid;
    double* sums;
    unsigned char* negatives;

    static void chunk(void* context, std::size_t c)
    {
        auto& job = *static_cast<LengthSumJob*>(context);
        bool negative = false;
        job.sums[c] = job.kernels->sumLengths(job.length, job.grid.chunkBegin(c),
                                              job.grid.chunkEnd(c), negative);
        job.negatives[c] = negative;
    }
};

struct TemperatureJob {
    const FastKernels* kernels;
    FiberArrays f;
    HeatingConstants c;
    ChunkGrid unheated;  // [0, lo): chunks 0 to unheated.count() - 1
    ChunkGrid heated;    // [lo, n): the chunks after them
    double* peaks;       // per heated chunk

    static void chunk(void* context, std::size_t c)
    {
        auto& job = *static_cast<TemperatureJob*>(context);
        const std::size_t unheatedChunks = job.unheated.count();
        if (c < unheatedChunks) {
            job.kernels->cool(job.f.temperature, job.unheated.chunkBegin(c),
                              job.unheated.chunkEnd(c), job.c.ambient);
        } else {
            c -= unheatedChunks;
            job.peaks[c] = job.kernels->heat(job.f.radius, job.f.temperature,
                                             job.heated.chunkBegin(c), job.heated.chunkEnd(c),
                                             job.c.k, job.c.C, job.c.ambient);
        }
    }
};

struct WeightJob {
    const FastKernels* kernels;
    FiberArrays f;
    StretchConstants c;
    double ambient;     // K, or NaN: no shortcut
    double etaAmbient;  // viscosity at ambient
    ChunkGrid grid;
    double* sums;       // per chunk

    static void chunk(void* context, std::size_t c)
    {
        auto& job = *static_cast<WeightJob*>(context);
        job.sums[c] = job.kernels->flowWeights(job.f.radius, job.f.length, job.f.temperature,
                                               job.f.flow_weight, job.grid.chunkBegin(c),
                                               job.grid.chunkEnd(c), job.c.A, job.c.B,
                                               job.c.offset, job.ambient, job.etaAmbient);
    }
};

struct StretchJob {
    const FastKernels* kernels;
    FiberArrays f;
    double perShare;    // um: W / dx
    double reciprocal;  // 1 / perShare, or 0: divide
    ChunkGrid grid;

    static void chunk(void* context, std::size_t c)
    {
        auto& job = *static_cast<StretchJob*>(context);
        job.kernels->stretch(job.f.radius, job.f.length, job.f.flow_weight,
                             job.grid.chunkBegin(c), job.grid.chunkEnd(c), job.perShare,
                             job.reciprocal);
    }
};

class FastEngine final : public PassEngine {
public:
    FastEngine(const FastKernels& k, const FastEngineOptions& options)
        : kernels(k),
          reference(makeReferenceEngine()),
          helperMinSegments(options.helperMinSegments)
    {
        if (options.helperThread)
            helper = std::make_unique<HelperCore>();
    }

    double temperaturePass(const FiberArrays& f, std::uint32_t n,
                           const HeatingConstants& c) override
    {
        ambient = c.ambient;
        const ChunkGrid grid{0, n, chunkSizeFor(n)};
        setOwners(Phase::lengths, grid, 0, n);
        LengthSumJob sums{&kernels, f.length, grid, chunkSums, negatives};
        runPhase(Phase::lengths, grid.count(), n, &LengthSumJob::chunk, &sums);
        for (std::size_t i = 0; i < grid.count(); ++i)
            if (negatives[i])  // the heated segments might not be one run
                return reference->temperaturePass(f, n, c);

        const std::size_t lo = heatedStart(kernels, f.length, n, c.halfZone, grid, chunkSums);
        TemperatureJob job{&kernels, f, c, {0, lo, grid.size}, {lo, n, grid.size}, peaks};
        const std::size_t heatedChunks = job.heated.count();
        setOwners(Phase::temperatures, job.unheated, 0, n);
        setOwners(Phase::temperatures, job.heated, job.unheated.count(), n);
        runPhase(Phase::temperatures, job.unheated.count() + heatedChunks, n,
                 &TemperatureJob::chunk, &job);

        double peak = c.ambient;
        for (std::size_t i = 0; i < heatedChunks; ++i)
            if (peaks[i] > peak)
                peak = peaks[i];
        return peak;
    }

    void stretchStep(const FiberArrays& f, std::uint32_t n, const StretchConstants& c) override
    {
        // The shortcut must give the reference's bits: T == ambient must mean
        // the same double, which only a zero ambient (+0 == -0) would break.
        const double shortcut = ambient != 0 ? ambient : std::nan("");
        const double etaAmbient = std::pow(10.0, c.A + c.B / (shortcut - c.offset));
        const ChunkGrid grid{0, n, chunkSizeFor(n)};

        WeightJob weights{&kernels, f, c, shortcut, etaAmbient, grid, chunkSums};
        setOwners(Phase::weights, grid, 0, n);
        runPhase(Phase::weights, grid.count(), n, &WeightJob::chunk, &weights);
        double W = 0;
        for (std::size_t i = 0; i < grid.count(); ++i)
            W = W + chunkSums[i];

        // Multiplying by 1 / perShare instead of dividing by it is as exact as
        // makes no difference while both are normal numbers; outside that
        // (W = 0 or infinite, or extreme viscosities) the kernel divides.
        const double perShare = W / c.dx;
        const double reciprocal = 1.0 / perShare;
        const bool normal = std::fabs(perShare) >= 0x1p-1000 && std::fabs(perShare) <= 0x1p1000;
        StretchJob stretch{&kernels, f, perShare, normal ? reciprocal : 0.0, grid};
        setOwners(Phase::stretch, grid, 0, n);
        runPhase(Phase::stretch, grid.count(), n, &StretchJob::chunk, &stretch);
    }

private:
    // The phases of a pass, in order. They sweep the arrays up, down, up,
    // down: what one phase touched last is what the next one needs first,
    // still in cache (a core's part of the arrays at 65000 segments is about
    // the size of its L2).
    enum class Phase { lengths, temperatures, weights, stretch };
    static constexpr std::size_t phaseCount = 4;
    static bool descending(Phase p) { return p == Phase::temperatures || p == Phase::stretch; }

    // Chunk i of grid, chunk first + i of the phase, belongs to the helper
    // when it starts in the upper part of the arrays.
    void setOwners(Phase p, const ChunkGrid& grid, std::size_t first, std::size_t n)
    {
        const double splitAt = split[static_cast<std::size_t>(p)] * static_cast<double>(n);
        for (std::size_t i = 0; i < grid.count(); ++i)
            owners[first + i] = static_cast<double>(grid.chunkBegin(i)) >= splitAt;
    }

    // When the other core is busy with another program, the helper hardly
    // ever gets to run: the caller takes all its chunks, and every hand-off
    // only costs. After a window of phases in which the helper ran under one
    // chunk in twenty, it rests (and sleeps) for a while; then it is tried
    // again.
    static constexpr int watchWindow = 32;     // phases
    static constexpr int restPhases = 1024;   // about 250 passes

    bool helperResting()
    {
        if (restLeft == 0)
            return false;
        --restLeft;
        return true;
    }

    void watchHelper(std::size_t helperRan, std::size_t chunks)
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

    void runPhase(Phase p, std::size_t chunks, std::size_t n, HelperCore::ChunkFn fn,
                  void* job)
    {
        if (helper && n >= helperMinSegments && chunks > 1 && !helperResting()) {
            const HelperCore::Taken taken = helper->run(chunks, owners, descending(p), fn, job);
            // Half of what the caller took from the helper's part moves to the
            // caller's, and the other way round. Each phase has its own split:
            // their costs lie differently along the fiber.
            const double moved = (static_cast<double>(taken.byCaller)
                                  - static_cast<double>(taken.byHelper))
                                 * 0.5 / static_cast<double>(chunks);
            double& at = split[static_cast<std::size_t>(p)];
            at = std::fmin(1.0, std::fmax(0.0, at + moved));
            watchHelper(taken.helperRan, chunks);
            return;
        }
        for (std::size_t i = 0; i < chunks; ++i)
            fn(job, descending(p) ? chunks - 1 - i : i);
    }

    const FastKernels& kernels;
    std::unique_ptr<PassEngine> reference;  // for lengths that break the heated run's shape
    std::unique_ptr<HelperCore> helper;
    std::uint32_t helperMinSegments;
    double ambient = TaperSimulation::t_ambient;  // K, of the latest temperature pass

    int restLeft = 0;  // phases the helper sits out
    int watchedPhases = 0;
    std::size_t watchedHelperChunks = 0;
    std::size_t watchedChunks = 0;

    // Where the helper's part starts, as a fraction of the segments, per phase.
    double split[phaseCount] = {0.5, 0.5, 0.5, 0.5};

    // Per-chunk owners and results of the phase in progress.
    unsigned char owners[2 * maxChunks];
    double chunkSums[maxChunks];  // lengths, then flow weights
    unsigned char negatives[maxChunks];
    double peaks[maxChunks];
};

bool cpuHas(FastEngineOptions::Isa isa)
{
    __builtin_cpu_init();
    switch (isa) {
    case FastEngineOptions::Isa::avx512:
        return __builtin_cpu_supports("avx512f");
    case FastEngineOptions::Isa::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    default:
        return true;  // sse2 is part of x86-64
    }
}

const FastKernels& kernelsFor(FastEngineOptions::Isa isa)
{
    switch (resolveFastEngineIsa(isa)) {
    case FastEngineOptions::Isa::avx512:
        return fastKernelsAvx512;
    case FastEngineOptions::Isa::avx2:
        return fastKernelsAvx2;
    default:
        return fastKernelsSse2;
    }
}

std::atomic<FastEngineOptions::Isa> defaultIsa{FastEngineOptions::Isa::automatic};
std::atomic<bool> defaultHelperThread{true};
std::atomic<std::uint32_t> defaultHelperMinSegments{FastEngineOptions{}.helperMinSegments};

}  // namespace

FastEngineOptions::Isa resolveFastEngineIsa(FastEngineOptions::Isa isa)
{
    using Isa = FastEngineOptions::Isa;
    if ((isa == Isa::automatic || isa == Isa::avx512) && cpuHas(Isa::avx512))
        return Isa::avx512;
    if ((isa == Isa::automatic || isa == Isa::avx512 || isa == Isa::avx2) && cpuHas(Isa::avx2))
        return Isa::avx2;
    return Isa::sse2;
}

const char* fastEngineIsaName(FastEngineOptions::Isa isa)
{
    switch (isa) {
    case FastEngineOptions::Isa::avx512:
        return "avx512";
    case FastEngineOptions::Isa::avx2:
        return "avx2";
    case FastEngineOptions::Isa::sse2:
        return "sse2";
    default:
        return "automatic";
    }
}

void setFastEngineDefaults(const FastEngineOptions& options)
{
    defaultIsa.store(options.isa, std::memory_order_relaxed);
    defaultHelperThread.store(options.helperThread, std::memory_order_relaxed);
    defaultHelperMinSegments.store(options.helperMinSegments, std::memory_order_relaxed);
}

FastEngineOptions fastEngineDefaults()
{
    FastEngineOptions options;
    options.isa = defaultIsa.load(std::memory_order_relaxed);
    options.helperThread = defaultHelperThread.load(std::memory_order_relaxed);
    options.helperMinSegments = defaultHelperMinSegments.load(std::memory_order_relaxed);
    return options;
}

std::unique_ptr<PassEngine> makeFastEngine(const FastEngineOptions& options)
{
    return std::make_unique<FastEngine>(kernelsFor(options.isa), options);
}

std::unique_ptr<PassEngine> makeFastEngine()
{
    return makeFastEngine(fastEngineDefaults());
}
