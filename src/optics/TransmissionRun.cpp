#include "optics/TransmissionRun.h"

#include "optics/BoundedQueue.h"
#include "sim/TaperSimulation.h"
#include "text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace taper {

namespace {

SimulationResult drawOrThrow(const DrawSpec& draw, const RunOptions& run)
{
    SimulationResult r = runSimulation(draw, run);
    if (!r.initialised) {
        std::ostringstream out;
        out << "transmission: " << draw.params.segments << " segments exceed the simulation's capacity of "
            << TaperSimulation::capacity;
        throw std::invalid_argument(out.str());
    }
    return r;
}

}  // namespace

SimulationParameters resolutionComparison(const SimulationParameters& p)
{
    const auto& segments = formParameters.rows[parameterAt(formParameters, "segments")];
    const auto& steps = formParameters.rows[parameterAt(formParameters, "steps")];
    SimulationParameters q = p;
    if (2.0 * p.segments <= segments.maximum && 2 * p.steps <= steps.maximum) {
        q.segments = 2 * p.segments;
        q.steps = 2 * p.steps;
    } else {
        q.segments =
            static_cast<std::uint32_t>(std::max(segments.minimum, std::floor(p.segments / 2.0)));
        q.steps = std::max(steps.minimum, std::floor(p.steps / 2));
    }
    return q;
}

double resolutionErrorEstimate(const SimulationParameters& params, const SimulationParameters& other,
                               double figure, double compared)
{
    constexpr double safety = 1.25;
    // Each count's ratio, finer over coarser; 1 where it did not change.
    const auto ratio = [](double a, double b) { return std::max(a, b) / std::min(a, b); };
    double r = 0;
    for (const double q : {ratio(params.segments, other.segments), ratio(params.steps, other.steps)})
        if (q > 1 && (r == 0 || q < r))
            r = q;
    if (!(r > 1))
        throw std::invalid_argument("transmission: the resolution error needs a draw at another "
                                    "number of segments or steps");
    const bool finer = other.segments > params.segments || other.steps > params.steps;
    const double difference = std::fabs(compared - figure);
    return safety * difference * (finer ? r : 1.0) / (r - 1);
}

ResolvedTransmission transmissionWithResolutionError(const DrawSpec& draw, const FiberOptics& fiber,
                                                     const TransmissionOptions& options,
                                                     const RunOptions& run,
                                                     const SimulationResult* drawn)
{
    const double r0 = draw.params.r0;
    const DrawSpec other = draw.withParams(resolutionComparison(draw.params));
    RunOptions plain = run;  // the comparison reports nothing
    plain.onPass = nullptr;
    plain.onProfile = nullptr;
    plain.profilePasses.clear();
    TransmissionOptions figureOnly = options;
    figureOnly.recordPowers = false;
    auto compare = std::async(std::launch::async, [&]() -> std::optional<double> {
        const SimulationResult r = drawOrThrow(other, plain);
        if (!r.completed)  // stopped: no figure to compare with
            return std::nullopt;
        return computeTransmission(r.profile, fiber, r0, figureOnly).fundamental;
    });
    ResolvedTransmission out;
    try {
        out.draw = drawn ? *drawn : drawOrThrow(draw, run);
        out.transmission = computeTransmission(out.draw.profile, fiber, r0, options);
    } catch (...) {
        compare.wait();
        throw;
    }
    out.compareSegments = other.params.segments;
    out.compareSteps = other.params.steps;
    out.comparedCoarser =
        other.params.segments < draw.params.segments || other.params.steps < draw.params.steps;
    if (const std::optional<double> fundamental = compare.get()) {
        out.compared = true;
        out.compareFundamental = *fundamental;
        out.resolutionError = resolutionErrorEstimate(draw.params, other.params, out.transmission.fundamental,
                                                      out.compareFundamental);
    }
    return out;
}

std::vector<std::uint64_t> tracePasses(std::uint64_t passes, int points)
{
    std::vector<std::uint64_t> chosen;
    if (passes == 0 || points < 1)
        return chosen;
    const std::uint64_t m = std::min<std::uint64_t>(passes, static_cast<std::uint64_t>(points));
    if (m == 1)
        return {passes};
    for (std::uint64_t i = 0; i < m; ++i)  // 1 + floor((passes - 1) i / (m - 1)), in integers
        chosen.push_back(
            1 + static_cast<std::uint64_t>((static_cast<unsigned __int128>(passes - 1) * i) / (m - 1)));
    return chosen;
}

namespace {

// The traced profiles on their way from the draw to the two threads that
// compute their transmission. The queue holds a few profiles: the draw
// waits while it is full rather than copy every traced profile ahead of
// the walks. Every row but the last reads its modes from tables over fixed
// bands of radius, each built once, so a row's figure depends on its own
// profile only, never on which thread got there first.
class TraceWork {
public:
    static constexpr std::size_t queued = 4;  // profiles waiting at most

    // The draw fills a row's pass and geometry before it pushes the row's
    // profile; the threads then add its transmission. The last row is the
    // final profile's.
    // With shared, every row reads its modes from those tables, the last too.
    TraceWork(const FiberOptics& fiber, double r0, const TransmissionOptions& o,
              std::vector<TransmissionTracePoint>& rows, const TraceRowReport& onRow,
              BandedModeTables* shared = nullptr)
        : fiber_(fiber),
          r0_(r0),
          o_(o),
          last_(shared ? rows.size() : rows.size() - 1),
          rows_(rows),
          onRow_(onRow),
          own_(shared ? nullptr : traceModeTables(fiber, r0, o)),
          tables_(shared ? *shared : *own_),
          final_(rows.size(), false)
    {
    }

    // The draw's side; a no-op once a transmission has failed.
    void push(std::size_t index, std::span<const Segment> profile)
    {
        queue_.push({index, std::vector<Segment>(profile.begin(), profile.end())});
    }

    void finish() { queue_.close(); }
    void abandon() { queue_.abandon(); }

    // Takes profiles until the draw has finished and the queue is empty.
    void work()
    {
        while (std::optional<Item> item = queue_.pop()) {
            try {
                TransmissionResult t;
                if (item->index == last_) {
                    // As the final figure is computed, to the last bit.
                    t = computeTransmission(item->profile, fiber_, r0_, o_);
                } else {
                    const TaperPath path = wholeTaper(item->profile);
                    const auto range =
                        std::minmax_element(path.radius_um.begin(), path.radius_um.end());
                    const auto modes = tables_.source(*range.first, *range.second);
                    t = computeTransmission(path, *modes, o_);
                }
                finishRow(item->index, t);
            } catch (...) {
                {
                    std::lock_guard lock(lock_);
                    failed_ = true;
                    if (!failure_)
                        failure_ = std::current_exception();
                }
                queue_.abandon();  // the trace has failed: the draw need not wait
            }
        }
    }

    // The first exception a transmission threw, rethrown once all have ended.
    void rethrow() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    struct Item {
        std::size_t index = 0;
        std::vector<Segment> profile;
    };

    // Stores a row's transmission and reports the rows now final in order:
    // the two threads finish rows out of order, the report never is.
    void finishRow(std::size_t index, const TransmissionResult& t)
    {
        std::lock_guard lock(lock_);
        rows_[index].transmission = t.fundamental;
        rows_[index].loss_db = t.loss_db;
        final_[index] = true;
        if (!onRow_)
            return;
        try {
            while (!failed_ && reported_ < final_.size() && final_[reported_])
                onRow_(rows_[reported_++]);
        } catch (...) {
            failed_ = true;  // before the lock goes: the other thread reports no more
            throw;
        }
    }

    const FiberOptics& fiber_;
    double r0_;
    const TransmissionOptions& o_;
    std::size_t last_;
    // A row's geometry is written by the draw before its profile is queued,
    // its transmission under lock_ by the thread that computed it.
    std::vector<TransmissionTracePoint>& rows_;
    const TraceRowReport& onRow_;
    std::unique_ptr<BandedModeTables> own_;
    BandedModeTables& tables_;
    BoundedQueue<Item> queue_{queued};
    std::mutex lock_;
    std::vector<bool> final_;     // guarded by lock_: the row has its transmission
    std::size_t reported_ = 0;    // guarded by lock_: rows given to onRow_
    bool failed_ = false;         // guarded by lock_
    std::exception_ptr failure_;  // guarded by lock_ until the threads have ended
};

// The two threads beside the draw; leaving by an exception drops the queue
// and joins them.
class TraceWorkers {
public:
    explicit TraceWorkers(TraceWork& work) : work_(work)
    {
        try {
            for (int i = 0; i < 2; ++i)
                threads_.emplace_back([this] { work_.work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~TraceWorkers() { stop(); }
    TraceWorkers(const TraceWorkers&) = delete;
    TraceWorkers& operator=(const TraceWorkers&) = delete;

    // After the last push: the queue is worked off and the threads end.
    void join()
    {
        work_.finish();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

private:
    void stop()
    {
        work_.abandon();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

    TraceWork& work_;
    std::vector<std::thread> threads_;
};

}  // namespace

namespace {
// The trace's draw and rows; with shared, read from those tables.
TransmissionTrace tracedDraw(const DrawSpec& draw, const FiberOptics& fiber, const TransmissionOptions& options,
                             int points, RunOptions run, const TraceRowReport& onRow, BandedModeTables* shared);
}  // namespace

std::unique_ptr<BandedModeTables> traceModeTables(const FiberOptics& fiber, double r0_um,
                                                  const TransmissionOptions& options)
{
    return std::make_unique<BandedModeTables>(ModeSolver(fiber, r0_um, ModeModel::scalar), options.modes,
                                              BandedModeTables::defaultBandWidth, options.stop);
}

TransmissionTrace transmissionTrace(const DrawSpec& draw, const FiberOptics& fiber,
                                    const TransmissionOptions& options, int points, BandedModeTables& tables,
                                    RunOptions run)
{
    return tracedDraw(draw, fiber, options, points, std::move(run), {}, &tables);
}

TransmissionTrace transmissionTrace(const DrawSpec& draw, const FiberOptics& fiber,
                                    const TransmissionOptions& options, int points, RunOptions run,
                                    const TraceRowReport& onRow)
{
    return tracedDraw(draw, fiber, options, points, std::move(run), onRow, nullptr);
}

namespace {

TransmissionTrace tracedDraw(const DrawSpec& draw, const FiberOptics& fiber, const TransmissionOptions& options,
                             int points, RunOptions run, const TraceRowReport& onRow, BandedModeTables* shared)
{
    if (points < 2)
        throw std::invalid_argument("transmission trace: at least 2 points, got "
                                    + std::to_string(points));
    const SimulationParameters& params = draw.params;
    const std::uint64_t passes = expectedPasses(params);
    if (passes == 0 || passes == UINT64_MAX)
        throw std::invalid_argument("transmission trace: the draw makes no pass or never ends");
    const std::string error = validateGuide(fiber, params.r0);
    if (!error.empty())
        throw std::invalid_argument(error);
    TaperSimulation layout;  // the straight fiber's half length
    layout.params = params;
    layout.heat = draw.heat;  // the heated stretch's segments follow the program
    if (!layout.init_fiber())
        drawOrThrow(draw, {});  // names the failure
    std::vector<Segment> straight(params.segments);
    layout.copyProfile(straight.data(), params.segments);
    const double initialHalf = halfLength(straight.data(), params.segments);

    TransmissionTrace out;
    run.profilePasses = tracePasses(passes, points);
    out.points.resize(run.profilePasses.size());
    TransmissionOptions figureOnly = options;
    figureOnly.recordPowers = false;
    TraceWork work(fiber, params.r0, figureOnly, out.points, onRow, shared);
    // The extrusion as the draw loop sums it, pass by pass.
    const double dx = params.x0 * 0.5 / params.steps;
    double x = 0;
    std::uint64_t summed = 0;
    std::size_t next = 0;
    run.onProfile = [&](std::uint64_t pass, std::span<const Segment> profile) {
        for (; summed < pass; ++summed)
            x += dx;
        TransmissionTracePoint& p = out.points[next];
        p.pass = pass;
        p.extrusion_um = 2 * x;
        p.elongation_um =
            2 * (halfLength(profile.data(), static_cast<std::uint32_t>(profile.size())) - initialHalf);
        p.waist_radius_um =
            std::min_element(profile.begin(), profile.end(), [](const Segment& a, const Segment& b) {
                return a.radius < b.radius;
            })->radius;
        work.push(next++, profile);
    };
    {
        TraceWorkers workers(work);
        out.draw = drawOrThrow(draw, run);
        workers.join();
    }
    work.rethrow();
    out.points.resize(next);  // fewer when the draw was stopped
    return out;
}

}  // namespace

std::string resolutionWarning(double error, std::uint32_t compareSegments, double compareSteps)
{
    if (!(error > resolutionErrorLimit))
        return {};
    return "the transmission's resolution error is " + significantNumber(100 * error, 2) + " % (above "
           + significantNumber(100 * resolutionErrorLimit, 2) + " %, against "
           + std::to_string(compareSegments) + " segments and " + fixedNumber(compareSteps)
           + " steps)";
}

double silicaIndex(double wavelength_um)
{
    // I. H. Malitson, J. Opt. Soc. Am. 55, 1205 (1965): B_i, C_i in um.
    constexpr double b[3] = {0.6961663, 0.4079426, 0.8974794};
    constexpr double c[3] = {0.0684043, 0.1162414, 9.896161};
    const double l2 = wavelength_um * wavelength_um;
    double n2 = 1;
    for (int i = 0; i < 3; ++i)
        n2 += b[i] * l2 / (l2 - c[i] * c[i]);
    return std::sqrt(n2);
}

FiberOptics opticsAt(const FiberOptics& given, double wavelength_um, Dispersion dispersion)
{
    FiberOptics f = given;
    f.wavelength_um = wavelength_um;
    if (dispersion == Dispersion::silica) {
        // Silica's curve through the given cladding index at the stated
        // wavelength. There both differences are exact (Sterbenz: the
        // indices lie within a factor of two of each other) and the sums
        // give the given indices back to the last bit.
        const double shift = given.nCladding - silicaIndex(given.wavelength_um);
        f.nCladding = silicaIndex(wavelength_um) + shift;
        f.nCore = f.nCladding + (given.nCore - given.nCladding);
    }
    return f;
}

std::string spectrumFault(const FiberOptics& given, double r0_um, double wavelength_um,
                          Dispersion dispersion)
{
    const std::string at = "spectrum at " + shortestNumber(wavelength_um) + " um: ";
    if (dispersion == Dispersion::silica)
        for (const double lambda : {given.wavelength_um, wavelength_um})
            if (!(lambda >= silicaLawRange_um[0] && lambda <= silicaLawRange_um[1]))
                return at + "silica's Sellmeier law holds from " + shortestNumber(silicaLawRange_um[0])
                       + " to " + shortestNumber(silicaLawRange_um[1]) + " um, not at "
                       + shortestNumber(lambda) + " um";
    const std::string error = validateGuide(opticsAt(given, wavelength_um, dispersion), r0_um);
    return error.empty() ? error : at + error;
}

std::vector<SpectrumPoint> transmissionSpectrum(std::span<const Segment> halfProfile,
                                                const FiberOptics& fiber, double r0_um,
                                                const TransmissionOptions& options,
                                                std::span<const double> wavelengths_um,
                                                Dispersion dispersion)
{
    std::vector<FiberOptics> optics;
    for (double lambda : wavelengths_um) {
        const std::string error = spectrumFault(fiber, r0_um, lambda, dispersion);
        if (!error.empty())
            throw std::invalid_argument(error);
        optics.push_back(opticsAt(fiber, lambda, dispersion));
    }
    std::vector<SpectrumPoint> out(optics.size());
    auto share = [&](std::size_t first) {
        for (std::size_t i = first; i < optics.size(); i += 2) {
            const TransmissionResult t = computeTransmission(halfProfile, optics[i], r0_um, options);
            out[i] = {optics[i].wavelength_um, t.fundamental, t.loss_db};
        }
    };
    auto helper = std::async(std::launch::async, share, 1);
    share(0);
    helper.get();
    return out;
}

}  // namespace taper
