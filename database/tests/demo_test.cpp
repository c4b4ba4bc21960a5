// The demo database is the first office a newcomer starts: nothing in it may reach outside
// this machine, and it is one consistent small office, on either backend.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "database/database.h"
#include "database/procedures/codes/P_DriversPlaceWrites.h"
#include "database/procedures/codes/P_Phone_Patterns.h"
#include "database/procedures/codes/p_Drivers_Place_Operator.h"
#include "database/procedures/codes/reports.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"

using namespace dorvik;

namespace {

bool IsLoopbackHost(std::string host) {
    // An address may come with a scheme, a port or a path (URLPhotoServer does).
    if (const auto scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    if (const auto end = host.find_first_of("/"); end != std::string::npos)
        host.erase(end);
    if (!host.empty() && host[0] == '[') {
        const auto close = host.find(']');
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
        host.erase(colon);
    }
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

TEST(DemoLoopbackRule, TellsTheMachineFromTheOutside) {
    struct Case {
        const char* host;
        bool loopback;
    } const cases[] = {
        {"127.0.0.1", true},
        {"localhost", true},
        {"http://localhost:4988", true},
        {"[::1]:7700", true},
        {"127.1.2.3:2775", true},
        {"192.0.2.100", false},
        {"smpp.example.net", false},
        {"http://10.0.0.1/x", false},
        {"", false},
        {"localhost.example.net", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

class DemoOffice : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        c = tdb->connect();
    }
    std::vector<std::string> Texts(const std::string& sql) {
        std::vector<std::string> out;
        const db::Recordset rs = c->query(sql);
        for (size_t i = 0; i < rs.recordCount(); ++i) out.push_back(rs.row(i)[0].asText());
        return out;
    }
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(DemoOffice, NothingSwitchedOnPointsOutsideTheMachine) {
    // An SMS device sends to real phones whatever its address: none is on in the demo.
    EXPECT_EQ(Texts("SELECT PortName FROM DeviceState WHERE isEnabled <> 0"), std::vector<std::string>{});

    // The peers a service dials as soon as their row is on, and the addresses the programs are
    // handed for the office's own servers.
    const char* const peers[] = {
        "SELECT ServerAddress FROM ZembaExchange WHERE isEnabled <> 0",
        "SELECT UEPServerAddress FROM ZembaExchangeProvider WHERE UEPServerAddress <> ''",
        "SELECT URLPhotoServer FROM PROPERTIES WHERE URLPhotoServer IS NOT NULL AND URLPhotoServer <> ''",
        "SELECT VOvorezAddressRes FROM PROPERTIES WHERE VOvorezAddressRes IS NOT NULL AND VOvorezAddressRes "
        "<> ''",
        "SELECT VOvorezURLStr FROM PROPERTIES WHERE VOvorezURLStr IS NOT NULL AND VOvorezURLStr <> ''",
    };
    for (const char* sql : peers)
        for (const std::string& host : Texts(sql)) EXPECT_TRUE(IsLoopbackHost(host)) << sql << ": " << host;

    // A switched-off device still keeps an address an office might switch on by mistake in
    // the demo: only this machine or the documentation ranges.
    for (const std::string& host :
         Texts("SELECT ServerAddress FROM DeviceState WHERE ServerAddress IS NOT NULL "
               "AND ServerAddress <> ''"))
        EXPECT_TRUE(IsLoopbackHost(host) || host.rfind("192.0.2.", 0) == 0 ||
                    host.rfind("198.51.100.", 0) == 0 || host.rfind("203.0.113.", 0) == 0)
            << host;
}

TEST_P(DemoOffice, IsOneConsistentSmallOffice) {
    // A working driver's call sign is his alone: in his row and in the periods in force, and
    // a driver holds one period at a time; a dismissed driver holds none.
    EXPECT_EQ(Texts("SELECT CAST(TaxiNum AS VARCHAR(16)) FROM DRIVERS WHERE v_state = 0 AND TaxiNum > 0 "
                    "GROUP BY TaxiNum HAVING COUNT(*) > 1"),
              std::vector<std::string>{});
    EXPECT_EQ(
        Texts(
            "SELECT CAST(T.TAXI AS VARCHAR(16)) FROM TAXI_DR T JOIN DRIVERS D ON D.UniKey = T.DRIVER "
            "WHERE D.v_state = 0 AND T.DATEOUT IS NULL GROUP BY T.TAXI HAVING COUNT(DISTINCT T.DRIVER) > 1"),
        std::vector<std::string>{});
    EXPECT_EQ(
        Texts("SELECT D.FA FROM TAXI_DR T JOIN DRIVERS D ON D.UniKey = T.DRIVER WHERE T.DATEOUT IS NULL "
              "GROUP BY D.FA, T.DRIVER HAVING COUNT(*) > 1 OR MAX(D.v_state) = 1"),
        std::vector<std::string>{});
    // Nor do two drivers share a mobile number.
    EXPECT_EQ(Texts("SELECT DriverPhone FROM DRIVERS WHERE DriverPhone <> '' GROUP BY DriverPhone HAVING "
                    "COUNT(*) > 1"),
              std::vector<std::string>{});

    // A reference list names each of its entries once.
    const std::pair<const char*, const char*> lists[] = {
        {"CarRequirements", "RequirementName"},
        {"OtherServices", "ServiceName"},
        {"CashInT", "CashInName"},
        {"CashTypes", "CashName"},
        {"ZalogType", "NameZalog"},
        {"ZAKAZ_TYPE", "ZAKAZ_TYPE"},
        {"ZakazExit", "ZakazExitName"},
        {"Rates", "RateName"},
        {"Zone", "NAMEZONE"},
        {"GeoRegions", "NameGeoRegion"},
        {"CarColors", "NameColor"},
        {"CarModels", "NameModel"},
        {"Measure", "MeasureName"},
        {"Profiles", "ProfileName"},
        {"LPSrc", "LPSrcName"},
        {"OrdersSrc", "SrcName"},
        {"FINE", "FineName"},
        {"DriverTaksaGroup", "ShortName"},
        {"TaksaType", "TaksaName"},
        {"DriverTaksaType", "TaksaName"},
        {"PhoneOperators", "OperatorName"},
        {"DriverRating", "RatingName"},
        {"OrderModuleType", "ZakazModuleTypeName"},
        {"Discount", "DiscountName"},
        {"LegalPerson", "OrgName"},
        {"Users", "FIO"},
        {"DriverClientType", "ClientTypeName"},
        {"ZAKAZ_PLACE", "PLACE_NAME"},
        {"Cars", "GOV_NUMBER"},
        {"BLACKLIST", "NUMTEL"},
    };
    for (const auto& [table, column] : lists)
        EXPECT_EQ(Texts(std::string("SELECT ") + column + " FROM " + table + " GROUP BY " + column +
                        " HAVING COUNT(*) > 1"),
                  std::vector<std::string>{})
            << table;

    // The zone matrix holds coefficients of a tariff's zone multiplier, never prices: every
    // route costs a fare a passenger would believe by every tariff in force, and a route costs
    // the same both ways.
    EXPECT_EQ(Texts("SELECT CAST(Price AS VARCHAR(32)) FROM ZONERANGE WHERE Price <= 0 OR Price > 5"),
              std::vector<std::string>{});
    EXPECT_EQ(Texts("SELECT R.RateName FROM ZONERANGE Z, Rates R WHERE R.isEnabled = 1 "
                    "AND (Z.Price * R.base_price + COALESCE(R.base_sum_add, 0) < 50 "
                    "OR Z.Price * R.base_price + COALESCE(R.base_sum_add, 0) > 3000)"),
              std::vector<std::string>{});
    EXPECT_EQ(Texts("SELECT CAST(A.ZoneFrom AS VARCHAR(8)) FROM ZONERANGE A LEFT JOIN ZONERANGE B ON "
                    "B.ZoneFrom = A.ZoneTo "
                    "AND B.ZoneTo = A.ZoneFrom WHERE B.Price IS NULL OR B.Price <> A.Price OR "
                    "B.KmBetweenZone <> A.KmBetweenZone"),
              std::vector<std::string>{});

    // Drivers and the office have written to each other today.
    for (int inOut : {0, 1})
        EXPECT_FALSE(
            Texts("SELECT Message FROM DriverMessages WHERE InOut = " + std::to_string(inOut)).empty())
            << inOut;
}

// A Russian tax number: ten digits for a company, twelve for a person, the last one or two
// digits a weighted sum of the others.
bool TaxNumberChecks(const std::string& inn) {
    if ((inn.size() != 10 && inn.size() != 12) || inn.find_first_not_of("0123456789") != std::string::npos)
        return false;
    auto check = [&](std::initializer_list<int> weights) {
        int sum = 0;
        std::size_t i = 0;
        for (int w : weights) sum += w * (inn[i++] - '0');
        return sum % 11 % 10 == inn[i] - '0';
    };
    if (inn.size() == 10)
        return check({2, 4, 10, 3, 5, 9, 4, 6, 8});
    return check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) && check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
}

TEST(DemoTaxNumberRule, TellsAGoodNumberFromABadOne) {
    for (const char* good : {"7707083893", "5000000000", "7700000009", "771234567859"})
        EXPECT_TRUE(TaxNumberChecks(good)) << good;
    for (const char* bad : {"7700000000", "771234567890", "77070838", "77070838a3", ""})
        EXPECT_FALSE(TaxNumberChecks(bad)) << bad;
}

// A caption a user reads in the navigation tree is Russian: Latin letters only in upper-case
// abbreviations ("SMS", "WEB", "VIP").
bool HasEnglishWord(const std::string& caption) {
    bool lower = false, latin = false;
    for (std::size_t i = 0; i <= caption.size(); ++i) {
        const char ch = i < caption.size() ? caption[i] : ' ';
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
            latin = true;
            lower |= ch >= 'a' && ch <= 'z';
        } else {
            if (latin && lower)
                return true;
            latin = lower = false;
        }
    }
    return false;
}

// What a newcomer meets on the day the demo is made: every row of this table is a way the
// office could disagree with itself, each a query that lists the rows that do.
TEST_P(DemoOffice, HoldsTogetherAsOneLivingOfficeOnTheDayItIsMade) {
    const bool lite = GetParam() == db::Backend::SQLite;
    // The days the period buttons offer on the day of creation: "Все сегодня" and "Все вчера".
    auto outsideTodayAndYesterday = [&](const std::string& column) {
        return lite ? " date(" + column +
                          ") NOT IN (date('now', 'localtime'), date('now', 'localtime', '-1 day'))"
                    : " CAST(" + column + " AS DATE) NOT IN (CURRENT_DATE, CURRENT_DATE - 1)";
    };
    // The day's hours gone: since midnight, or the last two hours just after it.
    auto today = [&](const std::string& column) {
        return lite ? " " + column +
                          " > MIN(date('now', 'localtime'), datetime('now', 'localtime', '-2 hours'))"
                    : " " + column +
                          " > LEAST(CAST(CURRENT_DATE AS TIMESTAMP), LOCALTIMESTAMP - INTERVAL '2 hours')";
    };
    // What happened by now: an order's taking, start, end, last change and lock.
    auto afterNow = [&] {
        std::string any;
        for (const char* column : {"DateIn", "DateBegin", "DateEnd", "LASTUPDATE", "LockTime"})
            any += std::string(any.empty() ? " " : " OR ") + column +
                   (lite ? " > datetime('now', 'localtime')" : " > LOCALTIMESTAMP");
        return any;
    };
    // What the cash operations that match the condition add up to, credits less debits.
    auto signedSum = [](const std::string& where) {
        return "COALESCE((SELECT SUM(CASE WHEN T.DbKr = 2 THEN -I.SUMMA ELSE I.SUMMA END) FROM CashIn I JOIN "
               "CashInT T ON T.UniKey = I.TYPEOF WHERE " +
               where + "), 0)";
    };
    const std::string now = lite ? "datetime('now', 'localtime')" : "LOCALTIMESTAMP";
    // An order a driver holds: not closed, and not a pre-order reserved for its time.
    const std::string held = " B.ZAKAZPLACE <> 100 AND NOT (B.isPredv = 1 AND B.ZAKAZPLACE = 11) ";
    const struct {
        const char* what;
        std::string sql;  // the rows that break it
    } invariants[] = {
        {"a working driver holds at most one order",
         "SELECT D.FA FROM DRIVERS D JOIN base B ON B.Driver = D.UniKey WHERE D.v_state = 0 AND" + held +
             "GROUP BY D.FA HAVING COUNT(*) > 1"},
        {"a dismissed driver holds none",
         "SELECT D.FA FROM DRIVERS D JOIN base B ON B.Driver = D.UniKey WHERE D.v_state = 1 AND" + held},
        {"the order a driver holds is the one his place names, and he is not free",
         "SELECT D.FA FROM DRIVERS D JOIN base B ON B.Driver = D.UniKey JOIN DriversPlace P ON P.Driver = "
         "D.UniKey WHERE" +
             held + "AND (P.ActiveZakaz <> B.UniKey OR P.isFree <> 0)"},
        {"a place names only an order its driver holds",
         "SELECT CAST(P.Driver AS VARCHAR(16)) FROM DriversPlace P WHERE P.ActiveZakaz <> 0 AND NOT EXISTS "
         "(SELECT 1 FROM base B "
         "WHERE B.UniKey = P.ActiveZakaz AND B.Driver = P.Driver AND" +
             held + ")"},
        {"a working driver without an order is free",
         "SELECT D.FA FROM DRIVERS D JOIN DriversPlace P ON P.Driver = D.UniKey WHERE D.v_state = 0 AND "
         "P.ActiveZakaz = 0 "
         "AND P.isFree = 0"},
        {"an order names its driver's call sign",
         "SELECT CAST(B.UniKey AS VARCHAR(16)) FROM base B JOIN DRIVERS D ON D.UniKey = B.Driver WHERE "
         "B.TAXINUM <> D.TaxiNum"},
        {"every call sign in use has its period, in its driver's car",
         "SELECT D.FA FROM DRIVERS D WHERE D.v_state = 0 AND D.TaxiNum > 0 AND NOT EXISTS (SELECT 1 FROM "
         "TAXI_DR T "
         "JOIN Cars C ON C.UniKey = T.Car WHERE T.DRIVER = D.UniKey AND T.TAXI = D.TaxiNum AND T.DATEOUT IS "
         "NULL "
         "AND T.Car = D.Car)"},
        {"a driver's plate is his car's",
         "SELECT D.FA FROM DRIVERS D LEFT JOIN Cars C ON C.UniKey = D.Car WHERE D.GOV_NUMBER <> '' AND "
         "(C.UniKey IS NULL OR C.GOV_NUMBER NOT LIKE '%' || D.GOV_NUMBER)"},
        {"a car shows a call sign only of the working driver who drives it",
         "SELECT C.GOV_NUMBER FROM Cars C WHERE C.TaxiNum <> 0 AND NOT EXISTS (SELECT 1 FROM DRIVERS D WHERE "
         "D.Car = C.UniKey "
         "AND D.TaxiNum = C.TaxiNum AND D.v_state = 0)"},
        {"every working driver pays by a tariff, a dismissed one by none",
         "SELECT FA FROM DRIVERS WHERE v_state = 0 AND UniKey NOT IN (SELECT DRIVER FROM TAKSA WHERE DATEOUT "
         "IS "
         "NULL) UNION ALL SELECT FA FROM DRIVERS WHERE v_state = 1 AND UniKey IN (SELECT DRIVER FROM TAKSA "
         "WHERE DATEOUT IS NULL)"},
        {"no working driver's licence has run out",
         "SELECT FA FROM DRIVERS WHERE v_state = 0 AND v_date_end < " + now},
        {"several drivers with the application's login stand on line and free in the queue",
         "SELECT CAST(COUNT(*) AS VARCHAR(8)) FROM DRIVERS D JOIN DriversPlace P ON P.Driver = D.UniKey "
         "WHERE "
         "D.v_state = 0 AND D.JLogin <> '' AND D.BanReason IS NULL AND D.Car > 0 AND P.isOnline = 1 AND "
         "P.isFree = 1 AND P.ActiveZakaz = 0 HAVING COUNT(*) < 3"},
        {"a car in service has its model, colour and plate, and its description begins with the model",
         "SELECT C.GOV_NUMBER FROM Cars C LEFT JOIN CarModels M ON M.KeyModel = C.AutoModel LEFT JOIN "
         "CarColors K ON K.KeyColor = C.AutoColor WHERE C.isJunk = 0 AND (M.KeyModel IS NULL OR K.KeyColor "
         "IS "
         "NULL OR COALESCE(C.AutoGovNumber, '') = '' OR C.GOV_NUMBER NOT LIKE M.NameModel || ' %')"},
        {"no dismissed driver is on a car",
         "SELECT D.FA FROM DRIVERS D WHERE D.v_state = 1 AND (D.Car > 0 OR D.UniKey IN (SELECT Driver FROM "
         "Cars WHERE Driver IS NOT NULL))"},
        {"every tariff group has its items and its switching time",
         "SELECT ShortName FROM DriverTaksaGroup G WHERE TimeChanging IS NULL OR NOT EXISTS "
         "(SELECT 1 FROM DriverTaksaItem I WHERE I.DriverTaksaGroup = G.UniKeyDTG)"},
        {"no two enabled fines of a kind cover the same states",
         "SELECT A.FineName FROM FINE A JOIN FINE B ON B.UniKey > A.UniKey AND B.FineType = A.FineType WHERE "
         "A.isEnabled = 1 "
         "AND B.isEnabled = 1 AND A.FineType = 2 AND A.Zakaz_Place_Start = B.Zakaz_Place_Start "
         "AND A.Zakaz_Place_End = B.Zakaz_Place_End"},
        {"the main cash desk does not start in debt",
         "SELECT CAST(SUM(CASE WHEN T.DbKr = 2 THEN -I.SUMMA ELSE I.SUMMA END) AS VARCHAR(32)) FROM CashIn I "
         "JOIN CashInT T ON T.UniKey = I.TYPEOF WHERE I.CashType = 1 HAVING SUM(CASE WHEN T.DbKr = 2 THEN "
         "-I.SUMMA ELSE I.SUMMA END) < 0"},
        {"an employee is not a driver by name",
         "SELECT U.FIO FROM Users U JOIN DRIVERS D ON U.FIO = D.FA || ' ' || D.IM || ' ' || D.OT"},
        {"a driver's mobile is in the directory as the phone box keeps it: 11 digits with the prefix",
         "SELECT B.NUMTEL FROM PhoneDrivers L JOIN BLACKLIST B ON B.UniKey = L.PhoneKey WHERE B.PhoneType = "
         "0 "
         "AND NOT (LENGTH(B.NUMTEL) = 11 AND B.NUMTEL LIKE '8%')"},
        {"a prefix names one phone operator",
         "SELECT PhoneMask FROM PhoneOperatorMasks GROUP BY PhoneMask HAVING COUNT(*) > 1"},
        {"an order source belongs to a taxi service by its link alone",
         "SELECT SrcName FROM OrdersSrc WHERE LPSrc <> 0"},
        {"orders are today's and yesterday's",
         "SELECT CAST(UniKey AS VARCHAR(16)) FROM base WHERE" + outsideTodayAndYesterday("DateIn")},
        {"no order was taken, started, ended, changed or locked later than the demo was made (a pre-order "
         "may be due ahead)",
         "SELECT CAST(UniKey AS VARCHAR(16)) FROM base WHERE" + afterNow()},
        {"orders end on the periods' days too",
         "SELECT CAST(UniKey AS VARCHAR(16)) FROM base WHERE DateEnd IS NOT NULL AND" +
             outsideTodayAndYesterday("DateEnd")},
        {"web requests are today's", "SELECT Phone FROM WEBOrders WHERE NOT" + today("DateCreate")},
        {"exchange orders are today's",
         "SELECT CAST(OrderId AS VARCHAR(16)) FROM ZembaOrder WHERE NOT" + today("DATEIN")},
        {"calls are today's and yesterday's", "SELECT CAST(UniKey AS VARCHAR(16)) FROM PhoneHistory WHERE" +
                                                  outsideTodayAndYesterday("DateOfCall")},
        {"an order's full price is set and not below its price",
         "SELECT CAST(UniKey AS VARCHAR(16)) FROM base WHERE Price > 0 AND PriceFull < Price"},
        {"every order is of a kind the card knows",
         "SELECT CAST(UniKey AS VARCHAR(16)) FROM base WHERE ModuleType NOT IN (SELECT UniKey FROM "
         "OrderModuleType)"},
        {"no order is locked",
         "SELECT CAST(UniKey AS VARCHAR(16)) FROM base WHERE LOCKBAS <> 0 OR LockTime IS "
         "NOT NULL OR LockUser IS NOT NULL OR LockSession IS NOT NULL"},
        {"a payment a terminal took is on its driver's balance, and a balance is what its operations make",
         "SELECT CAST(Q.UniKey AS VARCHAR(16)) FROM QIWI Q LEFT JOIN CashIn I ON I.UniKey = Q.CashIn WHERE "
         "I.UniKey IS NULL OR I.DRIVER <> Q.Driver OR I.SUMMA <= 0 OR I.SUMMA > Q.SUMMA UNION ALL SELECT "
         "D.FA "
         "FROM DRIVERS D JOIN DriversPlace P ON P.Driver = D.UniKey WHERE ABS(P.ActiveBalance - " +
             signedSum("I.DRIVER = D.UniKey") + ") > 0.005"},
        {"a contract's money adds up: an act covers finished orders of its contract at their sum, a balance "
         "is "
         "the payments less the finished orders",
         "SELECT CAST(A.UniKey AS VARCHAR(16)) FROM Acts A WHERE NOT EXISTS (SELECT 1 FROM ActOrders X JOIN "
         "base B ON B.UniKey = X.Zakaz WHERE X.Act = A.UniKey AND B.Contract = A.Contract AND B.ZAKAZPLACE = "
         "100 AND B.DateIn BETWEEN A.Datebegin AND A.DateEnd) OR ABS(A.ActSumma - (SELECT "
         "COALESCE(SUM(X.Summa), 0) FROM ActOrders X WHERE X.Act = A.UniKey)) > 0.005 UNION ALL SELECT C.Num "
         "FROM Contracts C WHERE ABS(C.CurBalance - " +
             signedSum("I.ALegalPerson = C.UniKey") +
             " + COALESCE((SELECT SUM(B.ContractCharge) FROM base B WHERE B.ChargedContract = C.UniKey), 0)) "
             "> "
             "0.005"},
        {"a finished contract order waits for its act",
         "SELECT 'none' WHERE NOT EXISTS (SELECT 1 FROM base B JOIN Contracts C ON C.UniKey = B.Contract "
         "WHERE B.ZAKAZPLACE = 100 AND NOT EXISTS (SELECT 1 FROM ActOrders X WHERE X.Zakaz = B.UniKey))"},
        {"payments out, terminal payments and acts are today's and yesterday's",
         "SELECT CAST(UniKey AS VARCHAR(16)) FROM CashOut WHERE" + outsideTodayAndYesterday("DateCreate") +
             " UNION ALL SELECT CAST(UniKey AS VARCHAR(16)) FROM QIWI WHERE" +
             outsideTodayAndYesterday("DateIN") +
             " UNION ALL SELECT CAST(UniKey AS VARCHAR(16)) FROM Acts WHERE" +
             outsideTodayAndYesterday("UseDate")},
        {"the closed order's track runs on its trip",
         "SELECT CAST(G.UniKey AS VARCHAR(16)) FROM GPXTrack G JOIN base B ON B.UniKey = G.Zakaz WHERE "
         "B.ZAKAZPLACE <> 100 "
         "OR G.PointTime < B.DateBegin OR" +
             outsideTodayAndYesterday("G.PointTime")},
    };
    for (const auto& i : invariants) EXPECT_EQ(Texts(i.sql), std::vector<std::string>{}) << i.what;

    // Every state the consoles colour has an order of today.
    EXPECT_EQ(Texts("SELECT PLACE_NAME FROM ZAKAZ_PLACE Z WHERE NOT EXISTS (SELECT 1 FROM base B WHERE "
                    "B.ZAKAZPLACE = Z.ZPLACE AND" +
                    today("B.DateIn") + ")"),
              std::vector<std::string>{});
    for (const std::string& inn :
         Texts("SELECT INN FROM LegalPerson UNION ALL SELECT INN FROM DRIVERS WHERE INN <> ''"))
        EXPECT_TRUE(TaxNumberChecks(inn)) << inn;
    for (const std::string& caption : Texts("SELECT SNameDisplay FROM PStructure"))
        EXPECT_FALSE(HasEnglishWord(caption)) << caption;

    // The rewrite rules of incoming calls file a caller under one form, whichever form his
    // number arrives in, and the journal's callers are in that form already.
    auto incoming = [&](const std::string& phone) {
        db::Call rule("P_Phone_Patterns");
        rule.set("@R", proc::P_Phone_Patterns::Apply)
            .set("@Phone", phone)
            .set("@InOut", 0)
            .set("@isEnabledOperator", 1)
            .set("@isEnabledSMS", 0)
            .set("@isEnabledRobot", 0);
        const db::Recordset rs = c->open(rule);
        return rs.empty() ? phone : rs.row(0).at(0).asText();
    };
    const std::string filed = incoming("89161234567");
    for (const char* arrives : {"+79161234567", "79161234567"})
        EXPECT_EQ(incoming(arrives), filed) << arrives;
    for (const std::string& caller : Texts("SELECT Phone FROM PhoneHistory WHERE isInOut = 0"))
        EXPECT_EQ(incoming(caller), caller);
}

// The drivers' server takes the drivers of mobile applications off line when it starts, until
// they log in again: the queue a newcomer meets once scripts/run has started it still holds
// drivers waiting for an order beside busy ones, and the logins scripts/run and the README
// give him are theirs.
TEST_P(DemoOffice, TheDriversANewcomerIsGivenWaitInTheQueueOnceTheServerRuns) {
    c->execute(db::Call("P_DriversPlaceWrites").set("@R", proc::P_DriversPlaceWrites::ClearStaleOnline));
    db::Call queue("p_Drivers_Place_Operator");
    queue.set("@R", proc::p_Drivers_Place_Operator::Queue)
        .set("@CurrentUserUniKey", 1)
        .set("@AddSQL", " AND DP.isOnline=1");
    db::Recordset rs = c->open(queue);
    std::set<long long> free;
    int busy = 0;
    for (rs.first(); !rs.eof(); rs.next()) {
        if (rs["isFree"].asBool())
            free.insert(rs["Driver"].asInt());
        else
            ++busy;
    }
    EXPECT_GE(free.size(), 3u) << "drivers wait for the newcomer's first order";
    EXPECT_GE(busy, 1) << "beside a driver on an order";

    const db::Recordset drivers = c->query(
        "SELECT UniKey, JLogin, JPassword FROM DRIVERS WHERE JLogin <> '' AND v_state = 0 AND BanReason IS "
        "NULL");
    for (const char* file : {"scripts/run", "README.md"}) {
        std::ifstream in(std::string(DORVIK_SOURCE_DIR) + "/" + file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << file;
        int named = 0;
        for (std::size_t i = 0; i < drivers.recordCount(); ++i) {
            const std::string login = drivers.row(i).at(1).asText();
            const std::string pair = login + "/" + drivers.row(i).at(2).asText();
            for (auto at = text.find(login + "/"); at != std::string::npos;
                 at = text.find(login + "/", at + 1)) {
                SCOPED_TRACE(std::string(file) + ": " + login);
                EXPECT_EQ(text.compare(at, pair.size(), pair), 0) << "the password named is his";
                EXPECT_TRUE(free.count(drivers.row(i).at(0).asInt())) << "he waits in the queue";
                ++named;
            }
        }
        EXPECT_GE(named, 2) << file << " names drivers to log in with";
    }
}

// The demo made at a moment of the test's choosing, on a database with the schema alone.
class DemoMadeAt : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override { DORVIK_REQUIRE_BACKEND(GetParam()); }
    void TearDown() override { db::SetClock(nullptr); }
    std::unique_ptr<db::Connection> MakeAt(const db::DateTime& moment) {
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, false);
        auto c = tdb->connect();
        db::SetClock([moment] { return moment; });
        database::LoadDemo(*c);
        db::SetClock(nullptr);
        return c;
    }
    std::unique_ptr<test::TestDatabase> tdb;
};

// Every column of a date in every table, found in the catalogue: a table a later file adds is
// checked without a word here.
std::vector<std::pair<std::string, std::string>> DateColumns(db::Connection& c) {
    const db::Recordset rs =
        c.backend() == db::Backend::SQLite
            ? c.query(
                  "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = "
                  "'table' AND upper(p.type) = 'DATETIME'")
            : c.query(
                  "SELECT C.table_name, C.column_name FROM information_schema.columns C JOIN "
                  "information_schema.tables T ON T.table_schema = C.table_schema AND T.table_name = "
                  "C.table_name WHERE C.table_schema = current_schema() AND T.table_type = 'BASE TABLE' AND "
                  "C.data_type LIKE 'timestamp%'");
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < rs.recordCount(); ++i)
        out.emplace_back(rs.row(i)[0].asText(), rs.row(i)[1].asText());
    return out;
}

std::string Upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

TEST_P(DemoMadeAt, NothingIsDatedAfterTheMomentItIsMadeAndEveryOrderHasItsHistory) {
    // Dates that name a time ahead by what they are: a licence's or an advertisement's end, the
    // time a pre-order is due at. The files that were applied, and when, are no office's rows.
    const std::set<std::string> ahead = {"DRIVERS.V_DATE_END", "CARS.LICDATEEND", "ADS.DATEEND", "BASE.PREDV",
                                         "BASE.PREDV_DATETIME"};
    const std::set<std::string> bookkeeping = {"SCHEMA_APPLIED", "DEMO_APPLIED", "DBVER"};
    const db::DateTime day = db::DateTime::FromCivil(2026, 12, 18);
    const struct {
        const char* when;
        db::DateTime moment;
        db::DateTime dayBegan;  // where the day's rows begin: the start of the day, or two hours back
    } cases[] = {
        {"early morning", db::DateTime{day.secs + 4 * 3600 + 6 * 60}, day},
        {"noon", db::DateTime{day.secs + 12 * 3600}, day},
        {"just after midnight", db::DateTime{day.secs + 5 * 60}, db::DateTime{day.secs + 5 * 60 - 2 * 3600}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.when);
        auto c = MakeAt(k.moment);
        const db::Value moment(k.moment), began(k.dayBegan);
        for (const auto& [table, column] : DateColumns(*c)) {
            if (bookkeeping.count(Upper(table)) || ahead.count(Upper(table + "." + column)))
                continue;
            const long long later =
                c->query("SELECT COUNT(*) AS n FROM " + table + " WHERE " + column + " > ?", {moment})["n"]
                    .asInt();
            EXPECT_EQ(later, 0) << table << "." << column;
        }
        // A terminal keeps its own time of a payment as text; the office received it after.
        const db::Recordset qiwi = c->query("SELECT txn_date, DateIN FROM QIWI");
        ASSERT_GE(qiwi.recordCount(), 2u);
        for (std::size_t i = 0; i < qiwi.recordCount(); ++i) {
            const std::string t = qiwi.row(i)[0].asText();
            ASSERT_EQ(t.size(), 14u) << t;
            const db::DateTime paid = db::DateTime::FromCivil(
                std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)),
                std::stoi(t.substr(8, 2)), std::stoi(t.substr(10, 2)), std::stoi(t.substr(12, 2)));
            EXPECT_LE(paid, qiwi.row(i)[1].asDateTime()) << t;
        }
        // The day's orders are spread over its hours gone.
        EXPECT_GE(c->query("SELECT COUNT(*) AS n FROM base WHERE DateIn > ?", {began})["n"].asInt(), 20);

        // Every order has its history, none of it before the order was entered, and its first
        // line names who entered it: an operator, or the driver of an order from the kerb.
        EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM base B WHERE NOT EXISTS (SELECT 1 FROM HISTORY H WHERE "
                           "H.BaseKey = B.UniKey)")["n"]
                      .asInt(),
                  0);
        EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM HISTORY H JOIN base B ON B.UniKey = H.BaseKey WHERE "
                           "H.ACTIONDATE < B.DateIn")["n"]
                      .asInt(),
                  0);
        EXPECT_EQ(
            c->query(
                 "SELECT COUNT(*) AS n FROM HISTORY H WHERE H.UniKey = (SELECT MIN(H2.UniKey) FROM "
                 "HISTORY H2 WHERE H2.BaseKey = H.BaseKey) AND H.UserKey IS NULL AND H.Driver IS NULL")["n"]
                .asInt(),
            0);
        // A driver's order shows who has it: the dispatcher gave it in the card, or he made it.
        EXPECT_EQ(
            c->query("SELECT COUNT(*) AS n FROM base B WHERE B.Driver > 0 AND NOT EXISTS (SELECT 1 FROM "
                     "HISTORY H WHERE H.BaseKey = B.UniKey AND H.Driver = B.Driver)")["n"]
                .asInt(),
            0);
        // A closed order's last line closes it.
        EXPECT_EQ(
            c->query("SELECT COUNT(*) AS n FROM base B WHERE B.ZAKAZPLACE = 100 AND NOT EXISTS (SELECT 1 "
                     "FROM HISTORY H WHERE H.BaseKey = B.UniKey AND H.ActionKey = 100 AND H.UniKey = "
                     "(SELECT MAX(H2.UniKey) FROM HISTORY H2 WHERE H2.BaseKey = B.UniKey))")["n"]
                .asInt(),
            0);

        // "По операторам" over the day's hours gone lists the operators who entered its orders.
        db::Call byOperator("reports");
        byOperator.set("@R", proc::reports::ByOperator).set("@Date1", began).set("@Date2", moment);
        const db::Recordset ops = c->open(byOperator);
        std::map<std::string, long long> counted;
        for (std::size_t i = 0; i < ops.recordCount(); ++i)
            counted[ops.row(i)[static_cast<std::size_t>(ops.columnIndex("FIO"))].asText()] =
                ops.row(i)[static_cast<std::size_t>(ops.columnIndex("ZakazCount"))].asInt();
        EXPECT_GE(counted["Петрова Анна Сергеевна"], 5);
        EXPECT_GE(counted["Кузнецова Мария Павловна"], 5);
        EXPECT_GE(counted["Смирнов Павел Андреевич"], 1) << "the exchange's order the dispatcher gave";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoMadeAt, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

INSTANTIATE_TEST_SUITE_P(Backends, DemoOffice, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
