// Offers ranked by where the drivers are: the nearest driver first, a radius around the
// pickup that keeps the queue's order, drivers without a fix last, and orders offered
// across to a neighbour zone in the one direction the pair names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mobgate/tests/server_fixture.h"

using namespace dorvik;
using db::Value;
using mobgate::k_mobgate;

namespace {

class GpsOffersTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] {
            FreeDriversWithoutOrders();
            Sql("UPDATE DriversPlace SET Zone = 1, GeoRegion = 1, Queue = 1 WHERE Driver = 1");
            Sql("UPDATE DriversPlace SET Zone = 1, GeoRegion = 1, Queue = 2 WHERE Driver = 2");
            Sql("UPDATE DriversPlace SET Zone = 1, GeoRegion = 1, Queue = 3 WHERE Driver = 5");
            Sql("UPDATE PROPERTIES SET JDistribution = 0, JClientMainWindow = 0, JNewZakazSend = 0, "
                "JWaitNewSend = 0, "
                "JToEndQueueMissed = 0, JFreeZakaz = 0, GPSAutoSetZone = 0, JGPSSaveToBD = 0");
        });
        ivanov = LoggedIn("ivanov", "1111");
        petrov = LoggedIn("petrov", "2222");
        smirnov = LoggedIn("smirnov", "5555");
        StatusRefresh();
        FreezeClock();
    }
    // One circle of order type 1: drivers of the pickup zone, `count` at a time, a new
    // round every 10 s.
    void Circle(int count, bool gpsNear, int radius, bool zoneNear) {
        Sql("DELETE FROM ZakazTypeJava");
        conn->exec(
            "INSERT INTO ZakazTypeJava (ZAKAZ_TYPE, JNumCircle, JWhereDriver, JNewDriverCount, JNewTime, "
            "JNewRepeat, "
            "JNewWaitTime, JChangeZakazPlace, JChangeZakazPlaceKey, JExitEmpty, JSendToGPSNear, RadiusGPS, "
            "JSendToZoneNear) VALUES (1, 1, 2, ?, 10, 5, 100, 0, 1, 0, ?, ?, ?)",
            {Value(count), Value(gpsNear ? 1 : 0), Value(radius), Value(zoneNear ? 1 : 0)});
        Step([](k_mobgate& s) { s.Rules().LoadCircles(); });
    }
    // An order of the station (zone 1) waiting for a driver, picked up at its centre.
    void Order(int key, int zone) {
        conn->exec(
            "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, GeoRegion, StreetFrom, HouseFrom, "
            "Price, Rate, "
            "FullTrace, LatFrom, LonFrom) VALUES (?, 14, 1, ?, 1, 'Вокзальная площадь', '1', 300, 1, "
            "'Вокзальная площадь 1', 55.7520, 37.6175)",
            {Value(key), Value(zone)});
        Written();
        Step([](k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
    }
    // Which of the three drivers the next round offers the order to.
    std::vector<bool> Round(bool first) {
        if (!first)
            Advance(10);
        Step([](k_mobgate& s) { s.Distribution().ProcessTaskZakazQueue(); });
        std::vector<bool> offered;
        for (Client* c : {ivanov.get(), petrov.get(), smirnov.get()}) {
            bool got = false;
            for (const auto& l : Sync(*c))
                if (l.rfind("NEWZ", 0) == 0)
                    got = true;
            offered.push_back(got);
        }
        return offered;
    }
    void Position(Client& c, const char* lat) {
        c.Line(std::string("GPSS lat=\"") + lat + "\" lon=\"37.6175\"");
        Sync(c);
    }

    std::unique_ptr<Client> ivanov, petrov, smirnov;
};

TEST_P(GpsOffersTest, TheNearestDriverIsOfferedFirstAndOneWithoutAFixLast) {
    Circle(1, true, 0, false);
    Position(*ivanov, "55.7610");  // a kilometre north of the pickup
    Position(*petrov, "55.7529");  // a hundred metres
    Order(1, 1);
    EXPECT_EQ(Round(true), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Round(false), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Round(false), (std::vector<bool>{false, false, true}));
}

TEST_P(GpsOffersTest, ARadiusDropsTheFartherDriversAndKeepsTheQueueOrder) {
    Circle(1, true, 1500, false);
    Position(*ivanov, "55.7610");
    Position(*petrov, "55.7529");
    Position(*smirnov, "55.7700");  // two kilometres
    Order(1, 1);
    EXPECT_EQ(Round(true), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Round(false), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Round(false), (std::vector<bool>{false, false, false}));
}

TEST_P(GpsOffersTest, ADriverWithoutAFixIsOutsideAnyRadius) {
    Circle(3, true, 100000, false);
    Position(*ivanov, "55.7610");
    Order(1, 1);
    EXPECT_EQ(Round(true), (std::vector<bool>{true, false, false}));
}

// Ivanov stands in the station (1), Petrov and Smirnov where the case puts them; the only
// neighbour pair is the station to the centre (2).
struct NeighbourCase {
    const char* what;
    int petrovZone, smirnovZone;
    bool zoneNear;
    int orderZone;
    std::vector<bool> offered;
};

TEST_P(GpsOffersTest, AnOrderReachesTheNeighbourZoneOnlyInTheDirectionOfThePair) {
    const NeighbourCase cases[] = {
        {"the station's order reaches the centre", 2, 3, true, 1, {true, true, false}},
        {"not without the circle's setting", 2, 3, false, 1, {true, false, false}},
        {"the centre's order never reaches the station", 3, 3, true, 2, {false, false, false}},
    };
    int key = 0;
    for (const auto& k : cases) {
        conn->exec("UPDATE DriversPlace SET Zone = ? WHERE Driver = 2", {Value(k.petrovZone)});
        conn->exec("UPDATE DriversPlace SET Zone = ? WHERE Driver = 5", {Value(k.smirnovZone)});
        StatusRefresh();
        Circle(3, false, 0, k.zoneNear);
        Order(++key, k.orderZone);
        EXPECT_EQ(Round(true), k.offered) << k.what;
        // The order leaves the drivers and the server before the next case.
        Step([&](k_mobgate& s) {
            s.Distribution().WithdrawZakazFromDrivers(key, 0, "", false, false, false, 0);
        });
        conn->exec("DELETE FROM base WHERE UniKey = ?", {Value(key)});
        Step([](k_mobgate& s) { s.Distribution().GetNewZakazFromDataBase(); });
        for (Client* c : {ivanov.get(), petrov.get(), smirnov.get()}) Sync(*c);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, GpsOffersTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
