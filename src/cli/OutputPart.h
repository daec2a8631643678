#pragma once

#include "cli/CliRequest.h"
#include "cli/Report.h"
#include "cli/RunOutcome.h"

#include <QByteArray>
#include <QString>

#include <span>
#include <string>

namespace taper {

// One output of a single run: a file (or standard output), JSON members,
// result lines, or several of these. It declares what the command checks
// before anything runs (its option and path, what it needs) and writes
// itself after the run. Registered in outputParts() (Outputs.cpp).
class OutputPart {
public:
    virtual ~OutputPart() = default;

    // --- The declaration.
    // The option that names the part's file ("--profile"); empty for a part
    // without a file.
    virtual QString option() const { return {}; }
    // The path given: empty when not asked, "-" for standard output.
    virtual QString path(const CliRequest&) const { return {}; }
    // Whether the part is in this run: by default, when its path is given.
    virtual bool asked(const CliRequest& request) const { return !path(request).isEmpty(); }
    // Needs the optics' adiabaticity of the draw.
    virtual bool needsAdiabaticity() const { return false; }
    // Needs the transmission of the draw.
    virtual bool needsTransmission() const { return false; }
    // Needs the transmission during the draw.
    virtual bool needsTrace() const { return false; }
    // Needs the final taper's transmission against the wavelength.
    virtual bool needsSpectrum() const { return false; }
    // Needs the tolerance study around the draw.
    virtual bool needsTolerance() const { return false; }
    // Paints a picture: the process needs a QApplication.
    virtual bool drawsPicture() const { return false; }

    // --- Writing, after the run.
    // What "cannot write the ... to" names ("profile").
    virtual std::string noun() const { return {}; }
    // The bytes of the part's file or of standard output; false, with why,
    // when they cannot be made.
    virtual bool render(const CliRequest&, const RunOutcome&, QByteArray&, QString& why) const
    {
        why = QStringLiteral("nothing to write");
        return false;
    }
    // Members added to the --json report.
    virtual void addJson(const CliRequest&, const RunOutcome&, Json& /*report*/) const { }
    // Lines printed before and after the four results.
    virtual void addLines(const CliRequest&, const RunOutcome&, std::string& /*before*/,
                          std::string& /*after*/) const
    {
    }
    // Lines on standard error while another part's file holds standard output.
    virtual void noteOnStderr(const CliRequest&, const RunOutcome&) const { }
    // Warnings on standard error, whatever holds standard output.
    virtual void warn(const CliRequest&, const RunOutcome&) const { }
};

// The one instance of a part class, which its accessor (profileOutput(),
// ...) returns.
template <class Part>
const OutputPart& onePart()
{
    static const Part part;
    return part;
}

// Every part, in the order files are opened and written, paths compared,
// JSON members added and lines printed.
std::span<const OutputPart* const> outputParts();

}  // namespace taper
