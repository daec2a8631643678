#pragma once

// What the window's tests share: files read back, taper-sim run beside the
// window for the same values, and a child process of the test that must end
// with status 0 (Quit ends the program it runs in).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifdef TAPER_SIM_PATH
// taper-sim's exit status (-1: it did not finish within timeoutMs, or
// crashed) and what it wrote.
inline int taperSim(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr,
                    int timeoutMs = 300000)
{
    QProcess p;
    p.start(QStringLiteral(TAPER_SIM_PATH), args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}
#endif

// Runs this test program again with args, offscreen, with the settings
// under configHome when it is given; empty when it ends with status 0
// within timeoutMs, else what went wrong (with its standard error).
inline QString childFault(const QString& program, const QStringList& args, int timeoutMs,
                          const QString& configHome = {})
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    child.setProcessEnvironment(env);
    child.start(program, args);
    if (!child.waitForStarted())
        return QStringLiteral("the child did not start");
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("the child did not end");
    }
    const QString output = QString::fromLocal8Bit(child.readAllStandardError());
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the child crashed: ") + output;
    if (child.exitCode() != 0)
        return QStringLiteral("exit code %1: %2").arg(child.exitCode()).arg(output);
    return {};
}
