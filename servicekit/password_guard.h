// Failed checks of a password or code on a port that strangers reach, counted so that a
// stranger's guesses lock what is the stranger's and guessing takes days:
//   - an account from one address: the first to lock, after a few failures;
//   - one address across accounts: after more;
//   - an account from everywhere: after many, which takes several addresses, so one
//     stranger never locks the owner out of his own address;
//   - everything at once (when asked for): the bound on guesses spread over many accounts
//     and addresses.
// Each lock grows with each failure after it (FailureLimiter). A check refused because of a
// lock is not counted and its password is not looked at, so guesses made meanwhile tell
// nothing and cannot lengthen the owner's lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "servicekit/failure_limiter.h"

namespace sk {

struct PasswordGuardLimits {
    FailureLimit pair{5, 60, 86400, 86400};
    FailureLimit address{20, 300, 86400, 86400};
    FailureLimit account{50, 300, 86400, 86400};
    FailureLimit overall{0, 60, 3600, 3600};  // attempts 0: not counted
};

class PasswordGuard {
  public:
    explicit PasswordGuard(const PasswordGuardLimits& limits = {})
        : pairs_(limits.pair),
          addresses_(limits.address),
          accounts_(limits.account),
          overall_(limits.overall) {}

    // Seconds the check of the account from the address stays refused; 0 when it may run.
    std::int64_t LockedFor(const std::string& account, const std::string& address, std::int64_t now) const {
        const std::string from = AddressKey(address);
        return std::max({pairs_.LockedFor(FailureKey(account, from), now), addresses_.LockedFor(from, now),
                         accounts_.LockedFor(account, now), overall_.LockedFor(kOverall, now)});
    }
    bool Locked(const std::string& account, const std::string& address, std::int64_t now) const {
        return LockedFor(account, address, now) > 0;
    }

    // A failed check; `account` as typed (a login no account has is counted all the same).
    void Failed(const std::string& account, const std::string& address, std::int64_t now) {
        const std::string from = AddressKey(address);
        pairs_.Failed(FailureKey(account, from), now);
        addresses_.Failed(from, now);
        accounts_.Failed(account, now);
        if (overall_.Limit().attempts > 0)
            overall_.Failed(kOverall, now);
    }

    // A right password forgets the failures of that account from that address (the owner's
    // typing errors) and the run of failures of everyone. Not the address's nor the
    // account's: a stranger with an account of his own must not clear his address by
    // logging in to it between guesses.
    void Succeeded(const std::string& account, const std::string& address) {
        pairs_.Succeeded(FailureKey(account, AddressKey(address)));
        overall_.Succeeded(kOverall);
    }

    void Clear() {
        pairs_.Clear();
        addresses_.Clear();
        accounts_.Clear();
        overall_.Clear();
    }

  private:
    static constexpr const char* kOverall = "*";
    FailureLimiter pairs_, addresses_, accounts_, overall_;
};

}  // namespace sk
