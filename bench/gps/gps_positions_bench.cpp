// GPS positions through the drivers' server, run as a child process on loopback against an
// SQLite database: 1,000 drivers logged in, each moving about inside his own zone of 200
// zone polygons, with parkings found from positions by polygon (GPSAutoSetZone, mode 2)
// and positions not written to the database.
//
// - GPSS lines handled per second, every connection sending batches of nine positions and
//   one NOOP whose answer closes the batch, against a minimal epoll line-echo server
//   measured in the same run with the same clients (goal: at least half of its rate);
// - after the run every driver must stand in the zone his positions lie in.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/child_process.h"
#include "bench/line_peers.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::EchoServer;
using bench::SendAll;

namespace {

constexpr int kDrivers = 1000;
constexpr int kZoneColumns = 20, kZoneRows = 10;  // 200 zones
constexpr int kZones = kZoneColumns * kZoneRows;
constexpr double kCell = 0.01;  // degrees a zone's square spans
constexpr int kBatch = 10;      // nine positions and the NOOP that closes them
constexpr int kMeasureSeconds = 4;

using Clock = std::chrono::steady_clock;

int ZoneOf(int driver) {
    return driver % kZones + 1;
}
double ZoneLat(int zone) {
    return 55.6 + ((zone - 1) / kZoneColumns) * kCell;
}
double ZoneLon(int zone) {
    return 37.4 + ((zone - 1) % kZoneColumns) * kCell;
}

// Every driver's application, played by one thread: a connection sends its next batch of
// positions as soon as the NOOP closing the last one has come back.
class Fleet {
  public:
    enum Group { kServer, kEcho };

    Fleet() : lines_([this](int fd, Conn& c, std::string_view line) { Line(fd, c, line); }) {}
    void Add(int fd, Group group, int driver) { lines_.Add(fd, Conn{group, driver, 0}); }
    void Start() { lines_.Start(); }
    // Lines the group's connections had handled per second over `seconds`.
    double LinesPerSecond(Group group, int seconds) {
        batches_ = 0;
        running_ = group;
        const auto t0 = Clock::now();
        lines_.ForEach([&](int fd, Conn& c) {
            if (c.group == group)
                SendAll(fd, NextBatch(c));
        });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const long done = batches_;
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        running_ = -1;
        // The batches in flight come back before the next measure.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return static_cast<double>(done) * kBatch / secs;
    }
    // One position per server connection, and the NOOP answers of all of them.
    bool PlaceEveryone() {
        batches_ = 0;
        running_ = -1;
        lines_.ForEach([&](int fd, Conn& c) {
            if (c.group == kServer)
                SendAll(fd, Position(c) + "NOOP K=\"placed\"\r\n");
        });
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (placed_ < kDrivers && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return placed_ >= kDrivers;
    }

  private:
    struct Conn {
        Group group;
        int driver;
        unsigned step;
    };
    // A position inside the driver's zone, a little further on at every step.
    static std::string Position(Conn& c) {
        const int zone = ZoneOf(c.driver);
        const double f = ((c.step++ * 37) % 100) / 100.0;
        char line[96];
        std::snprintf(line, sizeof line, "GPSS lat=\"%.6f\" lon=\"%.6f\" alt=\"150\"\r\n",
                      ZoneLat(zone) + kCell * (0.2 + 0.6 * f), ZoneLon(zone) + kCell * (0.8 - 0.6 * f));
        return line;
    }
    static std::string NextBatch(Conn& c) {
        std::string batch;
        for (int i = 0; i < kBatch - 1; ++i) batch += Position(c);
        return batch + "NOOP K=\"b\"\r\n";
    }
    void Line(int fd, Conn& c, std::string_view line) {
        if (line == "NOOP") {
            SendAll(fd, "NOOP\r\n");
        } else if (line == "NOOP K=\"placed\"") {
            ++placed_;
        } else if (line == "NOOP K=\"b\"") {
            if (running_ == c.group) {
                ++batches_;
                SendAll(fd, NextBatch(c));
            }
        }
    }

    std::atomic<int> running_{-1};
    std::atomic<long> batches_{0};
    std::atomic<int> placed_{0};
    bench::LineFleet<Conn> lines_;  // last: its thread ends before the counters go
};

struct Office {
    std::unique_ptr<test::TestDatabase> database;
    std::unique_ptr<bench::ChildInFolder> server;
    int port = 0;
    std::string problem;
    std::unique_ptr<EchoServer> echo;
    std::unique_ptr<Fleet> fleet;

    Office() {
        bench::RaiseOpenFileLimit();

        database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, false);
        {
            auto c = database->connect();
            db::Transaction tx(*c);
            // 200 square zones of eight corners each, drawn counter-clockwise.
            for (int z = 1; z <= kZones; ++z) {
                const double lat = ZoneLat(z), lon = ZoneLon(z);
                c->exec(
                    "INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion, LAT, LON, Radius) VALUES (?, ?, 1, ?, ?, "
                    "500)",
                    {db::Value(z), db::Value("Z" + std::to_string(z)), db::Value(lat + kCell / 2),
                     db::Value(lon + kCell / 2)});
                const double corners[8][2] = {{0, 0}, {0, 0.5}, {0, 1}, {0.5, 1},
                                              {1, 1}, {1, 0.5}, {1, 0}, {0.5, 0}};
                for (int k = 0; k < 8; ++k)
                    c->exec("INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (?, ?, ?, ?)",
                            {db::Value(z), db::Value(k + 1), db::Value(lat + corners[k][0] * kCell),
                             db::Value(lon + corners[k][1] * kCell)});
            }
            for (int i = 0; i < kDrivers; ++i) {
                const std::string n = std::to_string(i);
                c->exec(
                    "INSERT INTO DRIVERS (UniKey, FA, JLogin, JPassword, DateUpdate) VALUES (?, ?, ?, ?, ?)",
                    {db::Value(i + 1), db::Value("Bench" + n), db::Value("d" + n), db::Value("p" + n),
                     db::Value(db::Now())});
                c->exec("INSERT INTO DriversPlace (Driver, Zone) VALUES (?, 0)", {db::Value(i + 1)});
            }
            c->exec(
                "UPDATE PROPERTIES SET GPSAutoSetZone = 1, JGPSAutoAlign = 2, JParkType = 0, JGPSSaveToBD = "
                "0, "
                "JToEndQueueChangeZone = 0, JJournalChangeZone = 0");
            tx.commit();
        }

        port = test::FreeLoopbackPort();
        server = std::make_unique<bench::ChildInFolder>("gps-bench");
        server->Start(K_MOBGATE_PATH,
                      "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database->def().dataSource +
                          "\nSaveQueueCount=2\nStatusDriversTimeInterval=1\n[MAIN]\nPort=" +
                          std::to_string(port) + "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=3600\n");
        fleet = std::make_unique<Fleet>();
        // Up when the first login succeeds (the drivers are loaded).
        const int first = bench::LogInWhenUp(port, 0);
        if (first < 0)
            problem = "the server did not start";
        else
            fleet->Add(first, Fleet::kServer, 0);
        for (int i = 1; i < kDrivers && problem.empty(); ++i) {
            std::string reply;
            const int fd = bench::LogIn(port, i, reply);
            if (reply != bench::kAuthOk)
                problem = "login of d" + std::to_string(i) + ": " + reply;
            if (fd >= 0)
                fleet->Add(fd, Fleet::kServer, i);
        }
        echo = std::make_unique<EchoServer>();
        for (int i = 0; i < kDrivers; ++i) fleet->Add(Connect(echo->port()), Fleet::kEcho, i);
        fleet->Start();
        if (!problem.empty())
            return;

        // The first positions put every driver at his zone; once the status refresh has
        // read the moves back, positions inside the same zone write nothing.
        if (!fleet->PlaceEveryone()) {
            problem = "positions not answered";
            return;
        }
        if (Misplaced(30) != 0)
            problem = "drivers not placed: " + std::to_string(Misplaced(0));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    ~Office() {
        fleet.reset();
        echo.reset();
        server.reset();
    }
    // Drivers not standing in the zone of their positions, waiting up to `seconds` for it
    // to come to 0.
    long Misplaced(int seconds) {
        auto c = database->connect();
        long n = -1;
        for (int i = 0; i <= seconds * 10; ++i) {
            auto rs = c->query("SELECT COUNT(*) FROM DriversPlace WHERE Zone <> ((Driver - 1) % ?) + 1",
                               {db::Value(kZones)});
            n = rs.empty() ? -1 : rs.row(0).at(0).asInt();
            if (n == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return n;
    }
};

Office& TheOffice() {
    static Office office;
    return office;
}

// Three alternating measures of each; the best of each is compared.
void BM_GpssLinesOf1000DriversVsEchoServer(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.problem.empty()) {
        state.SkipWithError(o.problem.c_str());
        return;
    }
    for (auto _ : state) {
        double server = 0, echo = 0;
        for (int round = 0; round < 3; ++round) {
            server = std::max(server, o.fleet->LinesPerSecond(Fleet::kServer, kMeasureSeconds));
            echo = std::max(echo, o.fleet->LinesPerSecond(Fleet::kEcho, kMeasureSeconds));
        }
        state.counters["server_lines_per_s"] = server;
        state.counters["echo_lines_per_s"] = echo;
        state.counters["ratio_to_echo"] = echo > 0 ? server / echo : 0;
        state.counters["goal_half_met"] = echo > 0 && server / echo >= 0.5 ? 1 : 0;
        state.counters["drivers_misplaced"] = static_cast<double>(o.Misplaced(0));
        state.SetIterationTime(6.0 * kMeasureSeconds);
    }
}
BENCHMARK(BM_GpssLinesOf1000DriversVsEchoServer)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
