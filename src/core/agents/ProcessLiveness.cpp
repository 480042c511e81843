#include "core/agents/ProcessLiveness.h"

#include <cerrno>
#include <csignal>

namespace tallix::ProcessLiveness {

bool isAlive(std::int32_t pid, Probe probe) {
    if (pid < 1)
        return false;
    if (!probe)
        probe = ::kill;
    if (probe(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

} // namespace tallix::ProcessLiveness
