// taper-sim --params FILE: a --json report read back gives the same draw,
// options given with it override it, and a bad file is refused with exit
// status 2 and one line naming the file and the line or parameter.

#include "TaperSimProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList small{"--segments", "200", "--steps", "200"};

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

}  // namespace

class CliParamsTest : public QObject {
    Q_OBJECT

private slots:
    void reportReadsBackToTheSameDraw()
    {
        QTemporaryDir dir;
        const Run first =
            taperSim(small + QStringList{"--x0", "12.5", "--L1", "0.25", "--laserpower", "4", "--json"});
        QCOMPARE(first.exitCode, 0);
        const QString path = writeFile(dir, QStringLiteral("report.json"), first.out);
        const Run again = taperSim({"--params", path, "--json"});
        QCOMPARE(again.exitCode, 0);
        QJsonObject a = first.json(), b = again.json();
        a.remove(QStringLiteral("elapsed_s"));
        b.remove(QStringLiteral("elapsed_s"));
        QCOMPARE(b, a);
    }

    // The options override the file wherever they stand; what neither
    // names keeps its default.
    void optionsOverrideTheFile()
    {
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, QStringLiteral("p.json"),
                      R"({"parameters": {"segments": 200, "steps": 200, "x0": 12, "laserpower": 4}})");
        for (const QStringList& args :
             {QStringList{"--params", path, "--x0", "7"}, QStringList{"--x0", "7", "--params", path}}) {
            const Run r = taperSim(args + QStringList{"--json"});
            QCOMPARE(r.exitCode, 0);
            const QJsonObject p = r.json()[QStringLiteral("parameters")].toObject();
            QCOMPARE(p[QStringLiteral("x0")].toDouble(), 7.0);
            QCOMPARE(p[QStringLiteral("laserpower")].toDouble(), 4.0);
            QCOMPARE(p[QStringLiteral("segments")].toDouble(), 200.0);
            QCOMPARE(p[QStringLiteral("L0")].toDouble(), 10.0);
        }
    }

    void badFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");  // after "taper-sim: --params: PATH"
        QTest::newRow("syntax") << QByteArray("{\"parameters\": {\n\"x0\": 12\n\"L0\": 8}}")
                                << QStringLiteral(":3: not JSON: syntax error while parsing object - "
                                                  "unexpected string literal; expected '}'\n");
        QTest::newRow("out of range") << QByteArray("{\"parameters\": {\"w0\": 5}}")
                                      << QStringLiteral(":1: w0: 5 is out of range; allowed: whole "
                                                        "numbers 11 to 10000 [um]\n");
        QTest::newRow("heat program row")
            << QByteArray("{\"parameters\": {},\n\"hot_zone_program\": [\n[0, 4000],\n[-3, 3000]]}")
            << QStringLiteral(":4: hot_zone_program: negative extrusion '-3'\n");
    }
    void badFileIsRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("bad.json"), text);
        const Run r = taperSim({"--params", path});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(QString::fromLocal8Bit(r.err),
                 QStringLiteral("taper-sim: --params: ") + path + message);
        QVERIFY(r.out.isEmpty());

        const Run missing = taperSim({"--params", dir.filePath(QStringLiteral("none.json"))});
        QCOMPARE(missing.exitCode, 2);
        QVERIFY(missing.err.endsWith("none.json: cannot read the file\n"));
    }

    // A heat program carried by the file heats the draw as the same table
    // given to --hot-zone does, to the byte; it goes only where --hot-zone
    // goes, and --hot-zone replaces it.
    void heatProgramDrawsAsHotZone()
    {
        QTemporaryDir dir;
        const QString csv = writeFile(dir, QStringLiteral("hz.csv"),
                                      "x_um,hot_zone_um\n0,4000\n5000.5,3000.25\n12000,2500\n");
        const QString params = writeFile(dir, QStringLiteral("p.json"),
                                         "{\"parameters\": {\"segments\": 200, \"steps\": 200},\n"
                                         "\"hot_zone_program\": [[0, 4000], [5000.5, 3000.25], [12000, 2500]]}\n");
        const Run byCsv = taperSim(small + QStringList{"--hot-zone", csv, "--profile", "-"});
        const Run byParams = taperSim({"--params", params, "--profile", "-"});
        QCOMPARE(byCsv.exitCode, 0);
        QCOMPARE(byParams.exitCode, 0);
        QCOMPARE(byParams.out, byCsv.out);
        const Run polynomial = taperSim(small + QStringList{"--profile", "-"});
        QVERIFY(polynomial.out != byCsv.out);

        // --hot-zone replaces the file's table: a longer hot zone throughout.
        const QString longer = writeFile(dir, QStringLiteral("longer.csv"), "x_um,hot_zone_um\n0,8000\n");
        const Run replaced = taperSim({"--params", params, "--hot-zone", longer, "--profile", "-"});
        const Run longerAlone = taperSim(small + QStringList{"--hot-zone", longer, "--profile", "-"});
        QCOMPARE(replaced.exitCode, 0);
        QCOMPARE(replaced.out, longerAlone.out);

        const std::pair<QStringList, QString> refused[] = {
            {{"--L1", "0.5"},
             QStringLiteral("the heat program of --params %1 replaces the polynomial L0 to L5; leave out --L1")},
            {{"--target-waist", "30"},
             QStringLiteral("--params %1 carries a heat program, which replaces the polynomial L0 to L5 of a "
                            "draw; --target-waist does not go with it")},
            {{"--sweep", "L2=0:1:0.5"},
             QStringLiteral("--sweep L2=0:1:0.5: the heat program of --params replaces the polynomial L0 to L5")},
        };
        for (const auto& [args, message] : refused) {
            const Run r = taperSim(QStringList{"--params", params} + args);
            QCOMPARE(r.exitCode, 2);
            QCOMPARE(QString::fromLocal8Bit(r.err), QStringLiteral("taper-sim: ") + message.arg(params) + '\n');
        }
    }

    // The parameters file is an input: no output may replace it.
    void outputOverTheFileIsRefused()
    {
        QTemporaryDir dir;
        const QByteArray text = R"({"parameters": {"x0": 12}})";
        const QString path = writeFile(dir, QStringLiteral("p.json"), text);
        const Run r = taperSim(small + QStringList{"--params", path, "--profile", path});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("name the same file"), r.err.constData());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), text);
    }
};

QTEST_GUILESS_MAIN(CliParamsTest)
#include "cli_params_test.moc"
