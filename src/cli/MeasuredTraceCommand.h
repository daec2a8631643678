#pragma once

#include "cli/OptionTable.h"
#include "fit/MeasuredTrace.h"

#include <QCommandLineParser>
#include <QString>

#include <memory>

namespace taper {

struct CliRequest;

// A lab's photodiode trace beside the simulated one: --measured-trace and
// the time axis options that --to-trace shares (--pull-speed, --trace-start).
const OptionTable& measuredTraceOptions();

// Reads --measured-trace into request.transmission after the transmission's
// own options, and checks what it goes with. Empty, or the one-line error.
QString parseMeasuredTrace(const QCommandLineParser& parser, CliRequest& request);

// The pull speed and start time of a time axis, from --pull-speed and
// --trace-start. Empty, or the one-line error.
QString readPullOptions(const QCommandLineParser& parser, MeasuredTraceOptions& options);
// The trace at path read with options; empty, or the reader's one-line error.
QString readMeasuredTraceFile(const QString& path, const MeasuredTraceOptions& options,
                              std::shared_ptr<const MeasuredTrace>& out);

}  // namespace taper
