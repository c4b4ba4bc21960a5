#include "servicekit/failure_limiter.h"

#include <gtest/gtest.h>

namespace sk {
namespace {

// Three failures lock for 100 s, each one after doubles the lock up to 1000 s.
constexpr FailureLimit kLimit{.attempts = 3, .lockTime = 100, .longestLock = 1000, .forgetAfter = 5000};

TEST(FailureLimiter, LockStartsAtTheLimitAndGrowsWithEachFailureUpToTheLongest) {
    FailureLimiter f(kLimit);
    EXPECT_EQ(f.Failed("a", 0), 1);
    EXPECT_EQ(f.Failed("a", 1), 2);
    EXPECT_FALSE(f.Locked("a", 1));
    EXPECT_EQ(f.Failed("a", 2), 3);
    EXPECT_EQ(f.LockedFor("a", 2), 100);
    EXPECT_TRUE(f.Locked("a", 101));
    EXPECT_FALSE(f.Locked("a", 102));
    // A failure each time the lock runs out: 200, 400, 800, then never past 1000.
    std::int64_t now = 102;
    for (std::int64_t expected : {200, 400, 800, 1000, 1000}) {
        f.Failed("a", now);
        EXPECT_EQ(f.LockedFor("a", now), expected);
        now += expected;
    }
    // Other keys are untouched.
    EXPECT_FALSE(f.Locked("b", now - 1));
    EXPECT_EQ(f.Failures("b", now), 0);
}

TEST(FailureLimiter, SuccessAndAQuietSpellForgetTheFailures) {
    FailureLimiter f(kLimit);
    f.Failed("a", 0);
    f.Failed("a", 0);
    f.Succeeded("a");
    EXPECT_EQ(f.Failed("a", 1), 1);
    // Not forgotten before the spell is over, forgotten after.
    f.Failed("a", 2);
    EXPECT_EQ(f.Failures("a", 5001), 2);
    EXPECT_EQ(f.Failures("a", 5002), 0);
    EXPECT_EQ(f.Failed("a", 5002), 1);
    EXPECT_FALSE(f.Locked("a", 5002));
}

TEST(FailureLimiter, ZeroAttemptsOrLockTimeNeverLocks) {
    for (FailureLimit limit :
         {FailureLimit{.attempts = 0, .lockTime = 300, .longestLock = 1000, .forgetAfter = 5000},
          FailureLimit{.attempts = 1, .lockTime = 0, .longestLock = 1000, .forgetAfter = 5000}}) {
        FailureLimiter f(limit);
        for (int i = 0; i < 50; ++i) f.Failed("a", i);
        EXPECT_FALSE(f.Locked("a", 50));
        EXPECT_EQ(f.Failures("a", 50), 50);
    }
}

// A flood of new keys (an attacker's many addresses) keeps the table bounded, and does
// not wash out the locks already set.
TEST(FailureLimiter, AFloodOfKeysStaysBoundedAndKeepsTheLocks) {
    FailureLimiter f(kLimit, 1000);
    for (int i = 0; i < 3; ++i) f.Failed("locked", 10);
    for (int i = 0; i < 100000; ++i) {
        f.Failed("k" + std::to_string(i), 20);
        ASSERT_LE(f.Size(), 1000u);
    }
    EXPECT_TRUE(f.Locked("locked", 20));
    // The newest keys are still counted.
    EXPECT_EQ(f.Failures("k99999", 20), 1);
}

TEST(FailureLimiter, KeysOfSeveralPartsAreDistinct) {
    EXPECT_NE(FailureKey("ab", "c"), FailureKey("a", "bc"));
    EXPECT_NE(FailureKey("", "ab"), FailureKey("ab", ""));
    EXPECT_EQ(FailureKey("79990000101", "127.0.0.2"), FailureKey("79990000101", "127.0.0.2"));
}

TEST(FailureLimiter, AddressKeyTakesTheHoldersPart) {
    struct Case {
        const char* address;
        const char* key;
    };
    for (const Case& c : {Case{"127.0.0.2", "127.0.0.2"}, Case{"::ffff:10.1.2.3", "10.1.2.3"},
                          Case{"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
                          Case{"[2001:db8:1:2::5]", "2001:db8:1:2::/64"}, Case{"::1", "::/64"},
                          Case{"not an address", "not an address"}})
        EXPECT_EQ(AddressKey(c.address), c.key) << c.address;
}

}  // namespace
}  // namespace sk
