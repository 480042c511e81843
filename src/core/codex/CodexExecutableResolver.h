#pragma once
// Finds the Codex command-line program. It is asked afresh before every app-server start,
// so an installation that moved since launch is still found.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tallix::CodexExecutableResolver {

// True for an existing regular file (links followed) that the current user may execute.
bool isExecutableFile(const QString& path);

// Every place looked at, in order: each absolute PATH entry, ~/.local/bin, /usr/local/bin,
// /usr/bin, then the bin folder of npm's global prefix. Not de-duplicated.
QStringList candidates(const QProcessEnvironment& environment);

// The first candidate that passes isExecutable, as built (links are not resolved).
std::optional<QString>
resolve(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const std::function<bool(const QString&)>& isExecutable = isExecutableFile);

// npm's global prefix as the user configured it: the npm_config_prefix variable (any
// letter case), else the "prefix" entry of ~/.npmrc. Only absolute results count.
std::optional<QString> npmGlobalPrefix(const QProcessEnvironment& environment);

// The "prefix" entry of .npmrc text, with ~/ and ${VARIABLE} expanded as npm does.
std::optional<QString> npmrcPrefix(const QByteArray& npmrc, const QProcessEnvironment& environment);

} // namespace tallix::CodexExecutableResolver
