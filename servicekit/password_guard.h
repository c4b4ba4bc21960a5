// Failed checks of a password or code on a port that strangers reach, counted so that a
// stranger's guesses lock what is the stranger's and guessing takes days, while a crowd of
// strangers never locks an owner out:
//   - an account from one address: the first to lock, after a few failures;
//   - one address across accounts: after more, and then only for the accounts whose owner
//     has not logged in from it lately (many users may share an address);
//   - an account from everywhere: for a login, after failures from many addresses, and then
//     only for the addresses the owner has not logged in from lately (his own keep working);
//     for a code that a logged-in user types, after his own failures;
//   - everything at once (when asked for): past that bound the checks turn strict, and every
//     account and address with a failure of its own is refused, the others are served.
// Each lock grows with each failure after it (FailureLimiter). A check refused because of a
// lock is not counted and its password is not looked at, so guesses made meanwhile tell
// nothing and cannot lengthen the owner's lock.
//
// A secret that several services check (a driver's password: the drivers' port and the
// photo server) has one guard in all of them: its counts live in the database's
// PASSWORD_FAILURES rows under the guard's name, so a guess is counted once, whichever
// service hears it, and a restart forgets nothing. A failure is counted there at once; a
// check goes by this process's copy of the rows, which takes the other services' changes
// once a second, so that no honest login waits for the database. While the database cannot
// be reached, each service counts in its own memory meanwhile.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "servicekit/failure_limiter.h"

namespace dorvik::db {
class Call;
class Connection;
}  // namespace dorvik::db

namespace sk {

// The guard of the drivers' passwords, shared by the drivers' port and the photo server.
inline constexpr const char* kDriverPasswordGuard = "driver password";

// Runs `work` on a connection to the shared database; false when no connection could be had
// or the work failed (the runner logs why).
using GuardDatabaseRun = std::function<bool(const std::function<void(dorvik::db::Connection&)>& work)>;
// Queues a write nobody waits for (the service's write queue).
using GuardDatabaseQueue = std::function<void(dorvik::db::Call call)>;
// The runner of a service: a connection of the guard's own, so that a check never waits
// for the main connection's other work; none is tried while the service's main connection
// is down (the database is out of reach).
GuardDatabaseRun OwnConnectionRun();
// The service's write queue.
GuardDatabaseQueue ServiceWriteQueue();

struct PasswordGuardLimits {
    FailureLimit pair{5, 60, 86400, 86400};
    FailureLimit address{20, 300, 86400, 86400};
    // Login: the addresses that failed the account; code: the account's own failures.
    FailureLimit account{10, 300, 86400, 86400};
    FailureLimit overall{0, 60, 3600, 3600};  // attempts 0: not counted
    // A login (the account's owner is whoever knows the password: the addresses he logged in
    // from are spared the account's lock) or a code typed by a user already logged in (the
    // account is the one who guesses: nothing is spared).
    bool login = true;
};

class PasswordGuard {
  public:
    explicit PasswordGuard(const PasswordGuardLimits& limits = {});

    void Configure(const PasswordGuardLimits& limits);

    // Keeps the counts in the database under `name` (one name for each secret): read, and
    // failures written, through `run`; what a right password changes is queued on `queue`,
    // so an honest login waits for no write. A null `run` keeps them in the process again
    // (and lets the runner's connection go: a stop calls it so).
    void ShareThrough(std::string name, GuardDatabaseRun run, GuardDatabaseQueue queue);

    // Seconds the check of the account from the address stays refused; 0 when it may run.
    std::int64_t LockedFor(const std::string& account, const std::string& address, std::int64_t now) const;
    bool Locked(const std::string& account, const std::string& address, std::int64_t now) const {
        return LockedFor(account, address, now) > 0;
    }

    // A failed check; `account` as typed (a login no account has is counted all the same),
    // or empty when the caller knows that no account has it: the address alone is counted.
    void Failed(const std::string& account, const std::string& address, std::int64_t now);

    // A right password forgets the failures of that account from that address (the owner's
    // typing errors) and makes the address one of the owner's. Not the address's nor the
    // account's failures: a stranger with an account of his own must not clear his address
    // by logging in to it between guesses.
    // `now` 0: the system clock.
    void Succeeded(const std::string& account, const std::string& address, std::int64_t now = 0);

    // Forgets what the process counted; the database's counts stay (another service, or
    // the next run, still goes by them).
    void Clear();

    // The addresses remembered for each owner: an office's workstations share one login of
    // the photo server.
    static constexpr std::size_t kOwnAddresses = 16;

    // Rows of one shared guard kept at most; past them the weakest go first.
    static constexpr std::int64_t kSharedRows = 262144;
    // Days an owner's address is remembered after his last login from it.
    static constexpr std::int64_t kOwnerDays = 60;

  private:
    // What one check goes by, from whichever place holds the counts.
    struct View {
        FailureRecord pair, address, account, overall;
        bool owner = false;
    };
    std::int64_t Decide(const View& v, std::int64_t now) const;
    // Keys are the database's (StoredKey), also while the process counts by itself.
    bool OwnersAddressLocked(const std::string& account, const std::string& pair) const;
    void RememberOwnerLocked(const std::string& account, const std::string& pair);
    void FailedHere(const std::string& account, const std::string& from, std::int64_t now);
    // The database's side: the rows other services changed (at most once a second), a
    // failure counted there (false when the database could not be used), a right
    // password's changes queued.
    void Poll(std::int64_t now) const;
    bool FailedShared(const std::string& account, const std::string& from, std::int64_t now);
    void SucceededShared(const std::string& account, const std::string& from, std::int64_t now);
    struct Sharing {
        std::string name;
        GuardDatabaseRun run;
        GuardDatabaseQueue queue;
    };
    Sharing SharedNow() const;

    bool login_ = true;
    PasswordGuardLimits limits_;
    mutable std::mutex sharedLock_;
    Sharing sharing_;
    mutable std::mutex pollLock_;
    mutable std::int64_t polledFrom_ = 0, nextPoll_ = 0;
    // Failures counted in the database by this process: every so many, the table's size is
    // looked at.
    std::atomic<std::uint64_t> sharedFailures_{0};
    FailureLimiter pairs_, addresses_, accounts_, overall_;
    // The owners' latest addresses (the keys of the login from each), newest last, and the
    // accounts in the order they were remembered, so that the table stays bounded.
    mutable std::mutex ownersLock_;
    std::unordered_map<std::string, std::vector<std::string>> owners_;
    std::deque<std::string> ownerOrder_;
};

}  // namespace sk
