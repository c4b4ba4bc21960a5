// The tests' children: a child that hangs is killed at the limit and fails its waiter instead
// of stalling the run, one that ends is reported as it ended, and a child's environment is
// this program's with the variables asked for set or taken away.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/children.h"

using namespace std::chrono_literals;

namespace {

pid_t Shell(const std::string& script) {
    std::vector<std::string> args{"/bin/sh", "-c", script};
    std::vector<std::string> env = dorvik::test::ChildEnvironment({});
    const std::vector<char*> argv = dorvik::test::ExecList(args), envp = dorvik::test::ExecList(env);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
}

TEST(ChildrenTest, AWaitReportsHowTheChildEndedOrKillsItAtTheLimit) {
    struct Case {
        const char* script;
        std::chrono::milliseconds limit;
        bool ends;
        int code;
    };
    const Case cases[] = {
        {"exit 0", 60s, true, 0},
        {"exit 3", 60s, true, 3},
        {"exec sleep 600", 200ms, false, 0},
        // A child that ignores SIGTERM is gone all the same.
        {"trap '' TERM; exec sleep 600", 200ms, false, 0},
    };
    for (const Case& c : cases) {
        const pid_t child = Shell(c.script);
        ASSERT_GT(child, 0) << c.script;
        const std::optional<int> status = dorvik::test::WaitForChild(child, c.limit);
        ASSERT_EQ(status.has_value(), c.ends) << c.script;
        if (c.ends) {
            ASSERT_TRUE(WIFEXITED(*status)) << c.script;
            EXPECT_EQ(WEXITSTATUS(*status), c.code) << c.script;
        }
        // Reaped either way: no process is left with its number.
        errno = 0;
        EXPECT_EQ(::kill(child, 0), -1) << c.script;
        EXPECT_EQ(errno, ESRCH) << c.script;
    }
}

TEST(ChildrenTest, TheEnvironmentIsThisProgramsWithWhatIsSetAndWithoutWhatIsTakenAway) {
    ::setenv("DORVIK_CHILD_KEPT", "kept", 1);
    ::setenv("DORVIK_CHILD_REPLACED", "old", 1);
    ::setenv("DORVIK_CHILD_GONE", "gone", 1);
    const std::vector<std::string> env = dorvik::test::ChildEnvironment(
        {"DORVIK_CHILD_REPLACED=new", "DORVIK_CHILD_ADDED=a=b"}, {"DORVIK_CHILD_GONE"});
    ::unsetenv("DORVIK_CHILD_KEPT");
    ::unsetenv("DORVIK_CHILD_REPLACED");
    ::unsetenv("DORVIK_CHILD_GONE");
    std::vector<std::string> ours;
    for (const auto& e : env)
        if (e.rfind("DORVIK_CHILD_", 0) == 0)
            ours.push_back(e);
    EXPECT_EQ(ours, (std::vector<std::string>{"DORVIK_CHILD_KEPT=kept", "DORVIK_CHILD_REPLACED=new",
                                              "DORVIK_CHILD_ADDED=a=b"}));
}

}  // namespace
