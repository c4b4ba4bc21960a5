// What a passenger's application does with its orders and their drivers: new orders and
// PINs, the order list and one order, cancellation, reviews, the passenger's position for
// the driver, notes and robot calls, an order offered to a chosen driver, the drivers on
// the map, previous orders, price items and nearest houses.
//
// A command about one order acts only on an order of the asking client: any other key is
// answered as an unknown order and writes nothing.
#include "mobgate/web/web_order_commands.h"
#include "database/procedures/codes/P_ARobot.h"
#include "database/procedures/codes/P_Review.h"
#include "database/procedures/codes/P_WEB_NEW.h"
#include "database/procedures/codes/ZakazPlace.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "mobgate/frame/background_read.h"
#include "mobgate/frame/lines.h"
#include "mobgate/web/new_order.h"
#include "mobgate/web/web_prices.h"
#include "mobgate/web/web_queries.h"
#include "mobgate/web/web_server.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;
using web::WebOrderRecord;

namespace {

// The web orders' view of this process: the web server's accounts and queue, the drivers'
// server's orders, drivers and settings, the main connection slot.
class ProcessOrdersHost : public web::WebOrdersHost {
  public:
    std::optional<web::WebClientSeat> WebClient(int key) const override {
        const WebClientRecord* c = Web().FindWebClientByKey(key);
        if (!c)
            return std::nullopt;
        return web::WebClientSeat{c->UniKey, c->ClientType, c->BoundSocket};
    }
    // Inside a command the texts are replies of the pass and keep their place among the
    // other replies; elsewhere (reloads, drivers' answers) they wake the main worker thread.
    void PostOutData(sk::ConnId socket, const std::string& text) override {
        if (replying)
            Web().Reply(socket, text);
        else
            Web().PostOutData(socket, text);
    }
    bool replying = false;
    const ZakazRecord* CachedOrder(int key) const REQUIRES_STATE_LOCK override {
        return Web().Drivers().CachedOrder(key);
    }
    const DriverRecord* CachedDriver(int key) const REQUIRES_STATE_LOCK override {
        return Web().Drivers().CachedDriver(key);
    }
    bool PhoneView() const REQUIRES_STATE_LOCK override {
        return Web().Drivers().OfficeSettings().WEBDriverPhoneView;
    }
    bool FioView() const REQUIRES_STATE_LOCK override {
        return Web().Drivers().OfficeSettings().WEBDriverFIOView;
    }
    bool PhotoView() const REQUIRES_STATE_LOCK override {
        return Web().Drivers().OfficeSettings().WEBDriverPhotoView;
    }
    bool LoadOpenOrders(std::vector<WebOrderRecord>& rows) override {
        return sk::Sql().RunLoader("ProcessUpdateOrdersList",
                                   "SQL: ", [&](db::Connection& c) { rows = web::ReadOpenWebOrders(c); });
    }
    bool LoadOrderByKey(int key, WebOrderRecord& r) override {
        return sk::Sql().RunLoader("LoadOrderByKey",
                                   "SQL: ", [&](db::Connection& c) { web::ReadWebOrder(c, key, r); });
    }
};

ProcessOrdersHost& Host() {
    static ProcessOrdersHost host;
    return host;
}

// While a command runs, what the web orders queue is its reply.
struct Replying {
    Replying() { Host().replying = true; }
    ~Replying() { Host().replying = false; }
};

web::WebClientSeat Seat(const WebClientRecord& c) {
    return {c.UniKey, c.ClientType, c.BoundSocket};
}

// The names a new web order shows: those of the state of an order a driver took.
web::NewOrderState NewState() REQUIRES_STATE_LOCK {
    web::NewOrderState s;
    if (const ZakazPlaceRecord* p = Web().Drivers().OrderState(proc::ZakazPlace::ToClient)) {
        s.known = true;
        s.PLACE_NAME = p->PLACE_NAME;
        s.WebStateName = p->WebStateName;
    }
    return s;
}

// The client's web order with this key, from the cache or else from the database; none
// for key 0, an unknown key or another client's order.
std::optional<WebOrderRecord> OwnOrder(int key, const WebClientRecord& client) {
    if (key == 0)
        return std::nullopt;
    if (const WebOrderRecord* cached = WebOrderCache().Find(key))
        return cached->PhoneKey == client.UniKey ? std::optional<WebOrderRecord>(*cached) : std::nullopt;
    WebOrderRecord r;
    if (!Host().LoadOrderByKey(key, r) || r.UniKey != key || r.PhoneKey != client.UniKey)
        return std::nullopt;
    return r;
}

// The driver of the order made of the web order, when the drivers' server knows both.
DriverRecord* OrderDriver(const WebOrderRecord& w) REQUIRES_STATE_LOCK {
    if (w.Zakaz == 0)
        return nullptr;
    DriverSide& drivers = Web().Drivers();
    const ZakazRecord* z = drivers.CachedOrder(w.Zakaz);
    return z && z->Driver != 0 ? drivers.CachedDriver(z->Driver) : nullptr;
}

void Queue(db::Call call) {
    sk::Sql().SendCommandToDataBase(std::move(call));
}

db::Call WebNew(proc::P_WEB_NEW::Code r, int order, const WebClientRecord& client) {
    db::Call c("P_WEB_NEW");
    c.set("@R", r).set("@OrderKey", order).set("@PhoneKey", client.UniKey);
    return c;
}

// A price the client sends with an order stands only when this server quoted it to him
// for the same route, tariff and taxi service.
void KeepQuotedPrice(TKelvorWeb& web, WebRequest& r, WebOrderRecord& order) {
    if (order.Price == 0)
        return;
    const db::Currency price = db::Currency::FromDouble(web::TextDecimal(sk::FloatToStr2(order.Price)));
    if (web.Prices().WasQuoted(r.client->UniKey, QuestionOf(r.json), price))
        return;
    web.Log("WEB: order price " + sk::FloatToStr2(order.Price) + " was not quoted to client " +
                std::to_string(r.client->UniKey) + ", written without it",
            1);
    order.Price = 0;
}

// Offers waiting for the chosen driver's answer, by driver and client: the whole order, of
// which the driver side keeps only what the driver is shown.
struct PendingOffers {
    std::map<std::pair<int, int>, WebOrderRecord> waiting;
    std::map<int, WebOrderRecord> accepted;  // written, by web order key, until cached
    void Prune(std::int64_t now) {
        // An offer is answered or timed out within minutes; an hour-old one is forgotten.
        std::erase_if(waiting, [&](const auto& e) { return now - e.second.OfferTime > 3600; });
    }
};

PendingOffers& Offers() REQUIRES_STATE_LOCK {
    static PendingOffers offers;
    return offers;
}

class WebPassengers : public PassengerSide {
  public:
    void SendToClientSockets(int webClient, const std::string& json) override {
        Web().SendToClientSockets(json, webClient);
    }
    int InsertWebOrder(const WebOffer& offer) REQUIRES_STATE_LOCK override {
        auto it = Offers().waiting.find({offer.driverKey, offer.webClient});
        if (it == Offers().waiting.end())
            return 0;
        WebOrderRecord order = std::move(it->second);
        Offers().waiting.erase(it);
        // The driver who accepted is the order's driver.
        order.Driver = offer.driverKey;
        const int key = web::InsertWebOrder(order, NewState());
        if (key != 0) {
            order.UniKey = key;
            Offers().accepted[key] = std::move(order);
        }
        return key;
    }
    void AddWebOrder(const WebOffer& offer) REQUIRES_STATE_LOCK override {
        auto it = Offers().accepted.find(offer.WebOrderKey);
        if (it == Offers().accepted.end())
            return;
        WebOrderCache().Add(std::move(it->second));
        Offers().accepted.erase(it);
    }
    void SendOrdersToClient(int webClient) REQUIRES_STATE_LOCK override {
        WebOrderCache().SendOrdersToClient(webClient);
    }
    void SendOrderUpdate(const WebOffer& offer) REQUIRES_STATE_LOCK override {
        if (WebOrderRecord* r = WebOrderCache().Find(offer.WebOrderKey))
            WebOrderCache().SendOrderUpdate(*r, false, *r);
    }
    bool IsOrderPushClientType(int clientType) const override {
        return TKelvorWeb::IsOrderPushClientType(clientType);
    }
};

// Commands --------------------------------------------------------------------------------

bool CmdGETDRIVERPOS(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    std::string list;
    const ServerProperties& p = web.Drivers().OfficeSettings();
    const double lonTop = r.Float("LON_TOP", "0"), latTop = r.Float("LAT_TOP", "0");
    const double lonBot = r.Float("LON_BOT", "0"), latBot = r.Float("LAT_BOT", "0");
    // Where the drivers are is shown to logged-in passengers only.
    if (r.client && p.DRIVERSVIEW > DriversOnMap::None && lonTop != 0 && latTop != 0 && lonBot != 0 &&
        latBot != 0) {
        for (const DriverRecord& d : web.Drivers().AllDrivers()) {
            if (!d.isOnline || (p.DRIVERSVIEW == DriversOnMap::FreeOnly && !d.isFree))
                continue;
            const double lat = d.Position.Lat, lon = d.Position.Lon;
            if (lat == 0 || lon == 0 || lat < latBot || lat > latTop || lon < lonTop || lon > lonBot)
                continue;
            if (!list.empty())
                list += ',';
            list +=
                JsonTextObject({{"INFO", d.GOV_NUMBER},
                                {"KEY", std::to_string(d.UniKey)},
                                {"LAT", sk::FloatToStr8(lat)},
                                {"LON", sk::FloatToStr8(lon)},
                                {"PHOTOKEY", p.WEBDriverPhotoView ? std::to_string(d.DriverPhotoKey) : "0"},
                                {"FREE", d.isFree ? "1" : "0"}});
        }
    }
    web.Reply(r.socket, "{\"CMD\":\"GETDRIVERPOS\",\"DRIVERS\":[" + list + "]}");
    return true;
}

// The answer to a new order past the passenger's or the address's bound.
constexpr char kTooManyOrders[] = "Слишком много заказов, попробуйте позже";

bool CmdNEWORDER(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    Replying replying;
    // A passenger's orders, and those from one address, are bounded: a loop of NEWORDER
    // would fill the orders table and the web orders cache.
    const std::string address = web.PeerAddress(r.socket);
    const WebGuard::Route verdict = web.Guard().AskNewOrder(r.client->UniKey, address, db::Now().secs);
    if (verdict != WebGuard::Route::Allowed) {
        if (verdict == WebGuard::Route::Refused)
            web.Log("WEB: NEWORDER too often, refused for a while " + std::to_string(r.client->UniKey) + " " +
                        address,
                    0);
        Json::Value reply(Json::objectValue);
        reply["CMD"] = "NEWORDER";
        reply["RES"] = "1";
        reply["ORDERKEY"] = "0";
        reply["RESSTR"] = kTooManyOrders;
        web.Reply(r.socket, WriterForm(reply));
        return true;
    }
    WebOrderRecord order;
    int key = 0;
    const bool parsed = web::ParseNewOrder(order, r.json);
    if (!parsed) {
        web.Log("WEB: order parcing fail", 0);
    } else {
        order.PhoneKey = r.client->UniKey;
        order.Phone = r.client->NUMTEL;
        // Only a driver who accepted an offer makes an order his.
        order.Driver = 0;
        KeepQuotedPrice(web, r, order);
        key = web::InsertWebOrder(order, NewState());
        if (key != 0) {
            order.UniKey = key;
            WebOrderCache().Add(std::move(order));
        }
    }
    Json::Value reply(Json::objectValue);
    reply["CMD"] = "NEWORDER";
    reply["RES"] = key != 0 ? "0" : "1";
    reply["ORDERKEY"] = std::to_string(key);
    web.Reply(r.socket, WriterForm(reply));
    if (parsed && r.client->ClientType == 5)
        WebOrderCache().GetOrdersJSON(Seat(*r.client));
    return true;
}

// Whether the client's command that writes or starts a call may run now: enough for a
// passenger who calls his driver or the office a few times while he waits, and checks the
// PINs of his orders. A refusal is logged once until the client is allowed again.
bool Allowed(TKelvorWeb& web, WebRequest& r, const char* command, int inTenMinutes = 5) {
    const WebGuard::Route verdict =
        web.Guard().AskCommand(r.client->UniKey, command, inTenMinutes, db::Now().secs);
    if (verdict == WebGuard::Route::Refused)
        web.Log(std::string("WEB: ") + command + " too often, refused for a while " +
                    std::to_string(r.client->UniKey),
                1);
    return verdict == WebGuard::Route::Allowed;
}

// Whether a PIN is good. Failed checks lock the account and the address for a growing
// time, and everyone's failures together make the checks strict, so that codes of a pack
// cannot be found by trying; a locked check is answered without asking the database and
// leaves no record. The database is asked on the PIN checks' reader, not on the main
// worker thread: the answer follows when it is in.
bool CmdCHECKPIN(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    const std::string pin = r.Text("PIN"), ip = r.Text("IP");
    const std::string address = web.PeerAddress(r.socket);
    const int client = r.client->UniKey;
    const sk::ConnId socket = r.socket;
    auto answer = [&web, socket](const std::string& verdict) {
        Json::Value reply(Json::objectValue);
        reply["CMD"] = "CHECKPIN";
        reply["RES"] = verdict.empty() ? "0" : verdict;
        web.PostOutData(socket, WriterForm(reply));
    };
    auto locked = [&web, answer, client, address] {
        answer(kPinChecksLocked);
        web.Log("WEB: CHECKPIN locked " + std::to_string(client) + " " + address, 1);
    };
    if (!Allowed(web, r, "CHECKPIN", 20)) {
        locked();
        return true;
    }
    auto verdict = std::make_shared<std::string>();
    QueuedReads::Read check;
    check.owner = "client " + std::to_string(client);
    check.gate = [&web, answer, locked, pin, ip, client, address] {
        if (web.Guard().PinLocked(client, address, db::Now().secs)) {
            locked();
            return false;
        }
        db::Call log("P_WEB_NEW");
        log.set("@R", proc::P_WEB_NEW::PinChecked).set("@PIN", pin).set("@IP", ip);
        Queue(std::move(log));
        if (!pin.empty())
            return true;
        answer(web::kEmptyPin);
        return false;
    };
    check.read = [verdict, pin](db::Connection& c) { *verdict = web::CheckPIN(c, pin); };
    check.done = [&web, answer, verdict, client, address](bool ok) {
        // The database's own failures are none of his.
        if (ok && !verdict->empty())
            web.Guard().PinFailed(client, address, db::Now().secs);
        answer(ok ? *verdict : "Server database error");
    };
    QueuedReads* reader = web.Drivers().PinReader();
    if (!reader || !reader->Add(std::move(check)))
        locked();
    return true;
}

// A position as the applications read it: sixteen digits at most, trailing zeros cut, one
// decimal kept (48.48, not 48.479999999999997; 135.0).
std::string Coordinate(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16g", v);
    std::string text = buf;
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

bool CmdGETDRV(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    const WebOrderRecord* w = WebOrderCache().Find(static_cast<int>(r.Int("UniKeyWEB", "0")));
    const DriverRecord* d = w && w->PhoneKey == r.client->UniKey ? OrderDriver(*w) : nullptr;
    if (!d) {
        Json::Value reply(Json::objectValue);
        reply["CMD"] = "GETDRV";
        reply["RES"] = "1";
        web.Reply(r.socket, WriterForm(reply));
        return true;
    }
    // The writer form with the position as numbers, members in key order.
    web.Reply(r.socket, "{\n   \"CMD\" : \"GETDRV\",\n   \"LAT\" : " + Coordinate(d->Position.Lat) +
                            ",\n   \"LON\" : " + Coordinate(d->Position.Lon) + ",\n   \"RES\" : \"0\"\n}");
    return true;
}

bool CmdGETORDERS(TKelvorWeb&, WebRequest& r) REQUIRES_STATE_LOCK {
    Replying replying;
    WebOrderCache().GetOrdersJSON(Seat(*r.client));
    return true;
}

bool CmdADDREVIEW(TKelvorWeb& web, WebRequest& r) {
    const std::string keyText = r.Text("UniKeyWEB"), rating = r.Text("REVIEWRATING"),
                      text = r.Text("REVIEWTEXT");
    bool ok = false;
    if (!keyText.empty() && !rating.empty() && !text.empty()) {
        const int key = static_cast<int>(LeadingInt(keyText));
        if (OwnOrder(key, *r.client)) {
            db::Call c("P_Review");
            c.set("@R", proc::P_Review::Passenger)
                .set("@ReviewRating", LeadingInt(rating))
                .set("@ReviewText", text)
                .set("@OrderKey", key);
            c.set("@PhoneKey", r.client->UniKey);
            Queue(std::move(c));
            ok = true;
        }
    }
    Json::Value reply(Json::objectValue);
    reply["CMD"] = "ADDREVIEW";
    reply["RES"] = ok ? "0" : "1";
    web.Reply(r.socket, WriterForm(reply));
    return true;
}

bool CmdREJECT(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    const std::string keyText = r.Text("UniKeyWEB", "0");
    const int key = static_cast<int>(LeadingInt(keyText));
    Json::Value reply(Json::objectValue);
    reply["CMD"] = "REJECT";
    reply["RES"] = "1";
    if (auto w = OwnOrder(key, *r.client)) {
        Queue(WebNew(proc::P_WEB_NEW::Cancel, key, *r.client));
        if (const DriverRecord* d = OrderDriver(*w))
            web.Drivers().QueueMessageToDriver(
                web.Drivers().ReplyText("VOVOREZ_ORDER_REJECTED") + " " + w->AddressFrom, d->UniKey);
        reply["RES"] = "0";
        reply["UniKeyWEB"] = keyText;
    }
    web.Reply(r.socket, WriterForm(reply));
    return true;
}

bool CmdGPSS(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    auto point = [&](const char* name) {
        std::string t = r.Text(name, "0");
        for (char& c : t)
            if (c == ',')
                c = '.';
        return t;
    };
    const std::string latText = point("lat"), lonText = point("lon");
    const double lat = LeadingFloat(latText), lon = LeadingFloat(lonText);
    Json::Value reply(Json::objectValue);
    reply["CMD"] = "GPSS";
    reply["RES"] = "1";
    if (lat != 0 && lon != 0) {
        r.client->LastLat = lat;
        r.client->LastLon = lon;
        bool sent = false;
        for (const WebOrderRecord& w : WebOrderCache().Records()) {
            if (w.PhoneKey != r.client->UniKey)
                continue;
            const DriverRecord* d = OrderDriver(w);
            if (!d || d->Socket == 0)
                continue;
            web.Drivers().LineToDriver(
                d->Socket,
                AttrLine("PCOO").Add("LAT", latText).Add("LON", lonText).Add("OK", w.Zakaz).Text());
            sent = true;
        }
        // The driver sees the passenger now, not with the next tick of his own port.
        if (sent)
            web.Drivers().SendQueuedToDrivers();
        reply["RES"] = "0";
    }
    web.Reply(r.socket, WriterForm(reply));
    return true;
}

bool CmdPREV(TKelvorWeb& web, WebRequest& r) {
    web.Reply(r.socket, web::GetPrevOrdersJSON(r.client->UniKey));
    return true;
}

bool CmdGETOBJ(TKelvorWeb& web, WebRequest& r) {
    const double lon = r.Float("LON", "0"), lat = r.Float("LAT", "0");
    // The application asks for a handful; no request makes the pass copy the whole city.
    long long count = r.Int("ROWCOUNT", "5");
    if (count <= 0)
        count = 5;
    count = std::min<long long>(count, web::kMostNearestObjects);
    const int region = static_cast<int>(r.Int("GEO", "0"));
    if (lon == 0 || lat == 0) {
        web.Reply(r.socket, "{\"CMD\":\"GETOBJ\",\"OBJ\":[]}");
        return true;
    }
    const auto ref = web.Reference();
    // Street names by key, made again only when a reload brought a new street list.
    static std::shared_ptr<const WebStreetList> indexed;
    static std::unordered_map<int, const std::string*> names;
    if (indexed != ref->streets) {
        indexed = ref->streets;
        names.clear();
        for (const WebStreetRecord& s : indexed->rows) names.emplace(s.UniKey, &s.NAME_STREET);
    }
    web.Reply(r.socket, web::NearestObjectsJSON(static_cast<int>(count), region, lat, lon, ref->houses->rows,
                                                [&](int street) {
                                                    auto it = names.find(street);
                                                    return it == names.end() ? nullptr : it->second;
                                                }));
    return true;
}

bool CmdDRIVERCALL(TKelvorWeb& web, WebRequest& r) {
    const int key = static_cast<int>(r.Int("UniKeyWEB", "0"));
    if (OwnOrder(key, *r.client) && Allowed(web, r, "DRIVERCALL")) {
        db::Call c = WebNew(proc::P_WEB_NEW::CallDriver, key, *r.client);
        c.set("@Comment", "client call " + r.Text("PHONE"));
        Queue(std::move(c));
    }
    return true;
}

bool CmdGETDETAIL(TKelvorWeb& web, WebRequest& r) {
    const int key = static_cast<int>(r.Int("UniKeyWEB", "0"));
    if (key != 0)
        web.Reply(r.socket, web::GetOrderDetailJSON(key, r.client->UniKey));
    return true;
}

bool CmdCANNOTSEECAR(TKelvorWeb& web, WebRequest& r) {
    const int key = static_cast<int>(r.Int("UniKeyWEB", "0"));
    if (OwnOrder(key, *r.client) && Allowed(web, r, "CANNOTSEECAR"))
        Queue(WebNew(proc::P_WEB_NEW::CannotSeeCar, key, *r.client));
    return true;
}

bool CmdORUP(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    Replying replying;
    const int key = static_cast<int>(r.Int("UniKeyWEB", "0"));
    WebOrderRecord* w = WebOrderCache().Find(key);
    if (w && w->PhoneKey == r.client->UniKey)
        WebOrderCache().SendOrderUpdate(*w, false, *w);
    else
        web.Reply(r.socket, WebOrderCache().GetOrderUpdateJSON(key, r.client->UniKey));
    return true;
}

bool CmdORDERDRIVER(TKelvorWeb& web, WebRequest& r) REQUIRES_STATE_LOCK {
    const std::string driverText = r.Text("DRIVER", "0");
    const int driverKey = static_cast<int>(LeadingInt(driverText));
    auto refuse = [&](const char* why, const char* res) {
        web.Reply(
            r.socket,
            JsonTextObject({{"CMD", "ORDERDRIVER"}, {"RESSTR", why}, {"RES", res}, {"DRIVER", driverText}}));
        return true;
    };
    if (driverKey == 0)
        return refuse("UNKNOWN DRIVER", "1");
    DriverRecord* d = web.Drivers().CachedDriver(driverKey);
    if (!d)
        return refuse("DRIVER NOT FOUND", "0");
    if (d->Socket == 0)
        return refuse("Водитель не подключен к серверу. Выберите другого.", "0");
    if (!web.Drivers().MayGetOrders(*d))
        return refuse("Водитель занят и не может принять заказ. Выберите другого.", "0");
    WebOrderRecord order;
    if (!web::ParseNewOrder(order, r.json)) {
        web.Log("WEB: order parcing fail", 0);
        return true;
    }
    order.PhoneKey = r.client->UniKey;
    order.Phone = r.client->NUMTEL;
    order.Driver = driverKey;
    KeepQuotedPrice(web, r, order);
    const std::int64_t now = NowSecs();
    order.OfferTime = now;
    WebOffer offer;
    offer.webClient = order.PhoneKey;
    offer.driverKey = driverKey;
    offer.StreetFrom = order.AddressFrom;
    offer.HouseFrom = order.HouseFrom;
    offer.Rate = order.Rate;
    offer.LatFrom = order.LatFrom;
    offer.LonFrom = order.LonFrom;
    PendingOffers& pending = Offers();
    pending.Prune(now);
    // A driver who already holds an offer of this client is offered nothing more, and
    // that first offer stays the one his answer writes.
    WebOrderRecord waiting = order;
    if (web.Drivers().OfferWebOrder(std::move(offer), WebClientRating(*r.client))) {
        pending.waiting[{driverKey, waiting.PhoneKey}] = std::move(waiting);
        // The driver sees the offer now, not with the next tick of his own port.
        web.Drivers().SendQueuedToDrivers();
    }
    return true;
}

bool CmdCALLDRIVER(TKelvorWeb& web, WebRequest& r) {
    const std::string keyText = r.Text("UniKeyWEB", "0");
    const int key = static_cast<int>(LeadingInt(keyText));
    if (OwnOrder(key, *r.client) && Allowed(web, r, "CALLDRIVER")) {
        db::Call c("P_ARobot");
        c.set("@R", proc::P_ARobot::CallDriver).set("@Zakaz", key).set("@PhoneKey", r.client->UniKey);
        Queue(std::move(c));
    }
    web.Log("WEB CALLDRIVER ORDERKEY=" + sk::CutOutsideText(keyText), 1);
    web.Reply(r.socket, JsonTextObject({{"CMD", "CALLDRIVER"}, {"RES", "1"}, {"UniKeyWEB", keyText}}));
    return true;
}

bool CmdCALLOPERATOR(TKelvorWeb& web, WebRequest& r) {
    const std::string keyText = r.Text("UniKeyWEB", "0");
    const int key = static_cast<int>(LeadingInt(keyText));
    // A key names an order only when it is the client's own; any other writes nothing.
    if ((key == 0 || OwnOrder(key, *r.client)) && Allowed(web, r, "CALLOPERATOR")) {
        db::Call c("P_ARobot");
        c.set("@R", proc::P_ARobot::PassengerAsks).set("@PhoneKey", r.client->UniKey);
        if (key != 0)
            c.set("@Zakaz", key);
        Queue(std::move(c));
    }
    web.Log("WEB CALLOPERATOR ORDERKEY=" + sk::CutOutsideText(keyText), 1);
    web.Reply(r.socket, JsonTextObject({{"CMD", "CALLOPERATOR"}, {"RES", "1"}, {"UniKeyWEB", keyText}}));
    return true;
}

}  // namespace

web::WebOrders& WebOrderCache() {
    static web::WebOrders orders(Host());
    return orders;
}

PassengerSide& WebPassengerSide() {
    static WebPassengers side;
    return side;
}

std::vector<WebCommandEntry> OrderSideWebCommands() {
    return {
        {"GETDRIVERPOS", false, CmdGETDRIVERPOS},
        {"NEWORDER", true, CmdNEWORDER},
        {"CHECKPIN", true, CmdCHECKPIN},
        {"GETDRV", true, CmdGETDRV},
        {"GETORDERS", true, CmdGETORDERS},
        {"ADDREVIEW", true, CmdADDREVIEW},
        {"REJECT", true, CmdREJECT},
        {"GPSS", true, CmdGPSS},
        {"PREV", true, CmdPREV},
        {"GETOBJ", true, CmdGETOBJ},
        {"DRIVERCALL", true, CmdDRIVERCALL},
        {"GETDETAIL", true, CmdGETDETAIL},
        {"CANNOTSEECAR", true, CmdCANNOTSEECAR},
        {"ORUP", true, CmdORUP},
        {"ORDERDRIVER", true, CmdORDERDRIVER},
        {"CALLDRIVER", true, CmdCALLDRIVER},
        {"CALLOPERATOR", true, CmdCALLOPERATOR},
    };
}

}  // namespace mobgate
