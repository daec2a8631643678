#pragma once

#include "cli/CliRequest.h"
#include "cli/OptionTable.h"

#include <QString>
#include <QStringList>

namespace taper {

struct CliParse {
    enum class Status { run, help, error };
    Status status = Status::run;
    CliRequest request;
    QString text;  // the manual, or the one-line error (without the program name)
};

// Parses the arguments (the first is the program name). Every value is
// checked against its parameter's range and kind; nothing is clamped or
// rounded. Options are --name (or -name) with the value as the next argument
// or after '='.
CliParse parseCommandLine(const QStringList& arguments);

// The manual that --help prints.
QString manualText();

// The options of a single run's draw and outputs: --params, then --json,
// --profile and the rest of the manual's "Output", then the studies
// (--sweep, --jobs, --target-waist).
const OptionTable& parameterFileOptions();
const OptionTable& outputOptions();
const OptionTable& studyOptions();

}  // namespace taper
