// The force-loop thread's real-time priority: the line it logs when obtained, refused or turned
// off, and that a refusal or the off switch leaves the thread at normal scheduling.
#include "core/RealtimePriority.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Runs the attempt on a fresh thread (so the test's own threads keep their scheduling) and
// returns its line followed by "|" and the thread's policy afterwards.
std::string AttemptOnNewThread(bool turnedOffByOption) {
    std::string result;
    std::thread t([&] {
        const rtprio::Outcome o = rtprio::TryLoopThreadRealtime(turnedOffByOption);
        const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        result = rtprio::LoopThreadLine(o) + "|" +
                 (policy == SCHED_FIFO ? "FIFO"
                  : policy == SCHED_RR ? "RR"
                                       : "OTHER");
    });
    t.join();
    return result;
}

// The attempt in a child process that may not raise its priority in any way: no
// CAP_SYS_NICE, no RLIMIT_RTPRIO allowance and no system bus to reach RealtimeKit through.
std::string AttemptWithoutAnyRight() {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        syscall(SYS_capget, &hdr, data);
        data[0].effective &= ~(1u << CAP_SYS_NICE);
        data[0].permitted &= ~(1u << CAP_SYS_NICE);
        syscall(SYS_capset, &hdr, data);
        rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/rimtor-test-bus", 1);
        unsetenv(rtprio::kOffVariable);
        const std::string r = AttemptOnNewThread(false);
        (void)!write(fds[1], r.data(), r.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

class RealtimePriorityTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv(rtprio::kOffVariable); }
};

TEST_F(RealtimePriorityTest, TurnedOffByTheOptionOrTheEnvironment) {
    struct Case {
        bool option;
        const char* env;
        std::string expected;
    };
    const Case cases[] = {
        {true, nullptr, "[FFB] Loop thread: normal priority (turned off by --no-realtime)|OTHER"},
        {false, "1", "[FFB] Loop thread: normal priority (turned off by RIMTOR_NO_REALTIME=1)|OTHER"},
        {true, "1", "[FFB] Loop thread: normal priority (turned off by --no-realtime)|OTHER"},
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv(rtprio::kOffVariable, c.env, 1);
        else
            unsetenv(rtprio::kOffVariable);
        EXPECT_EQ(AttemptOnNewThread(c.option), c.expected) << "env " << (c.env ? c.env : "-");
    }
}

TEST_F(RealtimePriorityTest, RefusedEverywhereSaysWhyAndStaysNormal) {
    const std::string r = AttemptWithoutAnyRight();
    EXPECT_EQ(r.rfind("[FFB] Loop thread: normal priority (SCHED_FIFO: ", 0), 0u) << r;
    EXPECT_NE(r.find("RLIMIT_RTPRIO 0"), std::string::npos) << r;
    EXPECT_NE(r.find("; RealtimeKit no system bus: "), std::string::npos) << r;
    EXPECT_EQ(r.substr(r.size() - 7), ")|OTHER") << r;
}

TEST_F(RealtimePriorityTest, ObtainedWhereAllowedAndOnlyForThatThread) {
    // An empty or "0" variable does not turn the attempt off.
    setenv(rtprio::kOffVariable, "0", 1);
    sched_param p{};
    p.sched_priority = rtprio::kLoopPriority;
    std::string probe;
    std::thread t([&] { probe = sched_setscheduler(0, SCHED_FIFO, &p) == 0 ? "yes" : "no"; });
    t.join();
    if (probe != "yes") GTEST_SKIP() << "this process may not use SCHED_FIFO directly";
    EXPECT_EQ(AttemptOnNewThread(false), "[FFB] Loop thread: real-time priority 10|FIFO");
    EXPECT_EQ(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
}

}  // namespace
