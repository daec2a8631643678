// taper-sim as a user runs it: results, JSON, the manual and refused arguments.
#include "TaperSimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <thread>

class CliTest : public QObject {
    Q_OBJECT

private slots:
    void defaultsPrintTheFourResultLinesAndThePeakViscosity()
    {
        const Run r = taperSim({});
        QCOMPARE(r.exitCode, 0);
        // 10^(A + B / (T + T0 + 273.15)) at the peak of 2027.23 K: 10^5.9932.
        QCOMPARE(r.out, QByteArray("Total length: 20034 [um]\n"
                                   "Minimum radius: 38.2 [um]\n"
                                   "Steepest (half) angle: 7.59 [mrad]\n"
                                   "Peak temperature [C]: 1754 [C]\n"
                                   "Peak viscosity: 9.84e+05 [Pa s]\n"));
        QVERIFY(r.err.isEmpty());
    }

    // A peak where the glass never softens (the shape is that of any
    // power, since the hot zone holds one radius) or where it evaporates is
    // said on stderr and in the JSON; the results stay as they are.
    void peaksARigCannotUseAreWarned_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("warnings");  // the start of each, in order
        QTest::newRow("defaults") << QStringList{} << QStringList{};
        QTest::newRow("0.5 W") << QStringList{"--laserpower", "0.5"}
                               << QStringList{
                                      "the glass never softens: the last pass peaks at 1022.1 C, "
                                      "viscosity 10^13.8 Pa s, above the softening point's "
                                      "10^6.6 Pa s (1668 C with these glass constants)"};
        QTest::newRow("softer glass")
            << QStringList{"--laserpower", "0.5", "--A", "-16"} << QStringList{};
        QTest::newRow("10 W") << QStringList{"--laserpower", "10"}
                              << QStringList{"the last pass peaks at 2466.0 C, above 2230 C, where "
                                             "fused silica evaporates fast"};
    }

    void peaksARigCannotUseAreWarned()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, warnings);
        const Run text = taperSim(args);
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.lines().size(), 5);
        const QList<QByteArray> err = text.err.split('\n');
        QCOMPARE(err.size(), warnings.size() + 1);
        for (int i = 0; i < warnings.size(); ++i)
            QVERIFY2(err[i].startsWith("taper-sim: warning: " + warnings[i].toUtf8()),
                     err[i].constData());

        const Run json = taperSim(args + QStringList{"--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray listed = json.json()["warnings"].toArray();
        QCOMPARE(listed.size(), warnings.size());
        for (int i = 0; i < warnings.size(); ++i)
            QCOMPARE(QByteArray("taper-sim: warning: ") + listed[i].toString().toUtf8(), err[i]);
        const double peak = json.json()["peak_temp_k"].toDouble();
        const QJsonObject p = json.json()["parameters"].toObject();
        const double log10Viscosity =
            p["A"].toDouble() + p["B"].toDouble() / (peak + p["T0"].toDouble() + 273.15);
        QVERIFY(qAbs(std::log10(json.json()["peak_viscosity_pa_s"].toDouble()) - log10Viscosity)
                < 1e-12);
    }

    // r0 takes a decimal (a 125 um fiber has r0 = 62.5) in every output that
    // shows or uses it; whole values print as ever.
    void decimalR0RunsEverywhere()
    {
        const auto minimumRadius = [](const char* r0) {
            const Run r = taperSim({"--r0", r0, "--json"});
            return r.exitCode == 0 ? r.json()["min_radius_um"].toDouble() : -1;
        };
        const double thinner = minimumRadius("62"), middle = minimumRadius("62.5"),
                     thicker = minimumRadius("63");
        QVERIFY2(thinner < middle && middle < thicker, qPrintable(QString::number(middle)));

        const Run json = taperSim({"--r0", "62.5", "--json"});
        QVERIFY(json.out.contains("\"r0\": 62.5,"));
        QVERIFY(taperSim({"--json"}).out.contains("\"r0\": 63,"));

        const Run sweep = taperSim({"--sweep", "r0=62:63:0.5", "--segments", "100", "--steps", "100"});
        QCOMPARE(sweep.exitCode, 0);
        const QList<QByteArray> rows = sweep.lines();
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[2].startsWith("100,100,62.5,"));

        const Run profile = taperSim({"--r0", "62.5", "--profile", "-", "--segments", "100"});
        QCOMPARE(profile.exitCode, 0);
        QVERIFY(profile.lines()[1].startsWith("0,0,62.5,"));

        const Run modes = taperSim({"--r0", "62.5", "--modes", "62.5,30"});
        QCOMPARE(modes.exitCode, 0);
        QVERIFY(modes.lines()[1].startsWith("62.5,"));
    }

    void jsonCarriesParametersAndFigures()
    {
        const Run r = taperSim({QStringLiteral("--json"), QStringLiteral("--L1"), QStringLiteral("0"),
                                QStringLiteral("--x0=10")});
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
            {"half_length_um", 17023.006},    {"fiber_length_um", 16987.006},
            {"taper_length_um", 20034.08264}, {"waist_diameter_um", 76.495087},
            {"min_radius_um", 38.2475437},    {"steepest_angle_mrad", 7.5923595},
            {"peak_temp_k", 2027.22984},
        };
        for (const auto& f : figures) {
            const double got = o.value(QLatin1String(f.key)).toDouble();
            QVERIFY2(
                qAbs(got - f.value) <= 1e-7 * f.value,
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
        row("output option given twice", {"--profile", "a.csv", "--profile", "b.csv"},
            {"--profile", "more than once"});
        row("profile without a name", {"--profile="}, {"--profile"});
        row("outline of unknown kind", {"--outline", "taper.jpg"},
            {"--outline", "taper.jpg", ".png", ".svg"});
        row("outline to stdout", {"--outline", "-"}, {"--outline", ".png"});
        row("same file twice", {"--profile", "t.png", "--outline", "t.png"}, {"t.png", "same file"});
        row("size without outline", {"--size", "100x100"}, {"--size", "--outline"});
        row("size malformed", {"--outline", "t.png", "--size", "100*100"}, {"--size", "100*100"});
        row("size zero", {"--outline", "t.png", "--size", "0x100"}, {"--size", "0x100"});
        row("size too large", {"--outline", "t.svg", "--size", "10001x10"}, {"--size", "10000"});
        row("target not positive", {"--target-waist", "0"}, {"--target-waist", "'0'"});
        row("target not a number", {"--target-waist", "thin"}, {"--target-waist", "thin"});
        row("target with x0", {"--target-waist", "30", "--x0", "12"}, {"--target-waist", "--x0"});
        row("profile to stdout with json", {"--profile", "-", "--json"}, {"--profile -", "--json"});
        row("profile to stdout with analytic", {"--profile", "-", "--compare-analytic"},
            {"--profile -", "--compare-analytic"});
        row("jobs without sweep", {"--jobs", "2"}, {"--jobs", "--sweep"});
        row("jobs not a count", {"--sweep", "x0=1:2:1", "--jobs", "0"}, {"--jobs", "'0'"});
        row("jobs above range", {"--sweep", "x0=1:2:1", "--jobs", "1025"},
            {"--jobs", "'1025'", "1 to 1024"});
        row("optics above range", {"--n-core", "4.5"}, {"--n-core", "4.5", "1 to 4"});
        row("optics malformed", {"--wavelength", "1550nm"},
            {"--wavelength", "1550nm", "0.2 to 20 [um]"});
        row("optics not swept yet", {"--sweep", "wavelength=1:2:1"}, {"wavelength", "cannot be swept"});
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
        const Run r = taperSim({"--segments", "100", "--steps", "100", "--r0", "1", "--x0", "0.01",
                                "--w0", "10000", "--blackness", "1.05", "--L5", "-1000"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.count('\n'), 5);
    }

    void limitsOfCountsAreAccepted()
    {
        // --jobs at its upper edge (more jobs than points just runs every
        // point at once) and the optics options, which change no figure yet.
        const Run r = taperSim({"--sweep", "x0=1:2:1", "--segments", "100", "--steps", "100", "--jobs",
                                "1024", "--core-radius", "100", "--n-core", "1", "--wavelength", "0.2"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.count('\n'), 3);
    }

    void manualShowsTheRealDefaultRun()
    {
        // The sample output in the manual is what a run with the defaults prints.
        const Run run = taperSim({});
        const Run help = taperSim({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        QByteArray sample;
        for (const QByteArray& line : lines)
            sample += "      " + line + "\n";
        QVERIFY2(help.out.contains("(by the law above):\n" + sample), sample.constData());
    }

    void helpListsEveryOption()
    {
        const Run r = taperSim({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        for (const char* name :
             {"--segments",   "--steps",      "--r0",         "--x0",        "--L0",
              "--L1",         "--L2",         "--L3",         "--L4",        "--L5",
              "--laserpower", "--w0",         "--absorption", "--blackness", "--A",
              "--B",          "--T0",         "--json",       "--engine",    "--core-radius",
              "--n-core",     "--n-cladding", "--n-outside",  "--wavelength"})
            QVERIFY2(r.out.contains(QByteArray(name).mid(1)), name);  // -A or --A
    }

    void helpIsAManual()
    {
        const Run r = taperSim({QStringLiteral("-h")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        // Sections in this order.
        qsizetype at = 0;
        for (const char* section : {"Usage: taper-sim", "\nParameters\n", "\nOutput\n", "\nStudies\n",
                                    "\nExamples\n", "\nExit status\n"}) {
            const qsizetype found = r.out.indexOf(section, at);
            QVERIFY2(found >= at, section);
            at = found;
        }
        // Every parameter as --NAME with its range and default from the window.
        QVERIFY(r.out.contains("  --A X            -1000000 to 1000000      -7.766"));
        QVERIFY(r.out.contains("  --x0 MM          0.01 to 1000 mm              10"));
        QVERIFY(!r.out.contains("  -A "));
        for (const char* option :
             {"--profile FILE", "--outline FILE", "--size WxH", "--sweep NAME=START:STOP:STEP",
              "--jobs N", "--target-waist UM", "--compare-analytic", "--progress", "--json",
              "--engine NAME", "--fit NAME", "--to FILE", "--peak-temp C", "--design SPEC",
              "--max-evaluations N", "--plot-fit FILE", "--recipe FILE"})
            QVERIFY2(r.out.contains(option), option);
        for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "})
            QVERIFY2(r.out.contains(status), status);
        // Every example runs as written (pictures and files in a scratch folder).
        QTemporaryDir dir;
        const QByteArray examples = r.out.mid(r.out.indexOf("\nExamples\n"));
        int examplesRun = 0;
        for (const QByteArray& line : examples.split('\n')) {
            if (!line.startsWith("  taper-sim "))
                continue;
            QByteArray command = line.mid(int(qstrlen("  taper-sim ")));
            for (const char* cut : {" |", " >"})  // shell plumbing is not ours
                if (command.contains(cut))
                    command.truncate(command.indexOf(cut));
            QStringList args = QString::fromUtf8(command).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const Run e = taperSim(args, [&dir](QProcess& p) { p.setWorkingDirectory(dir.path()); });
            QVERIFY2(e.exitCode == 0, line.constData());
            ++examplesRun;
        }
        QVERIFY(examplesRun >= 5);
        // Fits an 80-column terminal.
        for (const QByteArray& line : r.out.split('\n'))
            QVERIFY2(line.size() < 80, line.constData());
    }

    void unwritableOutputIsNamed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::newRow("profile") << QStringList{"--profile", "/nonexistent-dir/p.csv"}
                                 << "/nonexistent-dir/p.csv";
        QTest::newRow("outline") << QStringList{"--outline", "/nonexistent-dir/o.png"}
                                 << "/nonexistent-dir/o.png";
        QTest::newRow("adiabaticity")
            << QStringList{"--adiabaticity", "/nonexistent-dir/a.csv"} << "/nonexistent-dir/a.csv";
        QTest::newRow("profile plot")
            << QStringList{"--plot-profile", "/nonexistent-dir/p.svg"} << "/nonexistent-dir/p.svg";
        QTest::newRow("recipe") << QStringList{"--recipe", "/nonexistent-dir/r.csv"}
                                << "/nonexistent-dir/r.csv";
        // Found before the fit, not after it beside files already written.
        QTest::newRow("fit plot") << QStringList{"--design",          "waist=20,length=10,angle=5",
                                                 "--max-evaluations", "3",
                                                 "--segments",        "200",
                                                 "--plot-fit",        "/nonexistent-dir/f.svg"}
                                  << "/nonexistent-dir/f.svg";
    }

    void unwritableOutputIsNamed()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        const Run r = taperSim(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());  // refused before the draw, not after
        QCOMPARE(r.err.count('\n'), 1);
        QCOMPARE(r.err.count("cannot write"), 1);
        QVERIFY2(r.err.contains(file.toUtf8()), r.err.constData());
        QVERIFY2(r.err.contains("No such file or directory"), r.err.constData());
    }

    // Ends that never come: a FIFO whose reader leaves early, an output
    // FIFO that no one reads, an input FIFO that no one writes. Each is one
    // line and an exit status, never a silent death or a wait for ever.
    void fifosThatDoNotCooperateAreNamed_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("readerLeaves");  // a reader that reads 100 bytes and closes
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("reader leaves") << "--profile" << true << 1 << "': Broken pipe";
        QTest::newRow("no reader") << "--profile" << false << 1 << "': no reader opened the FIFO within 10 s";
        QTest::newRow("no writer") << "--params" << false << 2 << ": nothing came in 10 s";
    }

    void fifosThatDoNotCooperateAreNamed()
    {
        QFETCH(QString, option);
        QFETCH(bool, readerLeaves);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        std::thread reader;
        if (readerLeaves)
            reader = std::thread([fifo] {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
                char buffer[100];
                if (fd >= 0 && ::read(fd, buffer, sizeof buffer) >= 0)
                    ::close(fd);
            });
        // A profile of 20000 rows, far more than a pipe holds.
        const Run r = taperSim({option, fifo, "--segments", "20000", "--steps", "100"}, {}, 60000);
        if (reader.joinable())
            reader.join();
        QCOMPARE(r.exitCode, status);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    }

    void fullStandardOutputIsAnError()
    {
        const Run r = taperSim({"--segments", "100", "--steps", "100", "--json"}, [](QProcess& p) {
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("standard output"), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
