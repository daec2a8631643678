#include "cli/TaperSimCommand.h"

#include "cli/Draw.h"
#include "cli/FitCommand.h"
#include "cli/OpticsCommand.h"
#include "cli/OutputFile.h"
#include "cli/OutputPart.h"
#include "cli/SweepCommand.h"
#include "cli/ToleranceCommand.h"
#include "cli/TransmissionCommand.h"
#include "cli/WaistSearchCommand.h"
#include "text/GlassWarnings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace taper {

namespace {

// The asked parts, each with its file (null for standard output or none).
struct AskedPart {
    const OutputPart* part;
    std::unique_ptr<OutputFile> file;
    bool toStdout;
};

// Every file is opened before anything runs: a wrong path costs no run.
bool openOutputs(const CliRequest& request, std::vector<AskedPart>& asked)
{
    for (const OutputPart* part : outputParts()) {
        if (!part->asked(request))
            continue;
        const QString path = part->path(request);
        AskedPart a{part, nullptr, path == QLatin1String("-")};
        if (!path.isEmpty() && !a.toStdout) {
            a.file = std::make_unique<OutputFile>(path, part->noun());
            if (!a.file->open())
                return false;
        }
        asked.push_back(std::move(a));
    }
    return true;
}

bool traceAsked(const std::vector<AskedPart>& asked)
{
    return std::any_of(asked.begin(), asked.end(),
                       [](const AskedPart& a) { return a.part->needsTrace(); });
}

// The trace of run.values; false after its error.
bool trace(const CliRequest& request, RunOutcome& run, bool progress)
{
    TraceAttempt t = traceOf(request, run.draw, progress);
    if (!t.trace) {
        printError("cannot compute the transmission trace: " + t.error);
        return false;
    }
    run.trace = std::move(t.trace);
    return true;
}

// Why the draw's figures cannot be reported: one that is not finite (a
// heat program or parameters whose arithmetic left a double's range) is
// no result. Empty when they all are.
std::string drawFault(const CliRequest& request, const RunOutcome& run)
{
    const SimulationResult& r = run.result;
    const ProfileFigures& f = r.figures;
    for (const double v : {r.half_length_um, f.fiber_length, f.taper_length, f.waist_diameter,
                           f.steepest_angle, r.peak_temp_k})
        if (!std::isfinite(v))
            return std::string("the draw gave no finite result: ")
                   + (run.draw.heat.replacesPolynomial() ? "the " + request.heatOption().toStdString() + " program's"
                                                         : std::string("the parameters'"))
                   + " lengths leave the range of the simulation's arithmetic";
    return {};
}

// The draw that the outputs describe: of a waist search, of a fit, or of the
// parameters given (with the trace when a part needs it: the same draw).
// exit_ok, or the status to end with.
int draw(const CliRequest& request, const std::vector<AskedPart>& asked, RunOutcome& run)
{
    if (request.targetWaistUm) {
        if (!searchWaist(request, run))
            return exit_unreachable;  // the files are left as they were
        run.draw = request.drawAt(run.values);
    } else if (request.fit.active()) {
        FitOutcome fitted;
        if (const int status = runFit(request, fitted); status != exit_ok)
            return status;
        run.values = fitted.values;
        run.result = fitted.result;
        run.draw = request.drawAt(run.values).withHeat(fitted.heat);
        run.fit = std::move(fitted);
    } else if (traceAsked(asked)) {
        run.values = request.values;
        run.draw = request.drawAt(run.values);
        if (!trace(request, run, request.progress))
            return exit_failed;
        run.result = run.trace->draw;
    } else {
        run.values = request.values;
        run.draw = request.drawAt(run.values);
        run.result = simulate(run.draw, request.progress);
    }
    if (!run.result.initialised) {  // cannot happen within the segment range
        printError("the segment count exceeds the simulation's capacity");
        return exit_failed;
    }
    if (const std::string why = drawFault(request, run); !why.empty()) {
        printError(why);
        return exit_failed;  // the files are left as they were
    }
    run.warnings = glassWarnings(run.draw.params, run.result);
    for (const std::string& w : run.warnings)
        printError("warning: " + w);
    return exit_ok;
}

// What the asked parts need beyond the draw, computed once.
int computeNeeds(const CliRequest& request, const std::vector<AskedPart>& asked, RunOutcome& run)
{
    const bool adiabaticity = std::any_of(
        asked.begin(), asked.end(), [](const AskedPart& a) { return a.part->needsAdiabaticity(); });
    if (adiabaticity) {
        AdiabaticityOutcome a = adiabaticityOf(request, run.values, run.result);
        if (!a.report) {
            printError(a.error);
            return exit_failed;  // the files are left as they were
        }
        run.adiabaticity = std::move(a.report);
    }
    const bool transmission = std::any_of(
        asked.begin(), asked.end(), [](const AskedPart& a) { return a.part->needsTransmission(); });
    if (transmission) {
        // The powers along z only for the table that prints them.
        const bool table = std::any_of(asked.begin(), asked.end(), [](const AskedPart& a) {
            return a.part->needsTransmission() && !a.part->option().isEmpty();
        });
        TransmissionAttempt t = transmissionOf(request, run.draw, run.result, table);
        if (!t.outcome) {
            printError("cannot compute the transmission: " + t.error);
            return exit_failed;  // the files are left as they were
        }
        run.transmission = std::move(t.outcome);
    }
    // A searched or fitted taper: its pull is drawn again for the trace.
    if (traceAsked(asked) && !run.trace && !trace(request, run, false))
        return exit_failed;
    const bool spectrum = std::any_of(asked.begin(), asked.end(),
                                      [](const AskedPart& a) { return a.part->needsSpectrum(); });
    if (spectrum) {
        SpectrumAttempt s = spectrumOf(request, run.values, run.result);
        if (!s.spectrum) {
            printError("cannot compute the spectrum: " + s.error);
            return exit_failed;  // the files are left as they were
        }
        run.spectrum = std::move(s.spectrum);
    }
    const bool tolerance = std::any_of(asked.begin(), asked.end(),
                                       [](const AskedPart& a) { return a.part->needsTolerance(); });
    if (tolerance) {
        if (const std::string why = studyTolerance(request, run, request.progress); !why.empty()) {
            printError(why);
            return exit_failed;  // the files are left as they were
        }
    }
    return exit_ok;
}

// Writes every file, and renders the part that holds standard output into
// out. False when one failed (each failure is reported).
bool writeOutputs(const CliRequest& request, std::vector<AskedPart>& asked, const RunOutcome& run,
                  std::string& out)
{
    bool ok = true;
    for (AskedPart& a : asked) {
        if (!a.file && !a.toStdout)
            continue;
        QByteArray bytes;
        QString why;
        const bool rendered = a.part->render(request, run, bytes, why);
        if (a.file)
            ok = (rendered ? a.file->writeAll(bytes) : a.file->fail(why)) && ok;
        else if (rendered)
            out = bytes.toStdString();
        else
            ok = false, printError("cannot write the " + a.part->noun() + ": " + local(why));
    }
    return ok;
}

// The report on standard output when no file holds it: JSON, or the four
// results with the parts' lines around them.
std::string report(const CliRequest& request, const std::vector<AskedPart>& asked, const RunOutcome& run)
{
    if (request.json) {
        Json json = resultJson(run.values, run.result);
        for (const AskedPart& a : asked)
            a.part->addJson(request, run, json);
        return jsonText(json);
    }
    std::string before, after;
    for (const AskedPart& a : asked)
        a.part->addLines(request, run, before, after);
    return before + resultLines(run.result) + after;
}

}  // namespace

int runTaperSim(const CliRequest& request)
{
    if (request.opticsOutputs.modesAsked())
        return runModes(request);
    if (request.transmission.ofAsked())
        return runTransmissionOf(request);
    if (!request.sweeps.empty())
        return runSweepCommand(request);

    std::vector<AskedPart> asked;
    if (!openOutputs(request, asked))
        return exit_output_failed;
    RunOutcome run;
    if (const int status = draw(request, asked, run); status != exit_ok)
        return status;
    if (const int status = computeNeeds(request, asked, run); status != exit_ok)
        return status;

    std::string out;
    const bool filesOk = writeOutputs(request, asked, run, out);
    const bool stdoutTaken =
        std::any_of(asked.begin(), asked.end(), [](const AskedPart& a) { return a.toStdout; });
    if (stdoutTaken) {
        for (const AskedPart& a : asked)
            a.part->noteOnStderr(request, run);
    } else {
        out = report(request, asked, run);
    }
    for (const AskedPart& a : asked)
        a.part->warn(request, run);
    writeStdout(out);
    const int status = flushStdout() ? exit_ok : exit_output_failed;
    if (status == exit_ok && filesOk && run.fit && !run.fit->converged) {
        printError("the fit did not converge (" + run.fit->message
                   + "); the values shown are the best point found");
        return exit_not_converged;
    }
    return filesOk ? status : exit_output_failed;
}

}  // namespace taper
