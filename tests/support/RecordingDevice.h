#pragma once

// A paint device whose engine records the primitives that reach it: the
// lines in order, with the window, viewport, pen and antialiasing they came
// with, and a count of anything else. For the painting's and the view's tests.

#include <QLine>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <limits>
#include <vector>

// Logs the lines that reach the engine, in order, and anything else drawn.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) { }

    std::vector<QLine> lines;
    int floatLines = 0;
    int otherPrimitives = 0;
    QRect window;
    QRect viewport;
    bool antialiased = false;
    QPen pen;  // of the latest lines

    bool begin(QPaintDevice* /* device */) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& /* state */) override { }
    Type type() const override { return QPaintEngine::User; }

    void drawLines(const QLine* l, int count) override
    {
        lines.insert(lines.end(), l, l + count);
        window = painter()->window();
        viewport = painter()->viewport();
        antialiased = painter()->testRenderHint(QPainter::Antialiasing);
        pen = painter()->pen();
    }
    void drawLines(const QLineF* /* l */, int count) override { floatLines += count; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++otherPrimitives; }
    void drawRects(const QRect*, int) override { ++otherPrimitives; }
    void drawRects(const QRectF*, int) override { ++otherPrimitives; }
    void drawEllipse(const QRectF&) override { ++otherPrimitives; }
    void drawEllipse(const QRect&) override { ++otherPrimitives; }
    void drawPath(const QPainterPath&) override { ++otherPrimitives; }
    void drawPoints(const QPointF*, int) override { ++otherPrimitives; }
    void drawPoints(const QPoint*, int) override { ++otherPrimitives; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++otherPrimitives; }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { ++otherPrimitives; }
    void drawTextItem(const QPointF&, const QTextItem&) override { ++otherPrimitives; }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { ++otherPrimitives; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        ++otherPrimitives;
    }
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(int width, int height) : w(width), h(height) { }
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return w;
        case PdmHeight:
            return h;
        case PdmWidthMM:
            return w * 254 / 960;
        case PdmHeightMM:
            return h * 254 / 960;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int w;
    int h;
};
