#pragma once
// A row's status: never stored, always derived from its facts (WorkRules::status).
namespace tallix {

enum class WorkStatus {
    inUse,           // a process runs there or a session used it lately
    localWork,       // changes, stashes or commits that exist only on this computer
    pushedNotMerged, // own commits saved elsewhere, not on main
    empty,           // nothing of its own
    merged,          // its work is on main
    folderGone,      // only git's record of the worktree is left
    mainCopy,        // the repository's main copy
    cannotCheck,     // not readable, or main branch unknown
    checking,        // counts not read yet
};

} // namespace tallix
