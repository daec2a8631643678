#include "sim/TaperSimulation.h"

#include "sim/FiberLayout.h"
#include "sim/GlassLimits.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace taper {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double stefan_boltzmann_w_per_um2_k4 = 5.67e-20;
constexpr double attenuation_factor = -1.5707963267948966;  // -pi/2
constexpr double half_zone_factor = 0.5;

constexpr std::size_t alignment_bytes = 64;
// Each array is padded to a whole number of cache lines.
constexpr std::size_t array_stride = (TaperSimulation::capacity * sizeof(double) + alignment_bytes - 1)
                                     / alignment_bytes * alignment_bytes / sizeof(double);

}  // namespace

void TaperSimulation::AlignedDelete::operator()(double* p) const
{
    ::operator delete (p, std::align_val_t{alignment_bytes});
}

TaperSimulation::TaperSimulation(Engine engine, const FastEngineOptions& fastOptions)
    : engineKind(engine),
      passEngine(engine == Engine::fast ? makeFastEngine(fastOptions) : makeReferenceEngine())
{
    // Allocated once; no run allocates anything. Zeroed, like the fixed arrays
    // of the thread object it replaces. Throws std::bad_alloc when it fails.
    const std::size_t bytes = 4 * array_stride * sizeof(double);
    auto* block = static_cast<double*>(::operator new (bytes, std::align_val_t{alignment_bytes}));
    for (std::size_t i = 0; i < 4 * array_stride; ++i)
        block[i] = 0.0;
    storage.reset(block);
    arrays = {block, block + array_stride, block + 2 * array_stride, block + 3 * array_stride};
}

TaperSimulation::~TaperSimulation() = default;

bool TaperSimulation::init_fiber()
{
    const std::uint32_t n = params.segments;
    if (n > capacity)
        return false;
    const double nd = static_cast<double>(n);
    // The fiber laid out spans the first hot zone and the extrusion: L0, or
    // the heat program's length at the start.
    const double L0 = heat.initialHotZone(params);
    const double C = ((L0 + params.x0) * 0.5) * init_scale_factor / (nd * (nd * nd));
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t rank = n - i;  // 1 at the heat-zone centre, n at the outer end
        arrays.radius[i] = params.r0;
        arrays.length[i] = C * static_cast<double>(rank * rank);  // exact integer square
        arrays.temperature[i] = t_ambient;
    }
    peak_temp = t_ambient;
    return true;
}

bool TaperSimulation::draw_fiber()
{
    DrawObserver never;
    return draw_fiber(never);
}

bool TaperSimulation::draw_fiber(DrawObserver& observer)
{
    passCount = 0;
    const double dx = (params.x0 * 0.5) / params.steps;
    step_extrusion = dx;
    double x = 0;
    if (!(params.x0 * 0.5 >= 0)) {  // a negative or NaN extrusion: no pass
        observer.passDone(true);
        return true;
    }
    for (;;) {
        if (observer.stopRequested())
            return false;
        temperature_pass(x);
        stretch_step();
        ++passCount;
        // A running sum, not k * dx: the pass count depends on its rounding.
        const double x_next = x + dx;
        x = x_next;
        if (!(x_next <= params.x0 * 0.5)) {
            observer.passDone(true);
            return true;
        }
        observer.passDone(false);
    }
}

double TaperSimulation::heat_zone_length(double x) const
{
    const double L = heat.hotZoneLength(params, 2 * x);  // extrusion of both halves so far
    return L >= params.w0 ? L : params.w0;
}

void TaperSimulation::temperature_pass(double x)
{
    const double Lh = heat_zone_length(x);
    peak_temp = t_ambient;
    const HeatingConstants c{
        half_zone_factor * Lh,
        params.laserpower / (2 * pi * stefan_boltzmann_w_per_um2_k4 * params.blackness * params.w0 * Lh),
        attenuation_factor * params.absorption,
        t_ambient,
    };
    const std::uint32_t n = params.segments;
    if (n == 0 || n > walk_limit)
        return;
    peak_temp = passEngine->temperaturePass(arrays, n, c);
}

void TaperSimulation::stretch_step()
{
    const std::uint32_t n = params.segments;
    if (n > capacity)  // init_fiber() refuses such a count; never run past the arrays
        return;
    const StretchConstants c{params.A, params.B, -celsius_offset_k - params.T0, step_extrusion};
    passEngine->stretchStep(arrays, n, c);
}

double TaperSimulation::viscosity(double T) const
{
    return viscosity_pa_s(params, T);
}

void TaperSimulation::copyProfile(Segment* out, std::uint32_t n) const
{
    for (std::uint32_t i = 0; i < n && i < capacity; ++i)
        out[i] = {arrays.radius[i], arrays.length[i], arrays.temperature[i]};
}

}  // namespace taper
