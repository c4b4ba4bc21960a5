// The main worker's parts are reached only by the thread holding the state lock: a caller
// without it stops the program where the fault is, rather than racing the main worker.
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "mobgate/frame/server.h"

namespace mobgate {
namespace {

TEST(MainWorkerOnlyTest, OnlyTheHolderOfTheStateLockReachesAPart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    k_mobgate server;
    // Never taken, taken and given back, taken by another thread: all refused.
    EXPECT_DEATH(server.Exchange(), "main worker state reached without the state lock");
    { std::lock_guard<MainWorkerLock> state(server.StateLock()); }
    EXPECT_DEATH(server.Exchange().Clients(), "without the state lock");
    EXPECT_DEATH(
        {
            std::lock_guard<MainWorkerLock> state(server.StateLock());
            std::thread([&] { server.Exchange(); }).join();
        },
        "without the state lock");

    std::lock_guard<MainWorkerLock> state(server.StateLock());
    EXPECT_TRUE(server.Exchange().Clients().empty());
}

}  // namespace
}  // namespace mobgate
