// The web orders cache: what a passenger is pushed when his orders change, his order
// list, and the database side of his orders on both backends.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/procedures/codes/P_ARobot.h"
#include "database/procedures/codes/P_PackCodes.h"
#include "database/procedures/codes/P_Review.h"
#include "database/procedures/codes/P_WEB_NEW.h"
#include "database/testsupport/testdb.h"
#include "mobgate/web/new_order.h"
#include "mobgate/web/web_orders.h"
#include "platform/db/call.h"

namespace {

using mobgate::DriverRecord;
using mobgate::ZakazRecord;
using mobgate::web::WebClientSeat;
using mobgate::web::WebOrderRecord;
using mobgate::web::WebOrders;
namespace db = dorvik::db;

// The rest of the server as the web orders see it: clients, the drivers' server's orders
// and drivers, the settings and an open-orders list the test sets.
struct FakeHost : mobgate::web::WebOrdersHost {
    // Keyed by client key. A seat is filled as key, client type and bound socket, so {77, 4, 501}
    // is client 77 of type 4 on socket 501.
    std::map<int, WebClientSeat> clients;
    std::map<int, ZakazRecord> orders;
    std::map<int, DriverRecord> drivers;
    bool phoneView = true, fioView = true, photoView = true;
    // The rows the next reload reads. A key missing here that the cache still holds is an order
    // that has left.
    std::vector<WebOrderRecord> open;
    std::map<int, WebOrderRecord> stored;  // what the one-order read finds
    // When false, both reads report failure, which the cache must not take for an empty result.
    bool databaseUp = true;
    // Socket and text in posting order, kept until Texts() empties it.
    std::vector<std::pair<sk::ConnId, std::string>> posted;

    // Hands out a copy made at the time of the call, so a test that changes a client's type or
    // socket between passes is seen on the next lookup.
    std::optional<WebClientSeat> WebClient(int key) const override {
        auto it = clients.find(key);
        return it == clients.end() ? std::nullopt : std::optional<WebClientSeat>(it->second);
    }
    void PostOutData(sk::ConnId socket, const std::string& text) override {
        posted.emplace_back(socket, text);
    }
    // The pointer goes straight into the map, so an edit to host.orders shows through without a
    // new lookup. Assigning a fresh FakeHost invalidates it.
    const ZakazRecord* CachedOrder(int key) const override {
        auto it = orders.find(key);
        return it == orders.end() ? nullptr : &it->second;
    }
    const DriverRecord* CachedDriver(int key) const override {
        auto it = drivers.find(key);
        return it == drivers.end() ? nullptr : &it->second;
    }
    bool PhoneView() const override { return phoneView; }
    bool FioView() const override { return fioView; }
    bool PhotoView() const override { return photoView; }
    // The rows are copied even when the answer is false. A cache that ignored the result would
    // then act on whatever the test left in `open`.
    bool LoadOpenOrders(std::vector<WebOrderRecord>& rows) override {
        rows = open;
        return databaseUp;
    }
    // A key that is not stored still counts as a successful read and leaves `r` as the caller
    // passed it. Only databaseUp = false is a failure, so the two cases can be tested apart.
    bool LoadOrderByKey(int key, WebOrderRecord& r) override {
        if (!databaseUp)
            return false;
        if (auto it = stored.find(key); it != stored.end())
            r = it->second;
        return true;
    }
    // Draining is part of the read: the next call returns only what was posted since. A test that
    // needs the sockets has to look at `posted` before calling this.
    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        for (auto& p : posted) t.push_back(p.second);
        posted.clear();
        return t;
    }
};

// A parse failure is recorded but does not stop the test; the message shows the text that failed.
Json::Value Parsed(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
    return v;
}

// A zakaz of 0 means no order has been made of the request yet. The price of 150 differs on
// purpose from the 350.00 of HeldOrder, so an expected text shows which of the two records it was
// taken from.
WebOrderRecord Request(int key, int client, int zakaz = 0) {
    WebOrderRecord r;
    r.UniKey = key;
    r.PhoneKey = client;
    r.Zakaz = zakaz;
    r.WebStateName = "Поиск такси";
    r.Price = 150;
    r.AddressFrom = "Ленина";
    r.HouseFrom = "5";
    r.AddressTo = "Мира";
    r.HouseTo = "10";
    r.GeoRegionFrom = 1;
    r.GeoRegionTo = 2;
    return r;
}

// The price is held both as text and as a number. The case that changes only the text to "400.00"
// expects exactly that text in the push.
ZakazRecord HeldOrder(int key, int driver) {
    ZakazRecord z;
    z.UniKey = key;
    z.Driver = driver;
    z.Price = "350.00";
    z.PriceValue = 350;
    z.TIMETOCLIENT = 7;
    z.DiscountString = "-10%";
    z.TaxiName = "Такси 1";
    z.FullTrace = "Ленина 5 - Мира 10";
    return z;
}

// The three name parts are expected back joined by spaces in the order FA, IM, OT, as the DFN
// field.
DriverRecord Driver(int key) {
    DriverRecord d;
    d.UniKey = key;
    d.FA = "Иванов";
    d.IM = "Иван";
    d.OT = "Иванович";
    d.GOV_NUMBER = "А123ВС";
    d.DriverPhone = "89001234567";
    d.DriverPhotoKey = 11;
    return d;
}

class WebOrdersPushTest : public ::testing::Test {
  protected:
    // Client 77 is of type 4, which gets updates but no list when a new order appears. Order 300
    // points at driver 9, so a request with Zakaz 300 leads to the driver's fields. The table test
    // calls this again by hand for each of its cases.
    void SetUp() override {
        host.clients[77] = {77, 4, 501};
        host.drivers[9] = Driver(9);
        host.orders[300] = HeldOrder(300, 9);
    }
    // One reload pass with the given open list; the texts it queued.
    std::vector<std::string> Pass(std::vector<WebOrderRecord> open) {
        host.open = std::move(open);
        // A false result means the reload failed, so this helper suits only passes with the
        // database up; the failure test calls the cache directly.
        EXPECT_TRUE(orders.ProcessUpdateOrdersList());
        return host.Texts();
    }
    // Must stay declared before `orders`, which is constructed with a reference to it: members are
    // built in this order and destroyed in reverse.
    FakeHost host;
    WebOrders orders{host};
};

// Each case changes one thing between two passes; the second pass pushes exactly this.
struct ChangeCase {
    const char* name;
    bool held;  // the drivers' server holds the order made of the request
    // May edit the row, the host or both. The row is changed in place, and the same changed row is
    // fed to the third pass.
    std::function<void(WebOrderRecord& row, FakeHost& host)> change;
    // Compared as whole strings, so the order of the JSON fields and the number format are checked
    // along with the values.
    std::vector<std::string> pushed;
};

TEST_F(WebOrdersPushTest, ASecondPassPushesOnlyWhatChanged) {
    // The empty expectations matter as much as the texts: a new photo key alone, or a discount
    // text that goes from "-10%" to "-20%" and keeps its length of four, is not a reason to push.
    // The photo key does travel when the driver himself changes.
    const std::vector<ChangeCase> cases = {
        {"nothing changed", false, [](WebOrderRecord&, FakeHost&) {}, {}},
        {"nothing changed on an order the drivers' server holds",
         true,
         [](WebOrderRecord&, FakeHost&) {},
         {}},
        {"the state",
         false,
         [](WebOrderRecord& r, FakeHost&) { r.WebStateName = "Машина в пути"; },
         {R"({"CMD":"ORUP","UniKeyWEB":"5","OrderStateWEBName":"Машина в пути"})"}},
        {"the price in the database",
         false,
         [](WebOrderRecord& r, FakeHost&) { r.Price = 200; },
         {R"({"CMD":"ORUP","UniKeyWEB":"5","Price":"200.00"})"}},
        {"the price of the held order",
         true,
         [](WebOrderRecord& r, FakeHost& h) { h.orders[300].Price = "400.00"; },
         {R"({"CMD":"ORUP","UniKeyWEB":"5","Price":"400.00"})"}},
        {"a driver takes the held order",
         true,
         [](WebOrderRecord&, FakeHost& h) {
             // The order moves to another driver whose surname, plate, phone and photo all differ
             // from driver 9. The first name and patronymic are the same, yet the whole joined
             // name is expected, since DFN is one field.
             h.orders[300].Driver = 8;
             h.drivers[8] = Driver(8);
             h.drivers[8].FA = "Петров";
             h.drivers[8].GOV_NUMBER = "В777ОР";
             h.drivers[8].DriverPhone = "89005550000";
             h.drivers[8].DriverPhotoKey = 12;
         },
         {R"({"CMD":"ORUP","UniKeyWEB":"5","DriverPhone":"89005550000","DFN":"Петров Иван Иванович",)"
          R"("GOV_NUMBER":"В777ОР","PHOTOKEY":"12"})"}},
        {"only the photo key",
         true,
         [](WebOrderRecord& r, FakeHost& h) { h.drivers[9].DriverPhotoKey = 99; },
         {}},
        {"a discount text of the same length",
         true,
         [](WebOrderRecord& r, FakeHost& h) { h.orders[300].DiscountString = "-20%"; },
         {}},
        {"the surname while names are not shown",
         true,
         [](WebOrderRecord& r, FakeHost& h) {
             // With names hidden, the changed surname still leads to a message, but it carries the
             // order key alone and no DFN.
             h.fioView = false;
             h.drivers[9].FA = "Сидоров";
         },
         {R"({"CMD":"ORUP","UniKeyWEB":"5"})"}},
        {"the refusing flag",
         false,
         [](WebOrderRecord& r, FakeHost&) { r.isRefusing = true; },
         {R"({"CMD":"ORUP","UniKeyWEB":"5","isRefusing":"1"})"}},
        {"the state of a client of type 6",
         false,
         [](WebOrderRecord& r, FakeHost& h) {
             // The state text changes exactly as in the earlier case that does push, so the client
             // type is what accounts for the silence.
             h.clients[77].ClientType = 6;
             r.WebStateName = "Машина в пути";
         },
         {}},
        {"a text with quotes",
         false,
         [](WebOrderRecord& r, FakeHost&) { r.WebStateName = "Ждёт \"у подъезда\"\\"; },
         {R"({"CMD":"ORUP","UniKeyWEB":"5","OrderStateWEBName":"Ждёт \"у подъезда\"\\"})"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns into the existing object, so the reference held by `orders` stays valid. SetUp()
        // then has to run again to put back the client, the driver and the held order that the
        // assignment wiped.
        host = FakeHost{};
        SetUp();
        // Every case uses order key 5. Without this the first pass would compare the new row with
        // the one left by the previous case and could push a difference.
        orders.Clear();
        // Zakaz 300 leads the cache to the held order and its driver; with 0 the request's own
        // fields are used.
        WebOrderRecord row = Request(5, 77, c.held ? 300 : 0);
        // The first pass only fills the cache: a client of type 4 is told nothing about an order
        // that is new.
        EXPECT_TRUE(Pass({row}).empty());
        c.change(row, host);
        EXPECT_EQ(Pass({row}), c.pushed);
        // Told once: the same state pushes nothing again.
        EXPECT_TRUE(Pass({row}).empty());
    }
}

TEST_F(WebOrdersPushTest, AnOrderThatLeavesPushesItsClosingAndTheListOnce) {
    Pass({Request(5, 77), Request(6, 77)});
    // Once the order is gone from the open list, its final state can come only from the one-order
    // read, so the closed row is placed there. EndPrice 180 differs from the Price of 150 to show
    // which one the closing message reports.
    WebOrderRecord closed = Request(5, 77);
    closed.isClosed = true;
    closed.EndPrice = 180;
    host.stored[5] = closed;
    // Order 5 is absent from this pass, order 6 is unchanged. The two texts are the closing of 5
    // and then the order list; order 6 adds none of its own.
    const auto texts = Pass({Request(6, 77)});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], R"({"CMD":"ORUP","UniKeyWEB":"5","isClosed":"1","Price":"180.00"})");
    const Json::Value list = Parsed(texts[1]);
    EXPECT_EQ(list["CMD"], "GETORDERS");
    // The list still counts the closed order, so it is built before the order is dropped from the
    // cache; the Find(5) below shows the drop has happened by the end of the pass.
    ASSERT_EQ(list["ORDERS"].size(), 2u);
    EXPECT_EQ(list["ORDERS"][0]["UniKeyWEB"], "5");
    EXPECT_EQ(list["ORDERS"][0]["isClosed"], "1");
    EXPECT_EQ(orders.Find(5), nullptr);
    ASSERT_NE(orders.Find(6), nullptr);
    EXPECT_TRUE(Pass({Request(6, 77)}).empty());
    EXPECT_EQ(orders.Size(), 1u);
}

TEST_F(WebOrdersPushTest, AnOrderThatLeavesUnseenOrFromAQuietClientIsDroppedSilently) {
    // Three different reasons for silence: client 78 has the quiet type 6, client 79 would be sent
    // lists as a type 5 but has socket 0, and client 80 of the third order is not known to the
    // host at all.
    host.clients[78] = {78, 6, 502};
    host.clients[79] = {79, 5, 0};
    Pass({Request(5, 78), Request(6, 79), Request(7, 80)});
    EXPECT_TRUE(Pass({}).empty());
    // Having nobody to tell must not keep an order in the cache.
    EXPECT_EQ(orders.Size(), 0u);
}

TEST_F(WebOrdersPushTest, AFailedReloadKeepsTheCache) {
    Pass({Request(5, 77)});
    host.databaseUp = false;
    // The failed read now returns an empty list together with false. If the result were ignored,
    // order 5 would look as if it had left and would be removed.
    host.open.clear();
    EXPECT_FALSE(orders.ProcessUpdateOrdersList());
    EXPECT_NE(orders.Find(5), nullptr);
    EXPECT_TRUE(host.Texts().empty());
}

TEST_F(WebOrdersPushTest, ANewOrderSendsTheListToAClientOfType5Only) {
    // Both clients have a socket and one new order each, so only the type decides: 5 gets the
    // list, 4 gets nothing.
    host.clients[77].ClientType = 5;
    host.clients[78] = {78, 4, 502};
    const auto texts = Pass({Request(5, 77), Request(6, 78)});
    // Pass() has already drained the texts, so `posted` is empty here and the checks work on the
    // returned copy.
    ASSERT_EQ(host.posted.size(), 0u);
    ASSERT_EQ(texts.size(), 1u);
    const Json::Value list = Parsed(texts[0]);
    EXPECT_EQ(list["CMD"], "GETORDERS");
    ASSERT_EQ(list["ORDERS"].size(), 1u) << "another client's order listed";
    EXPECT_EQ(list["ORDERS"][0]["UniKeyWEB"], "5");
}

TEST_F(WebOrdersPushTest, TheFullUpdateOfAHeldOrderNamesTheDriver) {
    // Add returns the cached record itself. Whatever adding it may have posted is drained on the
    // next line, so the checks below see only the explicit update.
    WebOrderRecord& r = orders.Add(Request(5, 77, 300));
    host.Texts();
    // The discount text travels only when its length changed, a full update or not.
    ASSERT_TRUE(orders.SendOrderUpdate(r, false, r));
    // Read before Texts() below, which clears the sockets along with the texts.
    EXPECT_EQ(host.posted.at(0).first, 501u);
    // The record is compared with itself, so nothing here is sent because it changed. The price is
    // the held order's 350.00, not the request's 150, and isDiscount is present without the
    // discount text.
    EXPECT_EQ(
        host.Texts().at(0),
        R"({"CMD":"ORUP","UniKeyWEB":"5","isClosed":"0","isReject":"0","isRefusing":"0",)"
        R"("OrderStateWEBName":"Поиск такси","isDiscount":"0","TIMETOCLIENT":"7",)"
        R"("Price":"350.00","DriverPhone":"89001234567","DFN":"Иванов Иван Иванович","GOV_NUMBER":"А123ВС",)"
        R"("PHOTOKEY":"11"})");
    // The client without a connection is told nothing.
    host.clients[77].BoundSocket = 0;
    EXPECT_FALSE(orders.SendOrderUpdate(r, false, r));
}

TEST_F(WebOrdersPushTest, TheOrderListShowsEachOrderAsTheDriversServerKnowsIt) {
    host.phoneView = false;
    // The second order has no Zakaz and is ordered for a set date, so one list shows both a held
    // order and one known only from the request.
    WebOrderRecord pre = Request(6, 77);
    pre.isPredvZakaz = true;
    pre.PredvDate = "15.12.2026";
    pre.PredvTime = "08:30";
    orders.Add(Request(5, 77, 300));
    orders.Add(pre);
    // Belongs to another client and must be neither listed nor counted.
    orders.Add(Request(7, 78));
    int count = 0;
    // `count` is an output: the number of orders listed, 2 of the 3 in the cache.
    const std::string list = orders.BuildOrdersList(77, count);
    EXPECT_EQ(count, 2);
    const Json::Value v = Parsed(list);
    ASSERT_EQ(v["ORDERS"].size(), 2u);
    const Json::Value& held = v["ORDERS"][0];
    EXPECT_EQ(held["Price"], "350.00");
    EXPECT_EQ(held["GOV_NUMBER"], "А123ВС");
    // With phoneView off the field is left out altogether instead of being sent empty; the name
    // and the plate have to stay.
    EXPECT_FALSE(held.isMember("DriverPhone"));
    EXPECT_EQ(held["DFN"], "Иванов Иван Иванович");
    // Regions are JSON numbers, while prices and flags such as isPredvZakaz are strings.
    EXPECT_EQ(held["GeoRegionFrom"], 1);
    EXPECT_EQ(held["isPredvZakaz"], "0");
    // The date is present only for an order with isPredvZakaz set.
    EXPECT_FALSE(held.isMember("PredvDate"));
    const Json::Value& own = v["ORDERS"][1];
    // Without a held order the route is put together from the request's own addresses. A held
    // order has its own text, which in HeldOrder has a dash between the two points.
    EXPECT_EQ(own["FullTrace"], "Ленина 5 Мира 10");
    EXPECT_EQ(own["Price"], "150.00");
    EXPECT_EQ(own["PredvTime"], "08:30");
    EXPECT_EQ(own["isPredvZakaz"], "1");
    // A client with no orders gets an empty array.
    const Json::Value none = Parsed(orders.BuildOrdersList(99, count));
    EXPECT_TRUE(none["ORDERS"].isArray());
    EXPECT_EQ(none["ORDERS"].size(), 0u);
    EXPECT_EQ(count, 0);
}

TEST_F(WebOrdersPushTest, TheOrderUpdateOfAnUncachedOrderIsGivenOnlyToItsOwner) {
    // Nothing is added to the cache in this test, so each answer has to come through the one-order
    // read.
    WebOrderRecord stored = Request(5, 77);
    stored.isReject = true;
    host.stored[5] = stored;
    EXPECT_EQ(orders.GetOrderUpdateJSON(5, 77),
              R"({"CMD":"ORUP","UniKeyWEB":"5","isClosed":"0","isReject":"1","isRefusing":"0",)"
              R"("OrderStateWEBName":"Поиск такси","Price":"150.00"})");
    // A stranger's key, an order that does not exist and a failed read all get this same answer,
    // so a caller cannot tell from it whether order 5 exists.
    const std::string unknown = R"({"CMD":"ORUP","UniKeyWEB":"0"})";
    EXPECT_EQ(orders.GetOrderUpdateJSON(5, 78), unknown);
    EXPECT_EQ(orders.GetOrderUpdateJSON(42, 77), unknown);
    host.databaseUp = false;
    EXPECT_EQ(orders.GetOrderUpdateJSON(5, 77), unknown);
}

// The insert of an order with a PIN, as the log would show it: everything but the PIN.
TEST(WebOrderCallTest, TheCallOfANewOrderNamesWhatWasGivenAndHidesThePIN) {
    // The request gives its numbers as strings and one latitude with a decimal comma. It has a
    // single address and a requirement without a value, which exercises the defaults checked
    // below.
    WebOrderRecord r;
    ASSERT_TRUE(mobgate::web::ParseNewOrder(
        r,
        std::string(
            R"({"CMD":"NEWORDER","PIN":"73519","LPSRC":"-1","PRICE":"0","GeoRegionFrom":"2",)"
            R"("Address":[{"Address":"Ленина","House":"5","LAT":"48,5","LON":"135.1"}],"REQI":[{"KEY":"3"}]})")));
    // The phone and the client key are not in the request; they are filled in separately before
    // the call is built.
    r.Phone = "79001112233";
    r.PhoneKey = 77;
    const std::string text = mobgate::web::NewOrderCall(r).text();
    EXPECT_EQ(text.find("73519"), std::string::npos) << text;
    // A request with a PIN uses variant 2 of the procedure; the same record with its PIN cleared
    // is expected to give variant 1 further down.
    EXPECT_NE(text.find("@R=2"), std::string::npos) << text;
    // One route point: no destination texts; no taxi service for -1, no price for 0.
    for (const char* absent : {"@AddressTo", "@HouseTo", "@LPSRC", "@PRICE", "@Driver", "@Rate"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in " << text;
    EXPECT_NE(text.find("@GeoRegionFrom=2"), std::string::npos) << text;
    // Unlike the destination texts, the destination latitude is passed even when there is no
    // second point, as 0.
    EXPECT_NE(text.find("@LatTo=0"), std::string::npos) << text;
    // Requirement rows need the key of the order they belong to, so it is passed in; 900 stands
    // for the key an insert would return. A requirement given without a value gets 0.
    const auto reqs = mobgate::web::RequirementCalls(r, 900);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].get("@ValueFrom").asDouble(), 0.0);
    EXPECT_EQ(reqs[0].get("@WEBOrderKey").asInt(), 900);
    // Without a PIN the order is the plain insert.
    r.PIN.clear();
    EXPECT_NE(mobgate::web::NewOrderCall(r).text().find("@R=1"), std::string::npos);
    // A request that is no object is no order.
    WebOrderRecord none;
    // Valid JSON of the wrong kind and text that is not JSON are both refused through the return
    // value.
    EXPECT_FALSE(mobgate::web::ParseNewOrder(none, std::string("[1,2]")));
    EXPECT_FALSE(mobgate::web::ParseNewOrder(none, std::string("{oops")));
}

// The database side: a passenger's order written, listed, followed through the order
// made of it, and closed; what another passenger's key can do to it.
class WebOrdersDatabaseTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        // Each test gets its own database, so rows, counts and state changes do not carry over
        // from one test to the next.
        database = std::make_unique<dorvik::test::TestDatabase>(GetParam(), true, true);
        conn = database->connect();
        // The UniKey of a BLACKLIST row is what the orders carry as PhoneKey. `owner` is the
        // passenger NewOrder writes orders for, `stranger` an existing passenger who owns none of
        // them.
        owner = Insert("INSERT INTO BLACKLIST (NUMTEL, Word1) VALUES ('79001112233', 'x') RETURNING UniKey");
        stranger =
            Insert("INSERT INTO BLACKLIST (NUMTEL, Word1) VALUES ('79004445566', 'y') RETURNING UniKey");
    }
    // The statement has to end with RETURNING UniKey, since the key is read from the result row.
    long long Insert(const std::string& sql) { return conn->query(sql)["UniKey"].asInt(); }
    // Gives -1 both when there is no row and when the value is NULL, so a comparison with -1 below
    // means that no value was stored.
    long long Scalar(const std::string& sql, const std::vector<db::Value>& params = {}) {
        auto rs = conn->query(sql, params);
        return rs.empty() || rs.row(0).at(0).isNull() ? -1 : rs.row(0).at(0).asInt();
    }
    // Takes a copy and overwrites the phone fields, so every order belongs to `owner` and the
    // caller's record can be reused. The order goes in first because the requirement calls need
    // the key it returns.
    int NewOrder(WebOrderRecord r) {
        r.PhoneKey = static_cast<int>(owner);
        r.Phone = "79001112233";
        db::Call c = mobgate::web::NewOrderCall(r);
        db::Recordset rs = conn->open(c);
        const int key = rs["OrderKey"].asInt32();
        for (db::Call& q : mobgate::web::RequirementCalls(r, key)) conn->execute(q);
        return key;
    }
    void Run(db::Call c) { conn->execute(c); }
    // Declared before the connection so that the connection is destroyed first.
    std::unique_ptr<dorvik::test::TestDatabase> database;
    std::unique_ptr<db::Connection> conn;
    long long owner = 0, stranger = 0;
};

TEST_P(WebOrdersDatabaseTest, AnOrderIsListedFollowsItsOrderAndLeavesWhenClosed) {
    WebOrderRecord r;
    // The quotes in the comment and the decimal commas in "350,5" and "48,5" are the risky parts:
    // the row must hold the comment unchanged and the numbers 350.5 and 48.5.
    ASSERT_TRUE(mobgate::web::ParseNewOrder(
        r, std::string(R"({"CMD":"NEWORDER","PIN":"1234","Comment":"у 'подъезда'","PRICE":"350,5",)"
                       R"("Address":[{"Address":"Ленина","House":"5","LAT":"48,5","LON":"135.1"},)"
                       R"({"Address":"Мира","House":"10"}],"REQI":[{"KEY":"1","VALUE":"2"},{"KEY":"2"}]})")));
    const int key = NewOrder(r);
    ASSERT_GT(key, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM WEBOrderRequirementLink WHERE WEBOrder = ?", {db::Value(key)}), 2);
    auto row = conn->query("SELECT PIN, Comment, Price, LatFrom, AddressTo FROM WEBOrders WHERE UniKey = ?",
                           {db::Value(key)});
    EXPECT_EQ(row["PIN"].asText(), "1234");
    EXPECT_EQ(row["Comment"].asText(), "у 'подъезда'");
    EXPECT_DOUBLE_EQ(row["Price"].asDouble(), 350.5);
    EXPECT_DOUBLE_EQ(row["LatFrom"].asDouble(), 48.5);
    EXPECT_EQ(row["AddressTo"].asText(), "Мира");

    // Reads the open list afresh on each call, so it reflects the updates made in between. An
    // empty result means the request is no longer open, not that its row is gone.
    auto find = [&]() -> std::optional<WebOrderRecord> {
        for (auto& o : mobgate::web::ReadOpenWebOrders(*conn))
            if (o.UniKey == key)
                return o;
        return std::nullopt;
    };
    auto listed = find();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->PhoneKey, owner);
    EXPECT_EQ(listed->HouseFrom, "5");
    EXPECT_NE(listed->DateCreate, 0);
    EXPECT_FLOAT_EQ(listed->Price, 350.5f);
    // The state a new request is shown in is that of order state 13.
    EXPECT_EQ(
        listed->WebStateName,
        conn->query(
                "SELECT WS.WebStateName FROM ZAKAZ_PLACE ZP JOIN WebState WS ON WS.UniKey = ZP.OrderWEBState "
                "WHERE ZP.ZPLACE = 13")["WebStateName"]
            .asText());

    // An operator makes an order of it: the request follows the order's state and price.
    const long long zakaz = Scalar("SELECT MIN(UniKey) FROM base WHERE ZAKAZPLACE <> 100");
    ASSERT_GT(zakaz, 0);
    // The price of 420 differs from the 350.5 asked for, so the next read shows that the linked
    // order's price replaces the passenger's own.
    conn->exec("UPDATE base SET ZAKAZPLACE = 8, Price = 420 WHERE UniKey = ?", {db::Value(zakaz)});
    conn->exec("UPDATE WEBOrders SET Zakaz = ? WHERE UniKey = ?", {db::Value(zakaz), db::Value(key)});
    listed = find();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->Zakaz, zakaz);
    EXPECT_FLOAT_EQ(listed->Price, 420.f);
    EXPECT_EQ(
        listed->WebStateName,
        conn->query(
                "SELECT WS.WebStateName FROM ZAKAZ_PLACE ZP JOIN WebState WS ON WS.UniKey = ZP.OrderWEBState "
                "WHERE ZP.ZPLACE = 8")["WebStateName"]
            .asText());

    // Only the linked order is changed, not the WEBOrders row; that alone takes the request off
    // the open list.
    conn->exec("UPDATE base SET ZAKAZPLACE = 100 WHERE UniKey = ?", {db::Value(zakaz)});
    EXPECT_FALSE(find());
    WebOrderRecord one;
    // Reading by key still finds the request after it has left the open list, which is how its
    // closing can be reported. Its EndPrice is the linked order's 420.
    ASSERT_TRUE(mobgate::web::ReadWebOrder(*conn, key, one));
    EXPECT_TRUE(one.isClosed);
    EXPECT_FLOAT_EQ(one.EndPrice, 420.f);
    WebOrderRecord none;
    // Here a missing row is reported as false, while the test host above answers true for one.
    EXPECT_FALSE(mobgate::web::ReadWebOrder(*conn, key + 1000, none));
}

TEST_P(WebOrdersDatabaseTest, OnlyValuesThatStandAreWritten) {
    // A disabled taxi service, an unknown order source and a tariff that is no web tariff of
    // the chosen service are left out; a price of 0 is none.
    const long long lpsrc =
        Insert("INSERT INTO LPSrc (LPSrcName, isEnabled) VALUES ('Выкл', 0) RETURNING UniKey");
    const long long rate = Scalar("SELECT MIN(UniKey) FROM Rates");
    WebOrderRecord r;
    r.LPSRC = static_cast<int>(lpsrc);
    r.OrderSrc = 99999;
    // The tariff is an existing one, so whether it is stored depends on its flags and on the taxi
    // service, not on a bad key.
    r.Rate = static_cast<int>(rate);
    const int key = NewOrder(r);
    auto row = conn->query("SELECT LPSrc, OrderSrc, Rate, Price, PIN FROM WEBOrders WHERE UniKey = ?",
                           {db::Value(key)});
    EXPECT_TRUE(row["LPSrc"].isNull());
    EXPECT_TRUE(row["OrderSrc"].isNull());
    EXPECT_TRUE(row["Price"].isNull());
    EXPECT_TRUE(row["PIN"].isNull());
    // Without a taxi service an enabled web tariff stands.
    EXPECT_EQ(
        row["Rate"].isNull() ? 0 : row["Rate"].asInt(),
        Scalar("SELECT COUNT(*) FROM Rates WHERE UniKey = ? AND isEnabled = 1 AND COALESCE(isWEB, 1) = 1",
               {db::Value(rate)}) > 0
            ? rate
            : 0);
    // With an enabled service, only a tariff linked to it.
    const long long on =
        Insert("INSERT INTO LPSrc (LPSrcName, isEnabled) VALUES ('Вкл', 1) RETURNING UniKey");
    r.LPSRC = static_cast<int>(on);
    // The service is valid now but has no link to the tariff, so the order is written without one;
    // -1 is how Scalar reports that NULL.
    const int unlinked = NewOrder(r);
    EXPECT_EQ(Scalar("SELECT Rate FROM WEBOrders WHERE UniKey = ?", {db::Value(unlinked)}), -1);
    // Meets both conditions at once: the tariff is an enabled web tariff, and it is linked to the
    // service. The same record then keeps its tariff.
    conn->exec("UPDATE Rates SET isEnabled = 1, isWEB = 1 WHERE UniKey = ?", {db::Value(rate)});
    conn->exec("INSERT INTO LPSrcRateLink (LPSrc, Rate) VALUES (?, ?)", {db::Value(on), db::Value(rate)});
    const int linked = NewOrder(r);
    EXPECT_EQ(Scalar("SELECT Rate FROM WEBOrders WHERE UniKey = ?", {db::Value(linked)}), rate);
    EXPECT_EQ(Scalar("SELECT LPSrc FROM WEBOrders WHERE UniKey = ?", {db::Value(linked)}), on);
}

TEST_P(WebOrdersDatabaseTest, AnotherPassengersKeyChangesNothing) {
    const int key = NewOrder(WebOrderRecord{});
    const long long zakaz = Scalar("SELECT MIN(UniKey) FROM base WHERE ZAKAZPLACE <> 100");
    ASSERT_GT(zakaz, 0);
    // Gives the order a driver and state 3, so the procedures have something to act on and a
    // refused call can be told from one with nothing to do.
    conn->exec("UPDATE base SET ZAKAZPLACE = 3, Driver = (SELECT MIN(UniKey) FROM DRIVERS) WHERE UniKey = ?",
               {db::Value(zakaz)});
    conn->exec("UPDATE WEBOrders SET Zakaz = ? WHERE UniKey = ?", {db::Value(zakaz), db::Value(key)});
    // Builds one call for either passenger, so the two rounds below differ only in the phone key.
    // The key passed is that of the web request in both branches, even where the parameter is
    // named @Zakaz.
    auto call = [&](const char* procedure, int r, long long phone) {
        db::Call c(procedure);
        c.set("@R", r).set("@PhoneKey", phone);
        if (std::string(procedure) == "P_ARobot")
            c.set("@Zakaz", key);
        else
            c.set("@OrderKey", key);
        if (std::string(procedure) == "P_Review")
            c.set("@ReviewRating", 2).set("@ReviewText", "плохо");
        if (r == proc::P_WEB_NEW::CallDriver)
            c.set("@Comment", "client call 79001112233");
        return c;
    };
    // The checks below use these positions: 0 the reject flag, 1 the rating, 2 the order's state,
    // 3 its history rows, 4 the robot calls, 5 the driver's reviews.
    auto state = [&] {
        return std::vector<long long>{
            Scalar("SELECT isReject FROM WEBOrders WHERE UniKey = ?", {db::Value(key)}),
            Scalar("SELECT ReviewRating FROM WEBOrders WHERE UniKey = ?", {db::Value(key)}),
            Scalar("SELECT ZAKAZPLACE FROM base WHERE UniKey = ?", {db::Value(zakaz)}),
            Scalar("SELECT COUNT(*) FROM HISTORY WHERE BaseKey = ?", {db::Value(zakaz)}),
            Scalar("SELECT COUNT(*) FROM ARobot"),
            Scalar("SELECT COUNT(*) FROM DriverReview WHERE OrderKey = ?", {db::Value(zakaz)})};
    };
    // Taken once, before any call. Since the stranger's calls must change nothing, it also serves
    // as the baseline for the owner's calls.
    const auto before = state();
    for (auto [procedure, r] :
         std::vector<std::pair<const char*, int>>{{"P_WEB_NEW", proc::P_WEB_NEW::CallDriver},
                                                  {"P_WEB_NEW", proc::P_WEB_NEW::CannotSeeCar},
                                                  {"P_Review", proc::P_Review::Passenger},
                                                  {"P_ARobot", proc::P_ARobot::CallDriver},
                                                  {"P_WEB_NEW", proc::P_WEB_NEW::Cancel}}) {
        SCOPED_TRACE(std::string(procedure) + " " + std::to_string(r));
        // The calls are expected to run without an error and simply have no effect, so the proof
        // lies in comparing the whole state, not in a failure.
        Run(call(procedure, r, stranger));
        EXPECT_EQ(state(), before);
    }
    // The owner's own calls do what they say, in turn.
    Run(call("P_WEB_NEW", proc::P_WEB_NEW::CallDriver, owner));
    // The owner's calls build on each other: the state goes from 3 to 7 and, with the cancel, to
    // 4. The cancel comes last because it rejects the request the other calls act on.
    EXPECT_EQ(state()[3], before[3] + 1);
    Run(call("P_WEB_NEW", proc::P_WEB_NEW::CannotSeeCar, owner));
    EXPECT_EQ(state()[2], 7);
    Run(call("P_Review", proc::P_Review::Passenger, owner));
    EXPECT_EQ(state()[1], 2);
    EXPECT_EQ(state()[5], before[5] + 1);
    Run(call("P_ARobot", proc::P_ARobot::CallDriver, owner));
    EXPECT_EQ(state()[4], before[4] + 1);
    // The call was given the request's key, but the row holds the key of the order made of it, so
    // the procedure has looked up the link.
    EXPECT_EQ(Scalar("SELECT MAX(Zakaz) FROM ARobot WHERE CallType = 12"), zakaz);
    Run(call("P_WEB_NEW", proc::P_WEB_NEW::Cancel, owner));
    EXPECT_EQ(state()[0], 1);
    EXPECT_EQ(state()[2], 4);
}

TEST_P(WebOrdersDatabaseTest, ThePINVerdictNamesWhyACodeCannotPay) {
    // An empty string means no objection to the code, whether the procedure returned no row or a
    // NULL error.
    auto verdict = [&](const std::string& code) {
        db::Call c("P_PackCodes");
        c.set("@R", proc::P_PackCodes::PassengerAsks).set("@Code", code);
        db::Recordset rs = conn->open(c);
        return rs.empty() || rs["PINError"].isNull() ? std::string() : rs["PINError"].asText();
    };
    // The contract is inserted with ContractEnabled 0, and the first step still expects no error
    // from the verdict.
    const long long contract = Insert(
        "INSERT INTO Contracts (LegalPerson, Num, ContractEnabled) VALUES (1, 'W-1', 0) RETURNING UniKey");
    const long long packKey =
        conn->query("INSERT INTO CodePacks (Contract, PackEnabled) VALUES (?, 1) RETURNING UniKey",
                    {db::Value(contract)})["UniKey"]
            .asInt();
    const long long code =
        conn->query("INSERT INTO PackCodes (Pack, Code) VALUES (?, '90417') RETURNING UniKey",
                    {db::Value(packKey)})["UniKey"]
            .asInt();
    // The steps add up, each running on what the previous one left. In the last one the code is
    // both used and in a disabled pack, so its text shows that the block is named ahead of the
    // use.
    const std::vector<std::pair<std::function<void()>, std::string>> steps = {
        {[] {}, ""},
        {[&] { conn->exec("UPDATE PackCodes SET isUsed = 1 WHERE UniKey = ?", {db::Value(code)}); },
         "PIN код уже использован"},
        {[&] { conn->exec("UPDATE CodePacks SET PackEnabled = 0 WHERE UniKey = ?", {db::Value(packKey)}); },
         "PIN код заблокирован"},
    };
    for (const auto& [change, expected] : steps) {
        change();
        EXPECT_EQ(verdict("90417"), expected);
    }
    // A code with no row has a message of its own, distinct from those for used and blocked codes.
    EXPECT_EQ(verdict("no-such-code"), "Введенный PIN код не существует!");
}

// Runs each database test once per backend and puts the backend's name in the test name, so a
// failure shows which one it came from.
INSTANTIATE_TEST_SUITE_P(Backends, WebOrdersDatabaseTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
