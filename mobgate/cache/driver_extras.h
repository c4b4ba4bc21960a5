// What the drivers' server keeps for the taximeter and the announcements: the taximeter
// records received within the hour (so a record the application repeats is stored once),
// the taximeter price rows of every tariff and the announcements for drivers. Each list
// is refreshed on the settings timer; the housekeeping passes run on the drivers timer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mobgate {

// One taximeter record of a finished stretch as the application sent it.
struct GpxRecord {
    int OrderKey = 0;
    int MobileKey = 0;
    int ZoneKey = 0;
    std::string DateBegin, DateEnd;
    float Price = 0;
    int CalcType = 0;
    float CountElement = 0;
    float Summa = 0;
    float MaxSpeed = 0;
    int TrackPoints = 0;
    std::int64_t ReceivedAt = 0;
};

// The records received lately, as the repeat check needs them: a key of mobile key and
// order key with the time it came. The keys sit in one open-addressing table (linear
// probing, no node per record) and their times in a parallel array that only an add or a
// purge touches, so a look-up with an hour of records held reads one or two cache lines.
// An hour of a busy office's records is a table of some megabytes, larger than the
// processor's cache: it lies on huge pages where the system gives them, and the command asks
// for the key's slot while it still reads the line, so that the look-up mostly finds it
// loaded.
class ReceivedGpxList {
  public:
    bool Contains(int mobileKey, int orderKey) const;
    // Starts loading the slot that Contains will read for the key.
    void Prefetch(int mobileKey, int orderKey) const;
    void Add(const GpxRecord& r);
    // Drops every record received more than `maxAge` seconds before `now`. Gives the
    // number dropped.
    std::size_t Purge(std::int64_t now, std::int64_t maxAge = 3600);
    std::size_t size() const { return size_; }
    void clear();

  private:
    // No pair of keys gives it: a mobile key and an order key of -1 both are never stored.
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    static std::uint64_t Key(int mobileKey, int orderKey) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(mobileKey)) << 32) |
               static_cast<std::uint32_t>(orderKey);
    }
    std::size_t Find(std::uint64_t key) const;  // the key's slot, or the empty slot it would take
    // Lays the table anew at `capacity` slots with the records received at `oldest` or later.
    void Rebuild(std::size_t capacity, std::int64_t oldest);

    // The key slots, every one kEmpty at first.
    class Slots {
      public:
        Slots() = default;
        explicit Slots(std::size_t count);
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        std::uint64_t& operator[](std::size_t i) { return data_[i]; }
        const std::uint64_t& operator[](std::size_t i) const { return data_[i]; }

      private:
        struct Free {
            void operator()(std::uint64_t* p) const { std::free(p); }
        };
        std::unique_ptr<std::uint64_t[], Free> data_;
        std::size_t count_ = 0;
    };

    Slots keys_;                          // a power of two long, at most half full
    std::vector<std::int64_t> received_;  // the time of the key in the same slot
    std::size_t size_ = 0;
};

// One taximeter price row of a tariff.
struct GPXRateRecord {
    int UniKey = 0;
    int GPXCalcType = 3;
    int Rate = 0;
    int ZoneKey = 0;
    float ValueFrom = 0, ValueTo = 0, Price = 0;
    bool Seen = false;
};

// One announcement for drivers.
struct AdsRecord {
    int AdsKey = 0;
    int CarType = 0;
    std::string ShortName, AdsText;
    // Civil seconds of the end; 0 when it never ends.
    std::int64_t DateEnd = 0;
    bool Seen = false;
};

struct DriverExtras {
    ReceivedGpxList ReceivedGpx;
    std::vector<GPXRateRecord> GPXRateList;
    std::vector<AdsRecord> AdsList;
};

}  // namespace mobgate
