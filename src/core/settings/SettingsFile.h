#pragma once
// The file QSettings keeps Tallix's user defaults in (~/.config/Tallix/Tallix.conf). QSettings
// opens whatever it finds there, and a FIFO blocks the start for good; it also keeps the first
// error it met for as long as it lives, without a reason. So only a regular file is opened, and
// each save is asked again how it went. Main thread.
#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace tallix::SettingsFile {

QString standardPath();

// The user defaults kept in file. When something other than a regular file is there or at its
// lock file's place (a FIFO, a folder, a link), it is never opened: that is said on standard
// error (once per file and run), and the defaults are kept in memory for this run only, so the
// file is never written over.
std::shared_ptr<QSettings> open(const QString& file = standardPath());

// Writes what settings holds now to its file. Nothing when it is on disk, else the reason (a
// full disk's "No space left on device").
std::optional<QString> save(QSettings& settings);

} // namespace tallix::SettingsFile
