// The passengers' web orders the web server keeps in memory: reloaded on the orders timer,
// compared with what each passenger was last told, and pushed (ORUP) when something a
// passenger sees has changed; the order list of a client (GETORDERS).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <json/json.h>

#include "mobgate/cache/drivers.h"
#include "mobgate/cache/orders.h"
#include "mobgate/frame/main_worker.h"
#include "mobgate/web/web_caches.h"
#include "mobgate/web/web_commands.h"
#include "platform/db/fwd.h"
#include "servicekit/socket_server.h"

namespace mobgate::web {

struct WebOrderRecord {
    int Zakaz = 0;
    int UniKey = 0;
    std::string OrderStateName;
    float Price = 0;
    float EndPrice = 0;
    int PhoneKey = 0;
    int GeoRegionFrom = 0, GeoRegionTo = 0;
    std::int64_t DateCreate = 0;
    std::string WebStateName;
    std::string AddressFrom, AddressTo, HouseFrom, HouseTo;
    std::string Comment;
    bool isPredvZakaz = false;
    std::string PredvDate, PredvTime;
    bool isClosed = false, isReject = false, isRefusing = false;
    std::vector<WebRequirementRecord> Requirements;
    std::string WSID, IP, PIN, Phone;
    int OrderSrc = 0, LPSRC = 0, Driver = 0, Rate = 0;
    double LatFrom = 0, LonFrom = 0, LatTo = 0, LonTo = 0;
    // What the order's client was last told; changed only when a push is built.
    bool LastIsDiscount = false;
    std::string LastDiscountString;
    int LastTimeToClient = 0;
    std::string LastGovNumber;
    std::string LastDriverPhone;
    std::string LastDriverSurname;
    int LastPhotoKey = 0;
    // The price text last sent: a price is pushed when it differs, not on every pass.
    std::string LastPrice;
    std::int64_t OfferTime = 0;
    bool Seen = false;
};

// The order's price as a passenger sees it when the drivers' server does not hold the
// order: the final price once there is one.
std::string OwnPriceText(const WebOrderRecord& r);

// A web order from a row of the open list or of the one-order read (EndPrice only there).
WebOrderRecord ReadWebOrderRow(const dorvik::db::Recordset& rs, bool withEndPrice);

// Database reads on the given connection: the open web orders; one web order (false when
// there is no such row, the record left as it was).
std::vector<WebOrderRecord> ReadOpenWebOrders(dorvik::db::Connection& c);
bool ReadWebOrder(dorvik::db::Connection& c, int key, WebOrderRecord& r);

// A web client as the pushes need it.
struct WebClientSeat {
    int UniKey = 0;
    int ClientType = 0;
    sk::ConnId BoundSocket = 0;
};

// What the web orders read of the rest of the server, and where their texts go.
class WebOrdersHost {
  public:
    virtual ~WebOrdersHost() = default;
    // The first web client with the key.
    virtual std::optional<WebClientSeat> WebClient(int key) const = 0;
    virtual void PostOutData(sk::ConnId socket, const std::string& text) = 0;
    // The drivers' server's cached order and driver; null when there is none.
    virtual const ZakazRecord* CachedOrder(int key) const REQUIRES_STATE_LOCK = 0;
    virtual const DriverRecord* CachedDriver(int key) const REQUIRES_STATE_LOCK = 0;
    // The settings WEBDriverPhoneView, WEBDriverFIOView, WEBDriverPhotoView.
    virtual bool PhoneView() const REQUIRES_STATE_LOCK = 0;
    virtual bool FioView() const REQUIRES_STATE_LOCK = 0;
    virtual bool PhotoView() const REQUIRES_STATE_LOCK = 0;
    // Reads of the database; false when the database could not be asked.
    virtual bool LoadOpenOrders(std::vector<WebOrderRecord>& rows) = 0;
    virtual bool LoadOrderByKey(int key, WebOrderRecord& r) = 0;
};

// Client types told of no change by the reload (0, 3 and 6).
bool IsSilentClientType(int type);

class WebOrders {
  public:
    explicit WebOrders(WebOrdersHost& host) : host_(host) {}

    WebOrderRecord* Find(int key);
    // A web order the server made or a driver accepted: it joins the cache, and what its
    // client sees now counts as told.
    WebOrderRecord& Add(WebOrderRecord r) REQUIRES_STATE_LOCK;
    const std::vector<WebOrderRecord>& Records() const { return orders_; }
    std::size_t Size() const { return orders_.size(); }
    void Clear();

    // The ORUP push of the cached order, built by comparing the fresh record with the
    // cached one (they may be the same record); the fresh record takes the last-sent values.
    // Whether a text was queued.
    bool SendOrderUpdate(WebOrderRecord& fresh, bool changesOnly,
                         const WebOrderRecord& cached) REQUIRES_STATE_LOCK;
    // The ORUP text for the record against the cached one, empty when nothing changed.
    std::string BuildOrderUpdate(WebOrderRecord& fresh, bool changesOnly,
                                 const WebOrderRecord& cached) const REQUIRES_STATE_LOCK;
    // The GETORDERS list of the client, queued to its bound socket; the number of orders.
    int GetOrdersJSON(const WebClientSeat& client) REQUIRES_STATE_LOCK;
    std::string BuildOrdersList(int clientKey, int& count) const REQUIRES_STATE_LOCK;
    int SendOrdersToClient(int clientKey) REQUIRES_STATE_LOCK;
    // The ORUP answer for an order that is not cached; an order of another client is
    // answered as unknown.
    std::string GetOrderUpdateJSON(int key, int clientKey) REQUIRES_STATE_LOCK;

    // The reload pass of the orders timer; false when the database could not be read.
    bool ProcessUpdateOrdersList() REQUIRES_STATE_LOCK;
    // Its second half, on the open orders read (ReadOpenWebOrders) elsewhere.
    void ApplyOpenOrders(std::vector<WebOrderRecord>& rows) REQUIRES_STATE_LOCK;

  private:
    void Reindex();
    // The last-sent values of the record as its client would see it now, without sending.
    void Baseline(WebOrderRecord& r) const REQUIRES_STATE_LOCK;

    WebOrdersHost& host_;
    std::vector<WebOrderRecord> orders_;
    std::unordered_map<int, std::size_t> byKey_;
};

}  // namespace mobgate::web
