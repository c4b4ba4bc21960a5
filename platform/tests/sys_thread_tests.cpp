// Critical sections and threads.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/critical_section.h"
#include "platform/sys/event.h"
#include "platform/sys/thread.h"

namespace dorvik::sys {
namespace {

using namespace std::chrono_literals;

// The section counts entries: two Enter calls and one TryEnter make three, and two Leave calls
// bring it down to one. The last Leave frees it for others.
TEST(SysCriticalSection, RecursiveEnterByTheOwner) {
    CriticalSection cs;
    cs.Enter();
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
    cs.Leave();
    bool otherGot = true;
    // The attempt needs another thread, as the owner itself would simply enter once more. Joining
    // at once makes otherGot readable here without a lock.
    std::thread([&] { otherGot = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGot);  // still held once
    cs.Leave();
    // Ownership belongs to the thread that entered, so this thread must also be the one that
    // leaves.
    std::thread([&] {
        otherGot = cs.TryEnter();
        if (otherGot)
            cs.Leave();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(SysCriticalSection, TryEnterIsBusyWhileAnotherThreadHolds) {
    CriticalSection cs;
    // "held" tells the test that the owner is inside, and "release" keeps it there, so the busy
    // check does not depend on timing.
    Event held(ResetMode::kManual), release(ResetMode::kManual);
    std::thread owner([&] {
        CriticalSectionGuard guard(cs);
        held.Set();
        release.Wait(kInfinite);
    });
    ASSERT_TRUE(held.Wait(5000));
    EXPECT_FALSE(cs.TryEnter());
    release.Set();
    // The guard leaves the section as the thread's function returns; after the join it is
    // certainly free.
    owner.join();
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
}

TEST(SysCriticalSection, BusyRuleLogsOnlyWhenItHadToWait) {
    CriticalSection cs;
    std::mutex logLock;
    std::vector<std::string> lines;
    // The log is called on the thread that enters, here also from "other", while the test polls
    // the lines; hence the mutex, and hence the copy that logged() returns.
    BusyLog log = [&](std::string_view text) {
        std::lock_guard l(logLock);
        lines.emplace_back(text);
    };
    auto logged = [&] {
        std::lock_guard l(logLock);
        return lines;
    };

    // False means the section was free and nothing was logged. It has been entered all the same,
    // so Leave must follow.
    EXPECT_FALSE(EnterLogged(cs, "PROGRAM: SendCommandToDataBase", log));
    cs.Leave();
    EXPECT_TRUE(logged().empty());

    cs.Enter();
    std::atomic<bool> waited{false};
    std::thread other([&] {
        waited = EnterLogged(cs, "PROGRAM: SendCommandToDataBase", log);
        cs.Leave();
    });
    // Waits up to 500 times 10 ms, about 5 s, for the BUSY line, and goes on as soon as it
    // appears.
    for (int i = 0; i < 500 && logged().empty(); ++i) std::this_thread::sleep_for(10ms);
    // FREE cannot be there yet, since this thread still holds the section.
    EXPECT_EQ(logged(), (std::vector<std::string>{"PROGRAM: SendCommandToDataBase Critical Section BUSY"}));
    cs.Leave();
    other.join();
    EXPECT_TRUE(waited.load());
    // EnterLogged builds both lines from the name it was given: BUSY before the wait, FREE once it
    // is in.
    EXPECT_EQ(logged(), (std::vector<std::string>{"PROGRAM: SendCommandToDataBase Critical Section BUSY",
                                                  "PROGRAM: SendCommandToDataBase Critical Section FREE"}));
}

TEST(SysCriticalSection, GuardWithOwnTextsAndNullLog) {
    CriticalSection cs;
    // No mutex is needed here: the waiter alone adds lines, and they are read after its join.
    std::vector<std::string> lines;
    Event held(ResetMode::kManual), release(ResetMode::kManual);
    std::thread owner([&] {
        CriticalSectionGuard guard(cs);
        held.Set();
        release.Wait(kInfinite);
    });
    ASSERT_TRUE(held.Wait(5000));
    std::thread waiter([&] {
        // This form takes the two complete texts and logs them unchanged, which is why "is FREE"
        // can differ from the wording of EnterLogged.
        CriticalSectionGuard guard(cs, "WEB: PostDataToQueue Critical Section BUSY",
                                   "WEB: PostDataToQueue Critical Section is FREE",
                                   [&](std::string_view t) { lines.emplace_back(t); });
    });
    // Gives the waiter time to meet the held section; if it came after the release it would find
    // it free and log nothing.
    std::this_thread::sleep_for(50ms);
    release.Set();
    owner.join();
    waiter.join();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "WEB: PostDataToQueue Critical Section BUSY");
    EXPECT_EQ(lines[1], "WEB: PostDataToQueue Critical Section is FREE");

    { CriticalSectionGuard guard(cs, "X", BusyLog{}); }  // a null log is allowed
    // The guard with the null log has entered and left as usual, so the section is free again.
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
}

TEST(SysThread, JoinTimesOutWhileTheThreadRuns) {
    Event stop(ResetMode::kManual);
    Thread thread;
    // The function's return value becomes the exit code, which can be read once the thread has
    // ended.
    ASSERT_TRUE(thread.Start(
        [&] {
            stop.Wait(kInfinite);
            return 7;
        },
        "sys-test"));
    EXPECT_TRUE(thread.Joinable());
    EXPECT_NE(thread.SystemId(), 0);
    EXPECT_NE(thread.Id(), std::thread::id{});
    // A join that times out changes nothing: the thread runs on, has no exit code yet and can be
    // joined again.
    EXPECT_FALSE(thread.Join(50));
    EXPECT_TRUE(thread.Running());
    EXPECT_FALSE(thread.ExitCode().has_value());
    stop.Set();
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_FALSE(thread.Joinable());
    EXPECT_FALSE(thread.Running());
    // The exit code outlives the join, though the object no longer has a thread to join.
    EXPECT_EQ(thread.ExitCode(), 7);
    EXPECT_TRUE(thread.Join(0));  // nothing left to wait for
}

TEST(SysThread, VoidFunctionAndRestart) {
    Thread thread;
    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.Start([&] { ++runs; }));
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(thread.ExitCode(), 0);
    // After a successful join the same object can start another thread. A function that returns
    // nothing gives exit code 0.
    ASSERT_TRUE(thread.Start([&] { ++runs; }));
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_EQ(runs.load(), 2);
}

TEST(SysThread, DestroyingARunningThreadDetachesIt) {
    // The thread outlives its Thread object and may still be inside Set when this test returns.
    // The lambda therefore holds shared pointers by value, which keep both events alive until it
    // is done.
    auto stop = std::make_shared<Event>(ResetMode::kManual);
    auto finished = std::make_shared<Event>(ResetMode::kManual);
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([stop, finished] {
            stop->Wait(kInfinite);
            finished->Set();
        }));
        // Shows that the thread is still waiting when the scope ends, so the destructor meets a
        // running one.
        EXPECT_FALSE(thread.Join(20));
    }  // no std::terminate
    stop->Set();
    EXPECT_TRUE(finished->Wait(5000));
}

TEST(SysThread, JoinFromTheThreadItselfFails) {
    Thread thread;
    // Holds the new thread back until Start has returned, so it does not use "thread" while that
    // is still being set up.
    Event go(ResetMode::kManual);
    // -1 would mean that the lambda never got as far as its own join.
    std::atomic<int> selfJoin{-1};
    ASSERT_TRUE(thread.Start([&] {
        go.Wait(kInfinite);
        // A thread that waited for its own end would never finish; the call must return false
        // instead.
        selfJoin = thread.Join(0) ? 1 : 0;
    }));
    go.Set();
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_EQ(selfJoin.load(), 0);
}

// A thread's turns and its nice value, as the kernel reports them for the calling thread.
long SliceOfThisThread() {
    // thread-self names the calling thread, so this must run on the thread being measured. The
    // number follows the colon on its line, and stol skips the blanks before it.
    std::ifstream sched("/proc/thread-self/sched");
    std::string line;
    while (std::getline(sched, line))
        if (line.rfind("se.slice", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;  // a kernel that does not report it
}

// The minor number counts only when the major ones are equal: 7.0 passes for (6, 12), 6.9 does
// not. A release text that cannot be read gives false.
bool KernelAtLeast(int major, int minor) {
    utsname u{};
    int have[2] = {0, 0};
    if (::uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &have[0], &have[1]) != 2)
        return false;
    return have[0] > major || (have[0] == major && have[1] >= minor);
}

// Bulk work started from an answering thread: its nice value and its batch class stay what
// it made them (a woken batch thread never takes the core from the thread running there),
// and the short turns it inherited are given back.
TEST(SysThread, ShortTurnsKeepTheNiceValueAndAreGivenBack) {
    // Priority, class and turns belong to a thread, so the changes are made on one that ends with
    // the test and leave the test runner as it was.
    std::thread([] {
        LowerCurrentThreadPriority(3);
        EXPECT_EQ(::sched_getscheduler(0), SCHED_BATCH);
        // -1 is a valid nice value, so errno alone tells an error from a result, and it must be
        // cleared first.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadSystemId()));
        ASSERT_EQ(errno, 0);
        const long before = SliceOfThisThread();
        ShortenCurrentThreadTurns();
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadSystemId())), nice);
        const long shortened = SliceOfThisThread();
        EXPECT_EQ(::sched_getscheduler(0), SCHED_BATCH);
        ShortenCurrentThreadTurns(false);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadSystemId())), nice);
        EXPECT_EQ(::sched_getscheduler(0), SCHED_BATCH);
        // Where the kernel does not report turns both values are -1 and this still holds; the
        // shortened value is judged separately below.
        EXPECT_EQ(SliceOfThisThread(), before);
        // Kernels with turns of a thread's own (6.12 on) take the tenth of a millisecond.
        if (KernelAtLeast(6, 12)) {
            EXPECT_EQ(shortened, 100000);
        }
    }).join();
}

}  // namespace
}  // namespace dorvik::sys
