// What taper-sim writes besides the four lines: the profile CSV, outline
// pictures, the analytic comparison and the progress bar.
#include "TaperSimProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace {

struct ProfileRow {
    int index;
    double z, radius, length, temperature;
};

// Parses the CSV strictly: the header, then five numbers a row.
bool parseProfile(const QByteArray& csv, std::vector<ProfileRow>& rows, QByteArray& why)
{
    QList<QByteArray> lines = csv.split('\n');
    if (lines.isEmpty() || lines.takeFirst() != "index,z_um,radius_um,length_um,temperature_k") {
        why = "header";
        return false;
    }
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(',');
        bool ok[5] = {};
        if (f.size() != 5) {
            why = line;
            return false;
        }
        rows.push_back({f[0].toInt(&ok[0]), f[1].toDouble(&ok[1]), f[2].toDouble(&ok[2]),
                        f[3].toDouble(&ok[3]), f[4].toDouble(&ok[4])});
        for (bool b : ok)
            if (!b) {
                why = line;
                return false;
            }
    }
    return true;
}

// Darkest row of column x within [y0, y1): where the outline crosses it.
int darkestRow(const QImage& image, int x, int y0, int y1)
{
    int best = y0, bestGray = 256;
    for (int y = y0; y < y1; ++y) {
        const int g = qGray(image.pixel(x, y));
        if (g < bestGray) {
            bestGray = g;
            best = y;
        }
    }
    return best;
}

}  // namespace

class CliOutputTest : public QObject {
    Q_OBJECT

    static constexpr int segments = 400;

private slots:
    void profileCsvHoldsTheDrawnHalfFiber_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("L0");
        QTest::newRow("defaults") << QStringList{} << 10.0 << 10.0;
        QTest::newRow("growing zone")
            << QStringList{"--L1", "0.7", "--x0", "25", "--L0", "4"} << 25.0 << 4.0;
    }

    void profileCsvHoldsTheDrawnHalfFiber()
    {
        QFETCH(QStringList, args);
        QFETCH(double, x0);
        QFETCH(double, L0);
        args << "--segments" << QString::number(segments) << "--steps"
             << "200";
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("profile.csv"));
        const Run r = taperSim(args + QStringList{"--profile", file, "--json"});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject o = r.json();  // results still on stdout
        QVERIFY(o.contains(QStringLiteral("min_radius_um")));
        // Nothing on stderr but the warnings the JSON lists (the growing
        // zone's last pass is too cold to soften the glass).
        QByteArray warned;
        for (const QJsonValue w : o.value(QStringLiteral("warnings")).toArray())
            warned += "taper-sim: warning: " + w.toString().toUtf8() + "\n";
        QCOMPARE(r.err, warned);

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        std::vector<ProfileRow> rows;
        QByteArray why;
        QVERIFY2(parseProfile(f.readAll(), rows, why), why.constData());
        QCOMPARE(int(rows.size()), segments);

        // Volume: the draw keeps radius^2 x length of every segment, so the
        // sum equals r0^2 x the initial half length, laid out with lengths
        // proportional to (n - i)^2: (L0 + x0) / 2 x 3.6 x sum k^2 / n^3.
        const double n = segments, r0 = 63;
        const double initialLength =
            (L0 + x0) * 1000 / 2 * 3.6 * (n * (n + 1) * (2 * n + 1) / 6) / (n * n * n);
        double volume = 0, z = 0, minRadius = r0;
        for (int i = 0; i < segments; ++i) {
            const ProfileRow& row = rows[i];
            QCOMPARE(row.index, i);
            // z is where the segment starts: 0, then rising by each length.
            QVERIFY2(std::fabs(row.z - z) <= 1e-12 * (z + 1), qPrintable(QString::number(i)));
            QVERIFY(row.length > 0);
            volume += row.radius * row.radius * row.length;
            z += row.length;
            if (i > 0)
                minRadius = std::min(minRadius, row.radius);
        }
        QVERIFY2(std::fabs(volume / (r0 * r0 * initialLength) - 1) < 1e-9,
                 qPrintable(QString::number(volume / (r0 * r0 * initialLength) - 1)));
        QVERIFY(std::fabs(z / o.value(QStringLiteral("half_length_um")).toDouble() - 1) < 1e-12);
        QCOMPARE(minRadius, o.value(QStringLiteral("min_radius_um")).toDouble());
        // The centre is the hottest, thinnest part of the heat zone; the outer end stays cold.
        QCOMPARE(rows.front().temperature, 295.0);
        QCOMPARE(rows.back().temperature, o.value(QStringLiteral("peak_temp_k")).toDouble());
    }

    void profileToStandardOutputIsTheWholeOutput()
    {
        const Run r = taperSim({"--profile", "-", "--segments", "100", "--steps", "100"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        const QList<QByteArray> lines = r.lines();
        QCOMPARE(lines.size(), 101);
        QCOMPARE(lines.front(), QByteArray("index,z_um,radius_um,length_um,temperature_k"));
        QVERIFY(lines.back().startsWith("99,"));
    }

    void outlineIsTheViewsDrawing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("png") << "outline.png";
        QTest::newRow("svg") << "outline.SVG";  // the extension in any case
    }

    void outlineIsTheViewsDrawing()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        const QString csv = dir.filePath(QStringLiteral("p.csv"));
        constexpr int width = 600, height = 300;
        // No display and no platform named: taper-sim must choose one itself.
        // (3.5 W: at 3 W the last pass of so long a draw is too cold to soften
        // the glass, and says so.)
        const Run r =
            taperSim({"--segments", QString::number(segments), "--steps", "200", "--x0", "20",
                      "--laserpower", "3.5", "--outline", path, "--size", "600x300", "--profile", csv},
                     [](QProcess& p) {
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                         for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                             env.remove(QLatin1String(v));
                         p.setProcessEnvironment(env);
                     });
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.lines().size(), 5);

        QImage image;
        if (file.endsWith(QLatin1String(".png"))) {
            QVERIFY(image.load(path, "PNG"));
        } else {
            QSvgRenderer svg(path);
            QVERIFY(svg.isValid());
            QCOMPARE(svg.defaultSize(), QSize(width, height));
            image = QImage(width, height, QImage::Format_RGB32);
            image.fill(Qt::red);  // the picture must paint its own background
            QPainter painter(&image);
            svg.render(&painter);
        }
        QCOMPARE(image.size(), QSize(width, height));

        std::vector<ProfileRow> rows;
        QByteArray why;
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(parseProfile(f.readAll(), rows, why), why.constData());

        // Where the view puts the outline: the half-profile over the left
        // half, point i at x = 500 (z_i - z_1) / (z_n - z_1) of a 1000-unit
        // width (segment 0's length is not drawn), a radius r at 500 - 450 r / r0
        // of 1000 units of height; mirrored right and below.
        const double z1 = rows[1].z, zEnd = rows.back().z + rows.back().length;
        const double sx = width / 1000.0, sy = height / 1000.0;
        int checked = 0;
        for (std::size_t i = 1; i + 1 < rows.size(); i += 40) {
            const double xu = 500 * (rows[i].z + rows[i].length - z1) / (zEnd - z1);
            const int x = int(xu * sx);
            const double y = (500 - 450 * rows[i].radius / 63) * sy;
            // A steep stretch of outline crosses a column over several rows.
            const double slope = std::fabs((rows[i + 1].radius - rows[i - 1].radius) * 450 / 63 * sy
                                           / (500 * (rows[i + 1].z - rows[i - 1].z) / (zEnd - z1) * sx));
            const int top = darkestRow(image, x, 0, height / 2);
            QVERIFY2(
                std::fabs(top - y) <= 2 + slope,
                qPrintable(QStringLiteral("x %1: outline at %2, expected %3").arg(x).arg(top).arg(y)));
            // The view's default pen is one unit of the 1000-unit window:
            // here less than a pixel, so antialiased grey, not black.
            QVERIFY2(qGray(image.pixel(x, top)) < 200, "the outline is dark");
            // Mirrored about the centre line and about the taper centre.
            QVERIFY(std::abs(darkestRow(image, x, height / 2, height) - (height - 1 - top)) <= 2);
            QVERIFY(std::abs(darkestRow(image, width - 1 - x, 0, height / 2) - top) <= 2);
            // White inside the fiber and outside it.
            QCOMPARE(image.pixel(x, height / 2), qRgb(255, 255, 255));
            QCOMPARE(image.pixel(x, 1), qRgb(255, 255, 255));
            ++checked;
        }
        QVERIFY(checked >= 8);
    }

    void analyticComparisonAtHighResolution_data()
    {
        QTest::addColumn<double>("a");
        QTest::newRow("a = 0: fixed zone") << 0.0;
        QTest::newRow("a = 0.5: growing zone") << 0.5;
        QTest::newRow("a = -0.3: shrinking zone") << -0.3;
    }

    void analyticComparisonAtHighResolution()
    {
        QFETCH(double, a);
        const Run r = taperSim({"--segments", "20000", "--steps", "2000", "--laserpower", "20", "--L1",
                                QString::number(a), "--compare-analytic", "--json"});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject o = r.json();
        const QJsonObject an = o.value(QStringLiteral("analytic")).toObject();
        QVERIFY(an.value(QStringLiteral("applies")).toBool());

        // The ideal draw, worked out here: r0 = 63 um, L0 = x = 10000 um.
        const double r0 = 63, L0 = 10000, x = 10000;
        const double waist =
            a == 0 ? r0 * std::exp(-x / (2 * L0)) : r0 * std::pow(1 + a * x / L0, -1 / (2 * a));
        const double length = x + L0;
        QVERIFY(std::fabs(an.value(QStringLiteral("waist_radius_um")).toDouble() / waist - 1) < 1e-12);
        QCOMPARE(an.value(QStringLiteral("taper_length_um")).toDouble(), length);

        // The model agrees within a fraction of a percent, and says by how much.
        const double modelWaist = o.value(QStringLiteral("min_radius_um")).toDouble();
        const double modelLength = o.value(QStringLiteral("taper_length_um")).toDouble();
        QVERIFY2(std::fabs(modelWaist / waist - 1) < 0.002, qPrintable(QString::number(modelWaist)));
        QVERIFY2(std::fabs(modelLength / length - 1) < 0.002, qPrintable(QString::number(modelLength)));
        QVERIFY(std::fabs(an.value(QStringLiteral("waist_deviation_percent")).toDouble()
                          - 100 * (modelWaist / waist - 1))
                < 1e-9);
        QVERIFY(std::fabs(an.value(QStringLiteral("taper_length_deviation_percent")).toDouble()
                          - 100 * (modelLength / length - 1))
                < 1e-9);
    }

    void analyticComparisonSaysWhenItDoesNotApply_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("why");
        QTest::newRow("quadratic zone") << QStringList{"--L2", "0.5"} << QByteArray("L2 to L5");
        QTest::newRow("fifth-order zone") << QStringList{"--L5", "-1"} << QByteArray("L2 to L5");
        QTest::newRow("zone shrinks to nothing") << QStringList{"--L1", "-1.5"} << QByteArray("shrinks");
    }

    void analyticComparisonSaysWhenItDoesNotApply()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, why);
        args << "--segments"
             << "100"
             << "--steps"
             << "100"
             << "--compare-analytic";
        const Run text = taperSim(args);
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.lines().size(), 6);  // the five results, then why not
        QVERIFY(text.lines()[5].startsWith("Analytic comparison: does not apply"));
        QVERIFY2(text.lines()[5].contains(why), text.lines()[5].constData());
        const Run json = taperSim(args << "--json");
        const QJsonObject an = json.json().value(QStringLiteral("analytic")).toObject();
        QCOMPARE(an.value(QStringLiteral("applies")).toBool(true), false);
        QVERIFY(an.value(QStringLiteral("reason")).toString().contains(QString::fromLatin1(why)));
    }

    void analyticComparisonInText()
    {
        const Run r = taperSim({"--segments", "100", "--steps", "100", "--compare-analytic"});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.lines();
        QCOMPARE(lines.size(), 7);
        // r0 exp(-1/2) = 38.2114 um; x + L0 = 20000 um.
        QVERIFY2(lines[5].contains("minimum radius 38.2114 [um], total length 20000 [um]"),
                 lines[5].constData());
        QVERIFY(lines[6].startsWith("Model deviation: minimum radius "));
    }

    void progressOnlyOnATerminal()
    {
        // Not a terminal (a pipe): nothing at all on stderr.
        for (const QStringList& args :
             {QStringList{"--progress", "--segments", "300", "--steps", "300"},
              QStringList{"--sweep", "x0=5:7:1", "--segments", "100", "--steps", "100"}}) {
            const Run r = taperSim(args);
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(r.err.isEmpty(), r.err.constData());
        }

        // A terminal: a pseudo-terminal as stderr of the child.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(slave >= 0);
        const Run r =
            taperSim({"--progress", "--segments", "300", "--steps", "300"}, [slave](QProcess& p) {
                p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
            });
        ::close(slave);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines().size(), 5);  // stdout as ever
        QByteArray terminal;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buf[4096];
        for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;)
            terminal.append(buf, got);
        ::close(master);
        // 300 steps of 16.67 um land past x0 / 2: 300 passes.
        QVERIFY2(terminal.contains("] 300/300 passes"), terminal.constData());
        QVERIFY2(terminal.contains("elapsed"), terminal.constData());
        QVERIFY2(terminal.endsWith('\n'), terminal.constData());
    }
};

QTEST_MAIN(CliOutputTest)
#include "cli_output_test.moc"
