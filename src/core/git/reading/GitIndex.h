#pragma once
// Git's index of a git folder, read from its file without git.
#include "core/files/FileStamp.h"
#include "core/git/reading/GitParsing.h"

#include <QByteArrayList>
#include <QString>

namespace tallix::GitIndex {

struct Entries {
    enum class Kind {
        read,       // paths holds every submodule entry (none where there is no index)
        unreadable, // not an index Tallix reads whole (a split index's too): git may still list it
        givenUp,    // it holds more than Tallix reads, or folders only git's trees list (limit says what):
                    // nobody can tell here
    };
    Kind kind = Kind::read;
    QByteArrayList paths;
    GitParsing::IndexLinks::Limit limit = GitParsing::IndexLinks::Limit::none;
    // The entries git is told to skip, as read (IndexLinks::skipped), the shared index's too;
    // skippedGivenUp where that list is not all there.
    QList<GitParsing::IndexLinks::Skipped> skipped;
    bool skippedGivenUp = false;
    // The index file's as it was before the read (nothing's where there is none): a status
    // whose end finds the same one read the index this read did (unchanged).
    FileStamp stamp;
};

// Blocking. The submodule entries of a git folder's index, as stored, and those git is told
// to skip. Object names of either size are tried, as the index does not say which its
// repository uses; a read that stops at a limit under either counts as given up. The read
// costs at most a window of the file, one path and the entries kept (IndexLimits), whatever
// the file holds.
Entries submoduleEntries(const QString& gitFolder);

// Blocking. Whether gitFolder's index is still the one read gave (a write, a rename over it,
// its removal or making one since gives another stamp).
bool unchanged(const QString& gitFolder, const Entries& read);

// Index files opened by every read so far (a shared index counts apart): what a test counts.
int filesOpened();

// Why a read was given up, as the end of a sentence ("its index …").
QString givenUpReason(GitParsing::IndexLinks::Limit limit);

} // namespace tallix::GitIndex
