#pragma once
// Where Tallix keeps its own files and where the other tools keep theirs.
#include <optional>

#include <QString>

namespace tallix::AppPaths {

// Application name without an organization, so the standard locations are
// ~/.local/share/Tallix and ~/.cache/Tallix.
void applyApplicationIdentity();

QString homeDirectory();

// Our Application Support, Caches and settings folders (the settings file of
// QSettings lives in the last). The ensure* forms create missing folders with mode
// 0700, narrow our own folder to 0700 when it exists wider, and return nothing when
// that fails.
QString applicationSupportDirectory();
QString cachesDirectory();
QString settingsDirectory();
std::optional<QString> ensureApplicationSupportDirectory();
std::optional<QString> ensureCachesDirectory();
std::optional<QString> ensureSettingsDirectory();
// Creates each missing folder of path with mode 0700, each synced into its parent. False when
// path is not a folder afterwards (or a new one's parent could not be synced).
bool ensurePrivateDirectory(const QString& path);
// The rule for every folder of Tallix's own: made 0700 when missing, narrowed to 0700 when
// it is ours and wider, left alone when it is a link the user put there.
std::optional<QString> ensureOwnDirectory(const QString& path);

// Other tools' folders.
QString codexDirectory();
QString claudeDirectory();
QString grokDirectory();
// Electron apps keep their data in the XDG config folder on Linux.
QString cursorApplicationSupportDirectory();
QString claudeAppApplicationSupportDirectory();

} // namespace tallix::AppPaths
