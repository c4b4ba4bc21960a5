/*
 * Keeps a mutex-guarded table of failure records by key and derives lock times from it. Failed
 * finds or inserts the key, making room when the table is full, and stores what AfterFailure
 * computes; LockedFor and Failures read that record against the caller's time. AfterFailure works
 * on its arguments alone and needs no lock, while Stale and MakeRoom expect mutex_ to be held
 * already. FailureKey and AddressKey only build key texts.
 */
#include "servicekit/failure_limiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

namespace sk {

// The floor of 16 keeps the fractions in MakeRoom above zero: an eighth is 2, and a quarter of the
// 14 or more entries left is at least 3.
FailureLimiter::FailureLimiter(FailureLimit limit, std::size_t capacity)
    : limit_(limit), capacity_(std::max<std::size_t>(capacity, 16)) {}

void FailureLimiter::Configure(const FailureLimit& limit) {
    std::lock_guard lock(mutex_);
    // Stored locks keep their end time; the new limit reaches a key at its next failure or
    // staleness check.
    limit_ = limit;
}

FailureLimit FailureLimiter::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

FailureRecord FailureLimiter::AfterFailure(FailureRecord e, const FailureLimit& limit, std::int64_t now) {
    if (Forgotten(e, limit, now))
        e = FailureRecord{};
    ++e.count;
    e.last = now;
    if (limit.attempts > 0 && e.count >= limit.attempts && limit.lockTime > 0) {
        // With 5 attempts and a lockTime of 300, failure 5 locks for 300 seconds, failure 6 for
        // 600, and failure 14 would give 153600, cut to a longestLock of 86400. Stopping at 30
        // keeps the shift within 64 bits however high count grows.
        const int doublings = std::min(e.count - limit.attempts, 30);
        const std::int64_t span = std::min(limit.longestLock, limit.lockTime << doublings);
        // A lock already running is never shortened, even after longestLock has been lowered.
        e.lockedUntil = std::max(e.lockedUntil, now + span);
    }
    return e;
}

bool FailureLimiter::Stale(const Entry& e, std::int64_t now) const {
    return Forgotten(e, limit_, now);
}

FailureRecord FailureLimiter::Record(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? FailureRecord{} : it->second;
}

std::int64_t FailureLimiter::LockedFor(const std::string& key, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() || now >= it->second.lockedUntil ? 0 : it->second.lockedUntil - now;
}

int FailureLimiter::Failures(const std::string& key, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    // A forgotten record may still sit in the table, so its old count is reported as 0.
    return it == entries_.end() || Stale(it->second, now) ? 0 : it->second.count;
}

int FailureLimiter::Failed(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (entries_.size() >= capacity_)
            MakeRoom(now);
        it = entries_.emplace(key, Entry{}).first;
    }
    Entry& e = it->second;
    e = AfterFailure(e, limit_, now);
    return e.count;
}

void FailureLimiter::Set(const std::string& key, const FailureRecord& record) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (entries_.size() >= capacity_)
            MakeRoom(record.last);
        it = entries_.emplace(key, Entry{}).first;
    }
    it->second = record;
}

void FailureLimiter::Succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

std::size_t FailureLimiter::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void FailureLimiter::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// Called when the table is full: the forgotten keys go; if that frees too little, a quarter
// of the table goes, the free keys with the oldest failures first, then the locks that end
// soonest. Each sweep frees room for many insertions, so a flood of new keys costs O(1) each.
void FailureLimiter::MakeRoom(std::int64_t now) {
    std::erase_if(entries_, [&](const auto& kv) { return Stale(kv.second, now); });
    if (entries_.size() < capacity_ - capacity_ / 8)
        return;
    using It = std::unordered_map<std::string, Entry>::iterator;
    std::vector<It> order;
    order.reserve(entries_.size());
    for (It it = entries_.begin(); it != entries_.end(); ++it) order.push_back(it);
    auto weaker = [now](It a, It b) {
        const bool lockedA = now < a->second.lockedUntil, lockedB = now < b->second.lockedUntil;
        if (lockedA != lockedB)
            return !lockedA;
        if (lockedA)
            return a->second.lockedUntil < b->second.lockedUntil;
        // Between two free keys the count decides first: one recent failure is dropped before four
        // old ones, and age only breaks ties.
        if (a->second.count != b->second.count)
            return a->second.count < b->second.count;
        return a->second.last < b->second.last;
    };
    const std::size_t drop = order.size() / 4;
    std::nth_element(order.begin(), order.begin() + drop, order.end(), weaker);
    // Erasing from an unordered_map invalidates only the erased iterator, so the others in order
    // stay usable.
    for (std::size_t i = 0; i < drop; ++i) entries_.erase(order[i]);
}

std::string FailureKey(std::string_view first, std::string_view second) {
    // The length prefix fixes where first ends: "ab" with "c" gives 2:abc, "a" with "bc" gives
    // 1:abc.
    std::string key = std::to_string(first.size());
    key += ':';
    key += first;
    key += second;
    return key;
}

std::string AddressKey(std::string_view address) {
    std::string text(address);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    in6_addr a{};
    if (text.find(':') == std::string::npos || ::inet_pton(AF_INET6, text.c_str(), &a) != 1)
        return text;
    // An IPv4 address written the IPv6 way is one host.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(kMapped, kMapped + 12, a.s6_addr)) {
        char v4[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, a.s6_addr + 12, v4, sizeof v4);
        return v4;
    }
    // Zeroing the last 8 of the 16 bytes gives all hosts of one /64 the same text.
    std::fill(a.s6_addr + 8, a.s6_addr + 16, 0);
    char v6[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &a, v6, sizeof v6);
    return std::string(v6) + "/64";
}

}  // namespace sk
