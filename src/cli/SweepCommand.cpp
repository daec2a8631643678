// --sweep: the study taper-sim runs instead of a single draw.

#include "cli/SweepCommand.h"

#include "cli/ExitStatus.h"
#include "cli/OpticsCommand.h"
#include "cli/OutputFile.h"
#include "cli/ProgressBar.h"
#include "cli/Sweep.h"
#include "cli/TransmissionCommand.h"

#include <QThread>

#include <algorithm>
#include <cstdio>

namespace taper {

namespace {

int jobsFor(const CliRequest& request)
{
    return request.jobs > 0 ? request.jobs : std::max(1, QThread::idealThreadCount());
}

}  // namespace

int runSweepCommand(const CliRequest& request)
{
    SweepPlan plan;
    plan.base = request.values;
    plan.axes = request.sweeps;
    ProgressBar bar(stderr, plan.size(), "points");
    std::string header = sweepHeader();
    SweepOptions options;
    if (request.opticsOutputs.adiabaticityAsked()) {
        header.back() = ',';
        header += adiabaticityColumn;
        header += '\n';
    }
    if (request.transmission.asked()) {
        header.back() = ',';
        header += transmissionColumn;
        header += '\n';
    }
    if (request.opticsOutputs.adiabaticityAsked() || request.transmission.asked())
        options.extraCells = [&request](const FormValues& values, const SimulationResult& r) {
            std::string cells;
            if (request.opticsOutputs.adiabaticityAsked())
                cells += adiabaticityCell(request, values, r);
            if (request.transmission.asked())
                cells += transmissionCell(request, values, r);
            return cells;
        };
    bool written = writeStdout(header);
    options.engine = request.engine;
    options.hotZone = request.fit.hotZone;
    options.jobs = jobsFor(request);
    options.writeRow = [&written](const std::string& row) {
        written = writeStdout(row) && written;
        std::fflush(stdout);  // rows of a long study show as they come
    };
    options.progress = [&bar](std::size_t done) { bar.update(done); };
    std::string error;
    const bool ok = runSweep(plan, options, error);
    bar.finish();
    if (!ok) {
        printError(error);
        return exit_failed;
    }
    return flushStdout() ? exit_ok : exit_output_failed;
}

}  // namespace taper
