#pragma once

// taper-sim as a user runs it: a child process, its output and exit status.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

struct Run {
    int exitCode = -1;  // -1: did not finish normally within the time allowed
    QByteArray out, err;

    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
    QList<QByteArray> lines() const
    {
        QList<QByteArray> l = out.split('\n');
        if (!l.isEmpty() && l.back().isEmpty())
            l.pop_back();
        return l;
    }
};

// setUp, when given, adjusts the process before it starts (environment,
// channels, a modifier of the child).
inline Run taperSim(const QStringList& args, const std::function<void(QProcess&)>& setUp = {},
                    int timeoutMs = 300000)
{
    QProcess p;
    if (setUp)
        setUp(p);
    p.start(QStringLiteral(TAPER_SIM_PATH), args);
    Run r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
