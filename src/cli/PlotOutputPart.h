#pragma once

#include "cli/OutputPart.h"

#include <QSize>

#include <memory>

class QChart;

namespace taper {

// A part that writes a chart of the run to its file, PNG or SVG by the
// path's extension: it names its option, path and noun, says what the
// chart needs, and builds the chart; a chart that throws
// std::invalid_argument is reported as why the file cannot be written.
class PlotOutputPart : public OutputPart {
public:
    bool drawsPicture() const final { return true; }
    bool render(const CliRequest& request, const RunOutcome& run, QByteArray& out,
                QString& why) const final;

protected:
    virtual std::unique_ptr<QChart> chart(const CliRequest& request, const RunOutcome& run) const = 0;
    virtual QSize plotSize(const CliRequest& request) const = 0;
};

}  // namespace taper
