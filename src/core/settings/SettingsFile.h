#pragma once
// The file Tallix's user defaults live in (~/.config/Tallix/Tallix.conf), in QSettings' own
// format. QSettings writes its file whenever it likes, and Qt 6.4's counts a write a full disk
// cut short as a success (and reads that cut file back as all there is); it also opens whatever
// it finds there (a FIFO blocks the start for good) and keeps the first error it met for as long
// as it lives, without a reason. So the QSettings given here keeps its values in memory and
// writes no file at all; at a save QSettings' writer makes the bytes in a folder of this
// process's own, they are read back in memory, and only when every key and value is there as
// held does the checked writer put them at the file: whole, or the old file as it was. Each save
// is asked how it went. Main thread.
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tallix::SettingsFile {

QString standardPath();

// The user defaults kept in file. When something other than a regular file is there or at its
// lock file's place (a FIFO, a folder, a link), it is never opened: that is said on standard
// error (once per file and run), and the defaults are kept in memory for this run only, so the
// file is never written over. Every change made through it reaches the file at the next save
// that works: save(), QSettings' own deferred write, or the object going. Its own status() and
// isWritable() say nothing of that (they report the path below /dev/null that QSettings itself
// never writes: AccessError once a change is made, not writable): save() alone tells.
std::shared_ptr<QSettings> open(const QString& file = standardPath());

// Writes what settings holds now to its file (its folder made when missing), keeping what
// another Tallix wrote there meanwhile to keys this one did not change, and, through a key's own
// merge, to the parts of such a key this one did not change. Nothing when it is on disk, else
// the reason (a full disk's "No space left on device"); the file is then byte for byte as it was,
// and the change stays in memory for the next save. While nothing changed since the file last
// held what is held, nothing is written (no copy either) and what another Tallix saved is only
// taken in.
[[nodiscard]] std::optional<QString> save(QSettings& settings);

// Saves, as save() does, what the defaults of every file opened here hold now: what each QSettings
// on them would write as it goes, for an end of the process that lets none of them go. Nothing
// when every file has what is held, else the first reason.
std::optional<QString> saveHeld();

// How a key that holds several settings (the settings of a page, as one record) keeps both
// changes where this process changed its value from `base` into `mine` while another Tallix
// saved `theirs`: the value to keep. Without one, the later save's value holds.
using Merge = std::function<QVariant(const QVariant& base, const QVariant& mine, const QVariant& theirs)>;
// Registers key's merge for every file (the last one given holds).
void mergeKeyWith(const QString& key, Merge merge);

// Sets key to value, made from base (the value its holder last read or wrote there): another
// reader of the same defaults may have taken in another Tallix's save since, and the next save
// keeps it through the key's merge.
void setValue(QSettings& settings, const QString& key, const QVariant& value, const QVariant& base);

} // namespace tallix::SettingsFile
