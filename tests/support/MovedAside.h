#pragma once
// Folders left aside as a clearing cut short leaves them.
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tallix {
inline void PrintTo(const PendingRemovals::Entry& entry, std::ostream* out) {
    *out << entry.path.toStdString() << " (inode " << entry.inode << ')';
}
} // namespace tallix

namespace tallix::test {

// Moves folder aside and notes it in pending; held when a clearing of this process is deleting
// it. An empty folder (and a failed expectation) when it could not be moved.
inline FolderRemoval::MovedFolder moveAsideAndNote(const QString& folder, const PendingRemovals& pending,
                                                   bool held = false) {
    const FolderRemoval::MoveResult move = FolderRemoval::moveAside(folder);
    EXPECT_TRUE(move.moved) << move.failure.toStdString();
    const FolderRemoval::MovedFolder moved = move.moved.value_or(FolderRemoval::MovedFolder{});
    // Held first, as a clearing holds it: from the moment it is noted, it is never listed as
    // left behind by mistake.
    if (held)
        pending.hold(moved.path);
    const std::optional<QString> unwritten = pending.add({moved.path, moved.inode});
    EXPECT_FALSE(unwritten) << unwritten->toStdString();
    return moved;
}

} // namespace tallix::test
