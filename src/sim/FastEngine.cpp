// The fast engine: the reference algorithm with vector maths, the heated-run
// boundary found without walking the whole run one addition at a time, and
// large passes shared with a helper thread on the second core.
//
// A pass runs in four phases: length sums per chunk (for the boundary),
// temperatures, flow weights, stretch. Each phase is cut into chunks at
// fixed multiples of the chunk size; PassScheduler runs them on the calling
// thread and, for large passes, a helper thread. Partial results (length and weight sums, peaks) are
// kept per chunk and combined in chunk order, so the bits of a result never depend on which thread ran
// what, nor on whether there is a helper at all.
#include "sim/FastEngine.h"

#include "sim/FastEngineKernels.h"
#include "sim/PassScheduler.h"
#include "sim/TaperSimulation.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace taper {

namespace {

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
std::size_t heatedStart(const FastKernels& k, const double* length, std::size_t n, double halfZone,
                        const ChunkGrid& grid, const double* chunkSums)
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
        job.sums[c] =
            job.kernels->sumLengths(job.length, job.grid.chunkBegin(c), job.grid.chunkEnd(c), negative);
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
            job.kernels->cool(job.f.temperature, job.unheated.chunkBegin(c), job.unheated.chunkEnd(c),
                              job.c.ambient);
        } else {
            c -= unheatedChunks;
            job.peaks[c] = job.kernels->heat(job.f.radius, job.f.temperature, job.heated.chunkBegin(c),
                                             job.heated.chunkEnd(c), job.c.k, job.c.C, job.c.ambient);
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
    double* sums;  // per chunk

    static void chunk(void* context, std::size_t c)
    {
        auto& job = *static_cast<WeightJob*>(context);
        job.sums[c] = job.kernels->flowWeights(
            job.f.radius, job.f.length, job.f.temperature, job.f.flow_weight, job.grid.chunkBegin(c),
            job.grid.chunkEnd(c), job.c.A, job.c.B, job.c.offset, job.ambient, job.etaAmbient);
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
        job.kernels->stretch(job.f.radius, job.f.length, job.f.flow_weight, job.grid.chunkBegin(c),
                             job.grid.chunkEnd(c), job.perShare, job.reciprocal);
    }
};

class FastEngine final : public PassEngine {
public:
    FastEngine(const FastKernels& k, const FastEngineOptions& options)
        : kernels(k),
          reference(makeReferenceEngine()),
          scheduler(options.helperThread, options.helperMinSegments)
    {
    }

    double temperaturePass(const FiberArrays& f, std::uint32_t n, const HeatingConstants& c) override
    {
        ambient = c.ambient;
        const ChunkGrid grid{0, n, PassScheduler::chunkSizeFor(n)};
        LengthSumJob sums{&kernels, f.length, grid, chunkSums, negatives};
        run(Phase::lengths, {grid}, n, &LengthSumJob::chunk, &sums);
        for (std::size_t i = 0; i < grid.count(); ++i)
            if (negatives[i])  // the heated segments might not be one run
                return reference->temperaturePass(f, n, c);

        const std::size_t lo = heatedStart(kernels, f.length, n, c.halfZone, grid, chunkSums);
        TemperatureJob job{&kernels, f, c, {0, lo, grid.size}, {lo, n, grid.size}, peaks};
        run(Phase::temperatures, {job.unheated, job.heated}, n, &TemperatureJob::chunk, &job);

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
        const ChunkGrid grid{0, n, PassScheduler::chunkSizeFor(n)};

        WeightJob weights{&kernels, f, c, shortcut, etaAmbient, grid, chunkSums};
        run(Phase::weights, {grid}, n, &WeightJob::chunk, &weights);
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
        run(Phase::stretch, {grid}, n, &StretchJob::chunk, &stretch);
    }

private:
    // The phases of a pass, in order. They sweep the arrays up, down, up,
    // down: what one phase touched last is what the next one needs first,
    // still in cache (a core's part of the arrays at 65000 segments is about
    // the size of its L2).
    enum class Phase { lengths, temperatures, weights, stretch };
    static_assert(static_cast<std::size_t>(Phase::stretch) < PassScheduler::maxPhases);

    void run(Phase p, std::initializer_list<ChunkGrid> grids, std::size_t n, PassScheduler::ChunkFn fn,
             void* job)
    {
        const bool descending = p == Phase::temperatures || p == Phase::stretch;
        scheduler.run(static_cast<std::size_t>(p), descending, grids, n, fn, job);
    }

    static constexpr std::size_t maxChunks = PassScheduler::maxChunks;

    const FastKernels& kernels;
    std::unique_ptr<PassEngine> reference;  // for lengths that break the heated run's shape
    PassScheduler scheduler;
    double ambient = TaperSimulation::t_ambient;  // K, of the latest temperature pass

    // Per-chunk results of the phase in progress.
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

std::unique_ptr<PassEngine> makeFastEngine(const FastEngineOptions& options)
{
    return std::make_unique<FastEngine>(kernelsFor(options.isa), options);
}

} // namespace taper
