#include "ChartFile.h"

#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextDocumentFragment>

namespace {

// Holds the chart in a scene for one rendering and hands it back after, so
// the scene does not delete it.
class SceneLease {
public:
    SceneLease(QChart& leased, QSize size) : chart(leased)
    {
        scene.addItem(&leased);
        leased.setPos(0, 0);
        leased.resize(size);
        scene.setSceneRect(0, 0, size.width(), size.height());
        // Axis ticks and labels are placed when the layout runs, which a
        // chart normally waits for the event loop to do.
        if (leased.layout())
            leased.layout()->activate();
        QCoreApplication::processEvents();
    }
    ~SceneLease() { scene.removeItem(&chart); }
    SceneLease(const SceneLease&) = delete;
    SceneLease& operator=(const SceneLease&) = delete;

    void render(QPainter& painter, QSize size)
    {
        const QRectF area(0, 0, size.width(), size.height());
        scene.render(&painter, area, area);
    }

private:
    QChart& chart;
    QGraphicsScene scene;
};

QString failure(const QString& path, const QString& why)
{
    return QStringLiteral("cannot write the plot '%1': %2").arg(path, why);
}

QByteArray pngData(SceneLease& lease, QSize size, QString& error)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        error = QStringLiteral("not enough memory for a %1x%2 picture")
                    .arg(size.width())
                    .arg(size.height());
        return {};
    }
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                               | QPainter::SmoothPixmapTransform);
        lease.render(painter, size);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        error = QStringLiteral("the PNG could not be encoded");
    return data;
}

QByteArray svgData(SceneLease& lease, QSize size, const QString& title, QString& error)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    svg.setDescription(QStringLiteral("Plot made by taper-sim"));
    {
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = QStringLiteral("the SVG could not be started");
            return {};
        }
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        lease.render(painter, size);
    }
    // QSvgGenerator states the size in millimetres at its resolution, which
    // viewers turn back into pixels at theirs; the plot was asked for in
    // pixels, so it says pixels.
    static const QRegularExpression sizeAttributes(
        QStringLiteral(R"(<svg width="[^"]*" height="[^"]*")"));
    const QRegularExpressionMatch m = sizeAttributes.match(QString::fromLatin1(data.left(400)));
    if (m.hasMatch())
        data.replace(m.capturedStart(), m.capturedLength(),
                     QStringLiteral(R"(<svg width="%1" height="%2")")
                         .arg(size.width())
                         .arg(size.height())
                         .toLatin1());
    return data;
}

} // namespace

std::optional<PlotFormat> plotFormatFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return PlotFormat::png;
    if (suffix == QLatin1String("svg"))
        return PlotFormat::svg;
    return std::nullopt;
}

QString validatePlotSize(QSize size)
{
    if (size.width() < minPlotSide || size.height() < minPlotSide || size.width() > maxPlotSide
        || size.height() > maxPlotSide)
        return QStringLiteral("plot size %1x%2 pixels is outside %3..%4 in either direction")
            .arg(size.width())
            .arg(size.height())
            .arg(minPlotSide)
            .arg(maxPlotSide);
    return {};
}

QString saveChart(QChart& chart, const QString& path, QSize size)
{
    const std::optional<PlotFormat> format = plotFormatFor(path);
    if (!format)
        return failure(path, QStringLiteral("the name must end in .png or .svg"));
    if (const QString bad = validatePlotSize(size); !bad.isEmpty())
        return failure(path, bad);

    QString error;
    QByteArray data;
    {
        SceneLease lease(chart, size);
        data = *format == PlotFormat::png ? pngData(lease, size, error)
                                          : svgData(lease, size, QTextDocumentFragment::fromHtml(chart.title()).toPlainText(), error);
    }
    if (!error.isEmpty())
        return failure(path, error);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, file.errorString());
    if (file.write(data) != data.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return failure(path, why);
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return {};
}
