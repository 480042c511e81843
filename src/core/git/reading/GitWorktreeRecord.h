#pragma once
// One entry of git's worktree list.
#include <QString>

#include <optional>

namespace tallix {

struct GitWorktreeRecord {
    QString path;                  // as git prints it
    std::optional<QString> head;   // the commit; all zeros on a branch without commits
    std::optional<QString> branch; // without "refs/heads/"; none when detached
    bool isBare = false;
    bool isDetached = false;
    bool isLocked = false;
    std::optional<QString> lockReason;
    bool isPrunable = false;

    friend bool operator==(const GitWorktreeRecord&, const GitWorktreeRecord&) = default;
};

} // namespace tallix
