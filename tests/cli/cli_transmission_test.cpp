// taper-sim's transmission: the powers along the taper, the figure in the
// result line and the JSON, the sweep column, against each other and
// against the optics library on the profile taper-sim draws; the refusals.
#include "TaperSimProcess.h"

#include "optics/Transmission.h"
#include "sim/SimulationParameters.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <vector>

using namespace taper;

namespace {

double number(const QByteArray& field)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    return ok ? v : std::nan("");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// CSV rows after the header, each split into its fields.
QList<QList<QByteArray>> rowsOf(const QByteArray& csv, QByteArray& header)
{
    QList<QByteArray> lines = csv.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    header = lines.isEmpty() ? QByteArray() : lines.takeFirst();
    QList<QList<QByteArray>> rows;
    for (const QByteArray& line : lines)
        rows.append(line.split(','));
    return rows;
}

// The half profile of a --profile CSV (index,z_um,radius_um,length_um,temperature_k).
std::vector<Segment> profileOf(const QByteArray& csv)
{
    QByteArray header;
    std::vector<Segment> profile;
    for (const QList<QByteArray>& f : rowsOf(csv, header))
        profile.push_back({number(f[2]), number(f[3]), number(f[4])});
    return profile;
}

}  // namespace

class CliTransmissionTest : public QObject {
    Q_OBJECT

private slots:
    void tableJsonAndLineAgree_data();
    void tableJsonAndLineAgree();
    void sweepColumnEqualsSingleRuns();
    void traceEndsAtTheFinalFigure_data();
    void traceEndsAtTheFinalFigure();
    void coarseDrawWarns();
    void comparedWithTheHalvedDraw();
    void transmissionOfAGivenProfile();
    void thinWaistFigureAndErrorStay();
    void heatProgramReachesTheComparison();
    void picturesOfTheTrace();
    void spectrumMeetsTheFigure();
    void refusals_data();
    void refusals();
};

void CliTransmissionTest::tableJsonAndLineAgree_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("modes");
    QTest::newRow("default taper, 5 modes") << QStringList{} << 5;
    QTest::newRow("scalar modes") << QStringList{"--coupled-model", "scalar"} << 5;
    QTest::newRow("one mode") << QStringList{"--coupled-modes", "1"} << 1;
    QTest::newRow("steep taper, 8 modes") << QStringList{"--L0",    "4",          "--x0",
                                                         "20",      "--segments", "600",
                                                         "--steps", "600",        "--coupled-modes",
                                                         "8"}
                                          << 8;
    QTest::newRow("in water") << QStringList{"--n-outside", "1.33", "--x0", "20"} << 5;
}

// The table's last row is the far end: its powers are the JSON's, its first
// power the figure; no row holds more than the power entered; the figure is
// the library's for the profile taper-sim draws (read back from --profile),
// and the result line prints it with the JSON's loss.
void CliTransmissionTest::tableJsonAndLineAgree()
{
    QFETCH(QStringList, args);
    QFETCH(int, modes);
    QTemporaryDir dir;
    const QString table = dir.filePath("powers.csv"), profile = dir.filePath("profile.csv");
    const Run json =
        taperSim(args + QStringList{"--transmission", table, "--profile", profile, "--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject t = json.json()["transmission"].toObject();
    const bool scalar = args.contains("scalar");
    QCOMPARE(t["model"].toString(), scalar ? QStringLiteral("scalar") : QStringLiteral("vector"));
    QCOMPARE(t["modes"].toInt(), modes);
    const QJsonArray powers = t["powers"].toArray();
    QCOMPARE(powers.size(), modes);
    const double fundamental = t["fundamental"].toDouble();
    QCOMPARE(powers[0].toDouble(), fundamental);
    QVERIFY(std::fabs(t["loss_db"].toDouble() + 10 * std::log10(fundamental)) < 1e-12);
    QVERIFY(t["resolution_error"].toDouble() >= 0);
    QVERIFY(json.json()["parameters"].toObject().contains("wavelength"));

    QByteArray header;
    const auto rows = rowsOf(readAll(table), header);
    QString expected = QStringLiteral("z_um,radius_um");
    for (int m = 1; m <= modes; ++m)
        expected += QStringLiteral(",power_%1").arg(m);
    QCOMPARE(QString::fromLatin1(header), expected);
    const std::vector<Segment> half = profileOf(readAll(profile));
    QCOMPARE(rows.size(), qsizetype(2 * half.size()));  // both halves, a node per segment centre
    QCOMPARE(number(rows.front()[2]), 1.0);             // light enters in LP01
    for (const auto& row : rows) {
        QCOMPARE(row.size(), qsizetype(2 + modes));
        double sum = 0;
        for (int m = 0; m < modes; ++m)
            sum += number(row[2 + m]);
        QVERIFY2(sum <= 1 + 1e-9, row.join(',').constData());
    }
    for (int m = 0; m < modes; ++m)
        QCOMPARE(number(rows.back()[2 + m]), powers[m].toDouble());

    FiberOptics fiber = initialOptics();
    if (args.contains("--n-outside"))
        fiber.nOutside = 1.33;
    const double r0 = initialFormValues()[parameterAt("r0")];
    TransmissionOptions options;
    options.modes = modes;
    options.model = scalar ? ModeModel::scalar : ModeModel::vector;
    QCOMPARE(computeTransmission(half, fiber, r0, options).fundamental, fundamental);

    const Run text = taperSim(args + QStringList{"--transmission", table});
    QCOMPARE(text.exitCode, 0);
    const QRegularExpression line(
        QStringLiteral("^Transmission: ([0-9.]+) % \\(\\+-([0-9.]+) %\\) in the fundamental mode "
                       "\\(loss ([0-9.e+-]+) dB\\)$"));
    const auto m = line.match(QString::fromLatin1(text.lines().back()));
    QVERIFY2(m.hasMatch(), text.lines().back().constData());
    const int decimals = int(m.captured(1).size() - m.captured(1).indexOf('.') - 1);
    QVERIFY(std::fabs(m.captured(1).toDouble() - 100 * fundamental) <= 0.5 * std::pow(10, -decimals));
    QVERIFY(std::fabs(m.captured(2).toDouble() - 100 * t["resolution_error"].toDouble())
            <= 0.5 * std::pow(10, -decimals));
    const double loss = t["loss_db"].toDouble();  // 0 with one mode
    QVERIFY(std::fabs(m.captured(3).toDouble() - loss) <= 5e-3 * loss);
}

// Each sweep row's transmission is the figure of a single run of that point.
void CliTransmissionTest::sweepColumnEqualsSingleRuns()
{
    const QStringList common = {"--segments", "400", "--steps", "400"};
    const Run sweep = taperSim(common + QStringList{"--sweep", "x0=8:16:8", "--transmission", "-"});
    QCOMPARE(sweep.exitCode, 0);
    QByteArray header;
    const auto rows = rowsOf(sweep.out, header);
    QVERIFY(header.endsWith(",transmission"));
    const int x0 = int(header.split(',').indexOf("x0"));
    QCOMPARE(rows.size(), 2);
    for (const auto& row : rows) {
        const Run single =
            taperSim(common + QStringList{"--x0", row[x0], "--transmission", "/dev/null", "--json"});
        QCOMPARE(single.exitCode, 0);
        QCOMPARE(number(row.back()), single.json()["transmission"].toObject()["fundamental"].toDouble());
    }
}

void CliTransmissionTest::traceEndsAtTheFinalFigure_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("points");
    QTest::newRow("default, 40 points") << QStringList{} << 40;
    QTest::newRow("fewer passes than points")
        << QStringList{"--steps", "100", "--segments", "300"} << 500;
    QTest::newRow("two points, 3 modes")
        << QStringList{"--coupled-modes", "3", "--x0", "20", "--L0", "6"} << 2;
}

// At most the asked rows, passes from the first to the draw's last, rising;
// the waist only thins; the last row is the final figure, to the last bit.
void CliTransmissionTest::traceEndsAtTheFinalFigure()
{
    QFETCH(QStringList, args);
    QFETCH(int, points);
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.csv");
    const Run run =
        taperSim(args
                 + QStringList{"--transmission-trace", trace, "--trace-points", QString::number(points),
                               "--transmission", "/dev/null", "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject o = run.json();
    const int passes = o["passes"].toInt();
    QByteArray header;
    const auto rows = rowsOf(readAll(trace), header);
    QCOMPARE(header, QByteArray("pass,extrusion_um,elongation_um,waist_radius_um,transmission,loss_db"));
    QCOMPARE(rows.size(), qsizetype(std::min(points, passes)));
    QCOMPARE(rows.front()[0].toInt(), 1);
    QCOMPARE(rows.back()[0].toInt(), passes);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QVERIFY(rows[i][0].toInt() > rows[i - 1][0].toInt());
        QVERIFY(number(rows[i][1]) > number(rows[i - 1][1]));
        QVERIFY(number(rows[i][3]) <= number(rows[i - 1][3]));
    }
    // Every pass extrudes x0 / steps; the last may go past x0.
    const QJsonObject p = o["parameters"].toObject();
    const double step = p["x0"].toDouble() * 1000 / p["steps"].toDouble();  // um
    QVERIFY(std::fabs(number(rows.back()[1]) / (passes * step) - 1) < 1e-9);
    QCOMPARE(number(rows.back()[3]), o["min_radius_um"].toDouble());
    const QJsonObject t = o["transmission"].toObject();
    QCOMPARE(number(rows.back()[4]), t["fundamental"].toDouble());
    QCOMPARE(number(rows.back()[5]), t["loss_db"].toDouble());
}

// With --hot-zone, the resolution error's second draw runs the same heat
// program: the error is the difference to that program drawn at twice the
// resolution.
void CliTransmissionTest::heatProgramReachesTheComparison()
{
    QTemporaryDir dir;
    const QString table = dir.filePath("hot.csv");
    QFile f(table);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x_um,hot_zone_um\n0,3000\n20000,5000\n") > 0);
    f.close();
    const QStringList common{"--hot-zone", table, "--x0", "15", "--transmission", "/dev/null", "--json"};
    const Run coarse = taperSim(common + QStringList{"--segments", "300", "--steps", "300"});
    const Run fine = taperSim(common + QStringList{"--segments", "600", "--steps", "600"});
    QCOMPARE(coarse.exitCode, 0);
    QCOMPARE(fine.exitCode, 0);
    const QJsonObject t = coarse.json()["transmission"].toObject();
    const double t1 = t["fundamental"].toDouble();
    const double t2 = fine.json()["transmission"].toObject()["fundamental"].toDouble();
    QCOMPARE(t["resolution_compared"].toObject()["segments"].toInt(), 600);
    // Against the doubled draw: twice the difference (first-order
    // Richardson), times 1.25.
    QVERIFY2(std::fabs(t["resolution_error"].toDouble() - 2.5 * std::fabs(t1 - t2)) < 1e-15,
             qPrintable(QString::number(t["resolution_error"].toDouble()) + " against "
                        + QString::number(std::fabs(t1 - t2))));
    QVERIFY(t["resolution_estimate"].toString().startsWith("grid convergence index"));
}

// Where the segments cannot double, both counts are halved and the line
// names the draw the error was estimated against.
void CliTransmissionTest::comparedWithTheHalvedDraw()
{
    const Run run = taperSim({"--segments", "40000", "--steps", "300", "--transmission", "/dev/null"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.lines().back().contains(" % against 20000 x 150) in the fundamental mode"),
             run.lines().back().constData());
}

// A profile from a file: the drawn half profile gives the draw's figure to
// the last bit; a half profile from the centre and the whole taper made of
// it by hand agree to the last bit too.
void CliTransmissionTest::transmissionOfAGivenProfile()
{
    QTemporaryDir dir;
    const QString profile = dir.filePath("profile.csv"), powers = dir.filePath("powers.csv"),
                  again = dir.filePath("again.csv");
    const QStringList draw{"--segments", "600", "--steps", "600", "--x0", "15"};
    const Run drawn = taperSim(draw + QStringList{"--transmission", powers, "--profile", profile, "--json"});
    QCOMPARE(drawn.exitCode, 0);
    const Run given = taperSim({"--transmission-of", profile, "--transmission", again, "--json"});
    QCOMPARE(given.exitCode, 0);
    const QJsonObject t = given.json()["transmission"].toObject();
    QCOMPARE(t["fundamental"].toDouble(), drawn.json()["transmission"].toObject()["fundamental"].toDouble());
    QVERIFY(!t.contains("resolution_error"));  // no draw to refine
    QCOMPARE(readAll(again), readAll(powers));
    const Run line = taperSim({"--transmission-of", profile});
    QCOMPARE(line.exitCode, 0);
    QVERIFY2(line.out.startsWith("Transmission: ") && line.out.endsWith(" dB)\n"), line.out.constData());

    // The same taper as z_um,radius_um, half (from the centre) and whole.
    const std::vector<Segment> half = profileOf(readAll(profile));
    QByteArray fromCentre = "z_um,radius_um\n", whole = "z_um,radius_um\n";
    std::vector<std::pair<double, double>> points;  // (z from the centre, radius)
    double z = 0;
    for (auto s = half.rbegin(); s != half.rend(); ++s) {
        points.emplace_back(z, s->radius);
        z += s->length;
    }
    for (auto p = points.rbegin(); p != points.rend(); ++p)
        if (p->first > 0)
            whole += QByteArray::number(-p->first, 'g', 17) + ',' + QByteArray::number(p->second, 'g', 17) + '\n';
    for (const auto& [zc, r] : points) {
        const QByteArray row = QByteArray::number(zc, 'g', 17) + ',' + QByteArray::number(r, 'g', 17) + '\n';
        fromCentre += row;
        whole += row;
    }
    const QString halfPath = dir.filePath("half.csv"), wholePath = dir.filePath("whole.csv");
    QFile h(halfPath), w(wholePath);
    QVERIFY(h.open(QIODevice::WriteOnly) && h.write(fromCentre) > 0 && w.open(QIODevice::WriteOnly)
            && w.write(whole) > 0);
    h.close();
    w.close();
    const Run a = taperSim({"--transmission-of", halfPath, "--json"});
    const Run b = taperSim({"--transmission-of", wholePath, "--json"});
    QCOMPARE(a.exitCode, 0);
    QCOMPARE(b.exitCode, 0);
    const double ta = a.json()["transmission"].toObject()["fundamental"].toDouble();
    QCOMPARE(ta, b.json()["transmission"].toObject()["fundamental"].toDouble());
    // Nodes at the segments' starts, not their centres: the same taper
    // within the draw's own resolution.
    QVERIFY2(std::fabs(ta - t["fundamental"].toDouble()) < 1e-3, qPrintable(QString::number(ta)));
}

// A taper drawn down to 0.2 um, where every higher mode is cut off: its
// scalar figure and resolution error (the grid convergence index against
// the doubled draw), as they stood before the vector modes came in. The
// doubled draw and both mode tables are on this path, and a model lost on
// the way moves them.
void CliTransmissionTest::thinWaistFigureAndErrorStay()
{
    const Run run = taperSim(
        {"--L0", "1", "--x0", "12", "--coupled-model", "scalar", "--transmission", "/dev/null", "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject t = run.json()["transmission"].toObject();
    QCOMPARE(t["model"].toString(), QStringLiteral("scalar"));
    QCOMPARE(t["fundamental"].toDouble(), 0.591220719593869);
    QCOMPARE(t["resolution_error"].toDouble(), 0.028728288813248126);
    QCOMPARE(t["resolution_compared"].toObject()["segments"].toInt(), 2000);
}

// A draw far too coarse for its taper says so on standard error.
void CliTransmissionTest::coarseDrawWarns()
{
    const Run run = taperSim({"--L0", "2", "--x0", "20", "--segments", "200", "--steps", "200",
                              "--transmission", "/dev/null"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("warning: the transmission's resolution error is"), run.err.constData());
    const Run fine = taperSim({"--transmission", "/dev/null"});
    QCOMPARE(fine.exitCode, 0);
    QCOMPARE(fine.err, QByteArray());
}

// The trace's table and both of its plots from one run: valid PNG and SVG
// at the asked size, the results still on standard output.
void CliTransmissionTest::picturesOfTheTrace()
{
    QTemporaryDir dir;
    const QString table = dir.filePath("trace.csv"), plot = dir.filePath("trace.png"),
                  beats = dir.filePath("beats.svg");
    const Run run = taperSim({"--segments", "300", "--steps", "300", "--trace-points", "60",
                              "--transmission-trace", table, "--plot-transmission", plot,
                              "--plot-spectrogram", beats, "--size", "600x400"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("Minimum radius:"), run.out.constData());
    QByteArray header;
    QCOMPARE(rowsOf(readAll(table), header).size(), 60);
    const QByteArray png = readAll(plot);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    // IHDR: width and height, big-endian, from byte 16.
    const auto word = [&](int at) {
        return (uchar(png[at]) << 24) | (uchar(png[at + 1]) << 16) | (uchar(png[at + 2]) << 8)
               | uchar(png[at + 3]);
    };
    QCOMPARE(word(16), 600);
    QCOMPARE(word(20), 400);
    QXmlStreamReader svg(readAll(beats));
    while (!svg.atEnd() && !svg.isStartElement())
        svg.readNext();
    QCOMPARE(svg.name(), QLatin1String("svg"));
    QCOMPARE(svg.attributes().value(QLatin1String("width")), QLatin1String("600"));
    while (!svg.atEnd())
        svg.readNext();
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
}

// The spectrum's rows replace the results on standard output; at the
// stated wavelength its figure is --transmission's, to the last bit, with
// constant indices and with silica's (which are the given ones there);
// elsewhere the two laws differ. The plot is written.
void CliTransmissionTest::spectrumMeetsTheFigure()
{
    QTemporaryDir dir;
    const QStringList draw = {"--segments", "400", "--steps", "400"};
    const Run figure = taperSim(draw + QStringList{"--transmission", "/dev/null", "--json"});
    QCOMPARE(figure.exitCode, 0);
    const QJsonObject t = figure.json()["transmission"].toObject();
    QList<QList<QByteArray>> spectra;
    for (const char* law : {"none", "silica"}) {
        const QString plot = dir.filePath(QString::fromLatin1(law) + ".svg");
        const Run run = taperSim(draw + QStringList{"--spectrum", "1.45:1.65:0.1", "--dispersion",
                                                    law, "--plot-spectrum", plot});
        QCOMPARE(run.exitCode, 0);
        QByteArray header;
        const auto rows = rowsOf(run.out, header);
        QCOMPARE(header, QByteArray("wavelength_um,transmission,loss_db"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1][0], QByteArray("1.55"));
        QCOMPARE(number(rows[1][1]), t["fundamental"].toDouble());
        QCOMPARE(number(rows[1][2]), t["loss_db"].toDouble());
        QVERIFY(readAll(plot).contains("<svg"));
        spectra.append(QList<QByteArray>{rows[0][1], rows[2][1]});
    }
    QVERIFY(spectra[0][0] != spectra[1][0]);
    QVERIFY(spectra[0][1] != spectra[1][1]);
}

void CliTransmissionTest::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList t = {"--transmission", "/dev/null"};
    QTest::newRow("no modes") << t + QStringList{"--coupled-modes", "0"} << "--coupled-modes: '0'";
    QTest::newRow("too many modes") << t + QStringList{"--coupled-modes", "21"} << "from 1 to 20";
    QTest::newRow("fractional modes") << t + QStringList{"--coupled-modes", "2.5"} << "'2.5'";
    QTest::newRow("modes alone") << QStringList{"--coupled-modes", "3"} << "give one of them";
    QTest::newRow("unknown model") << t + QStringList{"--coupled-model", "exact"}
                                   << "--coupled-model: 'exact' is not a mode model; allowed: vector, scalar";
    QTest::newRow("model alone") << QStringList{"--coupled-model", "vector"} << "give one of them";
    QTest::newRow("no file") << QStringList{"--transmission", ""} << "needs a file name";
    QTest::newRow("stdout and json") << QStringList{"--transmission", "-", "--json"} << "--json";
    QTest::newRow("two on stdout") << QStringList{"--transmission", "-", "--profile", "-"}
                                   << "--profile";
    QTest::newRow("sweep file") << t + QStringList{"--sweep", "x0=5:10:5"} << "--transmission -";
    QTest::newRow("one trace point")
        << QStringList{"--transmission-trace", "/dev/null", "--trace-points", "1"}
        << "--trace-points: '1'";
    QTest::newRow("points alone") << QStringList{"--trace-points", "9"} << "give one of them";
    QTest::newRow("trace in a sweep")
        << QStringList{"--transmission-trace", "/dev/null", "--sweep", "x0=5:10:5"}
        << "--transmission-trace";
    QTest::newRow("two on stdout, trace")
        << QStringList{"--transmission-trace", "-", "--transmission", "-"}
        << "does not go with --transmission";
    QTest::newRow("mode list") << t + QStringList{"--modes", "30"} << "--modes lists modes";
    QTest::newRow("no core") << t + QStringList{"--n-core", "1.4", "--n-cladding", "1.44"}
                             << "core index 1.4 must exceed";
    QTest::newRow("same file") << QStringList{"--transmission", "/tmp/x.csv", "--profile", "/tmp/x.csv"}
                               << "same file";

    // A given profile: the file's faults by line, and no draw beside it.
    const QString bad = QStringLiteral(TEST_DATA_DIR "/not-increasing.csv");
    const QStringList of = {"--transmission-of", QStringLiteral(TEST_DATA_DIR "/thin-end.csv")};
    QTest::newRow("given, z not increasing")
        << QStringList{"--transmission-of", bad} << bad + ":4: z 1 um does not increase (line 3: 1 um)";
    QTest::newRow("given, thin end")
        << of << "thin-end.csv:4: the profile ends at radius 40 um, 23 um (36.5 %) below the fiber radius r0 = 63 um";
    QTest::newRow("given, missing") << QStringList{"--transmission-of", "/nonexistent/p.csv"}
                                    << "--transmission-of: /nonexistent/p.csv:";
    QTest::newRow("given, no name") << QStringList{"--transmission-of", ""} << "needs a file name";
    const QString good = QStringLiteral(TEST_DATA_DIR "/gentle.csv");
    QTest::newRow("given, and a draw's output")
        << QStringList{"--transmission-of", good, "--profile", "/dev/null"} << "--profile does not go with it";
    QTest::newRow("given, and modes") << QStringList{"--transmission-of", good, "--modes", "30"} << "--modes";
    QTest::newRow("given, in a sweep") << QStringList{"--transmission-of", good, "--sweep", "x0=5:10:5"}
                                       << "--transmission-of applies to one run";

    // The plots and the spectrum.
    const QStringList s = {"--spectrum", "1.5:1.6:0.05"};
    const struct {
        const char* name;
        QStringList args;
        const char* message;
    } more[] = {
        {"plot not a picture", {"--plot-transmission", "t.jpg"}, "'t.jpg' does not end in .png"},
        {"spectrogram of 4 rows",
         {"--plot-spectrogram", "b.png", "--trace-points", "4"},
         "at least 8 trace rows; --trace-points is 4"},
        {"plots in a sweep", {"--plot-spectrogram", "b.png", "--sweep", "x0=5:10:5"}, "--plot-spectrogram"},
        {"plots in a mode list", {"--plot-transmission", "t.png", "--modes", "30"}, "--modes lists modes"},
        {"spectrum and json", s + QStringList{"--json"}, "does not go with --json"},
        {"spectrum and profile -", s + QStringList{"--profile", "-"}, "does not go with --profile"},
        {"spectrum and trace -", s + QStringList{"--transmission-trace", "-"}, "--transmission-trace"},
        {"spectrum in a sweep", s + QStringList{"--sweep", "x0=5:10:5"}, "--spectrum applies to one run"},
        {"malformed range", {"--spectrum", "1.5:1.6"}, "--spectrum 1.5:1.6: expected START:STOP:STEP"},
        {"empty range", {"--spectrum", "1.6:1.5:0.05"}, "--spectrum 1.6:1.5:0.05: the range is empty"},
        {"not a number", {"--spectrum", "1.5:x:0.05"}, "STOP 'x' is not a number"},
        {"too many wavelengths", {"--spectrum", "1:2:0.00001"}, "more than 10000 points"},
        {"below the table", {"--spectrum", "0.1:0.3:0.1"}, "--spectrum 0.1:0.3:0.1: 0.1 is"},
        {"unknown law",
         s + QStringList{"--dispersion", "glass"},
         "--dispersion: 'glass' is not a dispersion law; allowed: none, silica"},
        {"law alone", {"--dispersion", "silica"}, "--dispersion sets how"},
        {"plot alone", {"--plot-spectrum", "s.png"}, "--plot-spectrum plots the rows of --spectrum"},
        {"outside silica's law",
         {"--spectrum", "3.5:4:0.5", "--dispersion", "silica"},
         "--spectrum 3.5:4:0.5: spectrum at 4 um: silica's Sellmeier law holds from 0.21 to 3.71 um"},
        {"stated wavelength outside the law",
         s + QStringList{"--dispersion", "silica", "--wavelength", "4"},
         "not at 4 um"},
        {"cladding falls to the outside index",
         {"--spectrum", "1.5:3:0.5", "--dispersion", "silica", "--n-outside", "1.43"},
         "--spectrum 1.5:3:0.5: spectrum at 3 um: fiber optics: cladding index"},
        // Solvable at the stated 1.55 um, too weakly guided at the longest wavelength.
        {"longest wavelength unsolvable",
         {"--spectrum", "1.5:3.5:1", "--r0", "1.1", "--core-radius", "1", "--n-outside", "1.44"},
         "--spectrum 1.5:3.5:1: spectrum at 3.5 um: the untapered fiber's radius 1.1 um is too thin"},
    };
    for (const auto& r : more)
        QTest::newRow(r.name) << r.args << QString::fromLatin1(r.message);
}

void CliTransmissionTest::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = taperSim(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message.toLatin1()), run.err.constData());
    QCOMPARE(run.out, QByteArray());
}

QTEST_GUILESS_MAIN(CliTransmissionTest)
#include "cli_transmission_test.moc"
