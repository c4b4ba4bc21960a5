// The drivers' messages, the settings pass and the parkings read with the drivers are read
// on readers of their own: while another program holds the tables they read (PostgreSQL
// makes the reads wait for its lock; SQLite lets them read what was committed), the
// drivers' lines are answered all the same, and what was read is applied once the lock is
// gone.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "mobgate/tests/server_fixture.h"

using namespace dorvik;

namespace {

class ReadsAsideTest : public mobgate::testing::ServerFixture {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        StartServer([] {});
    }
    // Every line traced: the keep-alives are answered by the main worker thread too, not
    // by the socket thread beside it.
    void Configure(mobgate::IniSettings& s) override { s.AdvancedLog = 2; }
    // Reads the server's settings on the main worker thread.
    int WaitSetting() {
        int value = -1;
        Step([&](mobgate::k_mobgate& s) { value = s.Properties()->JWaitNewSend; });
        return value;
    }
    // The sessions of this database that wait for a lock another one holds.
    long long WaitingForLock() {
        return Scalar(
            "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
            "current_database()");
    }
};

TEST_P(ReadsAsideTest, DriversAreAnsweredWhileTheRefreshReadsWaitForALock) {
    auto c = LoggedIn("ivanov", "1111");
    Sync(*c);
    const int before = WaitSetting();

    auto holder = database->connect();
    const bool postgres = GetParam() == db::Backend::PostgreSQL;
    if (postgres) {
        holder->exec("BEGIN");
        holder->exec("LOCK TABLE DriverMessages, PROPERTIES, Zone IN ACCESS EXCLUSIVE MODE");
    } else {
        holder->exec("BEGIN EXCLUSIVE");
    }
    holder->exec(
        "INSERT INTO DriverMessages (Driver, Message, isSend, InOut, DateCreate) SELECT UniKey, 'Зайдите в "
        "офис', 0, 1, ? FROM DRIVERS WHERE JLogin = 'ivanov'",
        {db::Value(db::Now())});
    holder->exec("UPDATE PROPERTIES SET JWaitNewSend = ?", {db::Value(before + 7)});
    // The messages timer now (the settings timer comes every second by itself).
    ::raise(SIGUSR1);
    if (postgres) {
        ASSERT_TRUE(mobgate::testing::WaitUntil([&] { return WaitingForLock() >= 3; }))
            << "the messages', the settings' and the drivers' reads wait for the lock";
    }

    // A read that held the main worker thread would leave these unanswered until the lock
    // is gone.
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> lines = Sync(*c);
        for (const std::string& l : lines) EXPECT_NE(l.rfind("MSGS", 0), 0u) << "read before the commit";
    }
    EXPECT_EQ(WaitSetting(), before);

    holder->exec("COMMIT");
    ::raise(SIGUSR1);
    std::vector<std::string> messages;
    ASSERT_TRUE(mobgate::testing::WaitUntil([&] {
        for (const std::string& l : Received(*c, "MSGS", 100)) messages.push_back(l);
        return !messages.empty();
    }));
    EXPECT_NE(messages.front().find("Зайдите в офис"), std::string::npos) << messages.front();
    EXPECT_TRUE(mobgate::testing::WaitUntil([&] { return WaitSetting() == before + 7; }));
    Written();
    EXPECT_EQ(Scalar("SELECT MIN(isSend) FROM DriverMessages"), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadsAsideTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
