#pragma once

#include "cli/OptionTable.h"

#include <QCommandLineParser>
#include <QString>

namespace taper {

struct CliRequest;

// The tolerance options, in the manual's order.
const OptionTable& toleranceOptions();

// Reads them into request.tolerance after the parameters, the fit's heat
// program, the optics and the transmission. Empty, or the one-line error.
QString parseTolerance(const QCommandLineParser& parser, CliRequest& request);

}  // namespace taper
