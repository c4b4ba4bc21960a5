// A drivers' server running in this process on a throw-away demo database of either
// backend, with drivers' applications on loopback and the main worker thread's steps run
// from the test in order with its own work.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "mobgate/program/process.h"
#include "mobgate/server/server.h"
#include "mobgate/tests/test_settings.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate::testing {

template <class F>
bool WaitUntil(F cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

class ServerFixture : public ::testing::TestWithParam<dorvik::db::Backend> {
  protected:
    using Client = dorvik::test::LineClient;

    // `prepare` changes the demo database before the server first reads it.
    template <class Prepare>
    void StartServer(Prepare prepare) {
        database = std::make_unique<dorvik::test::TestDatabase>(GetParam(), true, true);
        conn = database->connect();
        prepare();
        oldDir = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("mobgate-fixture-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        Configure(ResetTestSettings(database->def(), 2));
        Server().ResetState();
        Server().Port().bindAddress = "127.0.0.1";
        ASSERT_TRUE(ProgramStart());
        started = true;
        ASSERT_TRUE(WaitUntil([] {
            return Server().Port().BoundPort() != 0 && Server().DriversPasses() > 0 &&
                   Server().SettingsPasses() > 0;
        }));
        port = Server().Port().BoundPort();
    }
    // Changes the test settings before the server starts.
    virtual void Configure(IniSettings&) {}
    void TearDown() override {
        if (started)
            ProgramStop();
        dorvik::db::SetClock(nullptr);
        if (!oldDir.empty())
            std::filesystem::current_path(oldDir);
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    // Runs a step of the main worker thread here, then sends what it queued.
    template <class F>
    void Step(F f) {
        std::lock_guard<MainWorkerLock> g(Server().StateLock());
        f(Server());
        Server().Port().ProcessSocketOutData();
    }
    // Every write queued so far has reached the database.
    static void Written() {
        ASSERT_TRUE(WaitUntil([] { return sk::Sql().QueueCount() == 0; }));
    }
    // The drivers' places and states as the database holds them now.
    void StatusRefresh() {
        Written();
        Step([](k_mobgate& s) { s.Distribution().UpdateStatusFromDataBase(); });
    }
    // Settings and the lists that follow them, read again at once.
    void SettingsPass() {
        Step([](k_mobgate& s) {
            GetServerPropertiesFromDataBase(*s.Properties());
            s.Rules().LoadCircles();
            s.Geo()->GetNearZoneListFromDatabase();
            s.Distribution().GetGeoListFromDatabase();
            s.GetZoneRectPointListFromDatabase();
        });
    }
    std::unique_ptr<Client> LoggedIn(const std::string& login, const std::string& password,
                                     const std::string& extra = "") {
        auto c = std::make_unique<Client>(port);
        EXPECT_EQ(c->ReadLine(), "+OK JAVA server ready");
        c->Line("AUTH JLogin=\"" + login + "\" JPassword=\"" + password + "\"" + extra);
        EXPECT_EQ(c->ReadLine(), "AUTH ret=\"OK\"") << login;
        return c;
    }
    // Waits until the server has handled every line the client sent before; the lines
    // that came before the answer are returned.
    static std::vector<std::string> Sync(Client& c) {
        c.Line("NOOP K=\"sync\"");
        std::vector<std::string> before;
        for (std::string l = c.ReadLine(5000); !l.empty(); l = c.ReadLine(5000)) {
            if (l == "NOOP K=\"sync\"")
                return before;
            before.push_back(l);
        }
        ADD_FAILURE() << "no answer to the sync line";
        return before;
    }
    // The lines that start with the prefix among those that arrive within the wait.
    static std::vector<std::string> Received(Client& c, const std::string& prefix, int ms = 300) {
        std::vector<std::string> lines;
        for (std::string l = c.ReadLine(ms); !l.empty(); l = c.ReadLine(ms))
            if (l.rfind(prefix, 0) == 0)
                lines.push_back(l);
        return lines;
    }
    // What the process's day log holds so far.
    static std::string LogText() {
        std::ifstream in(sk::GlobalLog().CurrentPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::size_t Occurrences(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    long long Scalar(const std::string& sql, const std::vector<dorvik::db::Value>& params = {}) {
        auto rs = conn->query(sql, params);
        return rs.empty() || rs.row(0).at(0).isNull() ? -1 : rs.row(0).at(0).asInt();
    }
    double Real(const std::string& sql) {
        auto rs = conn->query(sql);
        return rs.empty() || rs.row(0).at(0).isNull() ? -1 : rs.row(0).at(0).asDouble();
    }
    std::string Text(const std::string& sql) {
        auto rs = conn->query(sql);
        return rs.empty() ? std::string("<none>") : rs.row(0).at(0).asText();
    }
    void Sql(const std::string& sql) { conn->exec(sql); }
    // Before the start: no orders, every driver free with a car of his own.
    void FreeDriversWithoutOrders() {
        Sql("UPDATE DRIVERS SET Car = UniKey, DateUpdate = NULL");
        Sql("DELETE FROM base");
        Sql("UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0");
    }

    // The layer's one clock, stepped by the test.
    void FreezeClock() {
        base = dorvik::db::Now();
        dorvik::db::SetClock([this] { return dorvik::db::DateTime{base.secs + offset}; });
    }
    void Advance(int seconds) { offset += seconds; }

    dorvik::db::DateTime base;
    std::atomic<long long> offset{0};
    static inline int counter = 0;
    std::unique_ptr<dorvik::test::TestDatabase> database;
    std::unique_ptr<dorvik::db::Connection> conn;
    std::filesystem::path oldDir, dir;
    bool started = false;
    int port = 0;
};

}  // namespace mobgate::testing
