// The demo database is the first office a newcomer starts: nothing in it may reach outside
// this machine, and it is one consistent small office, on either backend.
#include <gtest/gtest.h>

#include "database/testsupport/testdb.h"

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
        {"127.0.0.1", true},           {"localhost", true},         {"http://localhost:4988", true},
        {"[::1]:7700", true},          {"127.1.2.3:2775", true},    {"192.0.2.100", false},
        {"smpp.example.net", false},   {"http://10.0.0.1/x", false}, {"", false},
        {"localhost.example.net", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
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
        for (size_t i = 0; i < rs.recordCount(); ++i)
            out.push_back(rs.row(i)[0].asText());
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
        "SELECT VOvorezAddressRes FROM PROPERTIES WHERE VOvorezAddressRes IS NOT NULL AND VOvorezAddressRes <> ''",
        "SELECT VOvorezURLStr FROM PROPERTIES WHERE VOvorezURLStr IS NOT NULL AND VOvorezURLStr <> ''",
    };
    for (const char* sql : peers)
        for (const std::string& host : Texts(sql))
            EXPECT_TRUE(IsLoopbackHost(host)) << sql << ": " << host;

    // A switched-off device still keeps an address an office might switch on by mistake in
    // the demo: only this machine or the documentation ranges.
    for (const std::string& host : Texts("SELECT ServerAddress FROM DeviceState WHERE ServerAddress IS NOT NULL "
                                         "AND ServerAddress <> ''"))
        EXPECT_TRUE(IsLoopbackHost(host) || host.rfind("192.0.2.", 0) == 0 || host.rfind("198.51.100.", 0) == 0 ||
                    host.rfind("203.0.113.", 0) == 0)
            << host;
}

TEST_P(DemoOffice, IsOneConsistentSmallOffice) {
    // A working driver's call sign is his alone: in his row and in the periods in force, and
    // a driver holds one period at a time; a dismissed driver holds none.
    EXPECT_EQ(Texts("SELECT CAST(TaxiNum AS VARCHAR(16)) FROM DRIVERS WHERE v_state = 0 AND TaxiNum > 0 "
                    "GROUP BY TaxiNum HAVING COUNT(*) > 1"),
              std::vector<std::string>{});
    EXPECT_EQ(Texts("SELECT CAST(T.TAXI AS VARCHAR(16)) FROM TAXI_DR T JOIN DRIVERS D ON D.UniKey = T.DRIVER "
                    "WHERE D.v_state = 0 AND T.DATEOUT IS NULL GROUP BY T.TAXI HAVING COUNT(DISTINCT T.DRIVER) > 1"),
              std::vector<std::string>{});
    EXPECT_EQ(Texts("SELECT D.FA FROM TAXI_DR T JOIN DRIVERS D ON D.UniKey = T.DRIVER WHERE T.DATEOUT IS NULL "
                    "GROUP BY D.FA, T.DRIVER HAVING COUNT(*) > 1 OR MAX(D.v_state) = 1"),
              std::vector<std::string>{});
    // Nor do two drivers share a mobile number.
    EXPECT_EQ(Texts("SELECT DriverPhone FROM DRIVERS WHERE DriverPhone <> '' GROUP BY DriverPhone HAVING COUNT(*) > 1"),
              std::vector<std::string>{});

    // A reference list names each of its entries once.
    const std::pair<const char*, const char*> lists[] = {
        {"CarRequirements", "RequirementName"}, {"OtherServices", "ServiceName"}, {"CashInT", "CashInName"},
        {"CashTypes", "CashName"},             {"ZalogType", "NameZalog"},     {"ZAKAZ_TYPE", "ZAKAZ_TYPE"},
        {"ZakazExit", "ZakazExitName"},        {"Rates", "RateName"},          {"Zone", "NAMEZONE"},
        {"GeoRegions", "NameGeoRegion"},       {"CarColors", "NameColor"},     {"CarModels", "NameModel"},
        {"Measure", "MeasureName"},            {"Profiles", "ProfileName"},    {"LPSrc", "LPSrcName"},
        {"OrdersSrc", "SrcName"},              {"FINE", "FineName"},           {"DriverTaksaGroup", "ShortName"},
        {"TaksaType", "TaksaName"},            {"DriverTaksaType", "TaksaName"}, {"PhoneOperators", "OperatorName"},
        {"DriverRating", "RatingName"},        {"OrderModuleType", "ZakazModuleTypeName"}, {"Discount", "DiscountName"},
        {"LegalPerson", "OrgName"},            {"Users", "FIO"},               {"DriverClientType", "ClientTypeName"},
        {"ZAKAZ_PLACE", "PLACE_NAME"},         {"Cars", "GOV_NUMBER"},         {"BLACKLIST", "NUMTEL"},
    };
    for (const auto& [table, column] : lists)
        EXPECT_EQ(Texts(std::string("SELECT ") + column + " FROM " + table + " GROUP BY " + column + " HAVING COUNT(*) > 1"),
                  std::vector<std::string>{})
            << table;

    // The zone matrix holds coefficients of a tariff's zone multiplier, never prices: every
    // route costs a fare a passenger would believe by every tariff in force, and a route costs
    // the same both ways.
    EXPECT_EQ(Texts("SELECT CAST(Price AS VARCHAR(32)) FROM ZONERANGE WHERE Price <= 0 OR Price > 5"), std::vector<std::string>{});
    EXPECT_EQ(Texts("SELECT R.RateName FROM ZONERANGE Z, Rates R WHERE R.isEnabled = 1 "
                    "AND (Z.Price * R.base_price + COALESCE(R.base_sum_add, 0) < 50 "
                    "OR Z.Price * R.base_price + COALESCE(R.base_sum_add, 0) > 3000)"),
              std::vector<std::string>{});
    EXPECT_EQ(Texts("SELECT CAST(A.ZoneFrom AS VARCHAR(8)) FROM ZONERANGE A LEFT JOIN ZONERANGE B ON B.ZoneFrom = A.ZoneTo "
                    "AND B.ZoneTo = A.ZoneFrom WHERE B.Price IS NULL OR B.Price <> A.Price OR B.KmBetweenZone <> A.KmBetweenZone"),
              std::vector<std::string>{});

    // Drivers and the office have written to each other today.
    for (int inOut : {0, 1})
        EXPECT_FALSE(Texts("SELECT Message FROM DriverMessages WHERE InOut = " + std::to_string(inOut)).empty()) << inOut;
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoOffice, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
