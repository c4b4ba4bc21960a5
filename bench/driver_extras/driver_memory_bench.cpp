// What a connected driver costs the drivers' server in memory: the program runs as a child
// process on loopback against an SQLite database; its resident size is read once the
// server is up and idle, and again after 10,000 drivers have logged in and each asked for
// what an application asks for after its login (INFO, INFZ, ZAAA, CARS). A passenger's
// offer reaches the server only through its web side, which runs in the same process: the
// heap one pending offer adds to a driver is measured here in-process and added to the
// figure. Goal: under 32 KiB per driver above the idle server.
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/child_process.h"
#include "bench/line_peers.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "mobgate/cache/drivers.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::ReadLine;
using bench::SendAll;

namespace {

constexpr int kDrivers = 10000;

// Everything up to the answer of a keep-alive with this key.
bool SyncedWith(int fd, const std::string& key) {
    SendAll(fd, "NOOP K=\"" + key + "\"\r\n");
    const std::string end = "NOOP K=\"" + key + "\"\r\n";
    for (std::string l = ReadLine(fd); !l.empty(); l = ReadLine(fd))
        if (l == end)
            return true;
    return false;
}

long ResidentKiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Heap bytes one pending passenger offer adds to a driver, as the server keeps it from the
// PASC line until the driver answers: the passenger's address and the driver's details.
double PendingOfferKiB() {
    std::vector<mobgate::DriverRecord> drivers(kDrivers);
    const std::size_t before = ::mallinfo2().uordblks;
    for (int i = 0; i < kDrivers; ++i) {
        mobgate::WebOffer o;
        o.webClient = 100000 + i;
        o.driverKey = i;
        o.StreetFrom = "Проспект Мира " + std::to_string(i % 200);
        o.HouseFrom = std::to_string(1 + i % 90) + " корп. 2";
        o.Rate = 1;
        o.LatFrom = 55.75;
        o.LonFrom = 37.61;
        o.FA = "Водитель" + std::to_string(i);
        o.GOV_NUMBER = "А123ВС 77";
        o.DriverPhone = "+7900" + std::to_string(1000000 + i);
        drivers[static_cast<std::size_t>(i)].WebOffers.push_back(std::move(o));
    }
    const std::size_t after = ::mallinfo2().uordblks;
    benchmark::DoNotOptimize(drivers.data());
    return static_cast<double>(after - before) / 1024.0 / kDrivers;
}

void BM_MemoryPerConnectedDriver(benchmark::State& state) {
    bench::RaiseOpenFileLimit();
    auto database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, true);
    {
        auto c = database->connect();
        db::Transaction tx(*c);
        for (int i = 0; i <= kDrivers; ++i) {
            const std::string n = std::to_string(i);
            c->exec(
                "INSERT INTO DRIVERS (FA, IM, OT, JLogin, JPassword, CarType, DateUpdate) VALUES (?, ?, ?, "
                "?, ?, 1, ?)",
                {db::Value("Водитель" + n), db::Value("Иван"), db::Value("Иванович"), db::Value("d" + n),
                 db::Value("p" + n), db::Value(db::Now())});
        }
        tx.commit();
    }
    const int port = test::FreeLoopbackPort();
    bench::ChildInFolder server("mobgate-memory-bench");
    // Keep-alives far apart: the drivers here answer none.
    server.Start(K_MOBGATE_PATH, "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database->def().dataSource +
                                     "\nSaveQueueCount=2\n[MAIN]\nPort=" + std::to_string(port) +
                                     "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=3600\nNOOPINTERVALCOUNT=3\n");
    const pid_t pid = server.pid;
    std::vector<int> fds;
    std::string problem;
    // Up when the extra driver logs in; then idle for a moment.
    if (const int up = bench::LogInWhenUp(port, kDrivers); up >= 0)
        ::close(up);
    else
        problem = "the server did not start";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idle = ResidentKiB(pid);

    for (int i = 0; i < kDrivers && problem.empty(); ++i) {
        std::string reply;
        const int fd = bench::LogIn(port, i, reply);
        if (fd < 0) {
            problem = "connection refused at driver " + std::to_string(i);
            break;
        }
        fds.push_back(fd);
        if (reply != bench::kAuthOk) {
            problem = "d" + std::to_string(i) + ": " + reply;
            break;
        }
        SendAll(fd, "INFO\r\nINFZ\r\nZAAA\r\nCARS\r\n");
        if (!SyncedWith(fd, std::to_string(i)))
            problem = "no answer to driver " + std::to_string(i);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long loaded = ResidentKiB(pid);

    for (auto _ : state) {
        // The figure is the one measurement above.
    }
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
    state.counters["idle_KiB"] = static_cast<double>(idle);
    state.counters["loaded_KiB"] = static_cast<double>(loaded);
    const double offer = PendingOfferKiB();
    state.counters["offer_KiB_per_driver"] = offer;
    state.counters["KiB_per_driver"] = static_cast<double>(loaded - idle) / kDrivers + offer;
    state.counters["goal_KiB_per_driver"] = 32;

    for (int fd : fds) ::close(fd);
}
BENCHMARK(BM_MemoryPerConnectedDriver)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
