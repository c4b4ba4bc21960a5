/*
 * Keeps the web orders in a vector, indexed by key through byKey_, and tells passengers over their
 * sockets what has changed. A reload pass hands the open orders to ApplyOpenOrders, which matches
 * them to cached records by key, builds an ORUP text from the differences and queues it through
 * the host. The Last values in a record remember what its client was told, so they must travel
 * with the order whenever a newly read record replaces the cached one. Orders, drivers and view
 * settings come from the host under the state lock, so a caller holds that lock across a whole
 * build or reload.
 */
#include "mobgate/web/web_orders.h"
#include "database/procedures/codes/P_WEB_LIST.h"
#include "database/procedures/codes/P_WEB_NEW.h"

#include <algorithm>
#include <utility>

#include "mobgate/frame/passenger_side.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/helpers.h"

namespace mobgate::web {

namespace db = dorvik::db;

namespace {

std::string Flag(bool b) {
    return b ? "1" : "0";
}

// A null date in the database becomes 0, so DateCreate needs no separate mark for a missing value.
std::int64_t ReadTime(const db::Value& v) {
    auto t = v.asOptionalDateTime();
    if (!t)
        return 0;
    int y, mo, d, h, mi, s;
    t->ToCivil(y, mo, d, h, mi, s);
    return sk::OleDateToTime(y, mo, d, h, mi, s);
}

// Each push is relative to the one before: what was told stays told when a record read
// again from the database takes the cached one's place.
void CarryTold(const WebOrderRecord& from, WebOrderRecord& to) {
    // A new Last field has to be copied here too. SendOrderUpdate can return before it builds a
    // text, and then these copies are the only trace of what the client knows; a forgotten field
    // would fall back to its default and be pushed again as a change.
    to.LastIsDiscount = from.LastIsDiscount;
    to.LastDiscountString = from.LastDiscountString;
    to.LastTimeToClient = from.LastTimeToClient;
    to.LastGovNumber = from.LastGovNumber;
    to.LastDriverPhone = from.LastDriverPhone;
    to.LastDriverSurname = from.LastDriverSurname;
    to.LastPhotoKey = from.LastPhotoKey;
    to.LastPrice = from.LastPrice;
}

std::string Fio(const DriverRecord& d) {
    return d.FA + " " + d.IM + " " + d.OT;
}

}  // namespace

// With Price 120 and EndPrice 0 this gives the text of 120, and once EndPrice is 150 it gives the
// text of 150. The text is also what LastPrice is compared with, so two amounts that format alike
// are not a change.
std::string OwnPriceText(const WebOrderRecord& r) {
    return sk::FloatToStr2(r.EndPrice > 0 ? r.EndPrice : r.Price);
}

// Fields that are not read here, such as OrderStateName, OfferTime and the Last values, keep their
// defaults, and a caller that replaces a cached record must carry over what it needs.
WebOrderRecord ReadWebOrderRow(const db::Recordset& rs, bool withEndPrice) {
    WebOrderRecord r;
    auto text = [&](const char* n) { return rs.value(n).asText(); };
    auto whole = [&](const char* n) { return rs.value(n).asInt32(); };
    auto flag = [&](const char* n) { return rs.value(n).asBool(); };
    r.Zakaz = whole("Zakaz");
    r.UniKey = whole("UniKey");
    r.PhoneKey = whole("PhoneKey");
    r.GeoRegionFrom = whole("GeoRegionFrom");
    r.GeoRegionTo = whole("GeoRegionTo");
    r.WebStateName = text("WebStateName");
    r.Price = static_cast<float>(rs.value("Price").asDouble());
    r.isPredvZakaz = flag("isPredvZakaz");
    r.Comment = text("Comment");
    r.PredvDate = text("PredvDate");
    r.PredvTime = text("PredvTime");
    r.AddressFrom = text("AddressFrom");
    r.AddressTo = text("AddressTo");
    r.HouseFrom = text("HouseFrom");
    r.HouseTo = text("HouseTo");
    r.DateCreate = ReadTime(rs.value("DateCreate"));
    r.isReject = flag("isReject");
    r.isClosed = flag("isClosed");
    r.isRefusing = flag("isRefusing");
    if (withEndPrice)
        r.EndPrice = static_cast<float>(rs.value("EndPrice").asDouble());
    return r;
}

std::vector<WebOrderRecord> ReadOpenWebOrders(db::Connection& c) {
    db::Call call("P_WEB_LIST");
    call.set("@R", proc::P_WEB_LIST::Open);
    db::Recordset rs = c.open(call);
    std::vector<WebOrderRecord> rows;
    for (rs.first(); !rs.eof(); rs.next()) rows.push_back(ReadWebOrderRow(rs, false));
    return rows;
}

// The record is assigned only after a row was found, so values the caller filled in beforehand
// survive a miss.
bool ReadWebOrder(db::Connection& c, int key, WebOrderRecord& r) {
    db::Call call("P_WEB_NEW");
    call.set("@R", proc::P_WEB_NEW::OneOrder).set("@OrderKey", key);
    db::Recordset rs = c.open(call);
    rs.first();
    if (rs.eof())
        return false;
    r = ReadWebOrderRow(rs, true);
    return true;
}

bool IsSilentClientType(int type) {
    return type == 0 || type == 3 || type == 6;
}

// The pointer leads into the vector, so it must not be kept across an Add, a Clear or a reload,
// which can move or destroy the records.
WebOrderRecord* WebOrders::Find(int key) {
    auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : &orders_[it->second];
}

WebOrderRecord& WebOrders::Add(WebOrderRecord r) {
    // Without the baseline the Last values would still be defaults, and the next reload would push
    // the price as new although nothing had changed. The returned reference is good only until the
    // vector next grows or shrinks.
    Baseline(r);
    orders_.push_back(std::move(r));
    // The first record of a key is the one looked up.
    byKey_.emplace(orders_.back().UniKey, orders_.size() - 1);
    return orders_.back();
}

void WebOrders::Clear() {
    orders_.clear();
    byKey_.clear();
}

// Erasing shifts the positions of the later records, so the whole index is rebuilt. Since emplace
// does not overwrite, the first record of a key wins here just as it does in Add.
void WebOrders::Reindex() {
    byKey_.clear();
    for (std::size_t i = 0; i < orders_.size(); ++i) byKey_.emplace(orders_[i].UniKey, i);
}

void WebOrders::Baseline(WebOrderRecord& r) const {
    // Runs a full build of the record against itself and drops the text; the wanted effect is that
    // the build stores the current values in the Last fields.
    BuildOrderUpdate(r, false, r);
}

// Writes into fresh even when the result is empty, so it should run only when the text is going to
// be sent or, as in Baseline, when the values are meant to count as told.
std::string WebOrders::BuildOrderUpdate(WebOrderRecord& fresh, bool changesOnly,
                                        const WebOrderRecord& cachedRef) const {
    // The fresh record may be the cached one: compare with the values before this push.
    const WebOrderRecord cached = cachedRef;
    const bool full = !changesOnly;
    bool changed = false;
    std::vector<std::pair<std::string_view, std::string>> m{{"CMD", "ORUP"},
                                                            {"UniKeyWEB", std::to_string(cached.UniKey)}};
    // The when argument decides whether a field enters the text, and marks decides whether that
    // field alone justifies a push. A field added with marks false travels only along with another
    // change.
    auto add = [&](std::string_view name, std::string value, bool when, bool marks = true) {
        if (!when)
            return;
        m.emplace_back(name, std::move(value));
        if (marks)
            changed = true;
    };
    // The three flags and the state name are compared with the cached record's own fields, while
    // price, discount, arrival time and driver data are compared with its Last values, because
    // those live in the drivers' server's records.
    add("isClosed", Flag(fresh.isClosed), full || fresh.isClosed != cached.isClosed);
    add("isReject", Flag(fresh.isReject), full || fresh.isReject != cached.isReject);
    add("isRefusing", Flag(fresh.isRefusing), full || fresh.isRefusing != cached.isRefusing);
    add("OrderStateWEBName", fresh.WebStateName, full || fresh.WebStateName != cached.WebStateName);

    const ZakazRecord* order = fresh.Zakaz != 0 ? host_.CachedOrder(fresh.Zakaz) : nullptr;
    if (!order) {
        const std::string price = OwnPriceText(fresh);
        add("Price", price, full || price != cached.LastPrice);
        fresh.LastPrice = price;
        // With no order on the drivers' side, its values are reset to defaults. When such an order
        // appears later with TIMETOCLIENT 7, it differs from the stored 0 and is sent.
        fresh.LastIsDiscount = false;
        fresh.LastDiscountString.clear();
        fresh.LastTimeToClient = 0;
        fresh.LastGovNumber.clear();
        fresh.LastDriverPhone.clear();
        fresh.LastDriverSurname.clear();
        fresh.LastPhotoKey = 0;
    } else {
        add("isDiscount", Flag(order->isDiscount), full || order->isDiscount != cached.LastIsDiscount);
        add("DiscountString", order->DiscountString,
            order->DiscountString.size() != cached.LastDiscountString.size());
        add("TIMETOCLIENT", std::to_string(order->TIMETOCLIENT),
            full || order->TIMETOCLIENT != cached.LastTimeToClient);
        add("Price", order->Price, full || order->Price != cached.LastPrice);
        fresh.LastPrice = order->Price;
        const DriverRecord* d = order->Driver != 0 ? host_.CachedDriver(order->Driver) : nullptr;
        if (d) {
            // With PhoneView off, a new phone is neither sent nor counted as a change.
            add("DriverPhone", d->DriverPhone,
                (full || d->DriverPhone != cached.LastDriverPhone) && host_.PhoneView());
            // A different surname counts as a change even when FioView hides the name, so a change
            // of driver still produces a push with the other fields that differ.
            const bool surname = full || d->FA != cached.LastDriverSurname;
            if (surname)
                changed = true;
            add("DFN", Fio(*d), surname && host_.FioView());
            add("GOV_NUMBER", d->GOV_NUMBER, full || d->GOV_NUMBER != cached.LastGovNumber);
            // Passing false for marks means that a new photo key alone leaves the result empty.
            add("PHOTOKEY", std::to_string(d->DriverPhotoKey),
                host_.PhotoView() && (full || d->DriverPhotoKey != cached.LastPhotoKey), false);
            fresh.LastDriverSurname = d->FA;
            fresh.LastDriverPhone = d->DriverPhone;
            fresh.LastGovNumber = d->GOV_NUMBER;
            fresh.LastPhotoKey = d->DriverPhotoKey;
        } else {
            fresh.LastDriverSurname.clear();
            fresh.LastDriverPhone.clear();
            fresh.LastGovNumber.clear();
            fresh.LastPhotoKey = 0;
        }
        fresh.LastTimeToClient = order->TIMETOCLIENT;
        fresh.LastDiscountString = order->DiscountString;
        fresh.LastIsDiscount = order->isDiscount;
    }
    return changed ? JsonTextObject(m) : std::string();
}

// The checks come before the build on purpose: a client that is unknown, silent or unconnected has
// been told nothing, so the Last values of fresh must stay as they were carried over. The
// difference then still shows on a later pass, once the client is bound to a socket.
bool WebOrders::SendOrderUpdate(WebOrderRecord& fresh, bool changesOnly, const WebOrderRecord& cached) {
    auto client = host_.WebClient(cached.PhoneKey);
    if (!client)
        return false;
    // Silent types are skipped only for pushes of changes; a full update still reaches them.
    if (changesOnly && IsSilentClientType(client->ClientType))
        return false;
    if (client->BoundSocket == 0)
        return false;
    const std::string text = BuildOrderUpdate(fresh, changesOnly, cached);
    if (text.empty())
        return false;
    host_.PostOutData(client->BoundSocket, text);
    return true;
}

// Scans the whole cache for records whose PhoneKey is the client's and leaves the Last values
// alone, so sending a list does not count as telling a change. With no match, ORDERS is an empty
// array and count is 0.
std::string WebOrders::BuildOrdersList(int clientKey, int& count) const {
    Json::Value list(Json::arrayValue);
    count = 0;
    for (const WebOrderRecord& r : orders_) {
        if (r.PhoneKey != clientKey)
            continue;
        Json::Value o(Json::objectValue);
        o["UniKeyWEB"] = std::to_string(r.UniKey);
        o["DateCreate"] = sk::TimeToStrDateTime(r.DateCreate);
        o["isClosed"] = Flag(r.isClosed);
        o["isReject"] = Flag(r.isReject);
        o["isRefusing"] = Flag(r.isRefusing);
        o["OrderStateName"] = r.OrderStateName;
        const ZakazRecord* order = r.Zakaz != 0 ? host_.CachedOrder(r.Zakaz) : nullptr;
        if (order) {
            o["DiscountString"] = order->DiscountString;
            o["Price"] = order->Price;
            o["TIMETOCLIENT"] = std::to_string(order->TIMETOCLIENT);
            o["TaxiName"] = order->TaxiName;
            o["FullTrace"] = order->FullTrace;
            if (const DriverRecord* d = order->Driver != 0 ? host_.CachedDriver(order->Driver) : nullptr) {
                o["GOV_NUMBER"] = d->GOV_NUMBER;
                if (host_.PhoneView() && !d->DriverPhone.empty())
                    o["DriverPhone"] = d->DriverPhone;
                if (host_.PhotoView())
                    o["PHOTOKEY"] = std::to_string(d->DriverPhotoKey);
                if (host_.FioView())
                    o["DFN"] = Fio(*d);
            }
        } else {
            // An order with no Zakaz has its route put together from its own addresses. If Zakaz
            // is set but the host has no such order cached, FullTrace is left out and only the
            // price comes from the web order.
            if (r.Zakaz == 0)
                o["FullTrace"] = r.AddressFrom + " " + r.HouseFrom + " " + r.AddressTo + " " + r.HouseTo;
            o["Price"] = OwnPriceText(r);
        }
        o["GeoRegionFrom"] = r.GeoRegionFrom;
        o["GeoRegionTo"] = r.GeoRegionTo;
        o["OrderStateWEBName"] = r.WebStateName;
        o["Comment"] = r.Comment;
        if (r.isPredvZakaz) {
            o["PredvDate"] = r.PredvDate;
            o["PredvTime"] = r.PredvTime;
        }
        o["isPredvZakaz"] = Flag(r.isPredvZakaz);
        list.append(std::move(o));
        ++count;
    }
    Json::Value v(Json::objectValue);
    v["CMD"] = "GETORDERS";
    v["ORDERS"] = std::move(list);
    return WriterForm(v);
}

// The count is returned even when the client has no socket and nothing was queued.
int WebOrders::GetOrdersJSON(const WebClientSeat& client) {
    int count = 0;
    const std::string text = BuildOrdersList(client.UniKey, count);
    if (client.BoundSocket != 0)
        host_.PostOutData(client.BoundSocket, text);
    return count;
}

int WebOrders::SendOrdersToClient(int clientKey) {
    auto client = host_.WebClient(clientKey);
    return client ? GetOrdersJSON(*client) : 0;
}

// Loads the order through the host and neither reads nor changes the cache, so the Last values of
// a cached copy stay as they are.
std::string WebOrders::GetOrderUpdateJSON(int key, int clientKey) {
    WebOrderRecord r;
    const std::vector<std::pair<std::string_view, std::string>> unknown{{"CMD", "ORUP"}, {"UniKeyWEB", "0"}};
    // Another client's order, or none at all, is not told about.
    if (!host_.LoadOrderByKey(key, r) || r.UniKey == 0 || r.PhoneKey != clientKey)
        return JsonTextObject(unknown);
    std::vector<std::pair<std::string_view, std::string>> m{{"CMD", "ORUP"},
                                                            {"UniKeyWEB", std::to_string(key)},
                                                            {"isClosed", Flag(r.isClosed)},
                                                            {"isReject", Flag(r.isReject)},
                                                            {"isRefusing", Flag(r.isRefusing)},
                                                            {"OrderStateWEBName", r.WebStateName}};
    const ZakazRecord* order = r.Zakaz != 0 ? host_.CachedOrder(r.Zakaz) : nullptr;
    if (!order) {
        m.emplace_back("Price", OwnPriceText(r));
        return JsonTextObject(m);
    }
    m.emplace_back("isDiscount", Flag(order->isDiscount));
    m.emplace_back("DiscountString", order->DiscountString);
    m.emplace_back("TIMETOCLIENT", std::to_string(order->TIMETOCLIENT));
    if (const DriverRecord* d = order->Driver != 0 ? host_.CachedDriver(order->Driver) : nullptr) {
        m.emplace_back("GOV_NUMBER", d->GOV_NUMBER);
        if (host_.PhoneView() && !d->DriverPhone.empty())
            m.emplace_back("DriverPhone", d->DriverPhone);
        if (host_.PhotoView())
            m.emplace_back("PHOTOKEY", std::to_string(d->DriverPhotoKey));
        if (host_.FioView())
            m.emplace_back("DFN", Fio(*d));
    }
    m.emplace_back("Price", order->Price);
    return JsonTextObject(m);
}

bool WebOrders::ProcessUpdateOrdersList() {
    std::vector<WebOrderRecord> rows;
    // A failed read must stop here. Passing the empty rows on would look as if no order were open,
    // and the whole cache would be closed and erased.
    if (!host_.LoadOpenOrders(rows))
        return false;
    ApplyOpenOrders(rows);
    return true;
}

void WebOrders::ApplyOpenOrders(std::vector<WebOrderRecord>& rows) {
    // Seen is a mark for this pass: cleared first, set on listed rows, and whatever still lacks it
    // at the end has left the open list.
    for (WebOrderRecord& r : orders_) r.Seen = false;
    for (WebOrderRecord& row : rows) {
        // An order in the open list is priced by Price, since OwnPriceText prefers EndPrice as
        // soon as it is above 0.
        row.EndPrice = 0;
        row.Seen = true;
        if (WebOrderRecord* cached = Find(row.UniKey)) {
            // The told values and OfferTime are not in the database row, so they are copied before
            // the row replaces the cached record. The push comes before the replacement because it
            // needs the old state to compare with.
            CarryTold(*cached, row);
            row.OfferTime = cached->OfferTime;
            SendOrderUpdate(row, true, *cached);
            *cached = std::move(row);
            continue;
        }
        // The owner is read before the row is moved into the cache, after which the row's contents
        // are unspecified.
        const int owner = row.PhoneKey;
        Add(std::move(row));
        auto client = host_.WebClient(owner);
        // A newly listed order sends no ORUP; a connected client of type 5 gets its complete list
        // instead.
        if (client && client->ClientType == 5 && client->BoundSocket != 0)
            GetOrdersJSON(*client);
    }
    // Orders no longer listed have left: a connected client that hears of changes is told
    // the final state and gets its list once more.
    bool removed = false;
    // The index advances only past kept records, because an erase moves the next record into the
    // same position. Positions in byKey_ are stale from the first erase until Reindex, so Find
    // must not be called inside this loop.
    for (std::size_t i = 0; i < orders_.size();) {
        WebOrderRecord& r = orders_[i];
        if (r.Seen) {
            r.Seen = false;
            ++i;
            continue;
        }
        auto client = host_.WebClient(r.PhoneKey);
        if (client && !IsSilentClientType(client->ClientType) && client->BoundSocket != 0) {
            WebOrderRecord read;
            // The keys are set beforehand so that BuildOrdersList can still match the record to
            // its client if the load leaves it untouched.
            read.UniKey = r.UniKey;
            read.PhoneKey = r.PhoneKey;
            const bool ok = host_.LoadOrderByKey(r.UniKey, read);
            // Whatever the database says of it, the order is over for the passenger.
            read.isClosed = true;
            if (ok) {
                CarryTold(r, read);
                SendOrderUpdate(read, true, r);
            }
            // The closed record goes back into the cache before the list is built and is erased
            // only afterwards, so this last list still shows the order with isClosed 1.
            r = std::move(read);
            GetOrdersJSON(*client);
        }
        orders_.erase(orders_.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (removed)
        Reindex();
}

}  // namespace mobgate::web
