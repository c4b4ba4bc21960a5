#include "servicekit/failure_limiter.h"

#include <string>

#include <gtest/gtest.h>

#include "servicekit/password_guard.h"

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

// A crowd guessing one login from many addresses locks each of its own addresses and, from
// enough of them, the account: but never at the addresses the owner logged in from, where
// his right password still works and his own slips count as ever.
TEST(PasswordGuard, ACrowdLocksItsAddressesAndTheAccountButNotTheOwnersAddress) {
    PasswordGuard guard;  // the services' limits: 5 a pair, 20 an address, 10 addresses an account
    const std::int64_t now = 1000;
    const std::string owner = "10.0.0.1";
    guard.Succeeded("dp14", owner);
    for (int a = 0; a < 10; ++a)
        for (int k = 0; k < 5; ++k) guard.Failed("dp14", "192.0.2." + std::to_string(a + 1), now);
    EXPECT_GT(guard.LockedFor("dp14", "192.0.2.1", now), 0) << "a guessing address";
    EXPECT_GT(guard.LockedFor("dp14", "198.51.100.7", now), 0) << "a new address while the account is locked";
    EXPECT_EQ(guard.LockedFor("dp14", owner, now), 0) << "the owner's own address";
    EXPECT_EQ(guard.LockedFor("dp15", "198.51.100.7", now), 0) << "another account";
    // The owner's own slips lock his pair as any address's do.
    for (int k = 0; k < 5; ++k) guard.Failed("dp14", owner, now);
    EXPECT_GT(guard.LockedFor("dp14", owner, now), 0);
}

// Many users behind one address (a carrier's, an office's): the guesses of a few lock the
// address for every account new to it, never for the owners who logged in from it.
TEST(PasswordGuard, AnAddressThatFailedManyAccountsStillLetsItsOwnersIn) {
    PasswordGuard guard;
    const std::int64_t now = 1000;
    const std::string shared = "203.0.113.9";
    guard.Succeeded("dp1", shared);
    for (int k = 0; k < 20; ++k) guard.Failed("stale" + std::to_string(k), shared, now);
    EXPECT_EQ(guard.LockedFor("dp1", shared, now), 0) << "an owner of the address";
    EXPECT_GT(guard.LockedFor("dp2", shared, now), 0) << "an account new to the address";
    EXPECT_EQ(guard.LockedFor("dp2", "198.51.100.7", now), 0) << "another address";
    // Guessing the owner's account from there is bounded by the pair's lock.
    for (int k = 0; k < 5; ++k) guard.Failed("dp1", shared, now);
    EXPECT_GT(guard.LockedFor("dp1", shared, now), 0);
    // A code typed by a user already logged in spares no one.
    PasswordGuardLimits limits;
    limits.login = false;
    PasswordGuard codes(limits);
    codes.Succeeded("dp1", shared);
    for (int k = 0; k < 20; ++k) codes.Failed("stale" + std::to_string(k), shared, now);
    EXPECT_GT(codes.LockedFor("dp1", shared, now), 0);
}

// Past the bound on everyone's failures the checks turn strict for whoever failed himself;
// an account and an address without a failure of their own are served.
TEST(PasswordGuard, TheOverallBoundRefusesOnlyThoseWithFailuresOfTheirOwn) {
    PasswordGuardLimits limits;
    limits.pair = {5, 60, 86400, 86400};
    limits.address = {20, 300, 86400, 86400};
    limits.account = {10, 300, 86400, 86400};
    limits.overall = {200, 60, 3600, 3600};
    limits.login = false;  // codes typed by users already logged in
    PasswordGuard guard(limits);
    const std::int64_t now = 1000;
    // Twenty drivers, ten wrong codes each, from twenty addresses.
    for (int d = 0; d < 20; ++d)
        for (int k = 0; k < 10; ++k)
            guard.Failed("driver" + std::to_string(d), "192.0.2." + std::to_string(d + 1), now);
    EXPECT_GT(guard.LockedFor("driver3", "192.0.2.4", now), 0);
    EXPECT_EQ(guard.LockedFor("honest", "198.51.100.7", now), 0) << "no failure of his own";
    // One slip of his own and the strict checks refuse him too.
    guard.Failed("honest", "198.51.100.7", now);
    EXPECT_GT(guard.LockedFor("honest", "198.51.100.7", now), 0);
    // A code's account is the one who guesses: a right code spares nothing afterwards.
    PasswordGuard codes(limits);
    codes.Succeeded("driver1", "192.0.2.1");
    for (int k = 0; k < 10; ++k) codes.Failed("driver1", "192.0.2.1", now);
    EXPECT_GT(codes.LockedFor("driver1", "192.0.2.1", now), 0);
}

}  // namespace
}  // namespace sk
