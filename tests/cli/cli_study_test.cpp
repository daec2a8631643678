// Parameter studies through taper-sim: sweeps and the waist search. The
// sweeps run simulations on several threads in the child.
#include "TaperSimProcess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const char* const figureNames[] = {
    "passes",        "half_length_um",      "fiber_length_um", "taper_length_um",    "waist_diameter_um",
    "min_radius_um", "steepest_angle_mrad", "peak_temp_k",     "peak_viscosity_pa_s"};

const char* const parameterNames[] = {"segments",   "steps",     "r0", "x0", "L0",         "L1",
                                      "L2",         "L3",        "L4", "L5", "laserpower", "w0",
                                      "absorption", "blackness", "A",  "B",  "T0"};

// 5000 segments: above the fast engine's helper-thread threshold, so single
// runs share each pass with a helper while sweep points run one per core.
const QStringList small{"--segments", "5000", "--steps", "100"};

}  // namespace

class CliStudyTest : public QObject {
    Q_OBJECT

private slots:
    void sweepRowsEqualSingleRuns()
    {
        const Run sweep =
            taperSim(small + QStringList{"--sweep", "x0=6:14:2", "--sweep", "L1=0:0.5:0.5"});
        QCOMPARE(sweep.exitCode, 0);
        QVERIFY(sweep.err.isEmpty());
        const QList<QByteArray> lines = sweep.lines();
        QCOMPARE(lines.size(), 1 + 10);

        QByteArrayList header;
        for (const char* n : parameterNames)
            header << n;
        for (const char* n : figureNames)
            header << n;
        QCOMPARE(lines[0], header.join(','));

        // The first sweep varies slowest.
        int row = 1;
        for (const char* x0 : {"6", "8", "10", "12", "14"}) {
            for (const char* L1 : {"0", "0.5"}) {
                const QList<QByteArray> cells = lines[row++].split(',');
                QCOMPARE(cells.size(), header.size());
                const Run single = taperSim(small + QStringList{"--x0", x0, "--L1", L1, "--json"});
                QCOMPARE(single.exitCode, 0);
                const QJsonObject o = single.json();
                const QJsonObject params = o.value(QStringLiteral("parameters")).toObject();
                for (int i = 0; i < 17; ++i)
                    QCOMPARE(cells[i].toDouble(),
                             params.value(QLatin1String(parameterNames[i])).toDouble());
                for (int i = 0; i < 8; ++i)  // exactly: both print shortest round-trip forms
                    QVERIFY2(cells[17 + i].toDouble()
                                 == o.value(QLatin1String(figureNames[i])).toDouble(),
                             qPrintable(QStringLiteral("x0 %1, L1 %2: %3").arg(x0, L1, figureNames[i])));
            }
        }
    }

    void parallelSweepEqualsSerial()
    {
        const QStringList args =
            small + QStringList{"--sweep", "laserpower=2:5:1", "--sweep", "x0=10:12:1"};
        const Run serial = taperSim(args + QStringList{"--jobs", "1"});
        const Run parallel = taperSim(args + QStringList{"--jobs", "5"});
        QCOMPARE(serial.exitCode, 0);
        QCOMPARE(parallel.exitCode, 0);
        QCOMPARE(serial.lines().size(), 1 + 12);
        QCOMPARE(parallel.out, serial.out);
    }

    void sweepValuesAreTheDecimalsWritten()
    {
        // 0.1 steps give 0.3, not 0.30000000000000004; a STOP off the grid ends
        // the range at the point before it; a negative STEP counts down.
        const Run up = taperSim({"--segments", "100", "--steps", "100", "--sweep", "x0=0.1:0.45:0.1"});
        QCOMPARE(up.exitCode, 0);
        QByteArrayList x0s;
        for (const QByteArray& line : up.lines().mid(1))
            x0s << line.split(',')[3];
        QCOMPARE(x0s, QByteArrayList({"0.1", "0.2", "0.3", "0.4"}));

        const Run down = taperSim({"--steps", "100", "--sweep", "segments=300:100:-100"});
        QCOMPARE(down.exitCode, 0);
        QByteArrayList counts;
        for (const QByteArray& line : down.lines().mid(1))
            counts << line.split(',')[0];
        QCOMPARE(counts, QByteArrayList({"300", "200", "100"}));
    }

    void badSweepFailsBeforeAnythingRuns_data()
    {
        QTest::addColumn<QString>("sweep");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("unknown name") << "power=1:2:1" << QStringList{"'power'", "laserpower"};
        QTest::newRow("empty range") << "L1=5:1:1" << QStringList{"L1=5:1:1", "empty"};
        QTest::newRow("empty range counting down") << "L1=1:5:-1" << QStringList{"empty"};
        QTest::newRow("zero step") << "L1=1:5:0" << QStringList{"STEP"};
        QTest::newRow("last point out of range")
            << "laserpower=990:1010:10" << QStringList{"1010", "0.2 to 1000"};
        QTest::newRow("first point out of range")
            << "w0=10:20:5" << QStringList{"10 is out of range", "11 to 10000"};
        QTest::newRow("fraction of a whole number")
            << "steps=100:101:0.5" << QStringList{"100.5", "whole"};
        QTest::newRow("malformed") << "L1=1..5" << QStringList{"NAME=START:STOP:STEP"};
        QTest::newRow("not a number") << "L1=1:x:1" << QStringList{"STOP", "'x'"};
        QTest::newRow("too many points") << "A=0:1000:0.0001" << QStringList{"1000000"};
    }

    void badSweepFailsBeforeAnythingRuns()
    {
        QFETCH(QString, sweep);
        QFETCH(QStringList, mentions);
        // The first sweep alone would take hours: a bad second one must stop
        // everything before the first point starts.
        QElapsedTimer clock;
        clock.start();
        const Run r = taperSim(
            {"--segments", "65000", "--steps", "10000", "--sweep", "x0=1:1000:1", "--sweep", sweep}, {},
            60000);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());  // not even the header
        QCOMPARE(r.err.count('\n'), 1);
        for (const QString& m : mentions)
            QVERIFY2(r.err.contains(m.toUtf8()), r.err.constData());
    }

    void sweepRefusesWhatAppliesToOneRun_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QByteArray>("mention");
        QTest::newRow("json") << QStringList{"--json"} << QByteArray("--json");
        QTest::newRow("profile") << QStringList{"--profile", "p.csv"} << QByteArray("--profile");
        QTest::newRow("outline") << QStringList{"--outline", "o.png"} << QByteArray("--outline");
        QTest::newRow("target") << QStringList{"--target-waist", "30"} << QByteArray("--target-waist");
        QTest::newRow("analytic") << QStringList{"--compare-analytic"}
                                  << QByteArray("--compare-analytic");
        QTest::newRow("swept and given") << QStringList{"--x0", "3"} << QByteArray("--x0");
        QTest::newRow("swept twice")
            << QStringList{"--sweep", "x0=1:2:1"} << QByteArray("more than once");
    }

    void sweepRefusesWhatAppliesToOneRun()
    {
        QFETCH(QStringList, extra);
        QFETCH(QByteArray, mention);
        const Run r = taperSim(QStringList{"--sweep", "x0=1:2:1"} + extra);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.contains(mention), r.err.constData());
    }

    void targetWaistIsReached_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("x0Low");
        QTest::addColumn<double>("x0High");
        // From the defaults, 30 um takes about 14.8 mm (the ideal draw: 14.84).
        QTest::newRow("defaults, 30 um") << QStringList{} << 30.0 << 14.6 << 15.0;
        // 100 steps: each x0 draws with 100 or 101 passes, a waist 0.2 um
        // apart; the search has to keep to one of them.
        QTest::newRow("100 steps, 25 um")
            << QStringList{"--steps", "100", "--segments", "300"} << 25.0 << 15.0 << 20.0;
        QTest::newRow("growing zone, 5 um")
            << QStringList{"--L1", "0.4", "--segments", "300", "--steps", "300"} << 5.0 << 20.0
            << 1000.0;
    }

    void targetWaistIsReached()
    {
        QFETCH(QStringList, args);
        QFETCH(double, target);
        QFETCH(double, x0Low);
        QFETCH(double, x0High);
        const QString targetText = QString::number(target);
        const Run r = taperSim(args + QStringList{"--target-waist", targetText, "--json"});
        QCOMPARE(r.exitCode, 0);
        // Monotonic: no warning of it. (The growing zone's last pass is too
        // cold to draw, and says so.)
        QVERIFY2(!r.err.contains("monotonically"), r.err.constData());
        const QJsonObject o = r.json();
        const double waist = o.value(QStringLiteral("min_radius_um")).toDouble();
        QVERIFY2(std::fabs(waist - target) <= 0.01, qPrintable(QString::number(waist, 'g', 17)));
        const QJsonObject t = o.value(QStringLiteral("target_waist")).toObject();
        const double x0 = t.value(QStringLiteral("x0_mm")).toDouble();
        QVERIFY2(x0 > x0Low && x0 < x0High, qPrintable(QString::number(x0, 'g', 17)));
        QCOMPARE(o.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("x0")).toDouble(),
                 x0);
        QCOMPARE(t.value(QStringLiteral("waist_radius_um")).toDouble(), waist);
        QCOMPARE(t.value(QStringLiteral("monotonic")).toBool(), true);

        // The x0 as printed draws the same taper again.
        const QString x0Text = QString::number(x0, 'g', QLocale::FloatingPointShortest);
        const Run again = taperSim(args + QStringList{"--x0", x0Text, "--json"});
        QCOMPARE(again.json().value(QStringLiteral("min_radius_um")).toDouble(), waist);

        // In text, the first line names the x0 found.
        const Run text = taperSim(args + QStringList{"--target-waist", targetText});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.lines().size(), 6);
        QCOMPARE(QString::fromUtf8(text.lines()[0]),
                 QStringLiteral("x0 for a waist radius of %1 um: %2 [mm]").arg(targetText, x0Text));
    }

    void unreachableTargetWaist_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("mentions");
        // Thin fibers absorb too little to stay hot: at 1000 mm the waist is
        // still 0.046 um and hardly falls any more.
        QTest::newRow("below the radiative limit")
            << "0.01" << QStringList{"0.01 um", "smallest waist is 0.046", "x0 = 1000 mm"};
        QTest::newRow("thicker than the fiber") << "70" << QStringList{"70 um", "0.01 mm", "62.9"};
    }

    void unreachableTargetWaist()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, mentions);
        QTemporaryDir dir;
        const QString profile = dir.filePath(QStringLiteral("p.csv"));
        const Run r = taperSim(
            {"--segments", "200", "--steps", "200", "--target-waist", target, "--profile", profile});
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        for (const QString& m : mentions)
            QVERIFY2(r.err.contains(m.toUtf8()), r.err.constData());
        QVERIFY(!QFile::exists(profile));  // no half-made output
    }
};

QTEST_GUILESS_MAIN(CliStudyTest)
#include "cli_study_test.moc"
