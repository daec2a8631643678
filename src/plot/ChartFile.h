#pragma once

#include "paint/PictureFile.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QChart;

namespace taper {

// Writing a chart to a picture file. A chart is a QGraphicsWidget, so every
// function here and every plot built on it needs a QApplication (a
// QGuiApplication is not enough); the offscreen platform is fine.

inline constexpr QSize defaultPlotSize{1000, 700};  // pixels
inline constexpr int minPlotSide = 200;             // pixels: room for axes and legend
inline constexpr int maxPlotSide = 10000;           // pixels, either direction

// Empty when size is a picture size the plots accept, otherwise one line.
QString validatePlotSize(QSize size);

// Lays the chart out at size pixels and renders it as a picture file's
// bytes; empty, with error set to one line, when the size is refused or the
// picture could not be made.
QByteArray chartPicture(QChart& chart, PictureFormat format, QSize size, QString& error);

// Lays the chart out at size pixels and writes it to path as PNG (white
// background, antialiased) or SVG (size stated in pixels), chosen by the
// extension. The file is written whole or not at all. Returns an empty
// string, or one line naming the file and what went wrong. The chart is
// resized and briefly placed in a scene of its own; it stays the caller's.
QString saveChart(QChart& chart, const QString& path, QSize size = defaultPlotSize);

// The bytes of the chart that makeChart builds, in the format path's
// extension names (PNG when it names none); empty, with error set to one
// line, when makeChart throws std::invalid_argument or the picture cannot
// be made.
QByteArray plotPicture(const std::function<std::unique_ptr<QChart>()>& makeChart,
                       const QString& path, QSize size, QString& error);

}  // namespace taper
