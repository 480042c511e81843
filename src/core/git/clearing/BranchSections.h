#pragma once
// The settings sections of branches (`[branch "<name>"]`) in a repository's own config, read as
// git 2.39 reads the file and removed as `git config --local --remove-section branch.<name>`
// removes them: what each branch had, for its record, and the config without them, written in
// one change for a whole batch instead of one git (and one rewrite of the file) per branch.
// It takes on only what it reads exactly as git does; for anything else read() gives nothing
// and the caller leaves the config to git, branch by branch.
#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tallix::BranchSections {

// The most of a config read() takes and replace() compares.
inline constexpr qint64 maximumBytes = 8 * 1024 * 1024;

// One setting of a branch, as git gives it.
struct Entry {
    // Its name after the branch's, in lower case as git gives every key ("pushremote").
    QString key;
    // After git's unquoting, escapes and continued lines; nothing for a key with no '=' at all,
    // which git reads as true.
    std::optional<QString> value;

    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Read {
    // By branch, the entries of all its sections in the file's order, each exactly as `git config
    // --local --list` gives it (those of the old form `[branch.Name]`, which git's removal takes
    // and git lists in lower case, the branch's too); a branch with none is not there.
    QHash<QString, QList<Entry>> entries;
    // The config with what `git config --local --remove-section branch.<name>`, run for each of
    // the branches, removes taken out, and every other byte as it was.
    QByteArray bytes;
    // The branches that removal takes a section of, one without entries too.
    QSet<QString> sectioned;
};

// What config, the bytes of a repository's own config file, holds for the branches, and the file
// without their sections. Nothing where git's removal and its reading disagree: where the
// removal would leave an entry of theirs (`[Branch "x"]`, which git reads as the branch's and
// never removes; a name holding ']'), or take or change any other (a header line inside a
// continued value; `[branch "name"]` beside `[branch.Name]`, which git reads as one section, or
// the old forms of two of the branches), or remove nothing at all (a line of 512 KiB or more).
// Nothing either for a file larger than maximumBytes, holding a NUL byte or anything git refuses
// to read, or with an include or includeIf section (git's other commands follow it); nor for a
// value of theirs that is not UTF-8, or that git versions after 2.39 read otherwise (a tab or
// carriage return between its words, which 2.39 reads as a space). No I/O.
std::optional<Read> read(const QByteArray& config, const QSet<QString>& branches);

// What git's removal of the branches' sections takes out of config, line by line, whatever
// their entries: the branches it finds a section of (an empty one, the old form
// `[branch.Name]`), and the lines it removes, without their line ends. Nothing where git's
// outcome can't be told (as read() refuses it), or for a file read() would not take for its size
// or a NUL byte. No I/O.
struct Sections {
    QSet<QString> branches;
    QByteArrayList lines;
    // The settings those lines hold, as read() gives them, where it reads them exactly as git does
    // but for the includes (which `git config --local` doesn't follow either).
    std::optional<QHash<QString, QList<Entry>>> entries;
};
std::optional<Sections> sections(const QByteArray& config, const QSet<QString>& branches);

// config with a key of the branch's set with no value (`\t<key>`, which git reads as true and
// can't write itself), placed as `git config --add` places a key: after the last entry of the
// branch's last section (its header where it has none), else in a section of its own at the end.
// Nothing where git would not read the result as config with that key after the branch's others.
// key: as git lists it (lower case). No I/O.
std::optional<QByteArray> withKey(const QByteArray& config, const QString& branch, const QString& key);

// Whether replace() can give its lock the owner and group of the file at path (a shared
// repository's config may be another user's, or a group's the user is not in): else git's own
// writes, which make the file the user's, are what changes it. Blocking: one look.
bool keepsOwner(const QString& path);

// The file replace() writes a lock's content into before it links it in as the lock: beside the
// lock, under a name no other process gives a file ("<folder>/.tallix-<this process's token>-<the
// lock's name>"), the same for every call of the process. No I/O.
QString draftOf(const QString& lock);

// Why replace() changed nothing.
struct Refusal {
    QString why;
    // The file system makes no hard links, so no lock of Tallix's can appear holding what it holds:
    // there git's own write is what changes the file (nothing replace() made is left).
    bool leftToGit = false;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Puts bytes in place of the config at path as git writes it, under git's lock: the lock comes
// into being holding them whole and synced, with the file's owner and mode (written as draft, the
// file draftOf() names, then linked in under the lock's name, never over anything there, and the
// draft's name taken away), then renamed over path and the folder synced; only while the file,
// read under the lock (never through a link, at most maximumBytes), still holds expected byte for
// byte. A link at path, or anything but a plain file, is refused: git would write through a link
// to the file it names. So is a file whose owner can't be kept (another user's, without root), and
// anything at draft. Nothing once the new config is in place; otherwise why, and the file at path
// as it was (a lock already there named as git names it) with nothing of this call's left; but
// where only the folder's last sync failed, the new config is in place and may not outlast a power
// cut. Blocking; belongs on the pool.
std::optional<Refusal> replace(const QString& path, const QByteArray& expected, const QByteArray& bytes,
                               const QString& draft);

// The SHA-256 of bytes, in hex: what a step's note keeps to prove a lock replace() leaves when it
// is killed. Such a lock holds bytes whole (before its rename), and its draft the first part of
// them (a write cut short); meanwhile no git changes the config, whose lock stands, so read() of
// the same config and branches gives those bytes again, and this their digest.
QString digest(QByteArrayView bytes);

} // namespace tallix::BranchSections
