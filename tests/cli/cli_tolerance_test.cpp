// The tolerance study through taper-sim: the laser power moves the peak
// temperature and not the waist, L0 moves the waist, the samples are the
// same on one thread and on all, and the outputs and refusals.
#include "TaperSimProcess.h"
#include "Sanitizers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Missing keys read as empty objects, so a run without JSON or without this figure gives 0 for
// every number. The strict comparisons in the tests then fail instead of passing on nothing: 0 <
// 1e-6 * 0 is false.
QJsonObject figure(const Run& run, const char* name)
{
    const QJsonObject tolerance = run.json()["tolerance"].toObject();
    return tolerance["figures"].toObject()[QLatin1String(name)].toObject();
}

}  // namespace

class CliToleranceTest : public QObject {
    Q_OBJECT

private slots:
    void laserPowerMovesThePeakTemperatureNotTheWaist()
    {
        // Under the sanitizers at a fifth of the default segments and steps:
        // the shape is as independent of the power at any resolution.
        const QStringList draw =
            underSanitizers ? QStringList{"--segments", "200", "--steps", "200"} : QStringList{};
        const Run run = taperSim(QStringList{"--tolerance", "laserpower=2%", "--samples", "200", "--json"} + draw);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject waist = figure(run, "waist_diameter_um");
        // All 200 samples must yield a usable waist; a smaller count would mean the mean and sd
        // below describe only part of the study.
        QCOMPARE(waist["finite"].toInt(), 200);
        QVERIFY(waist["sd"].toDouble() < 1e-6 * waist["mean"].toDouble());
        // The key has to be there with an explicit null. Qt reads a missing key as undefined, for
        // which isNull() is false.
        QVERIFY(waist["moved_most_by"].isNull());
        const QJsonObject peak = figure(run, "peak_temp_k");
        QVERIFY(peak["sd"].toDouble() > 1e-3 * peak["mean"].toDouble());
        QCOMPARE(peak["moved_most_by"].toString(), QStringLiteral("laserpower"));
        QVERIFY(peak["p5"].toDouble() < peak["p50"].toDouble());
        QVERIFY(peak["p50"].toDouble() < peak["p95"].toDouble());
        const QJsonObject spread =
            run.json()["tolerance"].toObject()["spreads"].toArray().at(0).toObject();
        // The percentage is resolved against the parameter's value, and the JSON reports the
        // absolute spread.
        QCOMPARE(spread["sd"].toDouble(), 0.06);  // 2 % of 3 W

        // The converse case: the same figure that had to stay within a millionth of its mean must
        // now spread by more than a thousandth of it, so the first half cannot pass merely because
        // the waist never varies.
        const Run heated = taperSim(QStringList{"--tolerance", "L0=1%", "--samples", "50", "--json"} + draw);
        QCOMPARE(heated.exitCode, 0);
        const QJsonObject moved = figure(heated, "waist_diameter_um");
        QVERIFY(moved["sd"].toDouble() > 1e-3 * moved["mean"].toDouble());
        QCOMPARE(moved["moved_most_by"].toString(), QStringLiteral("L0"));
    }

    void samplesAreTheSameOnOneThreadAndOnAll()
    {
        QTemporaryDir dir;
        const QString one = dir.filePath("one.csv"), all = dir.filePath("all.csv");
        // The seed is the only argument with a 9 in it. The third run below changes it by
        // replacing that text in every string of the list, so a 9 anywhere else would be altered
        // too.
        const QStringList args{"--segments", "300", "--steps", "300", "--tolerance",
                               "L0=0.05,w0=1%", "--samples", "30", "--seed", "9"};
        const Run a = taperSim(args + QStringList{"--jobs", "1", "--tolerance-samples", one});
        const Run b = taperSim(args + QStringList{"--tolerance-samples", all});
        QCOMPARE(a.exitCode, 0);
        QCOMPARE(b.exitCode, 0);
        QFile fa(one), fb(all);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        const QByteArray csv = fa.readAll();
        QCOMPARE(csv, fb.readAll());
        // Trimming drops the final newline, which would otherwise split into an extra empty row;
        // 31 is the header and 30 samples.
        const QList<QByteArray> rows = csv.trimmed().split('\n');
        QCOMPARE(rows.size(), 31);
        // The drawn parameters come right after the sample number, in the order given to
        // --tolerance, followed by the figures.
        QCOMPARE(rows[0], QByteArray("sample,L0,w0,waist_diameter_um,taper_length_um,"
                                     "steepest_angle_mrad,peak_temp_k,worst_adiabaticity_ratio"));
        QVERIFY(rows[1].startsWith("0,"));
        // The two runs write to different paths, so this also requires that standard output does
        // not depend on the file's name.
        QCOMPARE(a.out, b.out);  // the summary too
        // Another seed, other samples.
        const Run c = taperSim(QStringList(args).replaceInStrings("9", "10") + QStringList{"--tolerance-samples", "-"});
        QCOMPARE(c.exitCode, 0);
        QVERIFY(c.out != csv);
        // With "-" the rows go to standard output, and exactly 31 newlines leave no room for the
        // summary beside them.
        QCOMPARE(c.out.count('\n'), 31);
    }

    void transmissionAndPlotJoinTheStudy()
    {
        QTemporaryDir dir;
        const QString plot = dir.filePath("t.svg"), table = dir.filePath("tr.csv");
        const Run run = taperSim({"--segments", "300", "--steps", "300", "--tolerance", "L0=1%",
                                  "--samples", "8", "--transmission", table, "--plot-tolerance", plot});
        QCOMPARE(run.exitCode, 0);
        // The spaces on both sides ask for a separate entry in the summary, not the word inside an
        // option or a message.
        QVERIFY(run.out.contains("  transmission  "));
        QVERIFY(run.out.contains("moved most by"));
        QFile svg(plot);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));
    }

    void refusals_data()
    {
        // The column names and types must match the QFETCH calls in refusals(), which Qt Test runs
        // once for each row added here.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // 40 % of 3 W is 1.2, so the message quotes the resolved spread and not the percentage
        // typed.
        QTest::newRow("beyond the range") << QStringList{"--tolerance", "laserpower=40%"}
                                          << "laserpower: a spread of 1.2 around 3 leaves the range";
        QTest::newRow("numerics") << QStringList{"--tolerance", "segments=10"} << "numerics";
        QTest::newRow("unknown") << QStringList{"--tolerance", "power=1"} << "'power' is not a parameter";
        QTest::newRow("samples alone") << QStringList{"--samples", "10"} << "--samples goes with --tolerance";
        QTest::newRow("one sample") << QStringList{"--tolerance", "L0=1%", "--samples", "1"}
                                    << "--samples: '1' is not a whole number from 2";
        QTest::newRow("seed") << QStringList{"--tolerance", "L0=1%", "--seed", "-3"} << "--seed: '-3'";
        QTest::newRow("with a sweep") << QStringList{"--tolerance", "L0=1%", "--sweep", "x0=5:6:1"}
                                      << "--tolerance";
        QTest::newRow("plot name") << QStringList{"--tolerance", "L0=1%", "--plot-tolerance", "p.jpg"}
                                   << "does not end in .png or .svg";
    }
    // A refusal is exit code 2, nothing on standard output and the reason on standard error. The
    // message is matched as a fragment, so rows need only its telling part.
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = taperSim(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(CliToleranceTest)
#include "cli_tolerance_test.moc"
