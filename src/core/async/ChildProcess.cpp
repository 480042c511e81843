#include "core/async/ChildProcess.h"

#include "core/async/ChildEnvironment.h"

#include <QPointer>
#include <QTimer>

#include <coroutine>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tallix {

namespace {

// Runs in the forked child before exec: only async-signal-safe calls.
void dieWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl; then nobody would kill us.
    if (::getppid() != parent)
        ::_exit(127);
}

struct Run {
    QProcess* process = nullptr;
    qint64 limit = 0;
    ProcessResult result;
    bool done = false;
    std::coroutine_handle<> waiter;

    void read(QProcess::ProcessChannel channel) {
        process->setReadChannel(channel);
        QByteArray& into = channel == QProcess::StandardOutput ? result.standardOutput : result.standardError;
        // Keep draining past the bound so the child never blocks on a full pipe.
        while (process->bytesAvailable() > 0) {
            const QByteArray chunk = process->read(64 * 1024);
            if (chunk.isEmpty())
                break;
            const qint64 room = limit - into.size();
            if (room >= chunk.size()) {
                into.append(chunk);
            } else {
                if (room > 0)
                    into.append(chunk.left(room));
                result.outputTruncated = true;
            }
        }
    }

    void kill() { killChildProcessGroup(*process); }

    void finish() {
        if (done)
            return;
        done = true;
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};

struct UntilFinished {
    Run& run;
    bool await_ready() const noexcept { return run.done; }
    void await_suspend(std::coroutine_handle<> h) { run.waiter = h; }
    void await_resume() const noexcept {}
};

} // namespace

void prepareChildProcess(QProcess& process, ChildGroup group) {
    const pid_t parent = ::getpid();
    const bool ownGroup = group == ChildGroup::own;
    process.setChildProcessModifier([parent, ownGroup] {
        if (ownGroup)
            ::setpgid(0, 0);
        dieWithParent(parent);
    });
    ChildEnvironment::applyTo(process);
}

void killChildProcessGroup(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // Still unreaped, so the group id cannot belong to anyone else yet.
    const qint64 pid = process.processId();
    if (pid > 0)
        ::killpg(pid_t(pid), SIGKILL);
    process.kill();
}

void signalChildProcessGroup(QProcess& process, int signal) {
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    ::killpg(pid_t(pid), signal);
    ::kill(pid_t(pid), signal);
}

QCoro::Task<ProcessResult> runProcess(ProcessRequest request, CancelToken token) {
    if (token.isCancelled()) {
        ProcessResult result;
        result.cancelled = true;
        co_return result;
    }

    // Deleted only after finished (deleteLater), never while the child may still run.
    auto* process = new QProcess;
    Run run;
    run.process = process;
    run.limit = request.maxOutputBytes > 0 ? request.maxOutputBytes : ProcessRequest::defaultMaxOutputBytes;

    process->setProgram(request.program);
    process->setArguments(request.arguments);
    if (!request.workingDirectory.isEmpty())
        process->setWorkingDirectory(request.workingDirectory);
    if (request.environment)
        process->setProcessEnvironment(*request.environment);
    // Own group, so a kill reaches what the child started too.
    prepareChildProcess(*process, ChildGroup::own);

    {
        // Every connection below dies with this guard, before the coroutine returns.
        QObject guard;
        QObject::connect(process, &QProcess::readyReadStandardOutput, &guard,
                         [&run] { run.read(QProcess::StandardOutput); });
        QObject::connect(process, &QProcess::readyReadStandardError, &guard,
                         [&run] { run.read(QProcess::StandardError); });
        QObject::connect(process, &QProcess::errorOccurred, &guard, [&run](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                run.result.failedToStart = true;
                run.finish();
            }
        });
        QObject::connect(process, &QProcess::finished, &guard,
                         [&run](int exitCode, QProcess::ExitStatus status) {
                             run.read(QProcess::StandardOutput);
                             run.read(QProcess::StandardError);
                             if (status == QProcess::NormalExit)
                                 run.result.exitCode = exitCode;
                             else
                                 run.result.crashed = !run.result.timedOut && !run.result.cancelled;
                             run.finish();
                         });

        QTimer timeout;
        timeout.setSingleShot(true);
        if (request.timeout.count() > 0) {
            QObject::connect(&timeout, &QTimer::timeout, &guard, [&run] {
                if (run.done || run.result.cancelled)
                    return;
                run.result.timedOut = true;
                run.kill();
            });
        }

        process->start(QIODevice::ReadWrite);
        if (!run.done) {
            if (!request.standardInput.isEmpty())
                process->write(request.standardInput);
            process->closeWriteChannel();
            if (request.timeout.count() > 0)
                timeout.start(request.timeout);
            token.onCancel(&guard, [&run] {
                if (run.done || run.result.timedOut)
                    return;
                run.result.cancelled = true;
                run.kill();
            });
        }

        co_await UntilFinished{run};
    }

    process->deleteLater();
    co_return std::move(run.result);
}

} // namespace tallix
