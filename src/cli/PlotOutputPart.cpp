#include "cli/PlotOutputPart.h"

#include "plot/ChartFile.h"

#include <QChart>

namespace taper {

bool PlotOutputPart::render(const CliRequest& request, const RunOutcome& run, QByteArray& out,
                            QString& why) const
{
    out = plotPicture([&] { return chart(request, run); }, path(request), plotSize(request), why);
    return !out.isEmpty();
}

}  // namespace taper
