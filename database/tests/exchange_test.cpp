// The order exchange's procedures on both backends: partners' orders, the command queue,
// directories, tariffs and the connections.
#include <gtest/gtest.h>

#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/P_ZembaCity.h"
#include "database/procedures/codes/P_ZembaExchange.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

using namespace dorvik;
using db::Value;

namespace {

// Every test runs once per backend, the backend being the test's parameter. googletest builds a
// new fixture object for each run, so tdb and c are opened anew and a test has to save the offers
// it needs itself.
class ExchangeProcTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    // The backend check stands before anything is opened, so the database and the connection are
    // made after it and in this order: connect() is called on the database just built.
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        c = tdb->connect();
    }
    // set() is chained onto a temporary that dies with the return statement, so its result is
    // moved into the returned Call instead of being copied.
    db::Call Zemba(proc::P_Zemba::Code r) { return std::move(db::Call("P_Zemba").set("@R", r)); }
    db::Recordset Q(const std::string& sql, const std::vector<Value>& v = {}) { return c->query(sql, v); }
    // Reads the first column of the first row. No row and a NULL both give -1, so a COUNT(*) of 0
    // stays distinct from a query that found nothing.
    long long N(const std::string& sql, const std::vector<Value>& v = {}) {
        db::Recordset rs = Q(sql, v);
        return rs.empty() || rs.row(0)[0].isNull() ? -1 : rs.row(0)[0].asInt();
    }
    // A complete SaveForeign call with usable defaults, not yet executed, so that a test can
    // replace one value by a further set() before running it. The price goes in as the text
    // "349.99", the street holds quotes, the comment holds the № sign and three values are null,
    // which the first test then looks for in the stored row.
    db::Call Offer(int orderId) {
        return std::move(Zemba(proc::P_Zemba::SaveForeign)
                             .set("@OrderId", orderId)
                             .set("@StatusId", proc::ZakazPlace::Search)
                             .set("@STREETFROM", "Улица 'Кавычки'")
                             .set("@STREETTO", "Арбат")
                             .set("@AdditionalFrom", "1")
                             .set("@AdditionalTo", "2")
                             .set("@ClientPhone", "+79990001122")
                             .set("@CarrierType", 1)
                             .set("@Price", "349.99")
                             .set("@isPredv", 0)
                             .set("@PreliminaryTime", Value())
                             .set("@AcceptTime", Value())
                             .set("@WriteTime", db::DateTime::FromCivil(2026, 3, 1, 12, 0, 0))
                             .set("@Comment", "№1 и №2")
                             .set("@Acceptor", Value())
                             .set("@PublisherPrice", 30.5)
                             .set("@Publisher", 77)
                             .set("@ComissionPrice", 5)
                             .set("@ZembaOrderState", 0)
                             .set("@isKmRate", 1)
                             .set("@CityId", 77)
                             .set("@CityIdTo", 77)
                             .set("@ZembaExchange", 1)
                             .set("@LatFrom", 55.75)
                             .set("@LonFrom", 37.61)
                             .set("@LatTo", 55.7)
                             .set("@LonTo", 37.5)
                             .set("@isHourRate", 0));
    }
    void Exec(db::Call call) { c->execute(call); }
    db::Recordset Open(db::Call call) { return c->open(call); }
    // Members are destroyed in reverse order of declaration, so the connection closes before the
    // database it belongs to goes away. Swapping these two lines would turn that round.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(ExchangeProcTest, AnOfferedOrderKeepsItsPriceTextsAndUnknownTimes) {
    Exec(Offer(5001001));
    db::Recordset rs = Q("SELECT * FROM ZembaOrder WHERE OrderId = 5001001");
    ASSERT_EQ(rs.recordCount(), 1u);
    // The price was sent as text and is compared as Currency, so the check is exact and not
    // subject to the rounding of a double comparison.
    EXPECT_EQ(rs["PRICE"].asCurrency(), db::Currency::FromDouble(349.99));
    EXPECT_EQ(rs["StreetFrom"].asText(), "Улица 'Кавычки'");
    EXPECT_EQ(rs["Comment"].asText(), "№1 и №2");
    // Value() was sent for these two times; they have to come back as NULL and not as some default
    // date.
    EXPECT_TRUE(rs["AcceptTime"].isNull());
    EXPECT_TRUE(rs["PreliminaryTime"].isNull());
    EXPECT_EQ(rs["WriteTime"].asDateTime(), db::DateTime::FromCivil(2026, 3, 1, 12, 0, 0));
    // An offer told again updates the one row; the demo connection locks foreign orders
    // until an operator accepts, so no order of ours is made yet.
    Exec(Offer(5001001).set("@Price", 400));
    // The second call differed by its price of 400. What is checked here is that it added no
    // second row.
    EXPECT_EQ(N("SELECT COUNT(*) FROM ZembaOrder WHERE OrderId = 5001001"), 1);
    EXPECT_EQ(N("SELECT COUNT(*) FROM base WHERE ZembaKey = 5001001"), 0);
    // It is on sale: the journal and the side panel both list it.
    db::Recordset journal =
        Open(Zemba(proc::P_Zemba::Journal).set("@SelectOrder", " AND UBI.OrderId=5001001"));
    // The filter begins with AND and uses the alias UBI, so it is a piece of a condition that must
    // fit the names inside the journal's query.
    ASSERT_EQ(journal.recordCount(), 1u);
    // The offer carried no names, just numbers such as publisher 77 and state 0; the journal
    // supplies the readable names.
    EXPECT_EQ(journal["TaxiName"].asText(), "Такси Партнёр");
    EXPECT_EQ(journal["ZembaOrderStateName"].asText(), "На продаже");
    db::Recordset queue = Open(Zemba(proc::P_Zemba::OnSale));
    bool listed = false;
    // Other orders may be on sale too, so the whole list is walked and a hit anywhere in it
    // counts.
    for (; !queue.eof(); queue.next()) listed = listed || queue["OrderId"].asInt() == 5001001;
    EXPECT_TRUE(listed);
}

TEST_P(ExchangeProcTest, WithoutTheOperatorsLockAnOfferReachesOurDrivers) {
    // This must come before the offer: with the lock off, the same SaveForeign call also writes a
    // row to base, which the test above shows does not happen while the lock is on. There is no
    // WHERE, so the lock goes for all connections.
    c->exec("UPDATE ZembaExchange SET isLockForeignOrders = 0");
    Exec(Offer(5001002));
    db::Recordset b = Q("SELECT * FROM base WHERE ZembaKey = 5001002");
    ASSERT_EQ(b.recordCount(), 1u);
    // The row in base is marked as a partner's order, and its exchange state is still the 0 that
    // came with the offer, since nobody has accepted it yet.
    EXPECT_EQ(b["isOwn"].asInt(), 0);
    EXPECT_EQ(b["ZembaOrderState"].asInt(), 0);
    EXPECT_EQ(b["Price"].asCurrency(), db::Currency::FromDouble(349.99));
}

TEST_P(ExchangeProcTest, TheJournalsAcceptCarriesTheOrdersConnection) {
    // The command below sends no connection number, so the offer has to be stored first for the
    // procedure to have somewhere to find it.
    Exec(Offer(5001003));
    Exec(Zemba(proc::P_Zemba::OrderCommand)
             .set("@Command", 0)
             .set("@StatusId", Value())
             .set("@OrderId", 5001003));
    db::Recordset cmd = Q("SELECT * FROM ZembaCommand WHERE OrderId = 5001003");
    ASSERT_EQ(cmd.recordCount(), 1u);
    EXPECT_EQ(cmd["Command"].asInt(), 0);
    // OrderCommand was called without @ZembaExchange; the 1 comes from the stored offer.
    EXPECT_EQ(cmd["ZembaExchange"].asInt(), 1);
    // Carried out: the drivers' server takes it off the queue.
    Exec(Zemba(proc::P_Zemba::CommandDone)
             .set("@OrderId", 5001003)
             .set("@Command", 0)
             .set("@ZembaExchange", 1));
    // CommandDone names the order, the command and the connection, the same three values the
    // queued row was just seen to hold.
    EXPECT_EQ(N("SELECT COUNT(*) FROM ZembaCommand WHERE OrderId = 5001003"), 0);
}

TEST_P(ExchangeProcTest, AConfirmedAcceptanceMakesOurOwnOrderOnce) {
    // The demo connection's lock is still on here, so the offer alone makes no row in base; the
    // row checked below comes from the acceptance.
    Exec(Offer(5001004));
    // The same confirmation arrives twice. The second one must find the order already made and add
    // nothing, which the count of one row below proves.
    for (int i = 0; i < 2; ++i)
        Exec(Zemba(proc::P_Zemba::Accepted)
                 .set("@ZembaOrderState", 1)
                 .set("@OrderId", 5001004)
                 .set("@Command", 0)
                 .set("@ZembaExchange", 1));
    db::Recordset b = Q("SELECT * FROM base WHERE ZembaKey = 5001004");
    ASSERT_EQ(b.recordCount(), 1u);
    EXPECT_EQ(b["isOwn"].asInt(), 0);
    EXPECT_EQ(b["ZembaOrderState"].asInt(), 1);
    // Accepted sends no address, so the street is copied from the stored offer.
    EXPECT_EQ(b["StreetFrom"].asText(), "Улица 'Кавычки'");
    EXPECT_EQ(b["OrderSrc"].asInt(), 1);  // the connection's source and service for foreign orders
    EXPECT_EQ(b["LPSrc"].asInt(), 1);
    EXPECT_EQ(b["ModuleType"].asInt(), 5);  // its source stays the exchange
    // The link runs both ways: base.ZembaKey holds the exchange's order number and
    // ZembaOrder.UniKey holds the key of our row.
    EXPECT_EQ(N("SELECT UniKey FROM ZembaOrder WHERE OrderId = 5001004"), b["UniKey"].asInt());
    // The journal now shows it as ours, and the side panel no longer offers it.
    db::Recordset queue = Open(Zemba(proc::P_Zemba::OnSale));
    // The list may hold other orders, so each entry is compared; an empty list passes as well.
    for (; !queue.eof(); queue.next()) EXPECT_NE(queue["OrderId"].asInt(), 5001004);

    // Refused later (a timed-out confirmation): the order closes with the time-out exit type.
    Exec(Zemba(proc::P_Zemba::AcceptFailed)
             .set("@ZembaOrderState", 4)
             .set("@OrderId", 5001004)
             .set("@Command", 1)
             .set("@UniKey", b["UniKey"].asInt())
             .set("@ZembaExchange", 1));
    // The failure closes our row, whose place then reads 100, while the exchange's own row keeps
    // the state 4 that was just sent.
    EXPECT_EQ(N("SELECT ZAKAZPLACE FROM base WHERE ZembaKey = 5001004"), 100);
    EXPECT_EQ(N("SELECT ZembaOrderState FROM ZembaOrder WHERE OrderId = 5001004"), 4);
}

TEST_P(ExchangeProcTest, StatesFromTheExchangeReachOrdersAndPublicationsLink) {
    // Takes the lowest-numbered order of ours that has no exchange number yet. The demo data has
    // to hold one: with none, N() gives -1 and the checks below fail.
    const long long own = N("SELECT MIN(UniKey) FROM base WHERE isOwn = 1 AND ZembaKey = 0");
    Exec(Zemba(proc::P_Zemba::Published)
             .set("@StatusId", Value())
             .set("@ZembaOrderState", 0)
             .set("@OrderId", 6001)
             .set("@UniKey", own)
             .set("@ZembaExchange", 1));
    // Published stores the exchange's number 6001 on our order. The OrderState call that follows
    // sends 6001 and the connection but no key of ours, so it can reach the order through this
    // link alone; the two calls cannot be swapped.
    EXPECT_EQ(N("SELECT ZembaKey FROM base WHERE UniKey = ?", {Value(own)}), 6001);
    Exec(Zemba(proc::P_Zemba::OrderState)
             .set("@OrderId", 6001)
             .set("@Price", 123.45)
             .set("@Acceptor", 78)
             .set("@Publisher", Value())
             .set("@StatusId", proc::ZakazPlace::TaxiWaiting)
             .set("@ClientPhone", Value())
             .set("@TaxiNum", 17)
             .set("@GOV_NUMBER", "Белая Лада")
             .set("@GOV_NUMBER_Short", Value())
             .set("@ToCarMin", 5)
             .set("@PublisherPrice", 0)
             .set("@ComissionPrice", 0)
             .set("@ZembaExchange", 1)
             .set("@ZembaOrderState", 1));
    db::Recordset b = Q("SELECT * FROM base WHERE UniKey = ?", {Value(own)});
    // The state sent as @ZembaOrderState lands in the order; below, @Acceptor 78 becomes
    // ZembaAcceptor and @TaxiNum 17 becomes ZembaCar.
    EXPECT_EQ(b["ZembaOrderState"].asInt(), 1);
    EXPECT_EQ(b["ZembaAcceptor"].asInt(), 78);
    EXPECT_EQ(b["ZembaCar"].asInt(), 17);
}

TEST_P(ExchangeProcTest, DirectoriesAreKeptPerConnection) {
    // One directory write: the procedure code, the names and values of its key and name
    // parameters, and a query whose first column must then equal the name sent.
    struct Case {
        proc::P_Zemba::Code r;
        const char* key;
        int id;
        const char* nameParam;
        const char* name;
        const char* check;
    };
    // The order of the entries matters: a rename needs the row that the entry before it added.
    // City 501 is first stored as "Казань" and then becomes "КАЗАНЬ".
    const Case cases[] = {
        {proc::P_Zemba::NewCity, "@CityId", 501, "@CityName", "Казань",
         "SELECT CityName FROM ZembaCity WHERE CityId = 501 AND ZembaExchange = 2"},
        {proc::P_Zemba::RenameCity, "@CityId", 501, "@CityName", "КАЗАНЬ",
         "SELECT CityName FROM ZembaCity WHERE CityId = 501"},
        {proc::P_Zemba::NewCarrierType, "@CarrierType", 9, "@CarrierTypeName", "Автобус",
         "SELECT CarrierTypeName FROM ZembaCarrierType WHERE CarrierType = 9"},
        {proc::P_Zemba::RenameCarrierType, "@CarrierType", 9, "@CarrierTypeName", "Микроавтобус",
         "SELECT CarrierTypeName FROM ZembaCarrierType WHERE CarrierType = 9"},
        // A key another connection delivered before: this one gets a row of its own.
        {proc::P_Zemba::NewCity, "@CityId", 77, "@CityName", "Москва",
         "SELECT CityName FROM ZembaCity WHERE CityId = 77 AND ZembaExchange = 2"},
    };
    // City 77 already came by another connection. The count of those rows is taken before and
    // after the loop, to show that adding 77 for connection 2 neither took over nor removed the
    // other one's row.
    const long long before77 = N("SELECT COUNT(*) FROM ZembaCity WHERE CityId = 77 AND ZembaExchange <> 2");
    ASSERT_EQ(before77, 1);
    for (const Case& k : cases) {
        // The calls differ just in code, parameter names and values, so one line serves all the
        // cases. They all go through connection 2.
        Exec(Zemba(k.r).set(k.key, k.id).set(k.nameParam, k.name).set("@ZembaExchange", 2));
        db::Recordset rs = Q(k.check);
        ASSERT_FALSE(rs.empty()) << k.r;
        EXPECT_EQ(rs.row(0)[0].asText(), k.name) << k.r;
    }
    EXPECT_EQ(N("SELECT COUNT(*) FROM ZembaCity WHERE CityId = 77 AND ZembaExchange <> 2"), before77);
    // For partners @UniKey carries the partner's number at the exchange: the row is found below by
    // ClientId 300.
    Exec(Zemba(proc::P_Zemba::NewTaxi)
             .set("@ClientPhone", "+7 (843) 1")
             .set("@Comment", "Казань-Такси")
             .set("@ZembaExchange", 2)
             .set("@UniKey", 300));
    // The number comes as the text "300" here and as an integer above. Both must meet the same
    // row, so the query below expects one partner holding the new name and phone.
    Exec(Zemba(proc::P_Zemba::UpdateTaxi)
             .set("@ClientPhone", "+7 (843) 2")
             .set("@Comment", "Казань Такси")
             .set("@ZembaExchange", 2)
             .set("@UniKey", "300"));
    db::Recordset t =
        Q("SELECT TaxiName, DispatchPhone FROM ZembaTaxi WHERE ClientId = 300 AND ZembaExchange = 2");
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t["TaxiName"].asText(), "Казань Такси");
    EXPECT_EQ(t["DispatchPhone"].asText(), "+7 (843) 2");

    // The tariff is saved twice for the same publisher, city and connection. The second save has
    // to replace the first: the list below expects one row with 14.25, where a second insert would
    // give two.
    for (double fixed : {12.5, 14.25})
        Exec(Zemba(proc::P_Zemba::SaveTariff)
                 .set("@Publisher", 300)
                 .set("@CityId", 501)
                 .set("@TariffPublisherFixed", fixed)
                 .set("@TariffPublisherPercent", 3)
                 .set("@TariffPublisherReturnForeit", 7)
                 .set("@TariffServicePercent", 1)
                 .set("@TariffServiceFixed", 2)
                 .set("@TariffServiceReturnForeit", 4)
                 .set("@ZembaExchange", 2));
    db::Recordset services = Open(db::Call("P_ZembaCity")
                                      .set("@R", proc::P_ZembaCity::TaxiServices)
                                      .set("@SelectOrder", " AND T.ClientId=300"));
    ASSERT_EQ(services.recordCount(), 1u);
    EXPECT_EQ(services["TariffPublisherFixed"].asCurrency(), db::Currency::FromDouble(14.25));
    // The tariff was saved with the city's number 501; the name is read from the directory and
    // shows the renamed spelling.
    EXPECT_EQ(services["CityName"].asText(), "КАЗАНЬ");

    // Cities name our geo regions bound to them and the connection they came by.
    c->exec("UPDATE GeoRegions SET CityId = 501");
    db::Recordset cities = Open(db::Call("P_ZembaCity")
                                    .set("@R", proc::P_ZembaCity::Cities)
                                    .set("@SelectOrder", " AND C.CityId=501"));
    ASSERT_EQ(cities.recordCount(), 1u);
    EXPECT_FALSE(cities["GeoRegions"].asText().empty());
    // The separator can be there only when at least two regions are joined, so this proves the
    // column gathers several rows and does not show just one. The UPDATE above has no WHERE and
    // binds all regions to the city.
    EXPECT_NE(cities["GeoRegions"].asText().find(", "), std::string::npos);
    EXPECT_EQ(cities["UEName"].asText(), "");  // connection 2 is not configured
}

TEST_P(ExchangeProcTest, ConnectionsStartFromSafeValues) {
    // Sends the full set of a connection's settings, so that the calls below differ in nothing but
    // the name and the time to live.
    auto save = [&](proc::P_ZembaExchange::Code r, const std::string& name, int ttl) {
        db::Call call("P_ZembaExchange");
        call.set("@R", r)
            .set("@UEProvider", 1)
            .set("@UEName", name)
            .set("@isEnabled", 1)
            .set("@TimeToLiveSec", ttl);
        call.set("@ServerAddress", "10.0.0.5")
            .set("@ServerPort", 7700)
            .set("@UserName", "office")
            .set("@UserPassword", "секрет")
            .set("@RequestOrderTimeOut", 10)
            .set("@OrderPastUpdateTime", 3600);
        call.set("@isLockOwnOrders", 1).set("@isLockForeignOrders", 1).set("@OwnReturnTimeOutOrderState", 0);
        if (r == 4)
            call.set("@UEKey", 1);
        Exec(call);
    };
    // A connection without a name is refused with an exception. The count of the list at the end
    // also shows that the attempt left no row behind.
    EXPECT_THROW(save(proc::P_ZembaExchange::Add, "", 120), db::DbError);
    save(proc::P_ZembaExchange::Add, "Вторая биржа", 5);
    db::Recordset rs = Q("SELECT * FROM ZembaExchange WHERE UEName = 'Вторая биржа'");
    ASSERT_EQ(rs.recordCount(), 1u);
    // A time to live of 5 is raised to 10 on saving and not refused.
    EXPECT_EQ(rs["TimeToLiveSec"].asInt(), 10);
    // The state was sent as 0 and is stored as NULL, so "no state chosen" has one form in the
    // table.
    EXPECT_TRUE(rs["OwnReturnTimeOutOrderState"].isNull());
    EXPECT_EQ(rs["UserPassword"].asText(), "секрет");

    const long long before = N("SELECT toSend FROM ZembaExchange WHERE UEKey = 1");
    Exec(db::Call("P_ZembaExchange").set("@R", proc::P_ZembaExchange::TogglePublish).set("@UEKey", 1));
    // The flag is expected to turn over whatever it was before: 0 gives 1 and 1 gives 0. The test
    // does not depend on the demo connection's setting.
    EXPECT_EQ(N("SELECT toSend FROM ZembaExchange WHERE UEKey = 1"), 1 - before);

    db::Recordset list =
        Open(db::Call("P_ZembaExchange").set("@R", proc::P_ZembaExchange::List).set("@SelectOrder", Value()));
    // The demo connection and the one added above; the nameless one is not among them.
    EXPECT_EQ(list.recordCount(), 2u);
    EXPECT_EQ(list["UEPName"].asText(), "Биржа заказов");
}

// Runs the whole suite for the backends that AllBackends() returns. The last argument puts the
// backend's name in the test's name in place of an index, so a failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(Backends, ExchangeProcTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
