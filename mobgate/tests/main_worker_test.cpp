// The main worker's parts are reached only by the thread holding the state lock: a caller
// without it stops the program where the fault is, rather than racing the main worker.
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "mobgate/server/server.h"

namespace mobgate {
namespace {

TEST(MainWorkerOnlyTest, OnlyTheHolderOfTheStateLockReachesAPart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    k_mobgate server;
    const struct {
        const char* part;
        std::function<void()> reach;
    } parts[] = {
        {"the exchange", [&] { server.Exchange().Clients(); }},
        {"the passengers' view", [&] { (*server.ForPassengers()).AllDrivers(); }},
        {"the office's settings", [&] { *server.Properties(); }},
        {"the drivers", [&] { *server.Drivers(); }},
        {"the reference lists", [&] { *server.Lists(); }},
        {"the zones' geography", [&] { *server.Geo(); }},
        {"the drivers' taximeters and announcements", [&] { *server.Extras(); }},
        {"the order rules", [&] { server.Rules(); }},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        // Never taken, taken and given back, taken by another thread: all refused.
        EXPECT_DEATH(p.reach(), "main worker state reached without the state lock");
        { std::lock_guard<MainWorkerLock> state(server.StateLock()); }
        EXPECT_DEATH(p.reach(), "without the state lock");
        EXPECT_DEATH(
            {
                std::lock_guard<MainWorkerLock> state(server.StateLock());
                std::thread(p.reach).join();
            },
            "without the state lock");
        std::lock_guard<MainWorkerLock> state(server.StateLock());
        p.reach();
    }
}

}  // namespace
}  // namespace mobgate
