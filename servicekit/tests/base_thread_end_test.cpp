// The end of a program: its static objects are destroyed only once every thread of its own
// has ended; a thread that cannot end makes it leave at once, told, rather than destroy
// them under that thread.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "platform/sys/waitable.h"
#include "servicekit/logfile.h"
#include "servicekit/service_host.h"

namespace {

namespace fs = std::filesystem;
namespace sys = dorvik::sys;

std::string ReadAll(const fs::path& dir) {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        all += ss.str();
    }
    return all;
}

TEST(ThreadsAtTheEnd, TheEndWaitsForThreadsThatEndAndLeavesAtOnceWhenOneCannot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One name for this process and the death test's child, which runs the test anew.
    const fs::path dir = fs::path(::testing::TempDir()) / "threads-end-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string log = (dir / "k_test.log").string();

    // A thread that ends a little later is waited for; the program ends with its own code.
    {
        sys::Thread late;
        ASSERT_TRUE(late.Start([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, "late"));
        EXPECT_EQ(sk::EndWhenThreadsEnded(5, log, 5000), 5);
        EXPECT_EQ(sys::LiveThreads(), 0u);
        // So is one a stop waits for past its time.
        sys::Thread slow;
        ASSERT_TRUE(slow.Start([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, "slow"));
        EXPECT_TRUE(sk::AwaitThreadOrLeave(slow, "slow did not end in time", "the slow thread"));
    }

    // One that never ends: told in the day log and on standard error, then the process leaves
    // with the program's code, its static objects untouched.
    EXPECT_EXIT(
        {
            static sys::Event never(sys::ResetMode::kManual);
            static sys::Thread stuck;
            stuck.Start([] { never.Wait(sys::kInfinite); }, "stuck-reader");
            std::exit(sk::EndWhenThreadsEnded(3, log, 100));
        },
        ::testing::ExitedWithCode(3),
        "1 thread\\(s\\) still running at the end \\(stuck-reader\\): the process leaves without its "
        "cleanup");
    EXPECT_NE(ReadAll(dir).find("PROGRAM: 1 thread(s) still running at the end (stuck-reader)"),
              std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
