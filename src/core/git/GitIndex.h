#pragma once
// Git's index of a git folder, read from its file without git.
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace tallix::GitIndex {

// Blocking. The submodule entries of a git folder's index, as stored; none when there is no
// index; nothing when it does not read whole (a split index's too). Object names of either
// size are tried, as the index does not say which its repository uses.
std::optional<QByteArrayList> submoduleEntries(const QString& gitFolder);

} // namespace tallix::GitIndex
