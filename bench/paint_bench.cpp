// Time to paint a profile onto an image the size of the window's view, the
// work of one repaint of the desktop program, side by side with the drawing
// as it was before it had a pen of its own and batched its lines. One run
// gives one line:
//
//   paint N segments: X ms, one call per line: Y ms, ratio Y/X

#include "OneByOneOutline.h"
#include "sim/ProfileFigures.h"
#include "paint/ProfilePainter.h"
#include "sim/Segment.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace taper;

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

// CPU time of the calling thread, ms. The machine is shared: time spent
// waiting for a core would fall unevenly on the two sides; the processor
// time a paint takes does not.
double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Processor time of one paint onto a white image, ms.
template <class Draw>
double timePaint(QImage& image, Draw&& draw)
{
    image.fill(Qt::white);
    const double start = threadMilliseconds();
    {
        QPainter painter(&image);
        draw(painter);
    }
    return threadMilliseconds() - start;
}

bool parseCount(const char* text, long min, long max, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

}  // namespace

// paint_bench [SEGMENTS [WIDTH HEIGHT]]: the outline as the program paints it
// (paintProfile) against the drawing as it was before (Qt's default pen, one
// draw call per line), alternately in one run; prints the medians and their
// ratio (processor time of the painting thread). 556 x 297 is the view's cell in a 950 x 550 window.
int main(int argc, char** argv)
{
    long segments = 65000, width = 556, height = 297;
    if (argc > 4 || argc == 3 || (argc >= 2 && !parseCount(argv[1], 2, 1000000, segments))
        || (argc == 4
            && !(parseCount(argv[2], 1, 10000, width) && parseCount(argv[3], 1, 10000, height)))) {
        std::fprintf(stderr, "usage: paint_bench [SEGMENTS [WIDTH HEIGHT]]"
                             " (2 to 1000000 segments, 1 to 10000 pixels)\n");
        return 2;
    }
    // Painting on an image needs a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const auto n = static_cast<std::uint32_t>(segments);
    const std::vector<Segment> profile = taperedProfile(n);
    ProfileFigures figures;
    computeProfileFigures(profile.data(), n, r0_um, figures);
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);

    const auto paint = [&](QPainter& painter) {
        paintProfile(painter, profile.data(), n, r0_um, figures);
    };
    const auto oneByOne = [&](QPainter& painter) {
        drawOutlineOneByOne(painter, profile, r0_um, QPen());
    };
    timePaint(image, paint);  // warm-up: fonts, caches, first touch of the image
    timePaint(image, oneByOne);
    // Alternately, so that whatever else the machine does falls on both.
    constexpr int rounds = 15;
    std::vector<double> painted, baseline;
    for (int round = 0; round < rounds; ++round) {
        painted.push_back(timePaint(image, paint));
        baseline.push_back(timePaint(image, oneByOne));
    }
    const double x = median(painted);
    const double y = median(baseline);
    std::printf("paint %u segments: %.2f ms, one call per line: %.2f ms, ratio %.1f\n", n, x, y, y / x);
    return 0;
}
