// The drivers' server with an exchange connection to the test exchange server, on both
// backends: directories and tariffs kept, own orders published, partners' orders saved,
// accepted, refused and timed out, the queued commands, and a connection switched off.
#include <gtest/gtest.h>

#include "database/procedures/codes/P_ZakazType.h"
#include "database/procedures/codes/P_Zemba.h"
#include "mobgate/tests/exchange_server.h"
#include "mobgate/tests/server_fixture.h"

namespace mobgate::testing {
namespace {

namespace db = dorvik::db;
namespace test = dorvik::test;

// The login hash for the challenge string handed to the test exchange below and the password
// written into ZembaExchange. The three belong together: change the challenge or the password and
// the hash has to be worked out again.
constexpr const char* kSecretHash = "AD0597F760C3F37AED3DEC81EB0C9A52";

// Each test starts with a logged-in exchange client and with the seeded orders in the server's
// cache. The tests reach the cache through Step and carry values out of it by reference.
class ExchangeOrdersTest : public ServerFixture {
  protected:
    // The order matters: the test exchange comes first because its port goes into the connection's
    // row, and the directories are set before the server starts because they answer the login.
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        exchange = std::make_unique<TestExchangeServer>("Xq7Rnd", "office", kSecretHash);
        Json::Value dirs;
        dirs["CityDirectory"]["77"] = "москва";  // differs from the table in letter case only
        dirs["CityDirectory"]["501"] = "Казань";
        dirs["CarrierTypeDirectory"]["1"] = "Легковой автомобиль";
        dirs["CarrierTypeDirectory"]["9"] = "Автобус";
        dirs["OrderStatusDirectory"]["1"] = "Новый";
        Json::Value& partner = dirs["ClientDbDirectory"]["77"];
        partner["ClientId"] = 77;
        partner["ShortName"] = "Такси Партнёр";
        partner["Comment"] = "+7(495)555-77-77";
        // The quotes in this name must come back unchanged from the database, so a statement built
        // by plain concatenation would break on it.
        Json::Value& kazan = dirs["ClientDbDirectory"]["300"];
        kazan["ClientId"] = 300;
        kazan["ShortName"] = "Казань 'Такси'";
        kazan["Comment"] = "+7 843 000";
        exchange->SetDirectories(dirs);
        // The counter is shared by all clients in the process. Without the reset, numbers used up
        // by an earlier test would make the first command after the login something other than 1.
        TZembaClientBase::ResetCommandCounter(1);
        // The seeded orders are told apart by ZembaKey: 8201 to 8203 are partners' with state 0,
        // 8204 is our own with state 1. The two unpublished ones are found by phone, and their
        // pre-order time carries 50 seconds on purpose, to show what happens to them when it is
        // sent.
        StartServer([this] {
            // RequestOrderTimeOut = 10 is the limit that the driver's take test steps up to, 9
            // seconds and then 1 more.
            conn->exec(
                "UPDATE ZembaExchange SET isEnabled = 1, ServerAddress = '127.0.0.1', ServerPort = ?, "
                "UserName = 'office', UserPassword = 'secret', RequestOrderTimeOut = 10 WHERE UEKey = 1",
                {db::Value(exchange->port())});
            // Partners' orders our drivers may take, and our own one a partner accepted.
            for (const auto& [key, own, state] : {std::tuple{8201, 0, 0}, std::tuple{8202, 0, 0},
                                                  std::tuple{8203, 0, 0}, std::tuple{8204, 1, 1}})
                conn->exec(
                    "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, StreetFrom, HouseFrom, Phone, Price, "
                    "PriceFull, "
                    "DateIn, LASTUPDATE, isOwn, ZembaKey, ZembaExchange, ZembaOrderState) "
                    "VALUES (1, 1, 'Тверская ул.', '1', '+79160000000', 300, 300, ?, ?, ?, ?, 1, ?)",
                    {db::Value(db::Now()), db::Value(db::Now()), db::Value(own), db::Value(key),
                     db::Value(state)});
            // Own orders without a driver, not on the exchange yet.
            for (const char* phone : {"+79160008301", "+79160008302"})
                conn->exec(
                    "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, StreetFrom, HouseFrom, Phone, Price, "
                    "PriceFull, "
                    "DateIn, LASTUPDATE, isPredv, PREDV_DATETIME) "
                    "VALUES (1, 1, 'Садовая ул.', '2', ?, 250.5, 250.5, ?, ?, 1, '2026-07-01 14:35:50')",
                    {db::Value(phone), db::Value(db::Now()), db::Value(db::Now())});
        });
        ASSERT_TRUE(WaitUntil([&] { return exchange->LoggedIn(); }));
        // Loads the orders inserted above into the cache, where ByExchangeKey and the phone
        // searches look for them.
        Step([](k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
        // The exchange can see the login before the client has marked itself connected, so both
        // sides are waited for. The emptiness check comes first because it guards the index.
        ASSERT_TRUE(WaitUntil([&] {
            bool up = false;
            Step([&](k_mobgate& s) {
                up = !s.Exchange().Clients().empty() && s.Exchange().Clients()[0]->IsConnected();
            });
            return up;
        }));
    }
    // The base teardown runs while the test exchange still exists, so a client on its way out does
    // not meet a destroyed peer.
    void TearDown() override {
        ServerFixture::TearDown();
        exchange.reset();
    }
    // Picks the commands received so far with this CommandCode, in the order they arrived. The
    // result is a copy taken at the moment of the call, so a wait has to call it again each time
    // round.
    std::vector<Json::Value> Sent(int code) {
        std::vector<Json::Value> out;
        for (const Json::Value& c : exchange->Commands())
            if (c["CommandCode"].asInt() == code)
                out.push_back(c);
        return out;
    }
    // Scans the cached orders and gives nullptr when none has the key. The pointer leads into the
    // cache, so look the order up again in each Step instead of keeping it.
    ZakazRecord* ByExchangeKey(k_mobgate& s, int key) {
        for (ZakazRecord& z : s.Distribution().Orders())
            if (z.ZembaKey == key)
                return &z;
        return nullptr;
    }
    std::unique_ptr<TestExchangeServer> exchange;
};

TEST_P(ExchangeOrdersTest, DirectoriesAreMergedAndTariffsAskedAndStored) {
    // Two services times two cities.
    ASSERT_TRUE(WaitUntil(
        [&] { return Scalar("SELECT COUNT(*) FROM ZembaTariff WHERE TariffPublisherFixed = 12.5") == 4; }));
    // The four stored rows show that the answers have arrived, so this can be checked without
    // waiting. Exactly four means that each pair of service and city was asked for once.
    EXPECT_EQ(Sent(9).size(), 4u);
    for (const Json::Value& c : Sent(9)) EXPECT_EQ(c["Acceptor"].asInt(), -1);
    // The stored name follows the delivery even when only the letter case differs, so the
    // comparison behind the merge must not ignore case.
    EXPECT_EQ(Text("SELECT CityName FROM ZembaCity WHERE CityId = 77"), "москва");
    EXPECT_EQ(Text("SELECT CityName FROM ZembaCity WHERE CityId = 501"), "Казань");
    EXPECT_EQ(Text("SELECT CarrierTypeName FROM ZembaCarrierType WHERE CarrierType = 9"), "Автобус");
    EXPECT_EQ(Text("SELECT TaxiName FROM ZembaTaxi WHERE ClientId = 300 AND ZembaExchange = 1"),
              "Казань 'Такси'");
    // Partner 77 must be a single row after the merge; a second one would mean that the delivery
    // was added beside a known service.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZembaTaxi WHERE ClientId = 77"), 1);
    // 20.75, like the 12.5 above, is an exact binary fraction, so comparing for equality is sound.
    EXPECT_EQ(
        Real("SELECT TariffServiceReturnForeit FROM ZembaTariff WHERE Publisher = 300 AND CityId = 501"),
        20.75);
    // The login carried 0; the numbered commands after it start at 1.
    const auto commands = exchange->Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0]["CommandId"].asInt(), 0);
    EXPECT_EQ(commands[1]["CommandId"].asInt(), 1);
}

// The first order is accepted and gets the exchange's key; the second is refused, keeps key 0 and
// has the reason written to its history.
TEST_P(ExchangeOrdersTest, OwnOrdersArePublishedAndLinkedOrGetTheReason) {
    // Keys are kept here, not pointers, and each later Step finds the order again by its key.
    std::vector<int> keys;
    Step([&](k_mobgate& s) {
        for (ZakazRecord& z : s.Distribution().Orders())
            if (z.Phone.rfind("+7916000830", 0) == 0)
                keys.push_back(z.UniKey);
    });
    ASSERT_EQ(keys.size(), 2u);
    Step([&](k_mobgate& s) { s.Exchange().Publish(*s.Distribution().Orders().Find(keys[0])); });
    // The test exchange numbers an accepted order 700000 plus our UniKey, so order 12 would be
    // linked as 700012. Seeing that key in base proves that the answer was matched to the right
    // order and written.
    ASSERT_TRUE(WaitUntil([&] {
        return Scalar("SELECT ZembaKey FROM base WHERE UniKey = ?", {db::Value(keys[0])}) == 700000 + keys[0];
    }));
    const Json::Value insert = Sent(1).at(0);
    EXPECT_EQ(insert["CommandStr"].asString(), "DVZCommand_InsertOrder");
    EXPECT_EQ(insert["UniKey"].asInt(), keys[0]);
    EXPECT_EQ(insert["TimeToLiveSec"].asInt(), 120);
    EXPECT_EQ(insert["StatusId"].asInt(), -1);
    // Texts that the order leaves empty still have to go out as strings, not as null and not left
    // out.
    for (const char* text :
         {"StreetFrom", "AdditionalFrom", "StreetTo", "AdditionalTo", "ClientPhone", "Comment"})
        EXPECT_TRUE(insert[text].isString()) << text;
    // JsonCpp's isDouble accepts whole numbers too, so a coordinate of 0 passes; what fails is a
    // text, a null or an absent member.
    for (const char* real : {"LatitudeFrom", "LongitudeFrom", "LatitudeTo", "LongitudeTo", "Price"})
        EXPECT_TRUE(insert[real].isDouble()) << real;
    // The seeded 14:35:50 must go out as 14:35:00 local time, an unsigned count of seconds.
    EXPECT_TRUE(insert["PreliminaryTime"].isUInt());
    // The pre-order's local time to the minute, under the zone's daylight-saving rules.
    EXPECT_EQ(static_cast<std::time_t>(insert["PreliminaryTime"].asUInt()),
              db::DateTime::FromCivil(2026, 7, 1, 14, 35, 0).ToLocalTime());
    EXPECT_NEAR(insert["Price"].asDouble(), 250.5, 1e-4);

    // From here on, command code 1 is answered with status 4 and this text. It has to be set
    // before the order is published, or the usual acceptance could come first.
    exchange->SetAnswer(1, 4, "нет такого города");
    Step([&](k_mobgate& s) { s.Exchange().Publish(*s.Distribution().Orders().Find(keys[1])); });
    ASSERT_TRUE(WaitUntil([&] {
        return Scalar("SELECT COUNT(*) FROM HISTORY WHERE BaseKey = ? AND ACTIONNAME = ?",
                      {db::Value(keys[1]), db::Value("Биржа не приняла заказ: нет такого города")}) == 1;
    }));
    EXPECT_EQ(Scalar("SELECT ZembaKey FROM base WHERE UniKey = ?", {db::Value(keys[1])}), 0);
}

// Follows one order through three tables: the offer lands in ZembaOrder, the accept waits in
// ZembaCommand, and the exchange's answer brings the order into base.
TEST_P(ExchangeOrdersTest, APartnersOrderIsSavedAndAcceptedFromTheJournal) {
    Json::Value offer;
    offer["reason"] = 3;
    offer["OrderId"] = 8101;
    offer["Price"] = 349.99;
    offer["StreetFrom"] = "Улица \"Кавычки\" и 'апостроф'";
    offer["Comment"] = "№1 №2";
    offer["Publisher"] = 77;
    offer["CityIdFrom"] = 77;
    offer["Acceptor"] = -1;
    // A time of 0 means no pre-order and has to be stored as NULL, while the WriteTime below is a
    // real moment and must be kept.
    offer["PreliminaryTime"] = 0;
    offer["WriteTime"] = 1767000000;
    exchange->SendBlock(offer);
    ASSERT_TRUE(
        WaitUntil([&] { return Scalar("SELECT COUNT(*) FROM ZembaOrder WHERE OrderId = 8101") == 1; }));
    // The comparison is exact: the float nearest to 349.99, about 349.98999, would fail here if it
    // were merely widened to a double.
    EXPECT_EQ(Real("SELECT PRICE FROM ZembaOrder WHERE OrderId = 8101"), 349.99);
    EXPECT_EQ(Text("SELECT StreetFrom FROM ZembaOrder WHERE OrderId = 8101"),
              "Улица \"Кавычки\" и 'апостроф'");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZembaOrder WHERE OrderId = 8101 AND PreliminaryTime IS NULL "
                     "AND AcceptTime IS NULL AND WriteTime IS NOT NULL"),
              1);

    // The operator's accept, as the journal queues it: without a connection.
    db::Call accept("P_Zemba");
    // Command 0 is the accept and goes out as command code 3. The call only leaves a row in the
    // queue; nothing is sent until RunQueuedCommands reads it.
    accept.set("@R", proc::P_Zemba::OrderCommand)
        .set("@Command", 0)
        .set("@StatusId", db::Value())
        .set("@OrderId", 8101);
    conn->execute(accept);
    Step([](k_mobgate& s) { s.Exchange().RunQueuedCommands(); });
    ASSERT_TRUE(WaitUntil([&] {
        return Scalar("SELECT COUNT(*) FROM base WHERE ZembaKey = 8101 AND ZembaOrderState = 1") == 1;
    }));
    EXPECT_EQ(Sent(3).at(0)["OrderId"].asInt(), 8101);
    // The order's row in base can appear before the queue row is gone, so pending writes are
    // waited for before the count.
    Written();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZembaCommand WHERE OrderId = 8101"), 0);
}

// Covers the three ends of a take, each on an order of its own: 8201 is confirmed, 8202 refused
// and 8203 never answered.
TEST_P(ExchangeOrdersTest, ADriversTakeWaitsForTheExchange) {
    int driver = 0;
    Step([&](k_mobgate& s) {
        ASSERT_FALSE(s.Drivers()->empty());
        driver = s.Drivers()->front().UniKey;
        ZakazRecord* z = ByExchangeKey(s, 8201);
        ASSERT_NE(z, nullptr);
        // The driver is put into the cached order before the call, and false means that he has to
        // wait. His name reaches base only with the exchange's consent.
        z->Driver = driver;
        EXPECT_FALSE(s.Exchange().AcceptOrReturn(*z));  // not yet: asked of the exchange
    });
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT Driver FROM base WHERE ZembaKey = 8201") == driver; }));
    EXPECT_EQ(Scalar("SELECT ZembaOrderState FROM base WHERE ZembaKey = 8201"), 1);

    // Accepts, command code 3, are now refused with status 5.
    exchange->SetAnswer(3, 5, "занят");
    Step([&](k_mobgate& s) {
        ZakazRecord* z = ByExchangeKey(s, 8202);
        ASSERT_NE(z, nullptr);
        z->Driver = driver;
        s.Exchange().AcceptOrReturn(*z);
    });
    ASSERT_TRUE(
        WaitUntil([&] { return Scalar("SELECT ZembaOrderState FROM base WHERE ZembaKey = 8202") == 4; }));
    // A refusal must take the driver out of the cached order as well as out of the table, or the
    // server would go on treating the order as his.
    Step([&](k_mobgate& s) { EXPECT_EQ(ByExchangeKey(s, 8202)->Driver, 0); });
    // COALESCE lets NULL and 0 both count as no driver.
    EXPECT_EQ(Scalar("SELECT COALESCE(Driver, 0) FROM base WHERE ZembaKey = 8202"), 0);

    // No answer: withdrawn once the connection's time-out has passed, not before.
    exchange->SetSilent(3);
    // The clock stops before the take, so the take's start is exact and the steps of 9 and 1
    // seconds land on either side of the limit.
    FreezeClock();
    Step([&](k_mobgate& s) {
        ZakazRecord* z = ByExchangeKey(s, 8203);
        z->Driver = driver;
        s.Exchange().AcceptOrReturn(*z);
    });
    Advance(9);
    Step([&](k_mobgate& s) {
        s.Exchange().DropUnansweredTakes();
        EXPECT_NE(ByExchangeKey(s, 8203)->ZAKAZPLACE, 100);
    });
    // The tenth second is already too late: the limit is inclusive, and an order waiting for
    // exactly 10 seconds is withdrawn to place 100.
    Advance(1);
    Step([&](k_mobgate& s) {
        s.Exchange().DropUnansweredTakes();
        EXPECT_EQ(ByExchangeKey(s, 8203)->ZAKAZPLACE, 100);
    });
    ASSERT_TRUE(
        WaitUntil([&] { return Scalar("SELECT ZAKAZPLACE FROM base WHERE ZembaKey = 8203") == 100; }));
    EXPECT_EQ(Scalar("SELECT ZembaOrderState FROM base WHERE ZembaKey = 8203"), 4);
}

// TakeAllowed is tried on records built by hand, so the answer depends only on the fields set here
// and on which connections exist.
TEST_P(ExchangeOrdersTest, TakesTheExchangeCannotCompleteAreRefused) {
    Step([&](k_mobgate& s) {
        struct Case {
            bool own;
            int state;
            // The key of the exchange connection. Connection 1 is running; 42 belongs to none, so
            // there is nobody to ask and the take is refused.
            int exchange;
            bool allowed;
        };
        // State 1 is read according to the owner: our own order in that state has gone to a
        // partner and is refused to our drivers, while a partner's order in the same state is ours
        // to carry. State 4 closes our own order too.
        for (const Case& k : {Case{true, 1, 1, false}, Case{false, 1, 1, true}, Case{true, 0, 1, true},
                              Case{false, 0, 1, true}, Case{false, 0, 42, false}, Case{true, 4, 1, false}}) {
            ZakazRecord z;
            z.UniKey = 1;
            z.ZembaKey = 99;
            z.isOwn = k.own;
            z.ZembaOrderState = k.state;
            z.ZembaExchange = k.exchange;
            EXPECT_EQ(s.Exchange().TakeAllowed(z), k.allowed) << k.own << " " << k.state << " " << k.exchange;
        }
        // An order without an exchange key needs no consent: it may be taken, and AcceptOrReturn
        // gives true at once.
        ZakazRecord plain;
        EXPECT_TRUE(s.Exchange().TakeAllowed(plain));
        EXPECT_TRUE(s.Exchange().AcceptOrReturn(plain));
    });
}

// Reason 4 closes an offer in ZembaOrder, reason 5 updates an order in base, and reasons 10 and 11
// bring partial data that is compared with the cache first.
TEST_P(ExchangeOrdersTest, StatesFromTheExchangeReachTheOrders) {
    Json::Value taken;
    taken["reason"] = 4;
    taken["OrderId"] = 9001;
    exchange->SendBlock(taken);
    Json::Value state;
    state["reason"] = 5;
    state["OrderId"] = 5001;
    state["ZembaOrderState"] = 1;
    state["Acceptor"] = 78;
    state["Price"] = 310.5;
    state["CarCallNumber"] = 17;
    state["StatusId"] = 3;
    exchange->SendBlock(state);
    ASSERT_TRUE(WaitUntil(
        [&] { return Scalar("SELECT ZembaOrderState FROM ZembaOrder WHERE OrderId = 9001") == 4; }));
    ASSERT_TRUE(
        WaitUntil([&] { return Scalar("SELECT ZembaAcceptor FROM base WHERE ZembaKey = 5001") == 78; }));
    EXPECT_EQ(Scalar("SELECT ZembaOrderState FROM base WHERE ZembaKey = 5001"), 1);
    EXPECT_EQ(Scalar("SELECT ZembaCar FROM base WHERE ZembaKey = 5001"), 17);

    // Partial data of a cached order that differs is written; data that agrees is not.
    Written();
    Step([](k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
    int ownState = -1;
    Step([&](k_mobgate& s) { ownState = ByExchangeKey(s, 8204)->ZembaOrderState; });
    // The cached state must be 1 here, so that the 2 sent next really is a difference.
    ASSERT_EQ(ownState, 1);
    Json::Value partial;
    partial["reason"] = 11;
    partial["OrderId"] = 8204;
    partial["ZembaOrderState"] = 2;
    partial["ClientPhone"] = "+79160000000";
    exchange->SendBlock(partial);
    ASSERT_TRUE(
        WaitUntil([&] { return Scalar("SELECT ZembaOrderState FROM base WHERE ZembaKey = 8204") == 2; }));
    Json::Value same;
    same["reason"] = 10;
    same["UniKey"] = 1;
    same["OrderId"] = 8203;
    same["ZembaOrderState"] = 0;
    same["ClientPhone"] = "+79160000000";
    // The telltale: state and phone agree with the cached order, and a differing acceptor alone is
    // no ground for a write. Had the block been written, ZembaAcceptor would read 99 instead of 0.
    same["Acceptor"] = 99;
    exchange->SendBlock(same);
    exchange->SendBlock(taken);  // a marker behind it
    Written();
    EXPECT_EQ(Scalar("SELECT ZembaAcceptor FROM base WHERE ZembaKey = 8203"), 0);
}

TEST_P(ExchangeOrdersTest, QueuedCommandsAreCarriedOutWithinTheirWindow) {
    // The clock is frozen before now is read. If it ran on, a row dated 181 seconds ahead could be
    // only 180 ahead by the time the queue is read, and would wrongly pass.
    FreezeClock();
    const db::DateTime now = db::Now();
    int own = 0;
    Step([&](k_mobgate& s) {
        for (ZakazRecord& z : s.Distribution().Orders())
            if (z.Phone == "+79160008301")
                own = z.UniKey;
    });
    // Without this order the publishing row below would carry key 0 and test nothing.
    ASSERT_NE(own, 0);
    struct Row {
        int orderId, command, statusId;
        double price;
        const char *text1, *text2;
        // Seconds from the frozen now to the row's DateCreate; negative means in the past.
        int ahead;
    };
    // The queue has its own command numbers: 1 goes out as code 6, 2 as 4, 3 as 8, 4 as 7 and 5 as
    // 1. For command 3 the statusId is the car's call number and the texts are its description and
    // plate. The last two rows straddle the edge of the window: 180 seconds ahead is carried out,
    // 181 is not, and a row a whole day old still is.
    const Row rows[] = {
        {6101, 1, 0, 0, "", "", -86400},
        {6102, 2, 3, 12.5, "", "", 0},
        {6103, 3, 17, 0, "Белая Лада", "А123ВС", 0},
        {6104, 4, 0, 0, "", "", 0},
        {own, 5, 0, 0, "", "", 0},
        {6106, 1, 0, 0, "", "", 181},
        {6107, 2, 1, 1, "", "", 180},
    };
    for (const Row& r : rows)
        conn->exec(
            "INSERT INTO ZembaCommand (OrderId, Command, ZembaExchange, DateCreate, StatusId, Price, "
            "ToCarMin, "
            "VarChar1, VarChar2) VALUES (?, ?, 1, ?, ?, ?, 5, ?, ?)",
            {db::Value(r.orderId), db::Value(r.command), db::Value(db::DateTime{now.secs + r.ahead}),
             db::Value(r.statusId), db::Value(r.price), db::Value(r.text1), db::Value(r.text2)});
    int count = 0;
    Step([&](k_mobgate& s) { count = s.Exchange().RunQueuedCommands(); });
    // Seven rows less 6106; the one left out is not counted.
    EXPECT_EQ(count, 6);
    Written();
    // The row dated too far ahead is removed as well, not kept until its time comes.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZembaCommand"), 0);
    ASSERT_TRUE(WaitUntil([&] { return Sent(1).size() == 1 && Sent(8).size() == 1 && Sent(4).size() == 2; }));
    std::vector<int> returned;
    for (const Json::Value& c : Sent(6)) returned.push_back(c["OrderId"].asInt());
    EXPECT_EQ(returned, std::vector<int>{6101});  // 6106 was dated too far ahead
    // Rows of one kind go out in queue order, 6102 before 6107.
    EXPECT_EQ(Sent(4)[0]["OrderId"].asInt(), 6102);
    EXPECT_DOUBLE_EQ(Sent(4)[0]["Price"].asDouble(), 12.5);
    EXPECT_EQ(Sent(4)[1]["OrderId"].asInt(), 6107);
    const Json::Value car = Sent(8)[0];
    EXPECT_EQ(car["FullDescription"].asString(), "Белая Лада");
    EXPECT_EQ(car["GovNumber"].asString(), "А123ВС");
    EXPECT_EQ(car["CallNumber"].asInt(), 17);
    EXPECT_EQ(car["ToCarMin"].asInt(), 5);
    EXPECT_EQ(Sent(7).at(0)["OrderId"].asInt(), 6104);
    EXPECT_EQ(Sent(1)[0]["UniKey"].asInt(), own);
}

TEST_P(ExchangeOrdersTest, ASwitchedOffConnectionStopsWhileDriversAreServed) {
    conn->exec("UPDATE ZembaExchange SET isEnabled = 0 WHERE UEKey = 1");
    // The client leaves the list within the same Step, but its connection closes in its own time,
    // so the exchange's side is waited for afterwards.
    Step([](k_mobgate& s) {
        s.Exchange().UpdateClients();
        EXPECT_TRUE(s.Exchange().Clients().empty());
    });
    ASSERT_TRUE(WaitUntil([&] { return !exchange->LoggedIn(); }));
    auto ivanov = LoggedIn("ivanov", "1111");
    Sync(*ivanov);  // the driver port answers all along
    // Switched on again, a new client connects.
    conn->exec("UPDATE ZembaExchange SET isEnabled = 1 WHERE UEKey = 1");
    Step([](k_mobgate& s) { s.Exchange().UpdateClients(); });
    // Connections counts up and does not fall when one closes, so 2 proves a new connection rather
    // than a late look at the first.
    EXPECT_TRUE(WaitUntil([&] { return exchange->Connections() >= 2 && exchange->LoggedIn(); }));
    // A deleted row stops its client as well.
    conn->exec("DELETE FROM ZembaExchange");
    Step([](k_mobgate& s) {
        s.Exchange().UpdateClients();
        EXPECT_TRUE(s.Exchange().Clients().empty());
    });
    EXPECT_TRUE(WaitUntil([&] { return !exchange->LoggedIn(); }));
}

// Two exchange connections of the office that both deliver city 5 and carrier type 9:
// each keeps its own rows, and a later delivery of the same directories writes nothing.
class ExchangeDirectoriesTest : public ServerFixture {
  protected:
    // The server is not started here, because the test has to set up two exchanges and two
    // connection rows first.
    void SetUp() override { DORVIK_REQUIRE_BACKEND(GetParam()); }
    void TearDown() override {
        ServerFixture::TearDown();
        first.reset();
        second.reset();
    }
    // Both exchanges use the same challenge and login, so one row's credentials serve for both;
    // only the names they deliver differ.
    static std::unique_ptr<TestExchangeServer> Exchange(const char* city, const char* carrier) {
        auto e = std::make_unique<TestExchangeServer>("Xq7Rnd", "office", kSecretHash);
        Json::Value dirs;
        dirs["CityDirectory"]["5"] = city;
        dirs["CarrierTypeDirectory"]["9"] = carrier;
        e->SetDirectories(dirs);
        return e;
    }
    // The directory writes of P_Zemba in the log so far.
    static std::size_t DirectoryWrites() {
        const std::string log = LogText();
        std::size_t n = 0;
        // A hit counts when the nearest P_Zemba before it starts less than 40 characters back: in
        // "P_Zemba @R=15" the distance is 8. This keeps out other procedures that use the same
        // numbers. The npos test is needed because subtracting npos wraps round to a small number,
        // which would count a hit with no P_Zemba before it.
        for (const char* code : {"@R=15", "@R=14", "@R=13", "@R=18"})
            for (std::size_t at = log.find(code); at != std::string::npos; at = log.find(code, at + 1))
                n += log.rfind("P_Zemba", at) != std::string::npos && at - log.rfind("P_Zemba", at) < 40;
        return n;
    }
    std::unique_ptr<TestExchangeServer> first, second;
};

TEST_P(ExchangeDirectoriesTest, TwoConnectionsDeliveringOneCityKeepARowEach) {
    // The two city names differ in letter case only, so a merge that looked at the city's code
    // without its connection would have one delivery overwrite the other.
    first = Exchange("Тверь", "Автобус");
    second = Exchange("ТВЕРЬ", "Микроавтобус");
    TZembaClientBase::ResetCommandCounter(1);
    StartServer([this] {
        // Every column copied below except UEKey, which the new row must get for itself.
        const char* columns =
            "UEProvider, UEName, isEnabled, toSend, ServerAddress, ServerPort, UserName, UserPassword, "
            "isLockOwnOrders, isLockForeignOrders, RequestOrderTimeOut, OrderPastUpdateTime, TimeToLiveSec";
        conn->exec(
            "UPDATE ZembaExchange SET isEnabled = 1, ServerAddress = '127.0.0.1', ServerPort = ?, "
            "UserName = 'office', UserPassword = 'secret' WHERE UEKey = 1",
            {db::Value(first->port())});
        // The copy is made after the first row is filled in, so it inherits the address, the login
        // and the enabled flag; only its port and name are changed next.
        conn->exec(std::string("INSERT INTO ZembaExchange (") + columns + ") SELECT " + columns +
                   " FROM ZembaExchange WHERE UEKey = 1");
        conn->exec("UPDATE ZembaExchange SET ServerPort = ?, UEName = 'Вторая биржа' WHERE UEKey <> 1",
                   {db::Value(second->port())});
    });
    ASSERT_TRUE(WaitUntil([&] { return first->LoggedIn() && second->LoggedIn(); }));
    const std::string both = "SELECT COUNT(*) FROM ZembaCity WHERE CityId = 5";
    ASSERT_TRUE(WaitUntil([&] {
        return Scalar(both) == 2 &&
               Scalar("SELECT COUNT(*) FROM ZembaCarrierType WHERE CarrierType = 9") == 2;
    }));
    // The second row's key is read back, not assumed to be 2.
    const long long secondKey = Scalar("SELECT MAX(UEKey) FROM ZembaExchange");
    // Queries afresh at each call and joins the names as city of the first, city of the second,
    // then the carrier types in the same order.
    auto names = [&] {
        return Text("SELECT CityName FROM ZembaCity WHERE CityId = 5 AND ZembaExchange = 1") + "|" +
               Text("SELECT CityName FROM ZembaCity WHERE CityId = 5 AND ZembaExchange = " +
                    std::to_string(secondKey)) +
               "|" +
               Text(
                   "SELECT CarrierTypeName FROM ZembaCarrierType WHERE CarrierType = 9 AND ZembaExchange = "
                   "1") +
               "|" +
               Text(
                   "SELECT CarrierTypeName FROM ZembaCarrierType WHERE CarrierType = 9 AND ZembaExchange = " +
                   std::to_string(secondKey));
    };
    EXPECT_EQ(names(), "Тверь|ТВЕРЬ|Автобус|Микроавтобус");
    // Each delivery again, one after the other: nothing is written, nothing moves.
    Written();
    const std::size_t writes = DirectoryWrites();
    // Two connections with two directories each make at least four writes. This also guards the
    // equality below, which would hold as 0 == 0 if the log search matched nothing.
    EXPECT_GE(writes, 4u);
    // If the connections shared a row, each would keep putting its own spelling back, so every
    // round would add writes.
    for (int round = 0; round < 2; ++round) {
        Step([](k_mobgate& s) {
            for (auto& client : s.Exchange().Clients()) {
                client->SyncZembaCity();
                client->SyncZembaCarrierType();
            }
        });
        Written();
    }
    EXPECT_EQ(DirectoryWrites(), writes);
    EXPECT_EQ(Scalar(both), 2);
    EXPECT_EQ(names(), "Тверь|ТВЕРЬ|Автобус|Микроавтобус");
    // The order-type editor still lists each carrier type once.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZAKAZ_TYPE"),
              conn->open(db::Call("P_ZakazType").set("@R", proc::P_ZakazType::List)).recordCount());
}

// Every test of the suite runs once on each backend, and the backend's name ends the test's name.
// GoogleTest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ExchangeDirectoriesTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, ExchangeOrdersTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
}  // namespace mobgate::testing
