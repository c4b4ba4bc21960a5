// The exchange client against the test exchange server on loopback: greeting and login,
// the blocks it writes, the blocks it reads, and how it lives through bad input and drops.
#include <gtest/gtest.h>

#include <memory>

#include "mobgate/exchange/client.h"
#include "mobgate/tests/exchange_server.h"
#include "platform/sys/event.h"

namespace mobgate::testing {
namespace {

using dorvik::sys::Event;
using dorvik::sys::ResetMode;

constexpr const char* kRnd = "Xq7Rnd";
// MD5 of the cp1251 bytes of "Xq7Rnd" and the password, worked out apart from the client.
constexpr const char* kSecretHash = "AD2879A1B8465A5F3E3A8CCDF06A3F53";
constexpr const char* kCyrillicPassword = "пароль№1";
constexpr const char* kCyrillicHash = "E59E25E7212BD7C5DE94705F9BCA96CF";

class ExchangeClientTest : public ::testing::Test {
  protected:
    std::unique_ptr<TestExchangeServer> Serve(const std::string& hash = kSecretHash) {
        return std::make_unique<TestExchangeServer>(kRnd, "office", hash);
    }
    std::unique_ptr<TZembaClientBase> Client(const TestExchangeServer& server,
                                             const std::string& password = "secret") {
        auto c = std::make_unique<TZembaClientBase>();
        c->Settings.ServerAddress = "127.0.0.1";
        c->Settings.ServerPort = server.port();
        c->Settings.UserName = "office";
        c->Settings.UserPassword = password;
        c->SetEvents(&shutdown, &data);
        c->PauseClockMs = [this] { return clockMs.load(); };
        return c;
    }
    // Waits until the client's thread sits in its reconnect pause, then steps the pause
    // clock past it.
    void EndPause(TZembaClientBase& c) {
        ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return c.PauseLeftMs() >= 0; }));
        clockMs += c.ReconnectPauseMs;
        c.ClockStepped();
    }
    void TearDown() override { shutdown.Set(); }

    static std::vector<ZembaResultRecord> Results(TZembaClientBase& c, std::size_t n) {
        std::vector<ZembaResultRecord> out;
        TestExchangeServer::WaitFor([&] { return c.QueuedResults() >= n; });
        ZembaResultRecord r;
        while (c.PopResult(r)) out.push_back(r);
        return out;
    }
    static std::string Block(const std::string& json) { return json + std::string("\x08\0", 2); }
    // A greeting with a member 1,001 arrays deep.
    static std::string Nested() {
        return "{\"reason\":1,\"RndStr\":\"R1\",\"x\":" + std::string(1001, '[') + std::string(1001, ']') +
               "}";
    }

    Event shutdown{ResetMode::kManual};
    Event data{ResetMode::kManual};
    std::atomic<std::int64_t> clockMs{1'000'000};
};

TEST_F(ExchangeClientTest, LogsInWithSortedKeysAndTheHashOfTheCp1251Bytes) {
    struct Case {
        const char* password;
        const char* hash;
    };
    for (const Case& k : {Case{"secret", kSecretHash}, Case{kCyrillicPassword, kCyrillicHash}}) {
        auto server = Serve(k.hash);
        Json::Value dirs;
        dirs["CityDirectory"]["77"] = "Москва";
        dirs["CityDirectory"]["1a"] = "Первый";
        dirs["CityDirectory"]["01"] = "Нулевой";
        dirs["ClientDbDirectory"]["5"]["ClientId"] = 5;
        dirs["ClientDbDirectory"]["5"]["ShortName"] = "Такси";
        dirs["ClientDbDirectory"]["5"]["CityIdList"]["7"] = 1;
        dirs["ClientDbDirectory"]["5"]["CityIdList"]["12"] = 1;
        server->SetDirectories(dirs);
        auto client = Client(*server, k.password);
        client->StartThread();
        ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return server->LoggedIn() && client->IsConnected(); }))
            << k.password;
        const auto blocks = server->Blocks();
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks[0].raw,
                  std::string("{\"CommandCode\":2,\"CommandId\":0,\"CommandStr\":\"DVZCommand_GetDirectory\","
                              "\"Login\":\"office\",\"PassHash\":\"") +
                      k.hash + "\"}\n");
        EXPECT_TRUE(blocks[0].followedByNul);
        // The directories that answer the login are kept, not queued as a result; codes
        // are read as numbers, the last member of a code in name order winning.
        EXPECT_TRUE(TestExchangeServer::WaitFor([&] { return client->SnapshotCityDirectory().size() == 2; }));
        const auto cities = client->SnapshotCityDirectory();
        EXPECT_EQ(cities.at(1), "Первый");
        EXPECT_EQ(cities.at(77), "Москва");
        EXPECT_EQ(client->SnapshotClientDbDirectory().at(5).CityIdList, (std::vector<int>{12, 7}));
        const auto results = Results(*client, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].reason, 1);  // only the word that we are in
        client->StopThread();
    }
}

TEST_F(ExchangeClientTest, CommandsAreNumberedAcrossClientsAndWrittenWhole) {
    auto serverA = Serve(), serverB = Serve();
    auto a = Client(*serverA), b = Client(*serverB);
    TZembaClientBase::ResetCommandCounter(1);
    EXPECT_EQ(a->AcceptOrder(501), 1);
    EXPECT_EQ(b->ReturnOrder(502), 2);
    ZembaOrderRecord o;
    o.UniKey = 44;
    o.CityIdFrom = 77;
    o.StreetFrom = "Ленина ул. №1 №2";
    o.Price = 349.99f;
    o.PreliminaryTime = 0x100000010LL;  // beyond 32 bits: its low 32 bits go out
    EXPECT_EQ(a->InsertOrder(o), 3);
    EXPECT_EQ(a->SetOrderNotifyMode(0x100000020LL), 4);
    a->StartThread();
    b->StartThread();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return serverA->Commands().size() >= 4; }));
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return serverB->Commands().size() >= 2; }));
    const auto ca = serverA->Commands();
    // The login first, then what was queued before the connection came up.
    EXPECT_EQ(ca[0]["CommandId"].asInt(), 0);
    EXPECT_EQ(ca[1]["CommandId"].asInt(), 1);
    EXPECT_EQ(ca[1]["CommandStr"].asString(), "DVZCommand_AcceptOrder");
    EXPECT_EQ(serverB->Commands()[1]["CommandId"].asInt(), 2);
    EXPECT_EQ(serverB->Commands()[1]["CommandStr"].asString(), "DVZCommand_ReturnOrder");

    const Json::Value& insert = ca[2];
    EXPECT_EQ(insert["CommandCode"].asInt(), 1);
    EXPECT_EQ(insert["StreetFrom"].asString(), "Ленина ул. №1 №2");
    EXPECT_EQ(insert["StatusId"].asInt(), -1);
    EXPECT_EQ(insert["TimeToLiveSec"].asInt(), -1);
    EXPECT_EQ(insert["CityIdTo"].asInt(), -1);
    EXPECT_EQ(insert["PreliminaryTime"].asUInt(), 0x10u);
    EXPECT_TRUE(insert["PreliminaryTime"].isUInt());
    EXPECT_NEAR(insert["Price"].asDouble(), 349.99, 1e-4);
    EXPECT_FALSE(insert.isMember("OrderId"));
    EXPECT_FALSE(insert.isMember("Publisher"));
    EXPECT_EQ(serverA->Blocks()[2].raw.find("\"AdditionalFrom\":\"\",\"AdditionalTo\":\"\""), 1u);

    const Json::Value& notify = ca[3];
    EXPECT_EQ(notify["Mode"].asInt(), 1);
    EXPECT_EQ(notify["BeginTime"].asUInt(), 0x20u);
    EXPECT_EQ(notify["EndTime"].asUInt(), 0u);
    a->StopThread();
    b->StopThread();
}

TEST_F(ExchangeClientTest, ReadsEveryKindOfBlockWholeOrInPieces) {
    auto server = Serve();
    auto client = Client(*server);
    client->StartThread();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->IsConnected(); }));
    Results(*client, 1);  // the reason-1 word
    // Two blocks in one chunk, without a NUL between them.
    server->SendRaw(
        "{\"reason\":3,\"UniKey\":17,\"OrderId\":901,\"Price\":349.99,\"StreetFrom\":\"Тверская\","
        "\"PreliminaryTime\":1700000000,\"Acceptor\":-1}\x08"
        "{\"reason\":10,\"UniKey\":17,\"OrderId\":902}\x08");
    // A block cut in two chunks.
    server->SendRaw("{\"reason\":11,\"OrderId\":903,\"ZembaOrderState\":1,");
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->QueuedResults() >= 2; }));
    server->SendRaw("\"Acceptor\":78,\"CarCallNumber\":\"sixteen\"}" + std::string("\x08\0", 2));
    server->SendBlock([] {
        Json::Value v;
        v["reason"] = 4;
        v["OrderId"] = 904;
        v["OperationStatus"] = 3;
        return v;
    }());
    server->SendRaw(Block("{\"reason\":7,\"CommandId\":12,\"CommandCode\":1,\"Num\":\"x\",\"UniKey\":55}"));
    const auto r = Results(*client, 5);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].reason, 3);
    EXPECT_EQ(r[0].order.UniKey, 0);
    EXPECT_EQ(r[0].order.OrderId, 901);
    EXPECT_FLOAT_EQ(r[0].order.Price, 349.99f);
    EXPECT_EQ(r[0].order.StreetFrom, "Тверская");
    EXPECT_EQ(r[0].order.PreliminaryTime, 1700000000);
    EXPECT_EQ(r[0].order.Acceptor, -1);
    EXPECT_EQ(r[1].reason, 10);
    EXPECT_EQ(r[1].order.UniKey, 17);
    EXPECT_EQ(r[1].order.Comment, "0");
    EXPECT_EQ(r[2].reason, 11);
    EXPECT_EQ(r[2].order.CityIdFrom, -1);
    EXPECT_EQ(r[2].order.TimeToLiveSec, -1);
    EXPECT_EQ(r[2].order.Acceptor, 78);
    EXPECT_EQ(r[2].order.CarCallNumber, 0);  // a text where a number belongs reads as 0
    EXPECT_EQ(r[3].reason, 4);
    EXPECT_EQ(r[3].OperationStatus, 3);
    EXPECT_EQ(r[3].order.OrderId, 904);
    EXPECT_TRUE(client->IsConnected());  // a failed status leaves the flag as it was
    EXPECT_EQ(r[4].reason, 7);
    EXPECT_EQ(r[4].Num, 0);
    EXPECT_EQ(r[4].order.UniKey, 55);
    EXPECT_EQ(server->Connections(), 1);
    client->StopThread();
}

// Whatever breaks a connection, the client logs, comes back after its pause, logs in first
// and loses neither a queued command nor a received result.
TEST_F(ExchangeClientTest, BadInputEndsTheConnectionAndNothingIsLost) {
    struct Case {
        const char* what;
        std::function<void(TestExchangeServer&)> breakIt;
    };
    const Case cases[] = {
        {"not JSON", [](TestExchangeServer& s) { s.SendRaw(Block("{\"reason\":3,")); }},
        {"an empty block", [](TestExchangeServer& s) { s.SendRaw(Block("")); }},
        // The reader recurses once per bracket; a thousand of them must end the connection,
        // not the process.
        {"a block nested a thousand deep", [](TestExchangeServer& s) { s.SendRaw(Block(Nested())); }},
        {"no block end ever",
         [](TestExchangeServer& s) { s.SendRaw(std::string(TZembaClientBase::kMaxRecvBuffer + 10, 'x')); }},
        {"a drop", [](TestExchangeServer& s) { s.Drop(); }},
    };
    for (const Case& k : cases) {
        auto server = Serve();
        auto client = Client(*server);
        client->StartThread();
        ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->IsConnected(); })) << k.what;
        server->SendRaw(Block("{\"reason\":5,\"OrderId\":77}"));
        ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->QueuedResults() >= 2; })) << k.what;
        server->SetSilent(3);
        k.breakIt(*server);
        // Queued while the connection is down, it goes out on the next one.
        ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return !client->IsConnected(); })) << k.what;
        client->AcceptOrder(611);
        EndPause(*client);
        ASSERT_TRUE(TestExchangeServer::WaitFor([&] {
            return server->Connections() >= 2 && server->LoggedIn();
        })) << k.what;
        ASSERT_TRUE(TestExchangeServer::WaitFor([&] {
            for (const auto& b : server->Blocks())
                if (b.json["OrderId"].asInt() == 611)
                    return true;
            return false;
        })) << k.what;
        // On the new connection the login came before the command.
        int loginAt = -1, commandAt = -1, i = 0;
        for (const auto& b : server->Blocks()) {
            if (b.connection == server->Connections()) {
                if (b.json.isMember("Login") && loginAt < 0)
                    loginAt = i;
                if (b.json["OrderId"].asInt() == 611 && commandAt < 0)
                    commandAt = i;
            }
            ++i;
        }
        EXPECT_GE(loginAt, 0) << k.what;
        EXPECT_LT(loginAt, commandAt) << k.what;
        bool kept = false;
        for (const auto& r : Results(*client, 2)) kept = kept || (r.reason == 5 && r.order.OrderId == 77);
        EXPECT_TRUE(kept) << k.what;
        client->StopThread();
    }
}

TEST_F(ExchangeClientTest, AGreetingThatIsWrongOrNeverComesEndsTheAttempt) {
    auto server = Serve();
    for (const std::string& greeting : {std::string("{\"reason\":2,\"RndStr\":\"x\"}"), Nested()}) {
        server->SetGreeting(greeting);
        const int before = server->Connections();
        auto client = Client(*server);
        client->StartThread();
        EndPause(*client);
        EXPECT_TRUE(TestExchangeServer::WaitFor([&] { return server->Connections() >= before + 2; }));
        EXPECT_EQ(server->Logins(), 0);
        client->StopThread();
    }

    server->SetGreeting("-");
    auto silent = Client(*server);
    silent->GreetingWaitMs = 200;
    const int before = server->Connections();
    silent->StartThread();
    EndPause(*silent);
    EXPECT_TRUE(TestExchangeServer::WaitFor([&] { return server->Connections() >= before + 2; }));
    // A stop does not wait for the greeting.
    silent->GreetingWaitMs = 30000;
    silent->RequestStop();
    EXPECT_TRUE(TestExchangeServer::WaitFor([&] { return silent->ThreadEnded(); }, 3000));
}

// The pause after a broken connection runs on the client's clock: nothing reconnects until
// the clock has moved the whole pause, whatever is queued meanwhile; a stop ends it at once.
TEST_F(ExchangeClientTest, TheReconnectPauseHoldsUntilItsClockHasMovedPastIt) {
    auto server = Serve();
    auto client = Client(*server);
    client->StartThread();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return server->LoggedIn() && client->IsConnected(); }));
    server->SetSilent(3);
    server->Drop();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->PauseLeftMs() == 500; }));
    client->AcceptOrder(612);  // a queued command wakes the thread, which pauses on
    clockMs += 499;
    client->ClockStepped();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->PauseLeftMs() == 1; }));
    EXPECT_EQ(server->Connections(), 1);
    clockMs += 1;
    client->ClockStepped();
    ASSERT_TRUE(
        TestExchangeServer::WaitFor([&] { return server->Connections() == 2 && server->LoggedIn(); }));
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] {
        for (const auto& b : server->Commands())
            if (b["OrderId"].asInt() == 612)
                return true;
        return false;
    }));

    server->Drop();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->PauseLeftMs() == 500; }));
    client->RequestStop();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->ThreadEnded(); }, 3000));
    EXPECT_EQ(server->Connections(), 2);
    EXPECT_EQ(client->PauseLeftMs(), -1);
}

TEST_F(ExchangeClientTest, AStopDropsQueuedCommandsAndLeavesItsResult) {
    auto server = Serve();
    auto client = Client(*server);
    server->SetGreeting("-");
    client->StartThread();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return server->Connections() >= 1; }));
    client->AcceptOrder(1);
    client->ReturnOrder(2);
    client->RequestStop();
    ASSERT_TRUE(TestExchangeServer::WaitFor([&] { return client->ThreadEnded(); }, 3000));
    EXPECT_EQ(client->QueuedCommands(), 0u);
    ZembaResultRecord r;
    ASSERT_TRUE(client->PopResult(r));
    EXPECT_EQ(r.ErrorString, "ZEMBA: disconnect success");
    EXPECT_EQ(r.reason, 0);
}

}  // namespace
}  // namespace mobgate::testing
