#pragma once
// Child processes: always an argument list (never a shell string), dying with Tallix,
// killed with their token or time-out, kept alive until finished and then deleted.
//
// Start children from the main thread: the kernel ties the death signal to the
// thread that forked, and pool threads come and go.
#include "core/async/CancelToken.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace tallix {

enum class ChildGroup {
    shared, // stays in Tallix's process group
    own,    // leads a group of its own, so killChildProcessGroup reaches what it starts
};

// Makes the child receive SIGKILL when Tallix dies, and gives it its environment (Tallix's own
// when none was set) without what Tallix set for itself alone (ChildEnvironment). Call it
// last before start(), once any environment is set.
void prepareChildProcess(QProcess& process, ChildGroup group = ChildGroup::shared);

// Kills a child prepared with ChildGroup::own together with everything in its group.
// Safe only while QProcess has not reaped the child, so the group id is still its own.
void killChildProcessGroup(QProcess& process);

// Sends signal to a child prepared with ChildGroup::own and to its group (SIGTERM to ask
// politely before killChildProcessGroup). Also sent to the child itself, which may not
// have made its group yet. Safe under the same condition as killChildProcessGroup.
void signalChildProcessGroup(QProcess& process, int signal);

struct ProcessRequest {
    static constexpr qint64 defaultMaxOutputBytes = 16 * 1024 * 1024;

    QString program;
    QStringList arguments;
    QString workingDirectory;                       // empty: Tallix's own
    std::optional<QProcessEnvironment> environment; // none: Tallix's own
    QByteArray standardInput;                       // written, then the channel is closed
    std::chrono::milliseconds timeout{0};           // zero: none
    qint64 maxOutputBytes = defaultMaxOutputBytes;  // per stream; zero or less: the default
};

struct ProcessResult {
    // The exit code of a normal exit, else -1.
    int exitCode = -1;
    // Died by a signal it was not sent by us (killed for time-out or cancel is not a crash).
    bool crashed = false;
    bool timedOut = false;
    bool cancelled = false;
    // Output beyond the bound was read and dropped.
    bool outputTruncated = false;
    QByteArray standardOutput, standardError;
    // The program could not be run at all (missing, not executable, bad folder).
    bool failedToStart = false;

    bool succeeded() const { return !failedToStart && !crashed && !timedOut && !cancelled && exitCode == 0; }
};

// Runs the program to its end. The child leads a process group of its own, and on
// cancel or time-out the whole group is killed; the call returns once the child has
// been reaped. A token already cancelled starts nothing.
QCoro::Task<ProcessResult> runProcess(ProcessRequest request, CancelToken token = {});

} // namespace tallix
