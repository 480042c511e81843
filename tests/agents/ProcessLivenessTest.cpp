#include "AgentFilesTestSupport.h"

#include "core/agents/ProcessLiveness.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace tallix;

namespace {

int g_probed = 0;
int g_errno = 0;

int failingProbe(pid_t, int) {
    ++g_probed;
    errno = g_errno;
    return -1;
}

} // namespace

TEST(ProcessLiveness, ProbeOutcomes) {
    const struct {
        const char* name;
        int error;
        bool alive;
    } cases[] = {
        {"another user's process", EPERM, true},
        {"no such process", ESRCH, false},
        {"anything else", EINVAL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_errno = c.error;
        EXPECT_EQ(ProcessLiveness::isAlive(4242, failingProbe), c.alive);
    }
}

TEST(ProcessLiveness, IdsBelowOneAreNeverProbed) {
    // kill(0, 0) and kill(-1, 0) address groups of processes and would succeed.
    g_probed = 0;
    g_errno = EPERM;
    for (const std::int32_t pid : {0, -1, -4242, std::numeric_limits<std::int32_t>::min()})
        EXPECT_FALSE(ProcessLiveness::isAlive(pid, failingProbe)) << pid;
    EXPECT_EQ(g_probed, 0);
    EXPECT_FALSE(ProcessLiveness::isAlive(0));
    EXPECT_FALSE(ProcessLiveness::isAlive(-1));
}

TEST(ProcessLiveness, RunningAndReapedChild) {
    test::SleepingChild child;
    EXPECT_TRUE(ProcessLiveness::isAlive(child.pid()));
    child.reap();
    EXPECT_FALSE(ProcessLiveness::isAlive(child.pid()));
    EXPECT_TRUE(ProcessLiveness::isAlive(std::int32_t(::getpid())));
}
