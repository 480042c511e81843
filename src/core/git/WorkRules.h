#pragma once
// The ordered rules that turn a row's facts into its status and clearing eligibility.
#include "core/git/DeleteEligibility.h"
#include "core/git/WorkFacts.h"
#include "core/git/WorkStatus.h"

namespace tallix::WorkRules {

// The first matching rule decides: main copy, folder gone, a folder git would not take for
// the worktree (cannot check), in use, main branch unknown,
// unreadable or uncounted worktree, uncounted commits, local changes or stashes, merge
// evidence, commits at risk, then empty or pushed. Evidence outranks commits at risk but
// never uncommitted, untracked or stashed work, a process or a recent session.
WorkStatus status(const WorkFacts& facts);

// A folder git would not take for the worktree, a lock or a nested worktree blocks first;
// then the status decides.
DeleteEligibility eligibility(const WorkFacts& facts, WorkStatus status);

} // namespace tallix::WorkRules
