// taper-sim's optics: modes at given radii, the adiabaticity of the drawn
// taper, its plots and sweep column, and the refusals.
#include "TaperSimProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Strict CSV: the header, then rows of exactly `columns` fields.
QList<QList<QByteArray>> csvRows(const QByteArray& text, const QByteArray& header, int columns)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.takeFirst() != header)
        return {};
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    QList<QList<QByteArray>> rows;
    for (const QByteArray& line : lines) {
        rows.append(line.split(','));
        if (rows.back().size() != columns)
            return {};
    }
    return rows;
}

double number(const QByteArray& field)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    return ok ? v : std::nan("");
}

// An adiabaticity table row.
struct Row {
    int index;
    double z, radius, slope, angle, limit, ratio;
};

std::vector<Row> adiabaticityRows(const QByteArray& csv)
{
    std::vector<Row> rows;
    for (const QList<QByteArray>& f :
         csvRows(csv, "index,z_um,radius_um,slope_mrad,angle_mrad,limit_mrad,ratio", 7))
        rows.push_back({f[0].toInt(), number(f[1]), number(f[2]), number(f[3]), number(f[4]),
                        number(f[5]), number(f[6])});
    return rows;
}

}  // namespace

class CliOpticsTest : public QObject {
    Q_OBJECT

private slots:
    void modesMatchAnchorsAndCutOff();
    void adiabaticityTableAgreesWithItsSummaries();
    void plotsAreWritten();
    void sweepGainsTheWorstRatio();
    void radiusAsPrintedAndThinWaist();
    void refusals_data();
    void refusals();
};

// The scalar anchors of the mode solver's tests are for a 4.1 um core in a
// 62.5 um cladding. The core scales with the cladding, so --r0 125 with an
// 8.2 um core is the same guide at every radius. At r = 0.3 um the core is
// negligible and the rod of cladding glass in air has V = k r
// sqrt(n_cl^2 - 1) = 1.27, below the LP02 cut-off V = 3.832 of a step
// guide: only the fundamental is guided. At r = 1 um, V = 4.23: both are.
void CliOpticsTest::modesMatchAnchorsAndCutOff()
{
    const QStringList args = {"--modes", "62.5,15,1,0.3", "--mode-model",  "scalar",
                              "--r0",    "125",           "--core-radius", "8.2"};
    const Run csv = taperSim(args);
    QCOMPARE(csv.exitCode, 0);
    const auto rows = csvRows(csv.out, "radius_um,n_eff_1,n_eff_2,beat_length_um", 4);
    QCOMPARE(rows.size(), 4);
    QVERIFY(std::fabs(number(rows[0][1]) - 1.447314) < 5e-7);  // LP01 at 62.5 um
    QVERIFY(std::fabs(number(rows[1][2]) - 1.442168) < 5e-7);  // LP02 at 15 um
    for (int i = 0; i < 3; ++i) {  // guided: the beat length is lambda / delta n
        const double beat = 1.55 / (number(rows[i][1]) - number(rows[i][2]));
        QVERIFY2(std::fabs(number(rows[i][3]) / beat - 1) < 1e-12, rows[i][3].constData());
    }
    QCOMPARE(rows[3][2], QByteArray());
    QCOMPARE(rows[3][3], QByteArray());
    QVERIFY(number(rows[3][1]) > 1 && number(rows[3][1]) < 1.4447);

    const Run json = taperSim(args + QStringList{"--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject o = json.json();
    QCOMPARE(o["model"].toString(), QStringLiteral("scalar"));
    QCOMPARE(o["parameters"].toObject()["core-radius"].toDouble(), 8.2);
    const QJsonArray modes = o["modes"].toArray();
    QCOMPARE(modes.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject m = modes[i].toObject();
        QCOMPARE(m["radius_um"].toDouble(), number(rows[i][0]));
        QCOMPARE(m["n_eff_1"].toDouble(), number(rows[i][1]));  // the same shortest digits
        if (i < 3)
            QCOMPARE(m["n_eff_2"].toDouble(), number(rows[i][2]));
    }
    QVERIFY(modes[3].toObject()["n_eff_2"].isNull());
    QVERIFY(modes[3].toObject()["beat_length_um"].isNull());
}

// On the default taper: a row per segment 1..n-1, ratio = |angle| / limit,
// the limit equal to a direct mode solve at the row's radius (the table
// interpolates to 1e-9 in n_eff, a relative 1e-6 of the limit), and the
// summary line and JSON object naming the table's worst row.
void CliOpticsTest::adiabaticityTableAgreesWithItsSummaries()
{
    const Run table = taperSim({"--adiabaticity", "-"});
    QCOMPARE(table.exitCode, 0);
    const std::vector<Row> rows = adiabaticityRows(table.out);
    QCOMPARE(int(rows.size()), 999);
    double worst = -1, maxAngle = 0;
    const Row* worstRow = nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        QCOMPARE(r.index, int(i) + 1);
        QVERIFY(i == 0 || r.z > rows[i - 1].z);
        QVERIFY(std::fabs(r.ratio - std::fabs(r.angle) / r.limit) <= 1e-12 * r.ratio + 1e-300);
        if (r.ratio > worst) {
            worst = r.ratio;
            worstRow = &r;
        }
        maxAngle = std::max(maxAngle, std::fabs(r.angle));
    }

    const Run modes = taperSim({"--modes", QString::number(worstRow->radius, 'g', 17)});
    const auto m = csvRows(modes.out, "radius_um,n_eff_1,n_eff_2,beat_length_um", 4);
    QCOMPARE(m.size(), 1);
    const double limit = 1000 * worstRow->radius * (number(m[0][1]) - number(m[0][2])) / 1.55;
    QVERIFY2(std::fabs(worstRow->limit / limit - 1) < 1e-6, qPrintable(QString::number(limit)));

    QTemporaryDir dir;
    const QString file = dir.filePath("a.csv");
    const Run plain = taperSim({});
    const Run text = taperSim({"--adiabaticity", file});
    QCOMPARE(text.exitCode, 0);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), table.out);
    // The four lines stay as they are; the fifth names the worst row.
    QVERIFY(text.out.startsWith(plain.out));
    const QByteArray line = text.out.mid(plain.out.size());
    const QString expected =
        QStringLiteral("Adiabaticity: worst ratio %1 at radius %2 [um] "
                       "(factor 1, vector modes)\n")
            .arg(QString::number(worst, 'g', 3), QString::number(worstRow->radius, 'g', 3));
    QCOMPARE(QString::fromLatin1(line), expected);

    const Run json = taperSim({"--adiabaticity", file, "--json", "--adiabatic-factor", "0.1"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject a = json.json()["adiabaticity"].toObject();
    QCOMPARE(a["model"].toString(), QStringLiteral("vector"));
    QCOMPARE(a["factor"].toDouble(), 0.1);
    QCOMPARE(a["worst_ratio"].toDouble(), worst);
    QCOMPARE(a["z_um"].toDouble(), worstRow->z);
    QCOMPARE(a["radius_um"].toDouble(), worstRow->radius);
    QCOMPARE(a["max_local_angle_mrad"].toDouble(), maxAngle);
    QCOMPARE(a["adiabatic"].toBool(), worst < 0.1);
    QCOMPARE(json.json()["parameters"].toObject()["n-core"].toDouble(), 1.4504);
    // Without an optics output the parameters are the window's alone.
    QVERIFY(!taperSim({"--json"}).json()["parameters"].toObject().contains("n-core"));
    // Nor are the optics checked: a fiber thinner than the default core draws.
    QCOMPARE(taperSim({"--r0", "3", "--segments", "100", "--steps", "100"}).exitCode, 0);
}

void CliOpticsTest::plotsAreWritten()
{
    QTemporaryDir dir;
    const QString png = dir.filePath("a.png"), svg = dir.filePath("p.svg");
    const Run r = taperSim({"--adiabaticity", "-", "--plot-adiabaticity", png, "--plot-profile", svg,
                            "--size", "800x600", "--mode-model", "scalar"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QImage(png).size(), QSize(800, 600));
    QFile f(svg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("<svg"));
    // The default plot size.
    QCOMPARE(taperSim({"--plot-adiabaticity", png}).exitCode, 0);
    QCOMPARE(QImage(png).size(), QSize(1000, 700));
}

// Each row's worst ratio is the single run's.
void CliOpticsTest::sweepGainsTheWorstRatio()
{
    const QStringList base = {"--segments", "300", "--steps", "300"};
    const Run sweep = taperSim(base + QStringList{"--sweep", "x0=5:15:10", "--adiabaticity", "-"});
    QCOMPARE(sweep.exitCode, 0);
    const QList<QByteArray> lines = sweep.lines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(",peak_temp_k,peak_viscosity_pa_s,worst_adiabaticity_ratio"));
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("a.csv"));
    for (int i = 1; i < 3; ++i) {
        const QString x0 = i == 1 ? "5" : "15";
        const Run single = taperSim(base + QStringList{"--x0", x0, "--adiabaticity", table, "--json"});
        QCOMPARE(number(lines[i].split(',').back()),
                 single.json()["adiabaticity"].toObject()["worst_ratio"].toDouble());
    }
}

// --modes takes r0 as taper-sim prints it (a few ulp above r0). A waist
// too thin to solve leaves rows without a limit: the taper is then not
// adiabatic, and the summary counts them.
void CliOpticsTest::radiusAsPrintedAndThinWaist()
{
    const Run modes = taperSim({"--modes", "63.000000000000014,63"});
    QCOMPARE(modes.exitCode, 0);
    const auto m = csvRows(modes.out, "radius_um,n_eff_1,n_eff_2,beat_length_um", 4);
    QCOMPARE(m.size(), 2);
    QCOMPARE(m[0][1], m[1][1]);

    const Run thin = taperSim({"--x0", "200", "--adiabaticity", "/dev/null", "--json"});
    QCOMPARE(thin.exitCode, 0);
    const QJsonObject a = thin.json()["adiabaticity"].toObject();
    QVERIFY(a["unresolved_segments"].toInt() > 0);
    QCOMPARE(a["adiabatic"].toBool(), false);
    QVERIFY(std::isfinite(a["worst_ratio"].toDouble()));
}

void CliOpticsTest::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // a part of the one line
    const auto row = [](const char* name, QStringList args, const char* message) {
        QTest::newRow(name) << args << QString::fromLatin1(message);
    };
    row("radius 0", {"--modes", "0"}, "--modes: '0' is not an outer radius above 0");
    row("radius above r0", {"--modes", "1,64"},
        "'64' is not an outer radius above 0 and at most r0 = 63");
    row("radius empty", {"--modes", "1,,2"}, "--modes: '' is not");
    row("radius text", {"--modes", "x"}, "--modes: 'x' is not");
    row("radius too thin", {"--modes", "5,0.001"},
        "--modes: radius 0.001 um is too thin to solve: the fundamental mode's index lies within "
        "rounding of the outside index 1 there");
    row("radius far too thin", {"--modes", "1e-5", "--mode-model", "scalar"},
        "--modes: radius 1e-05 um is too thin to solve");
    row("fiber too thin",
        {"--adiabaticity", "-", "--r0", "1", "--core-radius", "0.5", "--wavelength", "20"},
        "fiber optics: the untapered fiber's radius 1 um is too thin to solve");
    row("modes with a draw", {"--modes", "5", "--profile", "p.csv"}, "--profile does not go with it");
    row("modes with a design", {"--modes", "5", "--design", "waist=20,length=10,angle=5"},
        "--design does not go with it");
    row("modes with a recipe", {"--modes", "5", "--recipe", "r.csv"}, "--recipe does not go with it");
    row("model", {"--modes", "5", "--mode-model", "lp"},
        "'lp' is not a mode model; allowed: vector, scalar");
    row("model alone", {"--mode-model", "scalar"}, "--mode-model chooses the modes");
    row("factor 0", {"--adiabaticity", "-", "--adiabatic-factor", "0"},
        "--adiabatic-factor: '0' is not a positive number");
    row("factor nan", {"--adiabaticity", "-", "--adiabatic-factor", "nan"},
        "'nan' is not a positive number");
    row("factor alone", {"--adiabatic-factor", "2"}, "--adiabatic-factor sets F");
    row("core not in fiber", {"--adiabaticity", "-", "--r0", "4"},
        "core radius 4.1 um must be below fiber radius 4 um");
    row("core not in swept fiber", {"--adiabaticity", "-", "--sweep", "r0=3:5:1"},
        "core radius 4.1 um must be below fiber radius 3 um");
    row("core below cladding", {"--modes", "5", "--n-core", "1.44"},
        "core index 1.44 must exceed cladding index 1.4447");
    row("core at cladding", {"--modes", "5", "--n-core", "1.4447"},
        "core index 1.4447 must exceed cladding index 1.4447");
    row("cladding below outside", {"--modes", "5", "--n-outside", "1.5"},
        "cladding index 1.4447 must exceed outside index 1.5");
    row("cladding at outside", {"--adiabaticity", "-", "--n-cladding", "1"},
        "cladding index 1 must exceed outside index 1");
    row("core out of range", {"--modes", "5", "--core-radius", "0"},
        "--core-radius: '0' is out of range");
    row("table with json", {"--adiabaticity", "-", "--json"}, "does not go with --json");
    row("two on stdout", {"--adiabaticity", "-", "--profile", "-"}, "does not go with --profile");
    row("sweep file", {"--sweep", "x0=5:6:1", "--adiabaticity", "a.csv"},
        "give it as --adiabaticity - (no file)");
    row("sweep plot", {"--sweep", "x0=5:6:1", "--plot-profile", "a.png"},
        "--plot-profile applies to one run");
    row("plot extension", {"--plot-adiabaticity", "a.jpg"}, "'a.jpg' does not end in .png or .svg");
    row("plot size", {"--plot-profile", "a.png", "--size", "150x400"},
        "plot size 150x400 pixels is outside 200..10000");
    row("same file", {"--adiabaticity", "a.png", "--plot-adiabaticity", "a.png"},
        "--adiabaticity and --plot-adiabaticity name the same file 'a.png'");
}

void CliOpticsTest::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Run r = taperSim(args, [&dir](QProcess& p) { p.setWorkingDirectory(dir.path()); });
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("taper-sim: ") && r.err.count('\n') == 1, r.err.constData());
    QVERIFY2(QString::fromLocal8Bit(r.err).contains(message), r.err.constData());
    QVERIFY(QDir(dir.path()).isEmpty());  // nothing written
}

QTEST_GUILESS_MAIN(CliOpticsTest)
#include "cli_optics_test.moc"
