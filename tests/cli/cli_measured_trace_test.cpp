// taper-sim with a lab's trace: the measured beats beside the simulated
// ones (a trace made from the simulated one on a time axis in volts reads
// the same ridge), the plots, and the refusals with their exit status.
#include "TaperSimProcess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, which the checks for a PNG signature or an svg tag
// then reject.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An existing file is overwritten. False means that the file did not open or took fewer bytes than
// given.
bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Order matters: fitsThePullToItsTrace replaces entry 1, the value of --x0, and gaugeProfile takes
// the first eight entries, leaving out --trace-points and --coupled-modes.
const QStringList smallPull{QStringLiteral("--x0"), QStringLiteral("9"), QStringLiteral("--L0"),
                            QStringLiteral("3"), QStringLiteral("--segments"), QStringLiteral("100"),
                            QStringLiteral("--steps"), QStringLiteral("200"), QStringLiteral("--trace-points"),
                            QStringLiteral("200"), QStringLiteral("--coupled-modes"), QStringLiteral("2")};

}  // namespace

class CliMeasuredTraceTest : public QObject {
    Q_OBJECT

private slots:
    void measuredBeatsMatchTheSimulated();
    void fitsThePullToItsTrace();
    void refusals_data();
    void refusals();

private:
    // The small pull's trace as a lab records it (time at 40 um/s, 1.7 V
    // before the pull), and its profile as a gauge's CSV; written once.
    QString labTrace();
    QString gaugeProfile();

    // Shared by all slots and removed with the test object, so a file made for one slot is there
    // for the next. Names must therefore differ between helpers and tests.
    QTemporaryDir dir;
};

// Converts the simulated trace row by row: the third column is divided by 40 to give seconds and
// the fifth is multiplied by 1.7, so 400 and 0.5 become 10 and 0.85. An empty string reports a
// failed run or write, and callers check for it.
QString CliMeasuredTraceTest::labTrace()
{
    const QString labPath = dir.filePath(QStringLiteral("lab.csv"));
    if (QFile::exists(labPath))
        return labPath;
    const QString tracePath = dir.filePath(QStringLiteral("sim.csv"));
    const Run drawn = taperSim(smallPull + QStringList{QStringLiteral("--transmission-trace"), tracePath});
    if (drawn.exitCode != 0)
        return {};
    // The comment line and the time_s header make the file differ in form from the trace that
    // taper-sim wrote, so its reader has to cope with both.
    QByteArray lab = "# volts\ntime_s,power\n";
    QList<QByteArray> lines = readAll(tracePath).split('\n');
    lines.removeFirst();
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(',');
        // The newline at the end of the file leaves an empty last element, which has one field and
        // is skipped here. Seventeen significant digits carry a double through text unchanged.
        if (f.size() == 6)
            lab += QByteArray::number(f[2].toDouble() / 40, 'g', 17) + ','
                   + QByteArray::number(1.7 * f[4].toDouble(), 'g', 17) + '\n';
    }
    return writeAll(labPath, lab) ? labPath : QString();
}

// Draws the same pull as labTrace but asks for the profile on standard output, then rewrites it as
// two columns. An empty string reports failure.
QString CliMeasuredTraceTest::gaugeProfile()
{
    const QString path = dir.filePath(QStringLiteral("gauge.csv"));
    const Run drawn = taperSim(smallPull.mid(0, 8) + QStringList{QStringLiteral("--profile"), QStringLiteral("-")});
    // The half profile runs from the fiber's end to the centre; a gauge
    // measures from the centre (the reader mirrors negative z).
    std::vector<std::pair<double, QByteArray>> rows;
    QList<QByteArray> lines = drawn.out.split('\n');
    lines.removeFirst();
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(',');
        // The radius stays as the text that was printed, so it loses no digits; z becomes a number
        // because it is shifted below.
        if (f.size() == 5)
            rows.emplace_back(f[1].toDouble(), f[2]);
    }
    QByteArray gauge = "z_um,radius_um\n";
    // Subtracting the last z puts the centre at 0 and the rest below it: 0, 10, 20 gives -10 and
    // 0, as the first row is left out. With no rows the loop body never runs, so back() is not
    // called on an empty vector.
    for (std::size_t i = 1; i < rows.size(); ++i)
        gauge += QByteArray::number(rows[i].first - rows.back().first, 'g', 17) + ',' + rows[i].second + '\n';
    // The exit status is tested first, so a failed run writes no gauge file.
    return drawn.exitCode == 0 && writeAll(path, gauge) ? path : QString();
}

// The simulated trace written as a lab would record it (time at 40 um/s,
// 1.7 V before the pull) has the same beats: each measured window's ridge
// lies within a tenth of a bin of the simulated one (the windows are the
// same rows; only the file's digits differ).
void CliMeasuredTraceTest::measuredBeatsMatchTheSimulated()
{
    const QString labPath = labTrace();
    QVERIFY(!labPath.isEmpty());
    const QString plot = dir.filePath(QStringLiteral("t.png")), spectrogram = dir.filePath(QStringLiteral("s.svg"));
    // Speed 40 and start 0 undo the division in labTrace, bringing 10 s back to 400 um. The beats
    // go to standard output, where run.lines() picks them up.
    const Run run = taperSim(smallPull + QStringList{QStringLiteral("--measured-trace"), labPath,
                                                     QStringLiteral("--pull-speed"), QStringLiteral("40"),
                                                     QStringLiteral("--trace-start"), QStringLiteral("0"),
                                                     QStringLiteral("--beats"), QStringLiteral("-"),
                                                     QStringLiteral("--plot-transmission"), plot,
                                                     QStringLiteral("--plot-spectrogram"), spectrogram});
    QCOMPARE(run.exitCode, 0);
    QList<QByteArray> rows = run.lines();
    QCOMPARE(rows.takeFirst(), QByteArray("source,elongation_um,frequency_per_mm,amplitude_db"));
    // The inner map sorts by elongation, so the two sources can be walked in step whatever the
    // order of the rows.
    std::map<QByteArray, std::map<double, double>> ridge;  // source -> elongation -> frequency
    for (const QByteArray& row : rows) {
        const QList<QByteArray> f = row.split(',');
        QCOMPARE(f.size(), 4);
        ridge[f[0]][f[1].toDouble()] = f[2].toDouble();
    }
    // Without a minimum, two empty ridges would agree and the loop would check nothing.
    QVERIFY(ridge[QByteArray("simulated")].size() > 20);
    // The loop tests only the measured iterator against its end, so equal sizes are what keep the
    // simulated one in range.
    QCOMPARE(ridge[QByteArray("measured")].size(), ridge[QByteArray("simulated")].size());
    for (auto m = ridge["measured"].begin(), s = ridge["simulated"].begin(); m != ridge["measured"].end(); ++m, ++s) {
        // The bound is absolute near zero and relative further out: 1e-6 um at 0, about 1e-3 um at
        // 1000.
        QVERIFY2(std::fabs(m->first - s->first) < 1e-6 * (1 + std::fabs(s->first)),
                 (QByteArray::number(m->first) + " " + QByteArray::number(s->first)).constData());
        QVERIFY2(std::fabs(m->second - s->second) < 0.05, QByteArray::number(m->first).constData());
    }
    QVERIFY(readAll(plot).startsWith("\x89PNG"));
    QVERIFY(readAll(spectrogram).contains("<svg"));
}

// The pull's length from its trace and the gauge's profile at once (the
// trace alone is the fit library's test): x0 comes back from a start 3 %
// short, the fit says it converged, and the report carries the waist with
// its interval.
void CliMeasuredTraceTest::fitsThePullToItsTrace()
{
    const QString labPath = labTrace();
    QVERIFY(!labPath.isEmpty());
    QStringList args = smallPull;
    // The start is 0.3 from the true 9, outside the 0.18 allowed below, so a fit that never moved
    // would fail.
    args[1] = QStringLiteral("8.7");
    args += QStringList{QStringLiteral("--fit"), QStringLiteral("x0"), QStringLiteral("--to-trace"), labPath,
                        QStringLiteral("--pull-speed"), QStringLiteral("40"), QStringLiteral("--json")};
    const QString gauge = gaugeProfile();
    QVERIFY(!gauge.isEmpty());
    args += QStringList{QStringLiteral("--to"), gauge};
    const Run run = taperSim(args);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QJsonObject fit = run.json().value(QStringLiteral("fit")).toObject();
    // Shows that both --to and --to-trace entered the fit, not just one of them.
    QCOMPARE(fit.value(QStringLiteral("target")).toString(), QStringLiteral("profile+trace"));
    QVERIFY(fit.value(QStringLiteral("converged")).toBool());
    const double x0 = fit.value(QStringLiteral("values")).toObject().value(QStringLiteral("x0")).toDouble();
    QVERIFY2(std::fabs(x0 - 9) < 0.02 * 9, QByteArray::number(x0).constData());
    // The default of -1 makes an absent or null value fail the check; the same holds for
    // rms_phase_cycles, where 0 is allowed.
    const double error = fit.value(QStringLiteral("waist_error_um")).toDouble(-1);
    QVERIFY2(error > 0 && std::isfinite(error), QByteArray::number(error).constData());
    QVERIFY(fit.value(QStringLiteral("rms_phase_cycles")).toDouble(-1) >= 0);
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
    const QString good = dir.filePath(QStringLiteral("good.csv"));
    // Works on a copy with the single faulty row mended, so the contents of bad.csv are
    // unaffected.
    writeAll(good, QByteArray(rows).replace(",0,5\n", ",0.5\n"));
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
    QTest::newRow("trace and design") << QStringList{"--fit", "L0", "--to-trace", good, "--design", "waist=30,length=5,angle=3"}
                                      << "--to-trace and --design both give the target";
    QTest::newRow("peak without profile") << QStringList{"--fit", "L0", "--to-trace", bad, "--peak-temp", "1500"}
                                          << "--peak-temp is fitted beside a profile (--to)";
    QTest::newRow("beats to stdout with json") << QStringList{"--beats", "-", "--json"}
                                               << "--beats - takes standard output";
}

// Only part of the message is matched, so text around it may change; the status must be 2 and
// standard output must stay empty.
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
