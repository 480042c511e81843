#pragma once
// What stands at a worktree's place that a checkout of a commit would overwrite with other
// content: a checkout finishing one cut short (git's, or the user's files put there since)
// never overwrites a file whose content isn't what the commit holds at its path.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::PlaceFiles {

// One entry of `git ls-tree -r -t -z`.
struct TreeEntry {
    QString mode;   // "100644", "100755", "120000", "040000", "160000"
    QString object; // its object name
    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// The entries by path; nothing when the output does not parse.
std::optional<QHash<QString, TreeEntry>> parsedTree(const QByteArray& output);

// The paths under place (relative, in the order found) whose file, link or folder is not what
// the tree holds there: content hashed as git hashes a blob (no filter, no conversion), a
// folder where the tree has a file, a file where it has a folder. Untracked paths and
// submodules' folders are left out: a checkout keeps them. Only folders the tree holds are
// looked into, never through a link, and no more than a bound of entries: past it, or where
// something can't be read, why it can't be told. Blocking.
struct Compared {
    QStringList differing;
    std::optional<QString> unreadable;
};
Compared differing(const QString& place, const QHash<QString, TreeEntry>& tree);

// Whether anything but the worktree's .git stands at place. Blocking.
bool holdsFiles(const QString& place);

} // namespace tallix::PlaceFiles
