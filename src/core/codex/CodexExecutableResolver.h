#pragma once
// Finds the Codex command-line program. It is asked afresh before every app-server start,
// so an installation that moved since launch is still found. The search reads the file
// system: the main thread awaits resolveOnPool.
#include "core/tools/UserProgramFinder.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tallix::CodexExecutableResolver {

// Every place looked at, in order: the user's install folders (UserProgramFinder's
// installFolders: ~/.local/bin, /usr/local/bin, /usr/bin, npm, Volta, Bun, pnpm, nvm, fnm),
// then each absolute PATH entry. Not de-duplicated.
QStringList candidates(const QProcessEnvironment& environment);

// The first candidate that passes isExecutable, as built (links are not resolved).
std::optional<QString>
resolve(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const std::function<bool(const QString&)>& isExecutable = UserProgramFinder::isExecutableFile);

// resolve() on the thread pool, resumed on the caller's thread.
QCoro::Task<std::optional<QString>>
resolveOnPool(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

} // namespace tallix::CodexExecutableResolver
