#include "servicekit/password_guard.h"

namespace sk {

namespace {

constexpr const char* kOverall = "*";
// Owners remembered at most; the oldest are forgotten first.
constexpr std::size_t kOwnersKept = 65536;

}  // namespace

PasswordGuard::PasswordGuard(const PasswordGuardLimits& limits) {
    Configure(limits);
}

void PasswordGuard::Configure(const PasswordGuardLimits& limits) {
    login_ = limits.login;
    pairs_.Configure(limits.pair);
    addresses_.Configure(limits.address);
    accounts_.Configure(limits.account);
    overall_.Configure(limits.overall);
}

bool PasswordGuard::OwnersAddressLocked(const std::string& account, const std::string& from) const {
    auto it = owners_.find(account);
    return it != owners_.end() && std::find(it->second.begin(), it->second.end(), from) != it->second.end();
}

std::int64_t PasswordGuard::LockedFor(const std::string& account, const std::string& address,
                                      std::int64_t now) const {
    const std::string from = AddressKey(address);
    const std::string pair = FailureKey(account, from);
    std::int64_t locked = pairs_.LockedFor(pair, now);
    bool owner = false;
    if (login_) {
        std::lock_guard<std::mutex> g(ownersLock_);
        owner = OwnersAddressLocked(account, from);
    }
    // The lock of an account many addresses failed spares the owner's own addresses, and so
    // does the lock of an address that failed many accounts: the drivers behind a carrier's
    // or an office's one address would otherwise be shut out together by the guesses (or
    // the stale saved passwords) of a few of them. Guessing this account from there is
    // still bounded by the pair's lock; any other account, by the address's.
    if (!owner)
        locked = std::max({locked, addresses_.LockedFor(from, now), accounts_.LockedFor(account, now)});
    // Strict checks refuse whoever has failed himself, never the others.
    if (const std::int64_t all = overall_.LockedFor(kOverall, now); all > 0) {
        const bool failedHimself = pairs_.Failures(pair, now) > 0 || addresses_.Failures(from, now) > 0 ||
                                   (!owner && accounts_.Failures(account, now) > 0);
        if (failedHimself)
            locked = std::max(locked, all);
    }
    return locked;
}

void PasswordGuard::Failed(const std::string& account, const std::string& address, std::int64_t now) {
    const std::string from = AddressKey(address);
    addresses_.Failed(from, now);
    if (overall_.Limit().attempts > 0)
        overall_.Failed(kOverall, now);
    // A name no account has: the address alone.
    if (account.empty())
        return;
    const int pairFailures = pairs_.Failed(FailureKey(account, from), now);
    // A login's account counts the addresses that failed it, not their guesses; a code's
    // account is the one who guesses.
    if (!login_ || pairFailures == 1)
        accounts_.Failed(account, now);
}

void PasswordGuard::Succeeded(const std::string& account, const std::string& address) {
    const std::string from = AddressKey(address);
    pairs_.Succeeded(FailureKey(account, from));
    if (!login_ || account.empty())
        return;
    std::lock_guard<std::mutex> g(ownersLock_);
    auto [it, fresh] = owners_.try_emplace(account);
    if (fresh) {
        ownerOrder_.push_back(account);
        if (ownerOrder_.size() > kOwnersKept) {
            owners_.erase(ownerOrder_.front());
            ownerOrder_.pop_front();
        }
    }
    std::vector<std::string>& own = it->second;
    std::erase(own, from);
    own.push_back(from);
    if (own.size() > kOwnAddresses)
        own.erase(own.begin());
}

void PasswordGuard::Clear() {
    pairs_.Clear();
    addresses_.Clear();
    accounts_.Clear();
    overall_.Clear();
    std::lock_guard<std::mutex> g(ownersLock_);
    owners_.clear();
    ownerOrder_.clear();
}

}  // namespace sk
