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
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "servicekit/failure_limiter.h"

namespace sk {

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
    void Succeeded(const std::string& account, const std::string& address);

    void Clear();

    // The addresses remembered for each owner: an office's workstations share one login of
    // the photo server.
    static constexpr std::size_t kOwnAddresses = 16;

  private:
    bool OwnersAddressLocked(const std::string& account, const std::string& from) const;

    bool login_ = true;
    FailureLimiter pairs_, addresses_, accounts_, overall_;
    // The owners' latest addresses, newest last, and the accounts in the order they were
    // remembered, so that the table stays bounded.
    mutable std::mutex ownersLock_;
    std::unordered_map<std::string, std::vector<std::string>> owners_;
    std::deque<std::string> ownerOrder_;
};

}  // namespace sk
