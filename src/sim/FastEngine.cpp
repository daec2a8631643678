// The fast engine: the reference algorithm with vector maths, the heated-run
// boundary found without walking the whole run one addition at a time, and
// every pass shared with a helper thread on the second core.
//
// A pass runs in phases (temperatures; flow weights; stretch). Each phase is
// cut into chunks at fixed multiples of chunkSegments; the calling thread and
// the helper claim chunks until none is left. Partial results (peaks, weight
// sums) are kept per chunk and combined in chunk order, so the bits of a
// result never depend on which thread ran what, nor on whether there is a
// helper at all.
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
// the last chunks even out the two cores, large enough that claiming one
// costs little next to computing it.
constexpr std::size_t chunkSegments = 1024;
constexpr std::size_t maxChunks = 128;  // per phase; larger counts get larger chunks

// Pause instructions a waiting thread spins for before it sleeps: a few tens
// of microseconds, longer than the serial work between two phases.
constexpr int spinLimit = 1 << 12;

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

// Runs the chunks of one phase on the calling thread and, when it is awake
// in time, on the helper. Claims are one compare-and-swap on a word holding
// (epoch, next chunk, chunk count), so a helper that comes late for a phase
// can never claim a chunk of it once the caller has moved on. The calling
// thread only ever waits for chunks that the helper has claimed.
class HelperCore {
public:
    using ChunkFn = void (*)(void* context, std::size_t chunk);

    HelperCore() : thread([this] { helperLoop(); }) {}

    ~HelperCore()
    {
        quit.store(true, std::memory_order_relaxed);
        wake.fetch_add(1, std::memory_order_release);
        wake.notify_one();
        thread.join();
    }

    HelperCore(const HelperCore&) = delete;
    HelperCore& operator=(const HelperCore&) = delete;

    void run(std::size_t chunks, ChunkFn fn, void* context)
    {
        // Read by the helper only after it claimed a chunk of this epoch, and
        // rewritten only after every claimed chunk is done.
        job = fn;
        jobContext = context;
        done.store(0, std::memory_order_relaxed);
        const std::uint32_t epoch = ++lastEpoch;
        claim.store(pack(epoch, 0, chunks), std::memory_order_release);
        wake.store(epoch, std::memory_order_release);
        wake.notify_one();  // a system call only when the helper sleeps

        claimAndRun(epoch);

        std::uint32_t finished = done.load(std::memory_order_acquire);
        for (int spin = 0; finished != chunks && spin < spinLimit; ++spin) {
            _mm_pause();
            finished = done.load(std::memory_order_acquire);
        }
        while (finished != chunks) {
            done.wait(finished, std::memory_order_acquire);
            finished = done.load(std::memory_order_acquire);
        }
    }

private:
    static std::uint64_t pack(std::uint32_t epoch, std::size_t next, std::size_t count)
    {
        return std::uint64_t{epoch} << 32 | std::uint64_t(next) << 16 | std::uint64_t(count);
    }

    void claimAndRun(std::uint32_t epoch)
    {
        std::uint64_t state = claim.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<std::uint32_t>(state >> 32) != epoch)
                return;
            const std::size_t next = (state >> 16) & 0xFFFF;
            const std::size_t count = state & 0xFFFF;
            if (next >= count)
                return;
            // Guided: a quarter of what is left, so the last claims are single
            // chunks and both threads finish close together.
            std::size_t take = (count - next) / 4;
            if (take == 0)
                take = 1;
            if (!claim.compare_exchange_weak(state, pack(epoch, next + take, count),
                                             std::memory_order_acq_rel,
                                             std::memory_order_acquire))
                continue;
            const ChunkFn fn = job;
            void* const context = jobContext;
            for (std::size_t c = next; c < next + take; ++c)
                fn(context, c);
            done.fetch_add(static_cast<std::uint32_t>(take), std::memory_order_release);
            done.notify_one();
            state = claim.load(std::memory_order_acquire);
        }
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
            claimAndRun(now);
        }
    }

    // Written by the calling thread only; see run().
    ChunkFn job = nullptr;
    void* jobContext = nullptr;
    std::uint32_t lastEpoch = 0;

    alignas(64) std::atomic<std::uint64_t> claim{0};
    alignas(64) std::atomic<std::uint32_t> done{0};
    alignas(64) std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> quit{false};
    std::thread thread;  // last: starts once everything above exists
};

// The sequential walk of the reference, on lengths alone: the lowest heated
// index. Used where the fast bound cannot decide.
std::size_t exactHeatedStart(const double* length, std::size_t n, double halfZone,
                             bool& negative)
{
    double s = 0;  // um, summed length of the segments above j
    for (std::size_t j = n; j-- > 0;) {
        if (!(s < halfZone))
            return j + 1;
        if (length[j] < 0) {
            negative = true;
            return 0;
        }
        s += length[j];
    }
    return 0;
}

// The lowest heated index lo: segments [lo, n) are heated, [0, lo) not, with
// the same decision as the reference's sequential walk for every segment.
//
// Segment j is heated iff P_j < halfZone, P_j the sum of the lengths above
// it added in order from the top. With lengths >= 0 (or NaN, which stops the
// run for good) P only grows, so the heated segments are one run from the
// top. Any other summation order Q of the same m terms is within
// gamma_m * S of the exact sum S (gamma_m = m u / (1 - m u), u = 2^-53), so
// |P - Q| <= 2 gamma_m S, and rel = 8 (n + 1) u covers that, and the rounding
// of Q * (1 +- rel), with a wide margin. Sums of nonnegative terms that stay
// below the normal range are exact in any order, so the bound also holds
// there. Where Q * (1 + rel) < halfZone the segment is heated for certain;
// where Q * (1 - rel) >= halfZone (Q finite) it is not; in between, or with
// anything non-finite, the exact walk decides.
//
// A negative length could heat a segment again below the boundary; it sets
// negative and the caller runs the reference pass instead.
std::size_t heatedStart(const FastKernels& k, const double* length, std::size_t n,
                        double halfZone, bool& negative)
{
    const double rel = 8.0 * (static_cast<double>(n) + 1.0) * 0x1p-53;
    const double up = 1.0 + rel;
    const double down = 1.0 - rel;
    double q = 0;  // um, sum of the lengths of [j, n) in some order
    std::size_t j = k.scanHeated(length, n, halfZone, up, q, negative);
    if (negative)
        return 0;
    // The scan stops within a block of the boundary; walk it one segment at a
    // time. Segment j - 1 is tested against the sum over [j, n).
    while (j > 0) {
        if (q * up < halfZone) {
            const double len = length[j - 1];
            if (len < 0) {
                negative = true;
                return 0;
            }
            q += len;
            --j;
        } else if (q * down >= halfZone && std::isfinite(q)) {
            break;
        } else {
            return exactHeatedStart(length, n, halfZone, negative);
        }
    }
    return j;
}

struct TemperatureJob {
    const FastKernels* kernels;
    FiberArrays f;
    HeatingConstants c;
    ChunkGrid heated;      // [lo, n)
    ChunkGrid unheated;    // [0, lo)
    double* peaks;         // per heated chunk
    unsigned char* negatives;  // per unheated chunk

    static void chunk(void* context, std::size_t c)
    {
        auto& job = *static_cast<TemperatureJob*>(context);
        const std::size_t heatedChunks = job.heated.count();
        if (c < heatedChunks) {
            job.peaks[c] = job.kernels->heat(job.f.radius, job.f.temperature,
                                             job.heated.chunkBegin(c), job.heated.chunkEnd(c),
                                             job.c.k, job.c.C, job.c.ambient);
        } else {
            c -= heatedChunks;
            job.negatives[c] = job.kernels->cool(job.f.length, job.f.temperature,
                                                 job.unheated.chunkBegin(c),
                                                 job.unheated.chunkEnd(c), job.c.ambient);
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
    double perShare;
    ChunkGrid grid;

    static void chunk(void* context, std::size_t c)
    {
        auto& job = *static_cast<StretchJob*>(context);
        job.kernels->stretch(job.f.radius, job.f.length, job.f.flow_weight,
                             job.grid.chunkBegin(c), job.grid.chunkEnd(c), job.perShare);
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
        bool negative = false;
        const std::size_t lo = heatedStart(kernels, f.length, n, c.halfZone, negative);
        if (negative)
            return reference->temperaturePass(f, n, c);

        const std::size_t size = chunkSizeFor(n);
        TemperatureJob job{&kernels, f, c, {lo, n, size}, {0, lo, size}, peaks, negatives};
        runPhase(job.heated.count() + job.unheated.count(), n, &TemperatureJob::chunk, &job);

        for (std::size_t i = 0; i < job.unheated.count(); ++i)
            if (negatives[i])
                return reference->temperaturePass(f, n, c);
        double peak = c.ambient;
        for (std::size_t i = 0; i < job.heated.count(); ++i)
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
        const std::size_t size = chunkSizeFor(n);

        WeightJob weights{&kernels, f, c, shortcut, etaAmbient, {0, n, size}, sums};
        runPhase(weights.grid.count(), n, &WeightJob::chunk, &weights);
        double W = 0;
        for (std::size_t i = 0; i < weights.grid.count(); ++i)
            W = W + sums[i];

        StretchJob stretch{&kernels, f, W / c.dx, {0, n, size}};
        runPhase(stretch.grid.count(), n, &StretchJob::chunk, &stretch);
    }

private:
    void runPhase(std::size_t chunks, std::size_t n, HelperCore::ChunkFn fn, void* job)
    {
        if (helper && n >= helperMinSegments && chunks > 1) {
            helper->run(chunks, fn, job);
            return;
        }
        for (std::size_t i = 0; i < chunks; ++i)
            fn(job, i);
    }

    const FastKernels& kernels;
    std::unique_ptr<PassEngine> reference;  // for lengths that break the heated run's shape
    std::unique_ptr<HelperCore> helper;
    std::uint32_t helperMinSegments;
    double ambient = TaperSimulation::t_ambient;  // K, of the latest temperature pass

    // Per-chunk results of the phase in progress.
    double peaks[maxChunks];
    unsigned char negatives[maxChunks];
    double sums[maxChunks];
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
