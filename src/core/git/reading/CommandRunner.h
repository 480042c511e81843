#pragma once
// Runs every outside program of the branches machinery (git, du): one command or a
// pipeline whose stages feed each other's standard input, with a time-out, a cap on kept
// output and cancellation. It never throws; the result says what happened.
//
// The first stage reads /dev/null (or the bytes its command brings); middle stages' standard error is
// dropped, so only the last stage's output and errors are kept. Output past the cap is still read (and
// dropped), so a chatty child runs to its end, unless the caller asks for the run to end there. Each stage
// leads a process group of its own and dies with Tallix. A time-out or a cancel sends SIGTERM to every
// stage's group and SIGKILL two seconds later to whatever is left; the forced kill delivers status -1 even
// when a grandchild still holds a pipe open, so a caller waits at most the time-out plus the grace. A
// stage still running then (one stuck in the kernel on a file system that stopped answering may not
// die at SIGKILL) is said (CommandOutput::leftRunning): what it was asked to do may still happen.
//
// Start runs from the main thread (the death signal is tied to the forking thread).
#include "core/async/CancelToken.h"
#include "core/git/reading/CommandOutput.h"
#include "core/git/reading/ShellCommand.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace tallix::CommandRunner {

inline constexpr std::chrono::milliseconds defaultTimeout{20000};
inline constexpr qint64 defaultMaximumOutputBytes = 8 * 1024 * 1024;
// Between the polite request to stop and the kill.
inline constexpr std::chrono::milliseconds killGrace{2000};

// What becomes of a run whose output passes the cap: read to its end, or ended there as a
// time-out ends it (for an answer that past the cap is of no use, whose reading would cost more).
enum class PastTheCap { readToTheEnd, end };

// A token already cancelled launches nothing (status -1). An empty list gives status -1.
QCoro::Task<CommandOutput> execute(QList<ShellCommand> stages,
                                   std::chrono::milliseconds timeout = defaultTimeout,
                                   qint64 maximumOutputBytes = defaultMaximumOutputBytes,
                                   CancelToken token = {}, PastTheCap pastTheCap = PastTheCap::readToTheEnd);

} // namespace tallix::CommandRunner
