// Time to paint a profile onto an image the size of the window's view, the
// work of one repaint of the desktop program (every 500 ms while a draw runs).

#include "OneByOneOutline.h"
#include "ProfilePainter.h"
#include "Segment.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double r0_um = 62.5;

// A drawn-out taper: lengths laid out as the simulation lays out a straight
// fiber (growing with the square of the distance from the centre), radii
// falling smoothly from r0 at the outer end to 0.3 r0 in the waist.
std::vector<Segment> taperedProfile(std::uint32_t n)
{
    std::vector<Segment> profile(n);
    const double scale = 5000.0 / (static_cast<double>(n) * n * n / 3);
    double x = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double rank = n - i;
        profile[i].length = scale * rank * rank;
        x += profile[i].length;
    }
    const double half = x;
    x = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        x += profile[i].length;
        const double u = x / half;  // 0 at the outer end, 1 at the centre
        const double fall = 1 / (1 + std::exp(-(u - 0.6) * 12));
        profile[i].radius = r0_um * (1 - 0.7 * fall);
        profile[i].temperature = 295;
    }
    return profile;
}

// The baseline that BM_PaintProfile is compared with, side by side in one run:
// one draw call per line, as the painting did before it handed lines that
// cannot share a pixel to the engine together (drawOutlineOneByOne).
void BM_PaintOneByOne(benchmark::State &state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const std::vector<Segment> profile = taperedProfile(n);
    QImage image(556, 297, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        drawOutlineOneByOne(painter, profile, r0_um);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["lines"] = 4.0 * (n - 1);
}
BENCHMARK(BM_PaintOneByOne)->Arg(65000)->Unit(benchmark::kMillisecond);

// Arguments: segments, image width, image height. 556 x 297 is the view's
// cell in a 950 x 550 window; 950 x 400 the window maximised on a desktop.
void BM_PaintProfile(benchmark::State &state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const std::vector<Segment> profile = taperedProfile(n);
    QImage image(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                 QImage::Format_ARGB32_Premultiplied);
    ProfileFigures figures;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        paintProfile(painter, profile.data(), n, r0_um, figures);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * (n - 1));
    state.counters["lines"] = 4.0 * (n - 1);
}
BENCHMARK(BM_PaintProfile)
    ->Args({1000, 556, 297})
    ->Args({65000, 556, 297})
    ->Args({65000, 950, 400})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Painting on an image needs a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
