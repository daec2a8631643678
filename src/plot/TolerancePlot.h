#pragma once

#include <QString>

#include <memory>
#include <span>

class QChart;

namespace taper {

// One figure's spread over the samples of a tolerance study, as a box: the
// 5 % and 95 % percentiles as whiskers, the quartiles as the box and the
// median across it, each in percent away from the median.
struct ToleranceBox {
    QString label;  // "waist diameter"
    double p5 = 0, p25 = 0, p50 = 0, p75 = 0, p95 = 0;
};

// The boxes side by side on one axis of percent, so that the figures a
// drift moves stand out from those it leaves alone. Throws
// std::invalid_argument when no box has finite values.
std::unique_ptr<QChart> toleranceChart(std::span<const ToleranceBox> boxes, const QString& title);

}  // namespace taper
