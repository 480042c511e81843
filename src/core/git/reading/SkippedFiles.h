#pragma once
// The files of a worktree that git is told not to look at (assume-unchanged, core.ignoreStat,
// skip-worktree), which git's status then never reports changed: users set these bits to keep
// edits to tracked files, so each one present is compared with its object instead, its bytes
// hashed as git hashes a blob (no filter run). A file that differs, is no longer what its entry
// is (a link, a folder), or can't be read counts as changed; one that is not there (a sparse
// checkout) does not. One whose bytes differ only where git's own conversions on the way in
// change them (line endings, ident) is the same where its attributes and the settings say git
// makes them so; one under a filter, an encoding or anything Tallix can't tell exactly counts as
// changed too, as one Tallix can't compare (git's own status may call it clean).
#include "core/async/CancelToken.h"
#include "core/git/reading/GitParsing.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::SkippedFiles {

// What one comparison may read in all; past it nobody can tell.
inline constexpr qint64 maximumBytes = qint64(1) << 30;
// A file larger than this is compared as it is, no conversion tried.
inline constexpr qint64 largestConverted = qint64(16) << 20;

// Why a worktree is refused whose comparison could not be made.
inline const QString uncompared = QStringLiteral(
    "Tallix can't compare the files Git is told to skip in this worktree, so it leaves it alone.");

// What git's conversions depend on beyond the worktree's own files, from its config.
struct Settings {
    enum class AutoCrlf { off, on, input };
    AutoCrlf autocrlf = AutoCrlf::off;
    // The user's attributes file (core.attributesFile, else git's default); none when unset and
    // there is no default (no home).
    std::optional<QString> userAttributes;
    // /etc/gitattributes; none where GIT_ATTR_NOSYSTEM turns it off.
    std::optional<QString> systemAttributes;
    // The repository's own git folder, whose info/attributes weighs highest; none: not known.
    std::optional<QString> commonFolder;
};

using Entry = GitParsing::IndexLinks::Skipped;

struct Outcome {
    QList<Entry> changed; // once each
    // The paths of those among them that Tallix can't compare: they differ, and a conversion it
    // doesn't make (a filter, an encoding, attributes it can't read as git does) may make them
    // the object; without the settings, every one that differs.
    QSet<QByteArray> uncompared;
    // Some of them differ: compared with the settings (and their attributes), they may not.
    bool needsSettings = false;
};

// Blocking. The changed ones among the entries of the worktree at folder (paths relative to
// it); none when Tallix can't tell (a cancelled token, more bytes than budget). Without
// settings no conversion is weighed.
std::optional<Outcome> compare(const QString& folder, const QList<Entry>& entries, const CancelToken& token,
                               const std::optional<Settings>& settings, qint64 budget = maximumBytes);
std::optional<QList<Entry>> changed(const QString& folder, const QList<Entry>& entries,
                                    const CancelToken& token = {}, qint64 budget = maximumBytes);

} // namespace tallix::SkippedFiles
