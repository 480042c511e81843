#pragma once
// Whether an agent session's program still runs, asked with the signal-0 probe.
#include <cstdint>
#include <sys/types.h>

namespace tallix::ProcessLiveness {

using Probe = int (*)(pid_t pid, int signal);

// True for an id of at least 1 that the probe reaches, or that exists under another user
// (EPERM). Ids below 1 are never probed: 0 and -1 would address groups of processes.
bool isAlive(std::int32_t pid, Probe probe = nullptr);

} // namespace tallix::ProcessLiveness
