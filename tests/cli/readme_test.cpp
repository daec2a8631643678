// The README's printed output is what its commands print: every block of
// shell commands that is followed at once by a plain block (its output),
// and every plain block that starts with "$ command", is run with taper-sim
// from this build in a scratch folder (a copy of docs/ beside it), and the
// output is compared line by line. "..." in the README stands for any lines;
// times in seconds are masked. So the README cannot drift from the program.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Example {
    int line = 0;          // of the README, where the commands start
    QStringList commands;  // for /bin/sh, taper-sim as the built one
    QStringList printed;   // the README's output block
};

// A command line of a block: comments and the build path go, "taper-sim"
// is found on PATH.
QString commandOf(QString line)
{
    static const QRegularExpression comment(QStringLiteral("\\s+# "));
    line = line.section(comment, 0, 0).trimmed();
    line.replace(QStringLiteral("build/release/src/cli/taper-sim"), QStringLiteral("taper-sim"));
    return line.startsWith(QLatin1Char('#')) ? QString() : line;
}

QList<Example> examples(const QStringList& lines)
{
    QList<Example> out;
    for (int i = 0; i < lines.size(); ++i) {
        const bool shell = lines[i] == QLatin1String("```sh");
        if (!shell && lines[i] != QLatin1String("```"))
            continue;
        Example e;
        e.line = i + 2;
        int j = i + 1;
        for (; j < lines.size() && !lines[j].startsWith(QLatin1String("```")); ++j)
            e.commands << lines[j];
        if (shell) {
            // The output block must follow at once.
            if (j + 1 >= lines.size() || lines[j + 1] != QLatin1String("```")) {
                i = j;
                continue;
            }
            for (int k = j + 2; k < lines.size() && !lines[k].startsWith(QLatin1String("```")); ++k, j = k)
                e.printed << lines[k];
            ++j;
        } else if (!e.commands.isEmpty() && e.commands.front().startsWith(QLatin1String("$ "))) {
            e.printed = e.commands.mid(1);
            e.commands = QStringList{e.commands.front().mid(2)};
        } else {
            i = j;
            continue;
        }
        QStringList runnable;
        for (const QString& c : std::as_const(e.commands))
            if (const QString r = commandOf(c); !r.isEmpty())
                runnable << r;
        e.commands = runnable;
        if (!e.commands.isEmpty() && e.commands.front().startsWith(QLatin1String("taper-sim")))
            out << e;
        i = j;
    }
    return out;
}

QString masked(QString s)
{
    static const QRegularExpression seconds(QStringLiteral("\\b\\d+(\\.\\d+)? s\\b"));
    return s.replace(seconds, QStringLiteral("<t> s"));
}

// Whether actual matches printed, where a "..." line of printed stands for
// any number of lines.
bool matches(const QStringList& printed, int p, const QStringList& actual, int a)
{
    if (p == printed.size())
        return a == actual.size();
    if (printed[p].trimmed() == QLatin1String("...")) {
        for (int skip = a; skip <= actual.size(); ++skip)
            if (matches(printed, p + 1, actual, skip))
                return true;
        return false;
    }
    return a < actual.size() && masked(printed[p]) == masked(actual[a]) && matches(printed, p + 1, actual, a + 1);
}

}  // namespace

class ReadmeTest : public QObject {
    Q_OBJECT

private slots:
    void printedOutputIsTheCommands_data();
    void printedOutputIsTheCommands();
};

void ReadmeTest::printedOutputIsTheCommands_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("printed");
    QFile readme(QStringLiteral(TAPER_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QList<Example> all = examples(QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n')));
    QVERIFY(all.size() >= 5);
    for (const Example& e : all)
        QTest::addRow("README.md:%d", e.line) << e.commands << e.printed;
}

void ReadmeTest::printedOutputIsTheCommands()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, printed);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The inputs the commands name (docs/measured-profile.csv, ...); their
    // pictures go to the copy.
    QDir(scratch.path()).mkdir(QStringLiteral("docs"));
    for (const QFileInfo& f : QDir(QStringLiteral(TAPER_SOURCE_DIR "/docs")).entryInfoList({"*.csv"}, QDir::Files))
        QVERIFY(QFile::copy(f.filePath(), scratch.filePath(QStringLiteral("docs/") + f.fileName())));

    QString actual;
    for (const QString& command : std::as_const(commands)) {
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   QFileInfo(QStringLiteral(TAPER_SIM_PATH)).path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        sh.setProcessEnvironment(env);
        sh.setWorkingDirectory(scratch.path());
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        QVERIFY2(sh.waitForFinished(-1), qPrintable(command));
        QVERIFY2(sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0,
                 qPrintable(command + QLatin1Char(' ') + QString::fromLocal8Bit(sh.readAllStandardError())));
        actual += QString::fromUtf8(sh.readAllStandardOutput());
    }
    QStringList lines = actual.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    QVERIFY2(matches(printed, 0, lines, 0),
             qPrintable(QStringLiteral("the README prints\n%1\nthe commands print\n%2")
                            .arg(printed.join(QLatin1Char('\n')), lines.join(QLatin1Char('\n')))));
}

QTEST_GUILESS_MAIN(ReadmeTest)
#include "readme_test.moc"
