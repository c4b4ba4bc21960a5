// The taximeter records received within the hour, kept for the repeat check.
#include "mobgate/cache/driver_extras.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace mobgate {

namespace {

// The finaliser of splitmix64: keys that differ in a few low bits of either half land far
// apart.
std::size_t Mix(std::uint64_t k) {
    k ^= k >> 30;
    k *= 0xbf58476d1ce4e5b9ULL;
    k ^= k >> 27;
    k *= 0x94d049bb133111ebULL;
    k ^= k >> 31;
    return static_cast<std::size_t>(k);
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

ReceivedGpxList::Slots::Slots(std::size_t count) : count_(count) {
    const std::size_t bytes = count * sizeof(std::uint64_t);
    if (bytes >= kHugePage) {
        // Whole huge pages, so that the system can back the table with them.
        const std::size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        data_.reset(static_cast<std::uint64_t*>(std::aligned_alloc(kHugePage, whole)));
        if (data_)
            madvise(data_.get(), whole, MADV_HUGEPAGE);  // only advice: small pages serve as well
    } else {
        data_.reset(static_cast<std::uint64_t*>(std::malloc(bytes)));
    }
    if (!data_)
        throw std::bad_alloc();
    std::memset(data_.get(), 0xff, bytes);  // kEmpty in every slot
}

std::size_t ReceivedGpxList::Find(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = Mix(key) & mask;
    while (keys_[i] != key && keys_[i] != kEmpty) i = (i + 1) & mask;
    return i;
}

bool ReceivedGpxList::Contains(int mobileKey, int orderKey) const {
    const std::uint64_t key = Key(mobileKey, orderKey);
    if (size_ == 0 || key == kEmpty)
        return false;
    return keys_[Find(key)] == key;
}

void ReceivedGpxList::Prefetch(int mobileKey, int orderKey) const {
    if (keys_.empty())
        return;
    __builtin_prefetch(&keys_[Mix(Key(mobileKey, orderKey)) & (keys_.size() - 1)]);
}

void ReceivedGpxList::Rebuild(std::size_t capacity, std::int64_t oldest) {
    Slots keys(capacity);
    std::vector<std::int64_t> received(capacity, 0);
    std::swap(keys, keys_);
    received.swap(received_);
    size_ = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == kEmpty || received[i] < oldest)
            continue;
        const std::size_t at = Find(keys[i]);
        keys_[at] = keys[i];
        received_[at] = received[i];
        ++size_;
    }
}

void ReceivedGpxList::Add(const GpxRecord& r) {
    const std::uint64_t key = Key(r.MobileKey, r.OrderKey);
    if (key == kEmpty)
        return;
    // At most half full: a look-up then mostly ends at its first slot, so an hour of
    // records costs no more probes than a few minutes of them.
    if ((size_ + 1) * 2 > keys_.size())
        Rebuild(keys_.empty() ? 64 : keys_.size() * 2, std::numeric_limits<std::int64_t>::min());
    const std::size_t at = Find(key);
    if (keys_[at] == kEmpty) {
        keys_[at] = key;
        received_[at] = r.ReceivedAt;
        ++size_;
    } else if (r.ReceivedAt > received_[at]) {
        received_[at] = r.ReceivedAt;  // the later copy decides when it is forgotten
    }
}

std::size_t ReceivedGpxList::Purge(std::int64_t now, std::int64_t maxAge) {
    const std::int64_t oldest = now - maxAge;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] != kEmpty && received_[i] >= oldest)
            ++kept;
    const std::size_t dropped = size_ - kept;
    if (dropped == 0)
        return 0;
    // Linear probing cannot just empty a slot: the table is laid anew with what stays,
    // shrunk when the hour's traffic has fallen.
    std::size_t capacity = 64;
    while (kept * 2 > capacity) capacity *= 2;
    Rebuild(capacity, oldest);
    return dropped;
}

void ReceivedGpxList::clear() {
    keys_ = Slots();
    received_.clear();
    size_ = 0;
}

}  // namespace mobgate
