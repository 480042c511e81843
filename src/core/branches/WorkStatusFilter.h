#pragma once
// Which lanes the Branches & Worktrees section shows.
namespace tallix {

enum class WorkStatusFilter {
    all,         // every lane that has rows
    running,     // the Running lane, even when empty
    needsLook,   // the Needs a look lane, even when empty
    safeToClear, // the Safe to clear lane, even when empty
};

} // namespace tallix
