// --transmission-of: the transmission of a profile given as a file, with
// the outputs --transmission gives a draw's, less the resolution error
// (there is no draw to refine).
#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"
#include "cli/OutputFile.h"
#include "cli/Report.h"
#include "cli/TransmissionCommand.h"
#include "text/NumberText.h"

#include <cmath>
#include <exception>
#include <memory>

namespace taper {

namespace {

// Dereferences request.transmission.measuredTaper unchecked, so parsing must have read the profile
// first. A non-empty halfProfile takes precedence over the z_um and radius_um columns.
TransmissionResult measuredTransmission(const CliRequest& request, bool recordPowers)
{
    const MeasuredTaper& m = *request.transmission.measuredTaper;
    TransmissionOptions options = request.transmission.options();
    options.recordPowers = recordPowers;
    const FiberOptics fiber = toOptics(request.optics);
    // r0 still comes from the request's values, although the radii along z come from the file.
    const double r0 = toSimulation(request.values).r0;
    if (!m.halfProfile.empty())  // as drawn: the draw's own figure
        return computeTransmission(m.halfProfile, fiber, r0, options);
    return computeTransmission(TaperPath{m.z_um, m.radius_um}, fiber, r0, options);
}

std::string figureLine(const TransmissionResult& t)
{
    // fundamental is a fraction of the power, so 0.9997 is shown as 99.97 percent.
    return "Transmission: " + fixedNumber(100 * t.fundamental, 4) + " % in the fundamental mode (loss "
           + significantNumber(t.loss_db, 3) + " dB)\n";
}

std::string report(const CliRequest& request, const TransmissionResult& t)
{
    if (!request.json)
        return figureLine(t);
    Json json;
    Json& parameters = json["parameters"] = Json::object();
    constexpr int r0 = parameterAt("r0");
    // Of the form values only r0 enters this calculation, so it is the only one reported, next to
    // the optics.
    parameters[std::string(parameterTable[r0].name)] = request.values[r0];
    addOpticsParameters(parameters, request.optics);
    json["transmission"] = transmissionFigureJson(t, request.transmission.model);
    json["transmission"]["profile"] = request.transmission.ofPath.toStdString();
    return jsonText(json);
}

}  // namespace

int runTransmissionOf(const CliRequest& request)
{
    const TransmissionRequest& asked = request.transmission;
    std::unique_ptr<OutputFile> powers;
    // Opened before the modes are solved, so an unwritable path ends the command without the
    // computation. powers stays null when no table is asked for or it goes to standard output.
    if (asked.asked() && !asked.toStdout()) {
        powers = std::make_unique<OutputFile>(asked.path, "transmission table");
        if (!powers->open())
            return exit_output_failed;
    }
    TransmissionResult t;
    try {
        t = measuredTransmission(request, asked.asked());
    } catch (const std::exception& e) {  // a waist too thin to solve
        printError("--transmission-of " + local(asked.ofPath) + ": " + e.what());
        return exit_failed;
    }
    // A non-finite figure raises no exception, so without this test it would be written out with a
    // success status.
    if (!std::isfinite(t.fundamental)) {
        printError("--transmission-of " + local(asked.ofPath) + ": the transmission is not finite");
        return exit_failed;
    }
    bool ok = true;
    if (powers)
        ok = powers->writeAll(transmissionCsv(t));
    // With "-" the table replaces the report, keeping standard output pure CSV. A failed file
    // write does not suppress this output, but still decides the exit status below.
    writeStdout(asked.toStdout() ? transmissionCsv(t) : report(request, t));
    const int status = flushStdout() ? exit_ok : exit_output_failed;
    return ok ? status : exit_output_failed;
}

}  // namespace taper
