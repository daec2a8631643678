// Every output of taper-sim is the same under a decimal-comma locale as in
// the C locale: result lines, JSON, CSV files, SVG pictures, messages and
// the manual. Qt hands the environment's locale to the C library, so a
// printf-family formatter would write "225,8" and clash with the CSV comma.
#include "TaperSimProcess.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>

namespace {

// The same name goes to setlocale in initTestCase and to the child's environment in runIn, so the
// check covers exactly the locale that the test uses.
constexpr const char* commaLocale = "de_DE.UTF-8";

// Elapsed times differ from run to run; everything else must not.
QByteArray withoutTimes(QByteArray text)
{
    // Groups that took no part in a match expand to nothing, so one replacement serves both forms:
    // " in 0.12 s" becomes " in X s". A decimal comma still shows: the JSON value 0,12 becomes
    // X,12, and " in 0,12 s" does not match at all.
    static const QRegularExpression times(
        QStringLiteral("(\"elapsed_s\": )[^,}\\n]*|( in )[0-9.e+-]+( s)"));
    return QString::fromUtf8(text).replace(times, QStringLiteral("\\1\\2X\\3")).toUtf8();
}

// QMap keeps its keys sorted, so two runs can be compared by their key lists whatever order the
// files were read in.
struct Outputs {
    Run run;
    QMap<QString, QByteArray> files;  // every file the run left in its directory
};

// Each call has its own empty directory, and file names in args are relative to it, so both runs
// get identical arguments and messages that quote a name can match. The directory is deleted on
// return, hence the contents are read into memory.
Outputs runIn(const QString& locale, const QStringList& args)
{
    QTemporaryDir dir;
    Outputs o;
    o.run = taperSim(args, [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL takes precedence over LANG and the single LC_ variables, so a setting inherited
        // from the caller's environment cannot win.
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
    });
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            o.files[name] = withoutTimes(f.readAll());
    }
    o.run.out = withoutTimes(o.run.out);
    o.run.err = withoutTimes(o.run.err);
    return o;
}

}  // namespace

class CliLocaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameInEveryLocale_data();
    void sameInEveryLocale();
};

// Qt Test calls this before the other slots, and a failure here keeps them from running.
void CliLocaleTest::initTestCase()
{
    // A missing locale would make both runs use C and the test pass without
    // testing anything.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = before ? before : "C";
    const bool present = std::setlocale(LC_NUMERIC, commaLocale) != nullptr;
    // The separator is read only if the switch succeeded; otherwise localeconv would describe the
    // locale that was in force before.
    const bool comma = present && std::localeconv()->decimal_point == std::string(",");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma)
        QFAIL("the locale de_DE.UTF-8 with a decimal comma is not installed: install the "
              "Debian package locales-all (scripts/install-deps does)");
}

void CliLocaleTest::sameInEveryLocale_data()
{
    QTest::addColumn<QStringList>("args");
    const QString measured = QStringLiteral(TAPER_SOURCE_DIR "/docs/measured-profile.csv");
    // The split is at every single space: no argument may contain one, and a doubled space would
    // pass an empty argument.
    const auto row = [](const char* name, const QString& args) {
        QTest::newRow(name) << args.split(' ');
    };
    row("result lines", QStringLiteral("--laserpower 4.5 --x0 12.5"));
    row("json", QStringLiteral("--json --L1 0.25 --compare-analytic --segments 500"));
    row("profile csv and outline svg",
        QStringLiteral("--x0 15 --segments 300 --profile p.csv --outline o.svg --size 300x200"));
    row("target waist", QStringLiteral("--target-waist 30.5 --segments 300 --steps 300 --json"));
    row("sweep", QStringLiteral("--sweep laserpower=2.5:3.5:0.5 --segments 200 --steps 200 "
                                "--adiabaticity -"));
    row("modes", QStringLiteral("--modes 62.5,30,10,3 --mode-model scalar --n-outside 1.33"));
    row("adiabaticity and plots",
        QStringLiteral("--segments 300 --adiabaticity a.csv --plot-adiabaticity a.svg "
                       "--plot-profile p.svg --adiabatic-factor 0.5"));
    row("recipe", QStringLiteral("--recipe - --L1 0.37 --x0 12.3 --steps 300"));
    row("fit", QStringLiteral("--fit L0,x0 --to %1 --peak-temp 1650.5 --segments 300 --json "
                              "--recipe r.csv --plot-fit f.svg")
                   .arg(measured));
    row("design", QStringLiteral("--design waist=20.5,length=5,angle=5 --segments 200 --steps 200"));
    row("transmission plots and spectrum",
        QStringLiteral("--segments 200 --steps 200 --trace-points 40 --plot-transmission t.svg "
                       "--plot-spectrogram b.svg --spectrum 1.35:1.65:0.15 --dispersion silica "
                       "--plot-spectrum s.svg --size 400x300"));
    row("spectrum message", QStringLiteral("--spectrum 2.5:4.5:0.5 --dispersion silica"));
    row("manual", QStringLiteral("--help"));
    row("range message", QStringLiteral("--x0 1000.5"));
    // A parser that followed the locale would take 1,5 as a number in the comma run only, and the
    // two runs would then differ.
    row("malformed number", QStringLiteral("--laserpower 1,5"));
    row("fiber message", QStringLiteral("--modes 10 --n-core 1.2 --n-cladding 1.3"));
    row("target message", QStringLiteral("--fit L0 --to %1 --r0 50").arg(measured));
}

void CliLocaleTest::sameInEveryLocale()
{
    QFETCH(QStringList, args);
    const Outputs c = runIn(QStringLiteral("C"), args);
    const Outputs comma = runIn(QString::fromLatin1(commaLocale), args);
    // Refusals with a positive exit status are valid rows; their status and message are compared
    // like any other output.
    QVERIFY2(c.run.exitCode >= 0, "taper-sim did not finish");
    QVERIFY2(!c.run.out.isEmpty() || !c.run.err.isEmpty(), "taper-sim wrote nothing");
    QCOMPARE(comma.run.exitCode, c.run.exitCode);
    QCOMPARE(comma.run.out, c.run.out);
    QCOMPARE(comma.run.err, c.run.err);
    // Must precede the loop: with equal key lists each lookup in comma.files finds its entry, and
    // a file left by only one run fails here.
    QCOMPARE(comma.files.keys(), c.files.keys());
    for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
        QVERIFY2(comma.files[it.key()] == it.value(), qPrintable(it.key() + " differs"));
}

QTEST_GUILESS_MAIN(CliLocaleTest)
#include "cli_locale_test.moc"
