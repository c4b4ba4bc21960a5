// What the web server answers passengers from: streets, cities (geo regions), houses, the
// taxi services of each region, the zone-to-zone coefficients, the links of taxi services
// to tariffs, the car requirement kinds, and the tariffs and settings the prices use.
//
// The main worker thread reloads them on the settings timer; the price workers read them
// on their own threads. So a reload never changes a list in place: it builds the new list
// beside the old one and swaps in a new snapshot whole. A reader takes the snapshot
// pointer once and keeps what it holds alive for as long as it needs it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/currency.h"

namespace mobgate {

struct WebStreetRecord {
    int UniKey = 0;
    std::string NAME_STREET;
    std::string NAME_STREET_UPPER_CASE;  // made here: the database's UPPER leaves Cyrillic alone
    std::string Patterns;                // house numbers the row covers
    int Parity = 0;                      // 1 even only, 2 odd only, else both
    int GeoRegion = 0;                   // region of the street's zone
    int ZONE = 0;
    dorvik::db::Currency AddSum;
};

struct WebCityRecord {
    int UniKey = 0;
    std::string NameGeoRegion;
    double lat = 0, lon = 0;
};

struct WebHouseRecord {
    int UniKey = 0;
    int Street = 0;
    int GeoRegion = 0;
    std::string House;
    double lat = 0, lon = 0;
};

struct WebLPSrcRecord {
    int LPSrc = 0;
    int GeoRegion = 0;
    std::string TaxiName;
    std::string WEBPhone;
};

struct WebZoneRangeRecord {
    int ZONEFROM = 0;
    int ZONETO = 0;
    dorvik::db::Currency PRICE;  // the coefficient from ZONEFROM to ZONETO (directed)
};

struct WebRateLinkRecord {
    int Rate = 0;
    int LPSrc = 0;
};

// A car requirement kind; an order's requirement carries the asked value too.
struct WebRequirementRecord {
    int UniKey = 0;
    std::string RequireName;
    bool isRangeValue = false;
    double Value = 0;
};

// The tariff fields the prices and GETRATES read, copied from the drivers' server's
// tariff cache with each settings tick.
struct WebRateRecord {
    int UniKey = 0;
    bool isEnabled = false;
    bool isAddMinPrice = false;
    bool isWEB = false;
    double base_price = 0, MinHourPrice = 0, OneKmHourPrice = 0, DefaultPrice = 0, PriceLanding = 0,
           KmIncluded = 0;
    std::string RateNameWEB, RateWEBComments;
};

// The settings row values the price workers read.
struct WebPriceSettings {
    int WEB_CALC_PRICE_TYPE = 0;
    bool IsSingleCity = true;
    std::string SINGLE_CITY_NAME;
    std::string NationalCurrencyStr;
};

// Streets in cache order (order of first arrival) with their positions by upper-case name.
struct WebStreetList {
    std::vector<WebStreetRecord> rows;
    std::unordered_map<std::string, std::vector<std::size_t>> byUpperName;
    void Index();
};

struct WebZoneRanges {
    std::vector<WebZoneRangeRecord> rows;
    // First record of each directed pair.
    std::unordered_map<long long, std::size_t> byPair;
    void Index();
    const WebZoneRangeRecord* Find(int from, int to) const;
};

struct WebHouseList {
    std::vector<WebHouseRecord> rows;
    std::unordered_map<int, std::vector<std::size_t>> byStreet;
    void Index();
};

// One immutable view of every reference list. Lists that did not change between two
// snapshots are shared by both.
struct WebReference {
    std::shared_ptr<const WebStreetList> streets = std::make_shared<WebStreetList>();
    std::shared_ptr<const std::vector<WebCityRecord>> cities = std::make_shared<std::vector<WebCityRecord>>();
    std::shared_ptr<const WebHouseList> houses = std::make_shared<WebHouseList>();
    std::shared_ptr<const std::vector<WebLPSrcRecord>> lpsrcs =
        std::make_shared<std::vector<WebLPSrcRecord>>();
    std::shared_ptr<const WebZoneRanges> zoneRanges = std::make_shared<WebZoneRanges>();
    std::shared_ptr<const std::vector<WebRateLinkRecord>> rateLinks =
        std::make_shared<std::vector<WebRateLinkRecord>>();
    std::shared_ptr<const std::vector<WebRequirementRecord>> requirements =
        std::make_shared<std::vector<WebRequirementRecord>>();
    std::shared_ptr<const std::vector<WebRateRecord>> rates = std::make_shared<std::vector<WebRateRecord>>();
    std::shared_ptr<const WebPriceSettings> settings = std::make_shared<WebPriceSettings>();

    const WebRateRecord* FindRate(int key) const;
    const WebCityRecord* FindCity(int key) const;
};

// The holder of the current snapshot: the main worker thread publishes, any thread reads.
class WebReferenceHolder {
  public:
    std::shared_ptr<const WebReference> Get() const {
        std::lock_guard<std::mutex> g(lock_);
        return current_;
    }
    void Publish(std::shared_ptr<const WebReference> next) {
        std::lock_guard<std::mutex> g(lock_);
        current_.swap(next);
        // The old snapshot (in `next`) is released outside the lock's critical work only
        // when its last reader lets go; nothing here waits for readers.
    }

  private:
    mutable std::mutex lock_;
    std::shared_ptr<const WebReference> current_ = std::make_shared<WebReference>();
};

// Upper case of a UTF-8 text, character by character, Cyrillic included.
std::string UpperUtf8(std::string_view text);

}  // namespace mobgate
