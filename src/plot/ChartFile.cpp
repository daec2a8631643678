#include "plot/ChartFile.h"

#include <QChart>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QSaveFile>
#include <QTextDocumentFragment>

#include <stdexcept>

namespace taper {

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

}  // namespace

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

QByteArray chartPicture(QChart& chart, PictureFormat format, QSize size, QString& error)
{
    if (const QString bad = validatePlotSize(size); !bad.isEmpty()) {
        error = bad;
        return {};
    }
    SceneLease lease(chart, size);
    const PictureText text{QTextDocumentFragment::fromHtml(chart.title()).toPlainText(),
                           QStringLiteral("Plot made by taper-sim")};
    return renderPicture(
        format, size, text,
        [&](QPainter& painter) {
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
            lease.render(painter, size);
        },
        error);
}

QByteArray plotPicture(const std::function<std::unique_ptr<QChart>()>& makeChart,
                       const QString& path, QSize size, QString& error)
{
    std::unique_ptr<QChart> chart;
    try {
        chart = makeChart();
    } catch (const std::invalid_argument& e) {
        error = QString::fromStdString(e.what());
        return {};
    }
    return chartPicture(*chart, pictureFormatFor(path).value_or(PictureFormat::png), size, error);
}

QString saveChart(QChart& chart, const QString& path, QSize size)
{
    const std::optional<PictureFormat> format = pictureFormatFor(path);
    if (!format)
        return failure(path, QStringLiteral("the name must end in .png or .svg"));
    QString error;
    const QByteArray data = chartPicture(chart, *format, size, error);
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

}  // namespace taper
