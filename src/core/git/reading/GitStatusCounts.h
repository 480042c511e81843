#pragma once
// What git status says of a worktree.
#include <QString>
#include <QStringList>

namespace tallix {

struct GitStatusCounts {
    qint64 changed = 0;   // tracked entries with any change, staged or not
    qint64 untracked = 0; // untracked entries (an untracked folder counts once)
    QStringList ignored;  // in output order, as git lists them: a folder listed whole ends in "/"

    friend bool operator==(const GitStatusCounts&, const GitStatusCounts&) = default;
};

} // namespace tallix
