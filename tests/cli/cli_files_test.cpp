// What taper-sim's output files may replace: a regular file (whole, when
// complete), never a device, a FIFO, one of its own streams or an input.
#include "TaperSimProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QStringList small = {"--segments", "200", "--steps", "100"};

mode_t fileType(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace

class CliFilesTest : public QObject {
    Q_OBJECT

private slots:
    // A reader at the other end of a FIFO gets the table; the FIFO stays one.
    void fifoIsWrittenNotReplaced()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("table"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // The read end, open before the run: the table (about 20 kB) waits
        // in the pipe's buffer until the run is over.
        const int in = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(in >= 0);
        const Run r = taperSim(small + QStringList{"--adiabaticity", fifo}, {}, 60000);
        QByteArray read;
        char buffer[4096];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
            read.append(buffer, n);
        ::close(in);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(read.startsWith("index,z_um,radius_um,slope_mrad"), read.left(80).constData());
        QCOMPARE(read.count('\n'), 200);  // the header and segments 1 to 199
        QCOMPARE(fileType(fifo), mode_t(S_IFIFO));
    }

    // A character device (the null device, made in a folder of the test's
    // own: the system's is not put at risk) stays a device.
    void deviceIsWrittenNotReplaced()
    {
        QTemporaryDir dir;
        const QString null = dir.filePath(QStringLiteral("null"));
        if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
        for (const char* option : {"--profile", "--adiabaticity", "--recipe"}) {
            const Run r = taperSim(small + QStringList{QString::fromLatin1(option), null});
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(r.out.startsWith("Total length: "), option);
            QCOMPARE(fileType(null), mode_t(S_IFCHR));
        }
    }

    // /dev/stdout names the process's own standard output (a pipe here).
    void devStdoutIsStandardOutput()
    {
        const Run r = taperSim(small + QStringList{"--profile", "/dev/stdout"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QVERIFY(r.out.contains("index,z_um,radius_um,length_um,temperature_k\n"));
        QVERIFY(r.out.contains("Total length: "));
    }

    // A link to a regular file: the file gets the output, the link stays.
    void linkToRegularFileIsFollowed()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.csv"));
        const QString link = dir.filePath(QStringLiteral("link.csv"));
        QVERIFY(write(file, "old\n"));
        QVERIFY(QFile::link(file, link));
        const Run r = taperSim(small + QStringList{"--profile", link});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(fileType(link), mode_t(S_IFLNK));
        QVERIFY(contents(file).startsWith("index,z_um"));
    }

    // Two files that are one, however spelt: refused before anything runs,
    // and the measured data is left as it was.
    void sameFileIsRefused_data()
    {
        QTest::addColumn<QStringList>("args");  // T: the target, D: the folder
        QTest::newRow("profile over target") << QStringList{"--profile", "T"};
        QTest::newRow("adiabaticity over target") << QStringList{"--adiabaticity", "D/./t.csv"};
        QTest::newRow("recipe through a link") << QStringList{"--recipe", "D/link.csv"};
        QTest::newRow("fit plot and outline")
            << QStringList{"--plot-fit", "D/f.svg", "--outline", "D/../" + QStringLiteral("%1/f.svg")};
        QTest::newRow("profile and adiabaticity")
            << QStringList{"--profile", "D/p.csv", "--adiabaticity", "D/link-to-p.csv"};
        // n.csv does not exist yet: the links lead to where it would be made.
        QTest::newRow("new file and a link to it")
            << QStringList{"--profile", "D/n.csv", "--adiabaticity", "D/link-to-n.csv"};
        QTest::newRow("two links to one new file")
            << QStringList{"--profile", "D/link-to-n.csv", "--recipe", "D/link-to-link.csv"};
    }

    void sameFileIsRefused()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("t.csv"));
        const QByteArray data = "z_um,radius_um\n0,30\n1000,40\n2000,63\n";
        QVERIFY(write(target, data));
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("link.csv"))));
        QVERIFY(write(dir.filePath(QStringLiteral("p.csv")), "old\n"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("p.csv")),
                            dir.filePath(QStringLiteral("link-to-p.csv"))));
        QVERIFY(QFile::link(QStringLiteral("n.csv"), dir.filePath(QStringLiteral("link-to-n.csv"))));
        QVERIFY(QFile::link(QStringLiteral("link-to-n.csv"),
                            dir.filePath(QStringLiteral("link-to-link.csv"))));
        const QString folder = QDir(dir.path()).dirName();
        for (QString& a : args) {
            // D/ only as the start: the random folder name may itself end in D.
            if (a.startsWith(QLatin1String("D/")))
                a = dir.path() + a.mid(1);
            a.replace(QLatin1String("%1"), folder);
            if (a == QLatin1String("T"))
                a = target;
        }
        const Run r = taperSim(small + args
                               + QStringList{"--fit", "L0", "--to", target, "--max-evaluations", "2"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.contains("name the same file"), r.err.constData());
        QCOMPARE(contents(target), data);
        QCOMPARE(contents(dir.filePath(QStringLiteral("p.csv"))), QByteArray("old\n"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("f.svg"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("n.csv"))));
    }
};

QTEST_GUILESS_MAIN(CliFilesTest)
#include "cli_files_test.moc"
