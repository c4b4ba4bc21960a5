// Prices of routes for passengers (GETPRICE) and the tariffs a taxi service offers on the
// web (GETRATES).
//
// GETPRICE is computed off the main worker thread by a fixed pool of workers fed by a
// bounded queue: a full queue is answered at once with price 0 and RES 1. A worker reads
// one snapshot of the reference caches (WebReference), so a reload never changes what it
// is reading, and queues its answer with TKelvorWeb::PostOutData.
//
// Every price quoted to a logged-in client is remembered for an hour, so a new order can
// be checked against what this server told that client (WasQuoted).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <json/json.h>

#include "cartograph/k_cartograph.h"
#include "mobgate/web/web_caches.h"
#include "platform/db/currency.h"
#include "servicekit/socket_server.h"

namespace mobgate {

// One end of a route as the passenger gave it.
struct RoutePoint {
    std::string street;
    std::string house;
};

// What a price was asked for: the route (street and house of each point, in order), the
// tariff and the taxi service. Two quotes match when all of these are equal.
struct PriceQuestion {
    std::vector<RoutePoint> route;
    int rate = 0;
    int lpsrc = 0;
    std::string Key() const;
};

struct PriceAnswer {
    dorvik::db::Currency price;
    int result = 1;  // 0 a price was found
};

// The house number of a house text: the first run of digits (12A, A12 and 12/3 give 12);
// -1 when the text has no digits.
int HouseNumber(std::string_view house);
// Whether a street row's patterns ("1-15, 20, 30-", "*") cover the house number.
bool PatternsMatch(std::string_view patterns, int house);

// The zone of an address: the first street row of the name (upper case) in the region
// (0 any) that covers the house, by parity and patterns. Under method 2 a row is also
// accepted when the house list holds a house of that street with the house digits.
struct ZonePlace {
    int street = 0;
    int zone = 0;
    dorvik::db::Currency addSum;
};
bool FindZoneForAddress(const WebReference& ref, const std::string& upperName, int region,
                        std::string_view house, ZonePlace& place);

// The tariff of a taxi service: the first enabled tariff of its links in link order (any
// service's links for 0); null when none.
const WebRateRecord* FindLPSrcRate(const WebReference& ref, int lpsrc);

// Price of a route under methods 1 and 2 (zones) from a parsed request.
PriceAnswer ZonePrice(const WebReference& ref, const Json::Value& request);
// Price of a measured route under a tariff (method 3).
dorvik::db::Currency RoutePrice(const WebRateRecord& rate, double lengthKm);
// Method 3: fills the cities the map library needs and asks it for the length.
PriceAnswer MapPrice(const WebReference& ref, const Json::Value& request, const std::string& requestText,
                     KProcessDataFunction map, const std::function<void(const std::string&)>& log);

// The whole answer text of one request ({"CMD":"GETPRICE","PRICE":"155.00руб.","RES":"0"}).
std::string PriceAnswerText(const PriceAnswer& answer, const WebPriceSettings& settings);
std::string FailedPriceText();

// The GETRATES answer for a taxi service.
std::string GetRatesJSON(const WebReference& ref, int lpsrc);

// The route, tariff and taxi service a request names (for the quote memory).
PriceQuestion QuestionOf(const Json::Value& request);

class TKelvorWeb;

class WebPrices {
  public:
    explicit WebPrices(TKelvorWeb& web);
    ~WebPrices();

    // Starts `workers` threads with a queue of `queueLimit` requests.
    void Start(int workers, std::size_t queueLimit);
    void Stop();

    // Hands one GETPRICE over; false when the queue is full or the pool is not running
    // (the caller answers the failure at once).
    bool Submit(sk::ConnId socket, int client, std::string request);

    // The map library's entry (method 3); null while it is not loaded.
    void SetMapEntry(KProcessDataFunction entry) { map_.store(entry); }
    KProcessDataFunction MapEntry() const { return map_.load(); }

    // Whether this server quoted `price` to the client for the same route, tariff and
    // taxi service within the last hour.
    bool WasQuoted(int client, const PriceQuestion& question, dorvik::db::Currency price);
    void RememberQuote(int client, const PriceQuestion& question, dorvik::db::Currency price);

    // Computes one request as a worker does (tests call it directly).
    PriceAnswer Compute(const WebReference& ref, const std::string& requestText);

    // Workers computing right now, and the most there ever were at once.
    int Busy() const { return busy_.load(); }
    int BusyPeak() const { return busyPeak_.load(); }
    std::size_t Queued();

  private:
    struct Job {
        sk::ConnId socket = 0;
        int client = 0;
        std::string request;
    };
    void Worker();

    TKelvorWeb& web_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::size_t queueLimit_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::atomic<KProcessDataFunction> map_{nullptr};
    std::atomic<int> busy_{0}, busyPeak_{0};

    struct Quote {
        std::string question;
        dorvik::db::Currency price;
        std::int64_t at = 0;
    };
    std::mutex quotesLock_;
    std::unordered_map<int, std::vector<Quote>> quotes_;
};

}  // namespace mobgate
