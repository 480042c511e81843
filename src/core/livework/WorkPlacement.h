#pragma once
// What kind of place a live session works in.
#include <QString>

namespace tallix {

struct WorkPlacement {
    enum class Kind {
        worktree, // a linked git worktree, or a folder inside an agent's worktree area; named
        folder,   // a folder not read as a repository; named after its last component
        mainCopy, // a repository's main working copy
        unknown,  // the session names no folder
    };

    Kind kind = Kind::unknown;
    QString name; // for worktree and folder only

    static WorkPlacement worktree(QString name) { return {Kind::worktree, std::move(name)}; }
    static WorkPlacement folder(QString name) { return {Kind::folder, std::move(name)}; }
    static WorkPlacement mainCopy() { return {Kind::mainCopy, {}}; }
    static WorkPlacement unknown() { return {Kind::unknown, {}}; }

    friend bool operator==(const WorkPlacement& a, const WorkPlacement& b) {
        if (a.kind != b.kind)
            return false;
        return (a.kind != Kind::worktree && a.kind != Kind::folder) || a.name == b.name;
    }
};

} // namespace tallix
