// The plain scalar algorithm, one segment after another in the written
// order. It is the reference the fast engine is tested and benchmarked
// against, so it stays deliberately simple.
#include "sim/PassEngine.h"

#include <cmath>

namespace taper {

namespace {

double temperaturePassReference(const FiberArrays& f, std::uint32_t n, const HeatingConstants& c)
{
    double peak = c.ambient;
    double s = 0;  // summed length of the segments already visited, um
    for (std::uint32_t j = n; j-- > 0;) {
        if (s < c.halfZone) {
            const double t = std::pow((1.0 - std::exp(c.k * f.radius[j])) * c.C, 0.25);
            f.temperature[j] = t;
            if (t > peak)
                peak = t;
        } else {
            f.temperature[j] = c.ambient;
        }
        // After the test: a segment's own length never counts towards its own test.
        s += f.length[j];
    }
    return peak;
}

void stretchStepReference(const FiberArrays& f, std::uint32_t n, const StretchConstants& c)
{
    // Every weight and their sum before any segment changes.
    double W = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double eta = std::pow(10.0, c.A + c.B / (f.temperature[i] - c.offset));
        const double w = f.length[i] / (eta * f.radius[i] * f.radius[i]);
        f.flow_weight[i] = w;
        W = W + w;
    }
    const double perShare = W / c.dx;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double r = f.radius[i];
        const double len = f.length[i];
        const double s = f.flow_weight[i] / perShare;
        f.radius[i] = std::sqrt(r * r * len / (len + s));
        f.length[i] = len + s;
    }
}

class ReferenceEngine final : public PassEngine {
public:
    double temperaturePass(const FiberArrays& f, std::uint32_t n, const HeatingConstants& c) override
    {
        return temperaturePassReference(f, n, c);
    }
    void stretchStep(const FiberArrays& f, std::uint32_t n, const StretchConstants& c) override
    {
        stretchStepReference(f, n, c);
    }
};

}  // namespace

std::unique_ptr<PassEngine> makeReferenceEngine()
{
    return std::make_unique<ReferenceEngine>();
}

} // namespace taper
