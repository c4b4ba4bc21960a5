// What the drivers' server keeps for the taximeter and the announcements: the taximeter
// records received within the hour (so a record the application repeats is stored once),
// the taximeter price rows of every tariff and the announcements for drivers. Each list
// is refreshed on the settings timer; the housekeeping passes run on the drivers timer.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/value.h"

namespace mobgate {

class k_mobgate;
struct DriverRecord;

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

// The records received lately, in arrival order, found by mobile key and order key in
// constant time.
class ReceivedGpxList {
public:
    bool Contains(int mobileKey, int orderKey) const { return index_.count(Key(mobileKey, orderKey)) != 0; }
    void Add(GpxRecord r);
    // Drops every record received more than `maxAge` seconds before `now`; the others keep
    // their order. Gives the number dropped.
    std::size_t Purge(std::int64_t now, std::int64_t maxAge = 3600);
    std::size_t size() const { return list_.size(); }
    const std::list<GpxRecord>& records() const { return list_; }
    void clear() {
        list_.clear();
        index_.clear();
    }

private:
    static std::uint64_t Key(int mobileKey, int orderKey) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(mobileKey)) << 32) |
               static_cast<std::uint32_t>(orderKey);
    }
    std::list<GpxRecord> list_;
    std::unordered_map<std::uint64_t, std::list<GpxRecord>::iterator> index_;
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

// ---- taximeter ----
// Reloads the price rows; a pass that added, changed or removed one rebuilds the text of
// every cached tariff. False when the database could not be read (the lists stay).
bool GetGPXRateListFromDatabase(k_mobgate& s);
// Merges a loaded set of rows into the list; true when anything changed.
bool ApplyGPXRateRows(k_mobgate& s, const std::vector<GPXRateRecord>& rows);
// The GPXRATES text of one tariff from the list.
std::string FormatGPXRatesJSON(int rate, const std::vector<GPXRateRecord>& rows);
// The GPXG lines of an order's records held for the driver.
void SendTaximeterInfo(k_mobgate& s, int orderKey, DriverRecord& d);
// Forgets the taximeter records received more than an hour ago.
void PurgeOldTimedEntries(k_mobgate& s);

// ---- announcements ----
bool GetAdsListFromDatabase(k_mobgate& s);
// Merges the announcements of one pass; a new one is pushed as an ADSS line.
void ApplyAdsRows(k_mobgate& s, const std::vector<AdsRecord>& rows);
std::string FormatAdsItemJSON(const AdsRecord& a);
// The list text of the announcements in force for a car type.
std::string SendAdsList(const k_mobgate& s, int carType);
int SendAdsToDrivers(k_mobgate& s, const std::string& line, int carType);

// ---- previous orders ----
// The most orders one PREV reads.
constexpr int kPrevOrdersMax = 100;
// The whole PREV line; empty when the database could not be read.
std::string GetPrevOrdersListFromDatabase(int count, int driver);

// ---- housekeeping ----
// Takes a driver out of his parking when his application sent no position for longer than
// his order type allows (once per that period), and reminds connected drivers of their
// photo control; each pass runs while some order type has its own setting.
void ProcessDriversNoGPS(k_mobgate& s);

}  // namespace mobgate
