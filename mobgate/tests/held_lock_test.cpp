// Another program holds the SQLite file's write lock (a batch in sqlite3, a long write of
// the desktop) while drivers connect and log in and the drivers' server runs every pass
// that reads the database: none of them waits for the lock. The server's statements give
// up on a lock after a second, so a read that waited would fail instead of passing late.
#include <string>

#include <gtest/gtest.h>

#include "mobgate/tests/server_fixture.h"

using namespace dorvik;

namespace {

using Client = test::LineClient;

class HeldWriteLockTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([this] {
            conn->exec("UPDATE PROPERTIES SET JShowPrevZakaz = 1");
            // Driver 1 closed an order, his last, and has a message waiting.
            conn->exec("DELETE FROM base WHERE Driver = 1");
            conn->exec(
                "INSERT INTO base (UniKey, ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, StreetFrom, HouseFrom, Price, "
                "Rate, FullTrace, "
                "Driver, DateEnd) VALUES (901, 100, 1, 1, 'Ленина ул.', '5', 250, 1, 'Ленина ул. 5 - "
                "вокзал', 1, ?)",
                {db::Value(db::Now())});
            conn->exec(
                "INSERT INTO DriverMessages (Driver, Message, isSend, InOut, DateCreate) VALUES (1, 'Зайдите "
                "в офис', 0, 1, ?)",
                {db::Value(db::Now())});
        });
    }
    void Configure(mobgate::IniSettings& s) override { s.ADOConnectTimeout = 1; }
};

TEST_P(HeldWriteLockTest, DriversAreServedAndEveryReadingPassRunsWhileAnotherProgramHoldsTheWriteLock) {
    auto holder = database->connect();
    holder->exec("BEGIN EXCLUSIVE");
    holder->exec("UPDATE DRIVERS SET DriverPhone = DriverPhone");

    Client c(port);
    EXPECT_EQ(c.ReadLine(), "+OK JAVA server ready");
    c.Line("AUTH JLogin=\"ivanov\" JPassword=\"1111\"");
    EXPECT_EQ(c.ReadLine(), "AUTH ret=\"OK\"");
    Sync(c);  // a NOOP answered

    Step([](mobgate::k_mobgate& s) {
        EXPECT_TRUE(s.UpdateDriversFromDataBase()) << "drivers";
        EXPECT_TRUE(s.Distribution().UpdateStatusFromDataBase()) << "status";
        EXPECT_GT(s.Distribution().GetNewZakazFromDataBase(), 0) << "orders";
        mobgate::ZakazRecord single;
        single.UniKey = 901;
        EXPECT_EQ(s.Distribution().GetNewZakazFromDataBase(&single), 1) << "single order";
        EXPECT_EQ(single.ZAKAZPLACE, 100);
        EXPECT_TRUE(s.ProcessDriverMessage()) << "messages";
        EXPECT_TRUE(s.Distribution().GetGeoListFromDatabase()) << "geo points";
        EXPECT_TRUE(s.Lists()->GetTimeToClienListFromDatabase()) << "arrival times";
        EXPECT_TRUE(s.Distribution().GetZakazPlaceFromDatabase()) << "order states";
        EXPECT_TRUE(s.Rules().LoadOrderTypes()) << "order types";
        EXPECT_TRUE(s.Rules().LoadRates()) << "tariffs";
        EXPECT_TRUE(s.Distribution().SendDriverPrevZakazInfo(*s.Distribution().DriverByKey(1))) << "INFP";
    });
    const std::vector<std::string> lines = Sync(c);
    auto has = [&](const std::string& prefix) {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("MSGS")) << "the waiting message";
    EXPECT_TRUE(has("INFP FullTrace=\"Ленина ул. 5 - вокзал\"")) << "the closed order";

    // The writes of the login and the delivered message wait for the lock and land after it.
    holder->exec("ROLLBACK");
    Written();
    EXPECT_EQ(Scalar("SELECT isSend FROM DriverMessages WHERE Driver = 1"), 1);
    EXPECT_EQ(Scalar("SELECT isOnline FROM DriversPlace WHERE Driver = 1"), 1);
}

INSTANTIATE_TEST_SUITE_P(SQLite, HeldWriteLockTest, ::testing::Values(db::Backend::SQLite),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
