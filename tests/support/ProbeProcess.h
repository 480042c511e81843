#pragma once
// Runs the tallix-probe developer command as a child process while this thread's event
// loop keeps turning, so servers the test runs in-process can answer it.
#include "support/AwaitTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace tallix::test {

struct ProbeRun {
    int exitCode = -1; // -1: did not finish within the bound
    QList<QJsonObject> lines;
    QByteArray errors;
};

inline ProbeRun runProbe(const QString& probe, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(probe, arguments);
    ProbeRun run;
    if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, 60'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = process.readAllStandardError();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

} // namespace tallix::test
