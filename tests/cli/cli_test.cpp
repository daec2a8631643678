// taper-sim as a user runs it: a child process, its output and exit status.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

Run taperSim(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TAPER_SIM_PATH), args);
    Run r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace

class CliTest : public QObject {
    Q_OBJECT

private slots:
    void defaultsPrintTheFourResultLines()
    {
        const Run r = taperSim({});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("Total length: 20034 [um]\n"
                                   "Minimum radius: 38.2 [um]\n"
                                   "Steepest (half) angle: 7.59 [mrad]\n"
                                   "Peak temperature [C]: 1754 [C]\n"));
        QVERIFY(r.err.isEmpty());
    }

    void jsonCarriesParametersAndFigures()
    {
        const Run r = taperSim({QStringLiteral("--json"), QStringLiteral("--L1"),
                                QStringLiteral("0"), QStringLiteral("--x0=10")});
        QCOMPARE(r.exitCode, 0);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject params = o.value(QStringLiteral("parameters")).toObject();
        QCOMPARE(params.size(), 17);
        QCOMPARE(params.value(QStringLiteral("segments")).toDouble(), 1000.0);
        QCOMPARE(params.value(QStringLiteral("T0")).toDouble(), -271.7);
        QCOMPARE(o.value(QStringLiteral("passes")).toInt(), 1001);
        const struct {
            const char* key;
            double value;
        } figures[] = {
            {"half_length_um", 17023.006},        {"fiber_length_um", 16987.006},
            {"taper_length_um", 20034.08264},     {"waist_diameter_um", 76.495087},
            {"min_radius_um", 38.2475437},        {"steepest_angle_mrad", 7.5923595},
            {"peak_temp_k", 2027.22984},
        };
        for (const auto& f : figures) {
            const double got = o.value(QLatin1String(f.key)).toDouble();
            QVERIFY2(qAbs(got - f.value) <= 1e-7 * f.value,
                     qPrintable(QStringLiteral("%1 = %2").arg(QLatin1String(f.key)).arg(got, 0, 'g', 17)));
        }
        QVERIFY(o.value(QStringLiteral("elapsed_s")).toDouble() >= 0);
    }

    void badArgumentsAreRefusedWithOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("mentions");
        const auto row = [](const char* name, QStringList args, QStringList mentions) {
            QTest::newRow(name) << args << mentions;
        };
        row("above range", {"--segments", "65001"}, {"--segments", "65001", "100 to 65000"});
        row("below range", {"--laserpower", "0.1"}, {"--laserpower", "0.1", "0.2 to 1000"});
        row("fraction for whole number", {"--steps", "100.5"}, {"--steps", "100.5", "whole"});
        row("malformed", {"--x0", "10mm"}, {"--x0", "10mm", "0.01 to 1000"});
        row("not finite", {"--B", "inf"}, {"--B", "inf"});
        row("empty", {"--w0="}, {"--w0"});
        row("unknown option", {"--power", "3"}, {"power"});
        row("missing value", {"--r0"}, {"--r0"});
        row("given twice", {"--A", "1", "--A", "2"}, {"--A"});
        row("stray argument", {"3"}, {"3"});
        row("unknown engine", {"--engine", "gpu"}, {"--engine", "gpu"});
    }

    void badArgumentsAreRefusedWithOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, mentions);
        const Run r = taperSim(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.endsWith('\n'));
        for (const QString& m : mentions)
            QVERIFY2(r.err.contains(m.toUtf8()), r.err.constData());
    }

    void rangeLimitsAreAccepted()
    {
        // The corners of the ranges run without error: each at its limit.
        const Run r = taperSim({"--segments", "100", "--steps", "100", "--r0", "1", "--x0",
                                "0.01", "--w0", "10000", "--blackness", "1.05", "--L5", "-1000"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.count('\n'), 4);
    }

    void helpListsEveryOption()
    {
        const Run r = taperSim({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        for (const char* name : {"--segments", "--steps", "--r0", "--x0", "--L0", "--L1", "--L2",
                                 "--L3", "--L4", "--L5", "--laserpower", "--w0", "--absorption",
                                 "--blackness", "--A", "--B", "--T0", "--json", "--engine"})
            QVERIFY2(r.out.contains(QByteArray(name).mid(1)), name);  // -A or --A
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
