// Failures counted per key (a login and an address, an address, a login, or everything at
// once), each key locked for a growing time once it has failed often enough: guessing a
// password or a code through a port that faces the internet takes days, not minutes.
//
// The caller chooses the keys, so that a stranger's failures lock what is the stranger's:
// failures of one login from one address lock that pair, failures of many logins from one
// address lock the address. The table is bounded: past its capacity the stale keys go
// first, then the ones with the least evidence against them.
//
// Times are seconds of the caller's clock, so tests step them. Safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sk {

struct FailureLimit {
    int attempts = 5;                  // failures in a row that lock the key; 0 never locks
    std::int64_t lockTime = 300;       // seconds of the first lock; each failure after it doubles it
    std::int64_t longestLock = 86400;  // a lock never grows past this
    std::int64_t forgetAfter = 86400;  // a key without a failure this long starts again
};

// A key's failures in a row, the last one's time and the end of its lock.
struct FailureRecord {
    int count = 0;
    std::int64_t last = 0;
    std::int64_t lockedUntil = 0;
};

class FailureLimiter {
  public:
    // What one more failure at `now` makes of a key's record under `limit`.
    static FailureRecord AfterFailure(FailureRecord record, const FailureLimit& limit, std::int64_t now);
    // The record has neither a lock nor a failure within `limit.forgetAfter`: it counts for
    // nothing any more.
    static bool Forgotten(const FailureRecord& record, const FailureLimit& limit, std::int64_t now) {
        return now >= record.lockedUntil && now - record.last >= limit.forgetAfter;
    }
    // Seconds the record's lock lasts from now; 0 when it is free.
    static std::int64_t LockLeft(const FailureRecord& record, std::int64_t now) {
        return now >= record.lockedUntil ? 0 : record.lockedUntil - now;
    }

    explicit FailureLimiter(FailureLimit limit = {}, std::size_t capacity = 65536);

    void Configure(const FailureLimit& limit);
    FailureLimit Limit() const;

    // Seconds the key stays locked from now; 0 when it is free.
    std::int64_t LockedFor(const std::string& key, std::int64_t now) const;
    bool Locked(const std::string& key, std::int64_t now) const { return LockedFor(key, now) > 0; }

    // Counts one failure of the key; returns its failures in a row, this one included.
    int Failed(const std::string& key, std::int64_t now);
    // The key's failures in a row that are not forgotten yet.
    int Failures(const std::string& key, std::int64_t now) const;
    // A success forgets the key's failures and lock.
    void Succeeded(const std::string& key);

    std::size_t Size() const;
    void Clear();

    // The key's record as kept (a fresh one when the key has none).
    FailureRecord Record(const std::string& key) const;
    // Takes the key's record as another keeper of the same counts has it.
    void Set(const std::string& key, const FailureRecord& record);

  private:
    using Entry = FailureRecord;
    bool Stale(const Entry& e, std::int64_t now) const;
    void MakeRoom(std::int64_t now);

    mutable std::mutex mutex_;
    FailureLimit limit_;
    std::size_t capacity_;
    std::unordered_map<std::string, Entry> entries_;
};

// One key of several parts (an account and an address), no part able to pose as another.
std::string FailureKey(std::string_view first, std::string_view second);

// The part of a peer's address that one holder controls: an IPv4 address whole, an IPv6
// address by its /64 network (a single host is given a whole /64 and picks any address in it).
std::string AddressKey(std::string_view address);

}  // namespace sk
