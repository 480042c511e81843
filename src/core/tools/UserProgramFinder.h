#pragma once
// Finds command-line programs the user installed (Codex, Grok, ...). Sessions started
// from the desktop or at login often lack the shell's PATH, so the folders that
// per-user installers and Node version managers use are searched first, PATH last.
// Every function here touches the file system: off the main thread, use findOnPool.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tallix::UserProgramFinder {

// True for an existing regular file (links followed) that the current user may execute.
bool isExecutableFile(const QString& path);

// The fixed folders, in search order: ~/.local/bin, /usr/local/bin, /usr/bin, npm's global
// prefix bin, ~/.npm-global/bin, ~/.volta/bin, ~/.bun/bin, ~/.local/share/pnpm, the bin
// folder of nvm's default version, fnm's default bin. Home folders only with an absolute HOME.
QStringList installFolders(const QProcessEnvironment& environment);

// The absolute PATH entries, in order; a relative one would depend on our working folder.
QStringList pathFolders(const QProcessEnvironment& environment);

// program in firstFolders, then in the install folders, then along PATH. Not de-duplicated.
QStringList candidates(const QString& program, const QProcessEnvironment& environment,
                       const QStringList& firstFolders = {});

// The first candidate that passes isExecutable, as built (links are not resolved).
std::optional<QString> find(const QString& program, const QProcessEnvironment& environment,
                            const QStringList& firstFolders = {},
                            const std::function<bool(const QString&)>& isExecutable = isExecutableFile);

// find() on the thread pool, resumed on the caller's thread.
QCoro::Task<std::optional<QString>> findOnPool(QString program, QProcessEnvironment environment,
                                               QStringList firstFolders = {});

// npm's global prefix as the user configured it: the npm_config_prefix variable (any
// letter case), else the "prefix" entry of ~/.npmrc. Only absolute results count.
std::optional<QString> npmGlobalPrefix(const QProcessEnvironment& environment);

// The "prefix" entry of .npmrc text, with ~/ and ${VARIABLE} expanded as npm does.
std::optional<QString> npmrcPrefix(const QByteArray& npmrc, const QProcessEnvironment& environment);

// The bin folder of the Node version nvm's "default" alias names (following alias files and
// matching a partial version to the newest installed one), else of the newest installed
// version. nvm lives in $NVM_DIR when that is absolute, else ~/.nvm.
std::optional<QString> nvmDefaultBinFolder(const QProcessEnvironment& environment);

} // namespace tallix::UserProgramFinder
