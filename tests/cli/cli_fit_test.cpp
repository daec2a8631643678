// taper-sim's calibration, design and recipe, through the binary: what the
// options wire together. How well the fits themselves work is the fit
// library's tests' business.
#include "TaperSimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The JSON reports the peak in kelvin while --peak-temp takes degrees Celsius: 1973.15 K is passed
// as 1700.
constexpr double celsiusOffsetK = 273.15;

// Draws with args and writes its final profile as a target: z of each
// segment's midpoint from the taper centre, the radius to 10 significant
// digits as a measurement would give it. Returns the JSON of the draw.
QJsonObject writeTarget(const QStringList& args, const QString& path, const QTemporaryDir& dir)
{
    const QString profile = dir.filePath(QStringLiteral("made.csv"));
    const Run r = taperSim(args + QStringList{"--json", "--profile", profile});
    // A failed draw gives an empty object, as do the file errors below; callers test isEmpty()
    // before they use the target.
    if (r.exitCode != 0)
        return {};
    QFile in(profile);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = in.readAll().split('\n');
    lines.removeFirst();  // index,z_um,radius_um,length_um,temperature_k
    // The text ends in a newline, so split leaves an empty piece at the end. It has to go before
    // the last row is read for the taper's length.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    const QList<QByteArray> last = lines.back().split(',');
    // z_um in the profile is where a segment starts, counted from the outer end, so the last row's
    // start plus its length is the length of the half taper.
    const double half = last[1].toDouble() + last[3].toDouble();  // outer end to centre
    QByteArray csv = "z_um,radius_um\n";
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(',');
        // Turns the axis round and moves to the midpoint. With half = 1000, a segment that starts
        // at 900 and is 100 long has its midpoint at 950, so z is 50 from the centre.
        const double z = half - (f[1].toDouble() + f[3].toDouble() / 2);
        csv +=
            QByteArray::number(z, 'g', 10) + ',' + QByteArray::number(f[2].toDouble(), 'g', 10) + '\n';
    }
    // The file is closed when out is destroyed on return, so its text is on disk before the caller
    // hands the path to a second taper-sim process.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size())
        return {};
    return r.json();
}

// A quarter of the default segments and steps: what the options wire
// together is the same, and the fits and designs take a fraction of the time.
const QStringList coarseDraw{"--segments", "250", "--steps", "250"};

// The first output line with this prefix, or an empty array when there is none; so isEmpty() on
// the result means the line was not printed.
QByteArray lineStarting(const Run& r, const QByteArray& start)
{
    for (const QByteArray& l : r.lines())
        if (l.startsWith(start))
            return l;
    return {};
}

}  // namespace

// The slots share no state: a test that needs files makes them in a QTemporaryDir of its own, so
// the order of the tests does not matter. The exit statuses expected here are 0 for success, 2 for
// refused input and 4 for a fit that stopped before it converged.
class CliFitTest : public QObject {
    Q_OBJECT

private slots:
    void recoversTheDrawThatMadeAProfile();
    void laserPowerNeedsThePeakTemperature();
    // Qt Test calls the slot with the _data suffix first, then runs the test once for each row it
    // added. The two names must stay paired, or QFETCH finds no data.
    void designsReportBesideTheFit_data();
    void designsReportBesideTheFit();
    void refusesBadTargetsAndOptions_data();
    void refusesBadTargetsAndOptions();
    void unfinishedFitPrintsItsBestPointAndExits4();
    void radiiALittleAboveR0AreMeasuredData();
    void recipeListsEveryPass();
    void tableDesignFollowsTheAdiabaticShape_data();
    void tableDesignFollowsTheAdiabaticShape();
    void designsForATransmissionTarget();
    void heatProgramReplacesThePolynomial();
    void refusesBadHeatPrograms_data();
    void refusesBadHeatPrograms();
};

// Made at L0 8, L1 0.3, x0 12; fitted from the defaults (10, 0, 10).
void CliFitTest::recoversTheDrawThatMadeAProfile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.csv"));
    // The target is drawn on the same coarse grid that the fit uses below, so a difference in
    // resolution does not add to the RMS difference.
    QVERIFY(!writeTarget(QStringList{"--L0", "8", "--L1", "0.3", "--x0", "12"} + coarseDraw, target, dir)
                 .isEmpty());
    const QString plot = dir.filePath(QStringLiteral("fit.svg"));

    const Run j =
        taperSim(QStringList{"--fit", "L0,L1,x0", "--to", target, "--json", "--plot-fit", plot} + coarseDraw);
    QCOMPARE(j.exitCode, 0);
    const QJsonObject fit = j.json()["fit"].toObject();
    // The keys scripts may read from the fit object. The failing key is passed as the message, so
    // a missing one is named in the test's output.
    for (const char* key :
         {"target", "points", "fitted", "values", "rounded", "rounded_rms_um", "rms_um", "largest_um",
          "peak_temp_c", "undetermined", "simulations", "elapsed_s", "converged", "message"})
        QVERIFY2(fit.contains(QLatin1String(key)), key);
    QVERIFY(fit["converged"].toBool());
    QVERIFY(fit["undetermined"].toArray().isEmpty());
    QVERIFY(fit["rms_um"].toDouble() < 0.05);
    // The largest of a set of differences cannot be below their root mean square, so this holds
    // for whatever fit is reached.
    QVERIFY(fit["largest_um"].toDouble() >= fit["rms_um"].toDouble());
    const QJsonObject values = fit["values"].toObject();
    const QJsonObject parameters = j.json()["parameters"].toObject();
    const std::pair<const char*, double> truth[] = {{"L0", 8}, {"L1", 0.3}, {"x0", 12}};
    for (const auto& [name, v] : truth) {
        // One percent of the true value: 0.08 for L0, 0.003 for L1 and 0.12 for x0. The tolerance
        // scales with the value, so a true value of 0 would demand an exact match.
        QVERIFY2(std::fabs(values[name].toDouble() - v) <= 0.01 * v, name);
        // The results, the profile and the outline are of the fitted draw.
        QCOMPARE(parameters[name].toDouble(), values[name].toDouble());
        const double rounded = fit["rounded"].toObject()[name].toDouble();
        // Hundredths, whatever the parameter: a fitted 8.0042 has to be reported as 8.
        QCOMPARE(rounded, std::round(values[name].toDouble() * 100) / 100);  // two decimals
    }
    QVERIFY(QFile(plot).size() > 1000);

    // The printed values are a command line that draws the same taper.
    const Run t = taperSim(QStringList{"--fit", "L0,L1,x0", "--to", target} + coarseDraw);
    // The same fit without --json, to check the text report that a user reads.
    QCOMPARE(t.exitCode, 0);
    const QByteArray fitted = lineStarting(t, "Fitted values: ");
    QVERIFY2(!fitted.isEmpty(), t.out.constData());
    QVERIFY(!lineStarting(t, "Rounded to the window's decimals: --L0 ").isEmpty());
    QVERIFY(!lineStarting(t, "RMS difference: ").isEmpty());
    // The usual results follow the fit's lines, so the report ends as that of a plain draw.
    QVERIFY(t.lines().back().startsWith("Peak viscosity: "));
    // "Fitted values: " is 15 characters long. What follows splits into three options and their
    // three values, hence the six words below; a double space in the printed line would break the
    // count.
    const QStringList args = QString::fromLatin1(fitted.mid(15)).split(QLatin1Char(' '));
    QCOMPARE(args.size(), 6);
    const Run again = taperSim(args + coarseDraw + QStringList{"--json"});
    QCOMPARE(again.exitCode, 0);
    // Holds only if the values are printed with enough digits: QCOMPARE allows doubles a relative
    // difference of about 1e-12, far less than rounding to two decimals would cause.
    QCOMPARE(again.json()["min_radius_um"].toDouble(), j.json()["min_radius_um"].toDouble());
}

// With L1 = 0 the shape does not tell the laser power; a pyrometer does.
void CliFitTest::laserPowerNeedsThePeakTemperature()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.csv"));
    // The power is set to 4.5 so that the second fit has a known value to find again. The object
    // returned also holds the peak temperature of this draw, which later plays the pyrometer's
    // reading.
    const QJsonObject made = writeTarget({"--L0", "8", "--laserpower", "4.5"}, target, dir);
    QVERIFY(!made.isEmpty());

    const Run shape = taperSim({"--fit", "L0,laserpower", "--to", target});
    // A parameter the profile cannot determine is no failure: the fit still ends with status 0 and
    // names the parameter in a line of its own, along with the option that would settle it.
    QCOMPARE(shape.exitCode, 0);
    const QByteArray line = lineStarting(shape, "Not determined by the profile: ");
    QVERIFY2(line.contains("laserpower") && line.contains("--peak-temp"), shape.out.constData());

    // 17 significant digits carry a double through text unchanged, so the measured temperature is
    // the draw's own and the reported one can be compared with it below.
    const QString peak = QString::number(made["peak_temp_k"].toDouble() - celsiusOffsetK, 'g', 17);
    const Run both = taperSim({"--fit", "L0,laserpower", "--to", target, "--peak-temp", peak, "--json"});
    QCOMPARE(both.exitCode, 0);
    const QJsonObject fit = both.json()["fit"].toObject();
    // The added temperature takes laserpower off the undetermined list; the next line allows it 1
    // % of 4.5, which is 0.045.
    QVERIFY(fit["undetermined"].toArray().isEmpty());
    QVERIFY(std::fabs(fit["values"].toObject()["laserpower"].toDouble() - 4.5) <= 0.045);
    QCOMPARE(fit["measured_peak_temp_c"].toDouble(), peak.toDouble());
}

// The factor is what the report must show: 1 for a design given by its angle, and the number in
// the spec for an adiabatic one.
void CliFitTest::designsReportBesideTheFit_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<double>("factor");
    QTest::newRow("linear") << "waist=20,length=10,angle=5" << 1.0;
    QTest::newRow("adiabatic") << "waist=20,length=10,adiabatic=0.5" << 0.5;
}

void CliFitTest::designsReportBesideTheFit()
{
    QFETCH(QString, spec);
    QFETCH(double, factor);
    const Run r = taperSim(QStringList{"--design", spec, "--json"} + coarseDraw);
    // The JSON is read before the exit status is checked, since its converged flag decides which
    // status is right.
    const QJsonObject json = r.json();
    // A design the polynomial cannot follow exactly may end at its
    // evaluation limit: then it says so with status 4 and reports all the same.
    QCOMPARE(r.exitCode, json["fit"].toObject()["converged"].toBool() ? 0 : 4);
    const QJsonObject design = json["design"].toObject();
    // The spec comes back word for word, so a result can be traced to the design that was asked
    // for.
    QCOMPARE(design["spec"].toString(), spec);
    QCOMPARE(design["adiabaticity_factor"].toDouble(), factor);
    // waist= is a diameter: the fitted taper's minimum radius is about 10 um.
    QCOMPARE(design["target_waist_diameter_um"].toDouble(), 20.0);
    // Half of the 20 um diameter, with 0.5 um to spare because the polynomial follows the designed
    // shape only approximately.
    QVERIFY(std::fabs(json["min_radius_um"].toDouble() - 10) < 0.5);
    // The design's report and the general results must give one and the same waist, not two
    // figures worked out separately.
    QCOMPARE(design["fitted_waist_diameter_um"].toDouble(), json["waist_diameter_um"].toDouble());
    // The ratio of the two lengths must lie between 0.95 and 1.05.
    QVERIFY(std::fabs(design["fitted_length_um"].toDouble() / design["target_length_um"].toDouble() - 1)
            < 0.05);
    const double ratio = design["worst_adiabaticity_ratio"].toDouble();
    // A loose bound for both rows: above 0 shows that a ratio was worked out, as a missing key
    // would read as 0.
    QVERIFY(ratio > 0 && ratio < 2);
    const QJsonArray fitted = json["fit"].toObject()["fitted"].toArray();
    // Without program=table, a design fits seven parameters, x0 first; the table design further
    // down fits x0 alone.
    QCOMPARE(fitted.size(), 7);
    QCOMPARE(fitted[0].toString(), QStringLiteral("x0"));
    // The parameters reported for the draw are the fitted ones, not the defaults the search began
    // with.
    QCOMPARE(json["parameters"].toObject()["x0"].toDouble(),
             json["fit"].toObject()["values"].toObject()["x0"].toDouble());
}

// The message column holds just the telling part of the error. Where a row of the file is at
// fault, that part starts with the file's name and the line, counted from 1 with the header
// included.
void CliFitTest::refusesBadTargetsAndOptions_data()
{
    QTest::addColumn<QByteArray>("file");  // the target's text; empty: no file
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // in the one line on stderr
    const QByteArray good = "z_um,radius_um\n0,30\n1000,40\n2000,63\n";
    const QStringList fit = {"--fit", "L0"};
    QTest::newRow("bad number") << QByteArray("z_um,radius_um\n0,30\n1000,4x0\n2000,63\n") << fit
                                << "t.csv:3:";
    QTest::newRow("two points") << QByteArray("z_um,radius_um\n0,30\n1000,40\n") << fit << "t.csv";
    QTest::newRow("not finite") << QByteArray("# measured\nz_um,radius_um\n0,30\ninf,40\n2000,63\n")
                                << fit << "t.csv:4:";
    QTest::newRow("negative radius")
        << QByteArray("z_um,radius_um\n0,-30\n1000,40\n2000,63\n") << fit << "t.csv:2:";
    // With r0 at 63 um the limit is 63 * 1.02 = 64.26 um, so 64.3 lies just beyond it. The test
    // with 63.05 um covers the side that is accepted.
    QTest::newRow("far above r0") << QByteArray("z_um,radius_um\n0,30\n1000,40\n2000,64.3\n") << fit
                                  << "t.csv:4: radius 64.3 um is more than 2 % above";
    // 1e308 is still a finite double, so it passes the check for finite numbers and has to be
    // caught by its size.
    QTest::newRow("z beyond any taper")
        << QByteArray("z_um,radius_um\n0,30\n1e308,40\n2000,63\n") << fit
        << "t.csv:3: z 1e+308 um is farther from the taper centre than any taper reaches";
    QTest::newRow("diameters") << QByteArray("z_um,diameter_um\n0,60\n1000,80\n2000,126\n") << fit
                               << "t.csv:1: expected the header 'z_um,radius_um'";
    // The empty text makes the test write no file, so --to names a path that does not exist.
    QTest::newRow("missing") << QByteArray() << fit << "t.csv";
    QTest::newRow("resolution") << good << QStringList{"--fit", "L0,steps"} << "'steps'";
    QTest::newRow("unknown") << good << QStringList{"--fit", "L0,L9"} << "'L9'";
    // No options of its own: the test adds --to, which alone is refused because there is nothing
    // to fit.
    QTest::newRow("to alone") << good << QStringList{} << "--fit";
    QTest::newRow("with modes") << good << QStringList{"--modes", "5", "--fit", "L0"}
                                << "--fit does not go with it";
    // The waist is a diameter: 130 um is more than the 126 um of an untapered fiber with r0 = 63.
    QTest::newRow("waist too thick")
        << QByteArray() << QStringList{"--design", "waist=130,length=10,angle=5"} << "waist";
    QTest::newRow("peak alone") << QByteArray() << QStringList{"--peak-temp", "1700"} << "--fit";
    QTest::newRow("transmission in percent")
        << QByteArray() << QStringList{"--design", "waist=20,length=5,transmission=99.9"}
        << "--design: the transmission is a fraction below 1 (0.999 for 99.9 %), not 99.9";
}

void CliFitTest::refusesBadTargetsAndOptions()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
    }
    // Rows with --design or --peak-temp must be refused without a target, so they run as they are.
    // The others get --to here, since the folder's name is not known when the rows are made.
    if (!args.contains(QStringLiteral("--design")) && !args.contains(QStringLiteral("--peak-temp")))
        args += QStringList{"--to", path};
    const Run r = taperSim(args);
    // A refusal is status 2, nothing on standard output and exactly one line on standard error, so
    // a script that reads the output never takes a message for a result.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
}

void CliFitTest::unfinishedFitPrintsItsBestPointAndExits4()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.csv"));
    QVERIFY(!writeTarget({"--L0", "8", "--L1", "0.3"}, target, dir).isEmpty());
    // Three simulations are too few to fit two parameters from their defaults, so the limit is
    // sure to end the search.
    const Run r = taperSim({"--fit", "L0,L1", "--to", target, "--max-evaluations", "3"});
    QCOMPARE(r.exitCode, 4);
    QVERIFY(r.err.contains("did not converge"));
    // The limit's value is part of the message, so this number must change along with
    // --max-evaluations above.
    QVERIFY(r.err.contains("evaluation limit (3 simulations)"));
    // Stopping early still gives a usable command line: the best point so far is printed in the
    // same form as a converged fit's.
    const QByteArray fitted = lineStarting(r, "Fitted values: --L0 ");
    QVERIFY(fitted.contains(" --L1 "));
    QVERIFY(!lineStarting(r, "Not converged: evaluation limit").isEmpty());
    // The results of the draw at that point follow as usual, down to their last line.
    QVERIFY(r.lines().back().startsWith("Peak viscosity: "));
}

// A gauge reads the untapered fiber at 63.05 um for r0 = 63: the points are
// fitted as measured, and the fit says how many were above r0.
void CliFitTest::radiiALittleAboveR0AreMeasuredData()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.csv"));
    // The list is used for the target and again for the fit, so both draws have the same 200
    // segments and steps.
    const QStringList draw = {"--segments", "200", "--steps", "200", "--L0", "8"};
    QVERIFY(!writeTarget(draw, target, dir).isEmpty());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray csv = file.readAll();
    file.close();
    // Untapered segments are written as exactly 63, because the 'g' format drops trailing zeros.
    // The leading comma and the newline keep the match to a whole radius cell.
    const qsizetype above = csv.count(",63\n");
    // Makes sure there are points to raise; with none, the replacement below would change nothing
    // and the test would prove little.
    QVERIFY(above > 10);
    // 63.05 is about 0.08 % above 63, well within the 2 % beyond which a radius is refused.
    csv.replace(",63\n", ",63.05\n");
    // The file was closed after reading, as it must be before it is opened in another mode.
    // Truncating keeps no remains of the old text.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(csv) == csv.size());
    file.close();

    const QStringList fit = draw + QStringList{"--fit", "L0", "--to", target};
    const Run t = taperSim(fit);
    QCOMPARE(t.exitCode, 0);
    QVERIFY2(
        t.out.contains(
            QStringLiteral(" points, %1 of them above r0, taken as measured)\n").arg(above).toLatin1()),
        t.out.constData());
    const Run j = taperSim(fit + QStringList{"--json"});
    QCOMPARE(j.exitCode, 0);
    const QJsonObject f = j.json()["fit"].toObject();
    QCOMPARE(f["points_above_r0"].toInt(), int(above));
    QVERIFY(f["converged"].toBool());
    QVERIFY(std::fabs(f["values"].toObject()["L0"].toDouble() - 8) <= 0.08);
}

// Hot zone L0 + L1 x, x the extrusion of both halves: 10 mm + 0.5 x over
// 100 steps of 50 um to x0 = 5 mm.
void CliFitTest::recipeListsEveryPass()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recipe.csv"));
    const Run r = taperSim({"--steps", "100", "--x0", "5", "--L1", "0.5", "--recipe", path, "--json"});
    QCOMPARE(r.exitCode, 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    // Taking off the header and the empty piece after the final newline leaves one entry for each
    // pass.
    QCOMPARE(lines.takeFirst(), QByteArray("x_um,hot_zone_um"));
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), r.json()["passes"].toInt());
    // 100 steps make 101 passes, since the recipe lists the state at x = 0 as well as the one
    // after each step.
    QCOMPARE(lines.size(), 101);
    auto row = [&lines](qsizetype i) {
        const QList<QByteArray> cells = lines[i].split(',');
        return std::pair{cells[0].toDouble(), cells[1].toDouble()};
    };
    QCOMPARE(row(0), std::pair(0.0, 10000.0));
    // One step of 50 um gives 10000 + 0.5 * 50 = 10025 um; the last row, at 5000 um, gives 10000 +
    // 0.5 * 5000 = 12500 um. The small tolerance allows for decimal text and sums of steps.
    QVERIFY(std::fabs(row(1).first - 50) < 1e-9 && std::fabs(row(1).second - 10025) < 1e-9);
    QVERIFY(std::fabs(row(100).first - 5000) < 1e-9 && std::fabs(row(100).second - 12500) < 1e-9);

    // Beside a fit, standard output takes the recipe of the fitted values.
    const Run d = taperSim(QStringList{"--design", "waist=20,length=10,angle=5", "--recipe", "-"} + coarseDraw);
    QCOMPARE(d.exitCode, 0);
    QVERIFY(d.out.startsWith("x_um,hot_zone_um\n"));
    QVERIFY2(d.err.contains("fitted: --x0 "), d.err.constData());
    // 250 steps make 251 passes, and the header brings the count to 252.
    QCOMPARE(d.lines().size(), 252);  // header and steps + 1 passes
}

// The factor repeats the number after adiabatic= in the spec; the test needs it as a number to
// bound the ratio, so the two must be changed together.
void CliFitTest::tableDesignFollowsTheAdiabaticShape_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<double>("factor");
    QTest::newRow("20 um, 10 mm") << "waist=20,length=10,adiabatic=0.5,program=table" << 0.5;
    QTest::newRow("20 um, 5 mm") << "waist=20,length=5,adiabatic=0.5,program=table" << 0.5;
    QTest::newRow("10 um, 3 mm") << "waist=10,length=3,adiabatic=0.3,program=table" << 0.3;
}

// The table follows what the polynomial cannot (worst ratios 0.87 and 0.64
// at F = 0.5), and the recipe it writes draws the same taper when read back.
void CliFitTest::tableDesignFollowsTheAdiabaticShape()
{
    QFETCH(QString, spec);
    QFETCH(double, factor);
    QTemporaryDir dir;
    const QString recipe = dir.filePath(QStringLiteral("recipe.csv"));
    const QString designed = dir.filePath(QStringLiteral("designed.csv"));
    // One run writes both the recipe and the profile it draws. The second run below has to
    // reproduce these two files.
    const Run d = taperSim({"--design", spec, "--json", "--recipe", recipe, "--profile", designed});
    QCOMPARE(d.exitCode, 0);
    const QJsonObject design = d.json()["design"].toObject();
    const double ratio = design["worst_adiabaticity_ratio"].toDouble();
    // The worst ratio may exceed the factor by a tenth: up to 0.55 for 0.5 and 0.33 for 0.3. The
    // check above 0 rules out a missing key.
    QVERIFY2(ratio > 0 && ratio <= 1.1 * factor, qPrintable(QString::number(ratio)));
    const double waist = design["fitted_waist_diameter_um"].toDouble();
    const double asked = design["target_waist_diameter_um"].toDouble();
    // The waist is held to 1 %, so a 20 um design may come out between 19.8 and 20.2 um.
    QVERIFY2(std::fabs(waist / asked - 1) <= 0.01, qPrintable(QString::number(waist)));
    // The table holds the shape of the hot zone, which leaves the extrusion as the one parameter
    // to fit.
    QCOMPARE(d.json()["fit"].toObject()["fitted"].toArray().size(), 1);  // x0 alone

    // The recipe does not replace x0, so it is passed along, with 17 digits: a rounded value would
    // draw a slightly different taper and the files below would differ.
    const QString x0 = QString::number(d.json()["parameters"].toObject()["x0"].toDouble(), 'g', 17);
    const QString drawn = dir.filePath(QStringLiteral("drawn.csv"));
    const QString again = dir.filePath(QStringLiteral("again.csv"));
    const Run r = taperSim({"--hot-zone", recipe, "--x0", x0, "--profile", drawn, "--recipe", again});
    QCOMPARE(r.exitCode, 0);
    // Compared byte for byte: the profile as designed with the one redrawn, and the recipe read
    // with the one written again. Any digits lost in the recipe file would show here.
    for (const auto& [a, b] : {std::pair{designed, drawn}, std::pair{recipe, again}}) {
        QFile fa(a), fb(b);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        const QByteArray first = fa.readAll();
        // Two empty files would be equal as well, so the first must have real content before the
        // comparison counts.
        QVERIFY(first.size() > 1000);
        QVERIFY2(first == fb.readAll(), qPrintable(b));
    }
}

// A coarse base draw (250 segments and steps) keeps it short: the search
// refines the figure itself. The draw reported is the one the figure was
// decided at, and the factor 2 % above the one found, drawn by its recipe at
// that resolution, does not pass: it does not exceed the target by ten times
// its resolution error (it may have been decided short at a coarser draw).
void CliFitTest::designsForATransmissionTarget()
{
    QTemporaryDir dir;
    const QString powers = dir.filePath(QStringLiteral("powers.csv"));
    const Run d = taperSim(QStringList{"--design", "waist=30,length=2,transmission=0.8,program=table",
                                       "--json", "--transmission", powers}
                           + coarseDraw);
    QCOMPARE(d.exitCode, 0);
    const QJsonObject design = d.json()["design"].toObject();
    const QJsonObject t = design["transmission"].toObject();
    const double reached = t["reached"].toDouble(), error = t["resolution_error"].toDouble();
    QCOMPARE(t["target"].toDouble(), 0.8);
    // The margin over the target must be more than ten times the resolution error: reaching 0.81
    // requires an error below 0.001. Otherwise the grid, not the taper, could have decided that
    // the target was met.
    QVERIFY2(reached >= 0.8 && error < (reached - 0.8) / 10, qPrintable(QString::number(reached)));
    const QJsonObject drawn = d.json()["transmission"].toObject();
    // The results must come from the very draw that settled the design; one repeated at another
    // resolution would give slightly different figures.
    QCOMPARE(drawn["fundamental"].toDouble(), reached);
    QCOMPARE(drawn["resolution_error"].toDouble(), error);
    const QJsonObject parameters = d.json()["parameters"].toObject();
    QCOMPARE(parameters["segments"].toDouble(), t["segments"].toDouble());
    // The run began at 250 segments, so a larger number shows that the search refined the draw
    // itself.
    QVERIFY(t["segments"].toInt() > 250);
    const double factor = design["adiabaticity_factor"].toDouble();
    const double failed = t["failed_factor"].toDouble();
    // The search reports the nearest factor that failed as well. For a factor of 0.5 it must lie
    // above 0.5 and at most at 0.51.
    QVERIFY2(factor < 1 && failed > factor && failed <= 1.02 * factor,
             qPrintable(QString::number(factor)));

    const QString recipe = dir.filePath(QStringLiteral("recipe.csv"));
    // Asks for the failed factor as a plain adiabatic design, with 17 digits, so that it is the
    // same factor the search turned down.
    const QString spec =
        QStringLiteral("waist=30,length=2,adiabatic=%1,program=table").arg(failed, 0, 'g', 17);
    const Run f = taperSim(QStringList{"--design", spec, "--json", "--recipe", recipe} + coarseDraw);
    QCOMPARE(f.exitCode, 0);
    const QString x0 = QString::number(f.json()["parameters"].toObject()["x0"].toDouble(), 'g', 17);
    // Redraws that recipe with the segments and steps at which the search decided, since its own
    // design run was coarse and its figures could not be compared with the search's.
    const Run fine = taperSim({"--hot-zone", recipe, "--x0", x0, "--json", "--transmission", powers,
                               "--segments", QString::number(t["segments"].toInt()), "--steps",
                               QString::number(t["steps"].toInt())});
    QCOMPARE(fine.exitCode, 0);
    const QJsonObject light = fine.json()["transmission"].toObject();
    const double short_ = light["fundamental"].toDouble();
    // Either the power falls short of 0.8, which makes the difference negative, or it exceeds it
    // by less than ten times the error. Both count as not passing.
    QVERIFY2(short_ - 0.8 < 10 * light["resolution_error"].toDouble(), qPrintable(QString::number(short_)));
}

// A table holding one length draws what L0 alone draws; sweeps draw with it.
void CliFitTest::heatProgramReplacesThePolynomial()
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("hot.csv"));
    QFile f(table);
    // A single row at x = 0 holds for the whole pull, and 8000 um is the 8 mm of --L0 8. The "> 0"
    // catches a failed write, which returns -1.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("# constant\nx_um,hot_zone_um\n0,8000\n") > 0);
    // Closing writes the buffered text to disk; the child process would otherwise find an empty
    // table.
    f.close();
    // A draw with a growing hot zone, there as a contrast: the programmed draw must differ from
    // it, which shows that the radius depends on the hot zone at all.
    const Run polynomial = taperSim({"--L0", "8", "--L1", "0.3", "--json"});
    const Run constant = taperSim({"--L0", "8", "--json"});
    const Run programmed = taperSim({"--hot-zone", table, "--json"});
    QCOMPARE(programmed.exitCode, 0);
    QCOMPARE(programmed.json()["min_radius_um"].toDouble(), constant.json()["min_radius_um"].toDouble());
    QVERIFY(programmed.json()["min_radius_um"] != polynomial.json()["min_radius_um"]);

    // The range 10:12:2 gives x0 = 10 and 12, so there are two rows and the header.
    const Run sweep = taperSim({"--hot-zone", table, "--sweep", "x0=10:12:2"});
    QCOMPARE(sweep.exitCode, 0);
    const QList<QByteArray> rows = sweep.lines();
    QCOMPARE(rows.size(), 3);
    // The column is looked up by name, so others may be added; indexOf gives -1 when the name is
    // missing, and the next line catches that.
    const qsizetype peak = rows[0].split(',').indexOf("peak_temp_k");
    QVERIFY(peak > 0);
    // The first row has x0 = 10, the default, so it is the same draw as the single run with the
    // table.
    QCOMPARE(rows[1].split(',')[peak].toDouble(), programmed.json()["peak_temp_k"].toDouble());

    // The transmission's resolution error comes from the same program drawn
    // finer, not from the polynomial's L0.
    const QString powers = dir.filePath(QStringLiteral("powers.csv"));
    const Run constantLight = taperSim(
        {"--L0", "8", "--json", "--transmission", powers, "--segments", "200", "--steps", "200"});
    const Run programmedLight = taperSim({"--hot-zone", table, "--json", "--transmission", powers,
                                          "--segments", "200", "--steps", "200"});
    QCOMPARE(programmedLight.exitCode, 0);
    // The whole object is compared, so the power and its resolution error must both agree.
    QCOMPARE(programmedLight.json()["transmission"], constantLight.json()["transmission"]);

    // The trace during the pull is drawn with the program too: the same rows
    // as the polynomial with the same constant hot zone.
    const auto trace = [&](QStringList args) {
        const QString path = dir.filePath(QStringLiteral("trace.csv"));
        args << "--transmission-trace" << path << "--trace-points"
             << "5"
             << "--segments"
             << "200"
             << "--steps"
             << "200";
        const Run r = taperSim(args);
        QFile t(path);
        return r.exitCode == 0 && t.open(QIODevice::ReadOnly) ? t.readAll() : QByteArray();
    };
    const QByteArray programmedTrace = trace({"--hot-zone", table});
    // The header and five points. Checking the count first also keeps two failed runs, both empty,
    // from passing as equal traces.
    QCOMPARE(programmedTrace.count('\n'), 6);
    QCOMPARE(programmedTrace, trace({"--L0", "8"}));
    // A changing hot zone must give another trace; without this, a trace that ignored the hot zone
    // would pass the line above.
    QVERIFY(programmedTrace != trace({"--L0", "8", "--L1", "0.3"}));
}

void CliFitTest::refusesBadHeatPrograms_data()
{
    QTest::addColumn<QByteArray>("file");  // the table's text; empty: no file
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // A valid table, for the rows where the fault lies in the options beside it and not in the
    // file.
    const QByteArray good = "x_um,hot_zone_um\n0,8000\n5000,9000\n";
    QTest::newRow("header") << QByteArray("x,hot\n0,8000\n") << QStringList{}
                            << "h.csv:1: expected the header";
    QTest::newRow("no rows") << QByteArray("x_um,hot_zone_um\n\n") << QStringList{}
                             << "h.csv:2: no rows";
    QTest::newRow("bad number") << QByteArray("x_um,hot_zone_um\n0,8000\n1e,9000\n") << QStringList{}
                                << "h.csv:3: bad number";
    // The extrusion has to rise from row to row; a repeated 0 would give two hot zones for one
    // point of the pull.
    QTest::newRow("not rising") << QByteArray("x_um,hot_zone_um\n0,8000\n0,9000\n") << QStringList{}
                                << "h.csv:3: the extrusion '0' does not increase";
    QTest::newRow("negative x") << QByteArray("x_um,hot_zone_um\n-1,8000\n") << QStringList{}
                                << "h.csv:2: negative extrusion";
    QTest::newRow("zero zone") << QByteArray("x_um,hot_zone_um\n0,0\n") << QStringList{}
                               << "h.csv:2: the hot zone '0' is not positive";
    QTest::newRow("huge zone") << QByteArray("x_um,hot_zone_um\n0,5e307\n") << QStringList{}
                               << "h.csv:2: the hot zone '5e307' is longer than the largest L0 (1000 mm)";
    // 2e6 um is 2000 mm, twice the largest x0. The value is quoted in the message as the file
    // spells it.
    QTest::newRow("far extrusion") << QByteArray("x_um,hot_zone_um\n0,8000\n2e6,8000\n") << QStringList{}
                                   << "h.csv:3: the extrusion '2e6' is beyond the largest x0 (1000 mm)";
    QTest::newRow("missing") << QByteArray() << QStringList{} << "h.csv: cannot read";
    QTest::newRow("with design") << good << QStringList{"--design", "waist=20,length=10,angle=5"}
                                 << "--design does not go with it";
    QTest::newRow("with waist search")
        << good << QStringList{"--target-waist", "20"} << "--target-waist does not go with it";
    QTest::newRow("with L1") << good << QStringList{"--L1", "0.3"} << "leave out --L1";
    // Sweeping a coefficient is refused as well as setting one: with a table in its place, L2
    // would have no effect on the draws.
    QTest::newRow("sweeping L2") << good << QStringList{"--sweep", "L2=0:1:1"}
                                 << "replaces the polynomial";
    // The test swaps this bare h.csv for the table's full path, so the profile would overwrite the
    // program being read.
    QTest::newRow("as an output") << good << QStringList{"--profile", "h.csv"} << "name the same file";
    QTest::newRow("table design with fit")
        << QByteArray()
        << QStringList{"--design", "waist=20,length=10,adiabatic=0.5,program=table", "--fit", "L0"}
        << "--fit does not go with it";
    QTest::newRow("unknown program")
        << QByteArray() << QStringList{"--design", "waist=20,length=10,angle=5,program=spline"}
        << "program must be table or polynomial";
}

void CliFitTest::refusesBadHeatPrograms()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.csv"));
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
    }
    // Rows whose design spec has program= are refused for their own options and get no table.
    // "with design" has no program=, so it does get --hot-zone, which is the conflict it tests.
    if (!args.contains(QStringLiteral("program=table"))
        && !args.join(' ').contains(QStringLiteral("program=")))
        args += QStringList{"--hot-zone", path};
    // The pattern matches an argument that is h.csv and nothing more. The full path added above
    // ends in the same name but is left alone, thanks to the anchor at the start.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^h\\.csv$")), path);
    const Run r = taperSim(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    // Matters most for the row that names the table as its output: the refusal has to come before
    // the file is opened for writing.
    if (!file.isEmpty()) {  // an input is never touched
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly) && f.readAll() == file);
    }
}

// Runs without a GUI application, so no display is needed. The .moc file is included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(CliFitTest)
#include "cli_fit_test.moc"
