#include "cli/TaperSimCommand.h"

#include "cli/AnalyticComparison.h"
#include "cli/FitCommand.h"
#include "cli/OpticsCommand.h"
#include "cli/OutlineExport.h"
#include "cli/OutputFile.h"
#include "cli/ProfileCsv.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"
#include "cli/Sweep.h"
#include "cli/TargetWaist.h"
#include "sim/SimulationRun.h"

#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

namespace taper {

namespace {

int jobsFor(const CliRequest& request)
{
    return request.jobs > 0 ? request.jobs : std::max(1, QThread::idealThreadCount());
}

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
        options.extraCells = [&request](const FormValues& values, const SimulationResult& r) {
            return adiabaticityCell(request, values, r);
        };
    }
    bool written = writeStdout(header);
    options.engine = request.engine;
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
        return exit_output_failed;
    }
    return flushStdout() ? exit_ok : exit_output_failed;
}

// The waist radius of a draw, um.
double waistRadius(const SimulationResult& r)
{
    return r.figures.waist_diameter / 2;
}

struct Draw {
    FormValues values;
    SimulationResult result;
    std::optional<WaistSearchResult> search;
    std::optional<FitOutcome> fit;
};

SimulationResult simulate(const FormValues& values, const CliRequest& request, bool progress)
{
    RunOptions options;
    options.engine = request.engine;
    const SimulationParameters params = toSimulation(values);
    std::optional<ProgressBar> bar;
    if (progress) {
        const std::uint64_t passes = expectedPasses(params);
        bar.emplace(stderr, passes == UINT64_MAX ? 0 : passes, "passes");
        options.onPass = [&bar](std::uint64_t done) { bar->update(done); };
    }
    return runSimulation(params, options);
}

std::string mm(double x0Mm)
{
    return shortestNumber(x0Mm) + " mm";
}

std::string um(double v)
{
    return significantNumber(v) + " um";
}

// Searches x0 for the target waist; false (with the message printed) when
// the target cannot be reached.
bool searchWaist(const CliRequest& request, Draw& draw)
{
    const double target = *request.targetWaistUm;
    constexpr int x0 = parameterAt("x0");
    const ParameterInfo& x0Info = parameterTable[x0];
    const SimulationParameters base = toSimulation(request.values);

    // The ideal linear-zone draw gives the first guess.
    const double guessUm = analyticExtrusionFor(base.r0, base.L0, base.L1, target);
    std::optional<ProgressBar> bar;
    if (request.progress)
        bar.emplace(stderr, 0, "runs");

    WaistSearch search;
    search.targetUm = target;
    search.toleranceUm = waistTolerance(target);
    search.guessMm = std::isfinite(guessUm) ? guessUm / x0Info.toSimulation : x0Info.initial;
    search.minimumMm = x0Info.minimum;
    search.maximumMm = x0Info.maximum;
    int runs = 0;
    search.waistAt = [&](double x0Mm) {
        FormValues v = request.values;
        v[x0] = x0Mm;
        draw.values = v;
        draw.result = simulate(v, request, false);
        if (bar)
            bar->update(++runs);
        return waistRadius(draw.result);
    };
    search.regularPasses = [&](double x0Mm) {
        SimulationParameters p = base;
        p.x0 = x0Mm * x0Info.toSimulation;
        // steps is a whole number from 100 to 10000: the conversion is exact.
        return expectedPasses(p) == static_cast<std::uint64_t>(p.steps) + 1;
    };
    WaistSearchResult found = findWaist(search);
    if (bar)
        bar->finish();

    if (!found.monotonic)
        printError("warning: the waist does not fall monotonically with x0: it is "
                   + um(found.riseFrom.waistUm) + " at x0 = " + mm(found.riseFrom.x0Mm) + " but "
                   + um(found.riseTo.waistUm) + " at x0 = " + mm(found.riseTo.x0Mm)
                   + "; other x0 may give the same waist");

    const std::string wanted = "a waist radius of " + shortestNumber(target) + " um is not reachable";
    const WaistSample& thinnest = found.thinnest();
    switch (found.status) {
    case WaistSearchResult::Status::found:
        break;
    case WaistSearchResult::Status::tooThin:
        printError(wanted + " with x0 up to " + mm(search.maximumMm) + ": the smallest waist is "
                   + um(thinnest.waistUm) + ", at x0 = " + mm(thinnest.x0Mm)
                   + " (the thinner the fiber, the less laser power it absorbs, and "
                     "it cools too much to flow)");
        return false;
    case WaistSearchResult::Status::tooThick:
        printError(wanted + ": even the smallest x0, " + mm(search.minimumMm)
                   + ", draws the waist down to " + um(found.samples.back().waistUm));
        return false;
    case WaistSearchResult::Status::notWithinTolerance:
        printError(wanted + " to within " + um(search.toleranceUm) + ": the waist jumps from "
                   + um(found.jumpFrom.waistUm) + " at x0 = " + mm(found.jumpFrom.x0Mm) + " to "
                   + um(found.jumpTo.waistUm) + " at x0 = " + mm(found.jumpTo.x0Mm)
                   + "; the smallest waist reached is " + um(thinnest.waistUm)
                   + ", at x0 = " + mm(thinnest.x0Mm));
        return false;
    }
    // The last draw is normally the one found; otherwise make it again.
    if (draw.values[x0] != found.x0Mm) {
        draw.values = request.values;
        draw.values[x0] = found.x0Mm;
        draw.result = simulate(draw.values, request, false);
    }
    draw.search = std::move(found);
    return true;
}

Json targetJson(const WaistSearchResult& s, double target)
{
    return {{"target_radius_um", target},
            {"x0_mm", s.x0Mm},
            {"waist_radius_um", s.waistUm},
            {"runs", s.samples.size()},
            {"monotonic", s.monotonic}};
}

}  // namespace

int runTaperSim(const CliRequest& request)
{
    if (request.opticsOutputs.modesAsked())
        return runModes(request);
    if (!request.sweeps.empty())
        return runSweepCommand(request);
    const OpticsRequest& optics = request.opticsOutputs;

    // Every file is opened before anything runs: a wrong path costs no run.
    auto open = [](const QString& path, const char* what, std::unique_ptr<OutputFile>& file) {
        if (path.isEmpty() || path == QLatin1String("-"))
            return true;
        file = std::make_unique<OutputFile>(path, what);
        return file->open();
    };
    std::unique_ptr<OutputFile> profileFile, outlineFile, recipeFile, adiabaticityFile,
        adiabaticityPlotFile, profilePlotFile, fitPlotFile;
    if (!open(request.profilePath, "profile", profileFile)
        || !open(request.outlinePath, "outline", outlineFile)
        || !open(optics.adiabaticityPath, "adiabaticity", adiabaticityFile)
        || !open(optics.adiabaticityPlotPath, "adiabaticity plot", adiabaticityPlotFile)
        || !open(optics.profilePlotPath, "profile plot", profilePlotFile)
        || !open(request.fit.recipePath, "recipe", recipeFile)
        || !open(request.fit.plotPath, "fit plot", fitPlotFile))
        return exit_output_failed;

    Draw draw;
    if (request.targetWaistUm) {
        if (!searchWaist(request, draw))
            return exit_unreachable;  // the files are left as they were
    } else if (request.fit.active()) {
        FitOutcome fitted;
        if (const int status = runFit(request, fitted); status != exit_ok)
            return status;
        draw.values = fitted.values;
        draw.result = fitted.result;
        draw.fit = std::move(fitted);
    } else {
        draw.values = request.values;
        draw.result = simulate(draw.values, request, request.progress);
    }
    const SimulationResult& result = draw.result;
    if (!result.initialised) {  // cannot happen within the segment range
        printError("the segment count exceeds the simulation's capacity");
        return exit_output_failed;
    }

    std::optional<AdiabaticityReport> adiabaticity;
    if (optics.adiabaticityAsked()) {
        AdiabaticityOutcome a = adiabaticityOf(request, draw.values, result);
        if (!a.report) {
            printError(a.error);
            return exit_output_failed;  // the files are left as they were
        }
        adiabaticity = std::move(a.report);
    }

    bool filesOk = true;
    if (adiabaticityFile)
        filesOk = adiabaticityFile->writeAll(adiabaticityCsv(*adiabaticity)) && filesOk;
    if (adiabaticityPlotFile)
        filesOk =
            writeAdiabaticityPlot(*adiabaticityPlotFile, *adiabaticity, optics.model, optics.plotSize)
            && filesOk;
    if (profilePlotFile)
        filesOk = writeProfilePlot(*profilePlotFile, result, optics.plotSize) && filesOk;
    if (profileFile) {
        const std::string csv = profileCsv(result.profile);
        if (profileFile->device().write(csv.data(), qint64(csv.size())) != qint64(csv.size())) {
            filesOk = profileFile->fail(profileFile->device().errorString());
        } else {
            filesOk = profileFile->commit() && filesOk;
        }
    }
    if (outlineFile) {
        QString why;
        const double r0 = toSimulation(draw.values).r0;
        if (!writeOutline(outlineFile->device(), request.outlineFormat, request.outlineSize,
                          result.profile, r0, why)) {
            filesOk = outlineFile->fail(why);
        } else {
            filesOk = outlineFile->commit() && filesOk;
        }
    }

    std::string recipe;
    if (!request.fit.recipePath.isEmpty()) {
        std::string why;
        if (!recipeCsv(draw.values, recipe, why)) {
            if (recipeFile)
                recipeFile->fail(QString::fromStdString(why));
            else
                printError("cannot write the recipe: " + why);
            filesOk = false;
        } else if (recipeFile) {
            if (recipeFile->device().write(recipe.data(), qint64(recipe.size()))
                != qint64(recipe.size()))
                filesOk = recipeFile->fail(recipeFile->device().errorString());
            else
                filesOk = recipeFile->commit() && filesOk;
        }
    }
    if (fitPlotFile)
        filesOk = writeFitPlot(*fitPlotFile, *draw.fit, request.fit.plotSize) && filesOk;

    std::optional<AnalyticComparison> analytic;
    if (request.compareAnalytic)
        analytic = compareWithAnalytic(draw.values, result);

    std::string out;
    if (request.profileToStdout() || optics.adiabaticityToStdout() || request.fit.recipeToStdout()) {
        out = request.profileToStdout()       ? profileCsv(result.profile)
              : optics.adiabaticityToStdout() ? adiabaticityCsv(*adiabaticity)
                                              : recipe;
        if (draw.search)
            printError("x0 = " + mm(draw.search->x0Mm) + " draws the waist radius to "
                       + um(draw.search->waistUm));
        if (draw.fit)
            printError(draw.fit->summary);
    } else if (request.json) {
        Json report = resultJson(draw.values, result);
        if (optics.opticsAsked())
            addOpticsParameters(report["parameters"], request.optics);
        if (analytic)
            report["analytic"] = analyticJson(*analytic);
        if (draw.search)
            report["target_waist"] = targetJson(*draw.search, *request.targetWaistUm);
        if (adiabaticity)
            report["adiabaticity"] = adiabaticityJson(*adiabaticity, optics.model);
        if (draw.fit) {
            report["fit"] = draw.fit->fit;
            if (!draw.fit->design.is_null())
                report["design"] = draw.fit->design;
        }
        out = jsonText(report);
    } else {
        if (draw.search)
            out += "x0 for a waist radius of " + shortestNumber(*request.targetWaistUm)
                   + " um: " + shortestNumber(draw.search->x0Mm) + " [mm]\n";
        if (draw.fit)
            out += draw.fit->text;
        out += resultLines(result);
        if (analytic)
            out += analyticLines(*analytic);
        if (adiabaticity)
            out += adiabaticityLine(*adiabaticity, optics.model);
    }
    writeStdout(out);
    const int status = flushStdout() ? exit_ok : exit_output_failed;
    if (status == exit_ok && filesOk && draw.fit && !draw.fit->converged) {
        printError("the fit did not converge (" + draw.fit->message
                   + "); the values shown are the best point found");
        return exit_not_converged;
    }
    return filesOk ? status : exit_output_failed;
}

}  // namespace taper
