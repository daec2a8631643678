// --sweep: the study taper-sim runs instead of a single draw.

#include "cli/SweepCommand.h"

#include "cli/ExitStatus.h"
#include "cli/OutputFile.h"
#include "cli/ProgressBar.h"
#include "cli/Sweep.h"
#include "cli/SweepColumn.h"

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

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
    std::vector<const SweepColumn*> columns;
    for (const SweepColumn* column : sweepColumns())
        if (column->asked(request)) {
            columns.push_back(column);
            header.back() = ',';
            header += column->name();
            header += '\n';
        }
    if (!columns.empty())
        options.extraCells = [&request, columns](const FormValues& values, const SimulationResult& r) {
            std::string cells;
            for (const SweepColumn* column : columns)
                cells += column->cell(request, values, r);
            return cells;
        };
    bool written = writeStdout(header);
    options.draw = request.drawAt(request.values);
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
