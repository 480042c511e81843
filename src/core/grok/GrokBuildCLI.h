#pragma once
// Grok Build's own `grok` program, run once to renew an expired saved sign-in: it rewrites
// auth.json, which the provider then reads again. Only whether it ended in time counts.
#include "core/async/Clock.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tallix::GrokBuildCLI {

// Where Grok's installer puts the program, searched before the usual folders and PATH:
// $GROK_HOME/bin, then ~/.grok/bin. Relative folders are left out (they would depend on
// Tallix's working folder).
QStringList firstFolders(const QProcessEnvironment& environment);

// The grok program to run, or nothing. Touches the file system: off the main thread.
std::optional<QString> executablePath(const QProcessEnvironment& environment,
                                      const std::function<bool(const QString&)>& isExecutable);

// Runs `grok models` with TERM=dumb, NO_COLOR=1 and null standard streams. True when it
// ended (whatever its exit status) within max(timeout, 1 s); false when there is no program,
// it cannot start, or the time ran out. At the time-out its process group gets SIGTERM, and
// SIGKILL 5 s later if anything is left; this call waits for neither. Both are timed on `clock`.
// Start from the main thread (the child dies with the thread that started it).
QCoro::Task<bool> refreshSignIn(std::chrono::milliseconds timeout,
                                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                                std::shared_ptr<Clock> clock = Clock::live());

} // namespace tallix::GrokBuildCLI
