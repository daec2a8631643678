// taper-sim with a lab's trace: the measured beats beside the simulated
// ones (a trace made from the simulated one on a time axis in volts reads
// the same ridge), the plots, and the refusals with their exit status.
#include "TaperSimProcess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

const QStringList smallPull{QStringLiteral("--x0"), QStringLiteral("9"), QStringLiteral("--L0"),
                            QStringLiteral("3"), QStringLiteral("--segments"), QStringLiteral("100"),
                            QStringLiteral("--steps"), QStringLiteral("300"), QStringLiteral("--trace-points"),
                            QStringLiteral("300"), QStringLiteral("--coupled-modes"), QStringLiteral("2")};

}  // namespace

class CliMeasuredTraceTest : public QObject {
    Q_OBJECT

private slots:
    void measuredBeatsMatchTheSimulated();
    void refusals_data();
    void refusals();

private:
    QTemporaryDir dir;
};

// The simulated trace written as a lab would record it (time at 40 um/s,
// 1.7 V before the pull) has the same beats: each measured window's ridge
// lies within a tenth of a bin of the simulated one (the windows are the
// same rows; only the file's digits differ).
void CliMeasuredTraceTest::measuredBeatsMatchTheSimulated()
{
    const QString tracePath = dir.filePath(QStringLiteral("sim.csv"));
    const Run drawn = taperSim(smallPull + QStringList{QStringLiteral("--transmission-trace"), tracePath});
    QCOMPARE(drawn.exitCode, 0);
    QByteArray lab = "# volts\ntime_s,power\n";
    QList<QByteArray> lines = readAll(tracePath).split('\n');
    lines.removeFirst();
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(',');
        if (f.size() == 6)
            lab += QByteArray::number(f[2].toDouble() / 40, 'g', 17) + ','
                   + QByteArray::number(1.7 * f[4].toDouble(), 'g', 17) + '\n';
    }
    const QString labPath = dir.filePath(QStringLiteral("lab.csv"));
    QVERIFY(writeAll(labPath, lab));
    const QString plot = dir.filePath(QStringLiteral("t.png")), spectrogram = dir.filePath(QStringLiteral("s.svg"));
    const Run run = taperSim(smallPull + QStringList{QStringLiteral("--measured-trace"), labPath,
                                                     QStringLiteral("--pull-speed"), QStringLiteral("40"),
                                                     QStringLiteral("--trace-start"), QStringLiteral("0"),
                                                     QStringLiteral("--beats"), QStringLiteral("-"),
                                                     QStringLiteral("--plot-transmission"), plot,
                                                     QStringLiteral("--plot-spectrogram"), spectrogram});
    QCOMPARE(run.exitCode, 0);
    QList<QByteArray> rows = run.lines();
    QCOMPARE(rows.takeFirst(), QByteArray("source,elongation_um,frequency_per_mm,amplitude_db"));
    std::map<QByteArray, std::map<double, double>> ridge;  // source -> elongation -> frequency
    for (const QByteArray& row : rows) {
        const QList<QByteArray> f = row.split(',');
        QCOMPARE(f.size(), 4);
        ridge[f[0]][f[1].toDouble()] = f[2].toDouble();
    }
    QVERIFY(ridge[QByteArray("simulated")].size() > 20);
    QCOMPARE(ridge[QByteArray("measured")].size(), ridge[QByteArray("simulated")].size());
    for (auto m = ridge["measured"].begin(), s = ridge["simulated"].begin(); m != ridge["measured"].end(); ++m, ++s) {
        QVERIFY2(std::fabs(m->first - s->first) < 1e-6 * (1 + std::fabs(s->first)),
                 (QByteArray::number(m->first) + " " + QByteArray::number(s->first)).constData());
        QVERIFY2(std::fabs(m->second - s->second) < 0.05, QByteArray::number(m->first).constData());
    }
    QVERIFY(readAll(plot).startsWith("\x89PNG"));
    QVERIFY(readAll(spectrogram).contains("<svg"));
}

void CliMeasuredTraceTest::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QByteArray rows = "elongation_um,transmission\n";
    for (int i = 0; i < 40; ++i)
        rows += QByteArray::number(i * 10) + (i == 33 ? ",0,5\n" : ",0.9\n");
    writeAll(bad, rows);
    const QString beats = dir.filePath(QStringLiteral("b.csv"));
    QTest::newRow("fault in the file") << QStringList{"--measured-trace", bad, "--beats", beats}
                                       << bad + ":35: expected 2 fields as in the header, found 3";
    QTest::newRow("missing file") << QStringList{"--measured-trace", dir.filePath("none.csv"), "--beats", beats}
                                  << dir.filePath("none.csv") + ": cannot read the file";
    QTest::newRow("nothing compared") << QStringList{"--measured-trace", bad}
                                      << "--measured-trace is compared in --plot-transmission";
    QTest::newRow("speed without a trace") << QStringList{"--pull-speed", "3"}
                                           << "--pull-speed applies to the time axis";
    QTest::newRow("speed not positive") << QStringList{"--measured-trace", bad, "--beats", beats, "--pull-speed", "-1"}
                                        << "--pull-speed: '-1' is not a positive number (um/s)";
    QTest::newRow("speed on an elongation axis")
        << QStringList{"--measured-trace", bad, "--beats", beats, "--pull-speed", "2"}
        << bad + ":1: elongation_um: the pull speed and start time apply to a time_s axis only";
    QTest::newRow("trace target without fit") << QStringList{"--to-trace", bad}
                                              << "--to-trace gives the measured trace of --fit";
    QTest::newRow("both targets") << QStringList{"--fit", "L0", "--to-trace", bad, "--to", bad}
                                  << "--to and --to-trace";
    QTest::newRow("beats to stdout with json") << QStringList{"--beats", "-", "--json"}
                                               << "--beats - takes standard output";
}

void CliMeasuredTraceTest::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = taperSim(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message.toLatin1()), run.err.constData());
    QCOMPARE(run.out, QByteArray());
}

QTEST_GUILESS_MAIN(CliMeasuredTraceTest)
#include "cli_measured_trace_test.moc"
