#pragma once
// The last step of quitting: every child process still running is killed, together with
// the process group it leads (what it started), so nothing of Tallix outlives it.
namespace tallix::ChildProcessSweep {

// SIGKILL to each direct child of this process (from /proc), and to the group of each
// child that leads one. Returns how many children were found.
int killAll();

} // namespace tallix::ChildProcessSweep
