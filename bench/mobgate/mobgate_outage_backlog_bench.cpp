// The drivers' server through an outage of its PostgreSQL database: drivers carry orders to
// their end while the database is down (every state line is confirmed at once and its write
// waits in the server's queue), then the database comes back and the server lands the
// backlog and takes every closed order out of its cache. Meanwhile an idle driver sends
// NOOP K="n" every 20 ms and times each answer, beside the same probe against a minimal
// epoll echo server (the reference).
//
// The server runs as a child process on loopback against a private PostgreSQL cluster that
// the benchmark stops and starts (durable, as an office runs it: DORVIK_BENCH_DURABLE=0 runs
// without fsync), loaded with the demo office and the benchmark's fleet: DORVIK_BENCH_DRIVERS
// drivers (60) holding DORVIK_BENCH_ORDERS orders (6000) between them. During the outage
// (DORVIK_BENCH_OUTAGE seconds, 60) every order gets its three state lines (3, 8, 100) spread
// evenly over the time, so the backlog is three writes an order.
//
// Printed: the worst and the 99th percentile NOOP answer from the database's return until
// the cache is swept, beside the echo probe's; the state lines' confirmations; when the
// queue landed and when the cache was swept. Checked: every order is closed in the database
// and swept from the cache, and no driver was dropped.
// Every commit of the durable server waits DORVIK_BENCH_COMMIT_DELAY_US (10,000) as a disk that
// really flushes does (commit_delay, commit_siblings 0). DORVIK_BENCH_ROUNDS (3) rounds, each
// on a fresh cluster; DORVIK_BENCH_SERVER names another k_mobgate to measure (an older build),
// DORVIK_BENCH_KEEP_LOGS a folder the server's day logs are copied to.
// Goal: the worst NOOP answer while the backlog lands under 50 ms, or under twice the echo
// probe's worst of the same window when that is higher; a median of the rounds that misses
// is printed NOT MET. The default fleet leaves a backlog of 48,000 writes.
//
//   eval "$(scripts/pg-test-cluster start /tmp/pgb)"   (for the PostgreSQL binaries)
//   DORVIK_BENCH_SERVER_CPUS=6 DORVIK_BENCH_PROBE_CPUS=7 build/bin/mobgate_outage_backlog_bench
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/line_peers.h"
#include "database/database.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::EnvInt;
using bench::PinTo;
using bench::Quantile;
using bench::SendAll;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Samples taken on the probes' and the fleet's threads, each with the moment it was taken.
class Samples {
  public:
    void Add(Clock::time_point at, double ms) {
        std::lock_guard<std::mutex> g(m_);
        v_.push_back({at, ms});
    }
    // The samples whose request went out in [from, to).
    std::vector<double> Between(Clock::time_point from, Clock::time_point to) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<double> out;
        for (const auto& [at, ms] : v_)
            if (at >= from && at < to)
                out.push_back(ms);
        return out;
    }

  private:
    std::mutex m_;
    std::vector<std::pair<Clock::time_point, double>> v_;
};

// Lines of a blocking connection, a buffer at a time; "" after `ms` of silence or when the
// peer closed.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    std::string Next(int ms) {
        for (;;) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0)
                return "";
            char chunk[65536];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
    std::string buffer_;
};

// The day log's lines as they come: the text added since the last look.
class LogTail {
  public:
    explicit LogTail(fs::path dir) : dir_(std::move(dir)) {}
    std::string Fresh() {
        if (path_.empty())
            for (const auto& e : fs::directory_iterator(dir_)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("k_mobgate", 0) == 0 && e.path().extension() == ".log")
                    path_ = e.path();
            }
        if (path_.empty())
            return {};
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // Only whole lines: a line half written is read the next time.
        const std::size_t end = text.rfind('\n');
        if (end == std::string::npos)
            return {};
        text.resize(end + 1);
        offset_ += text.size();
        return text;
    }

  private:
    fs::path dir_, path_;
    std::size_t offset_ = 0;
};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The number the last "in memory:" line of the text gives, -1 when there is none.
long LastInMemory(const std::string& text) {
    const std::string mark = " in memory:";
    const std::size_t at = text.rfind(mark);
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + mark.size());
}

struct FleetConn {
    int driver;
};

// What one round measured: the worst NOOP answers while the backlog landed, the server's and
// the echo probe's, and whether the round was sound.
struct Round {
    double worst = 0, echoWorst = 0, p99 = 0, landedSecs = -1;
    int code = 0;
};

struct Options {
    int drivers, orders, outage, commitDelayUs;
    bool durable;
    std::string serverPath;
};

Round RunRound(const Options& opt) {
    const int drivers = opt.drivers, orders = opt.orders, outage = opt.outage;
    Round result;
    test::PrivatePostgres pg(opt.durable);
    if (opt.durable && opt.commitDelayUs > 0) {
        // Kept in the cluster's own settings: the server started again after the outage
        // waits as well.
        // One statement at a time: ALTER SYSTEM runs outside any transaction.
        auto c = db::Connection::Open(pg.def());
        c->exec("ALTER SYSTEM SET commit_delay = " + std::to_string(opt.commitDelayUs));
        c->exec("ALTER SYSTEM SET commit_siblings = 0");
        c->query("SELECT pg_reload_conf()");
    }
    const int probeDriver = drivers;
    long long firstOrder = 0;
    {
        auto c = db::Connection::Open(pg.def());
        database::LoadDemo(*c);
        db::Transaction tx(*c);
        for (int i = 0; i <= probeDriver; ++i) {
            const std::string n = std::to_string(i);
            const long long key = c->query(
                                       "INSERT INTO DRIVERS (FA, JLogin, JPassword, TaxiNum, DateUpdate) "
                                       "VALUES (?, ?, ?, ?, ?) "
                                       "RETURNING UniKey",
                                       {db::Value("Bench" + n), db::Value("d" + n), db::Value("p" + n),
                                        db::Value(5000 + i), db::Value(db::Now())})["UniKey"]
                                      .asInt();
            c->exec("INSERT INTO DriversPlace (Driver, isFree, Zone, Queue) VALUES (?, 0, 1, ?)",
                    {db::Value(key), db::Value(i + 1)});
            if (i == probeDriver)
                c->exec("UPDATE DriversPlace SET isFree = 1 WHERE Driver = ?", {db::Value(key)});
        }
        db::Recordset keys = c->query("SELECT UniKey FROM DRIVERS WHERE JLogin LIKE 'd%' ORDER BY UniKey");
        std::vector<long long> driverKeys;
        for (keys.first(); !keys.eof(); keys.next()) driverKeys.push_back(keys["UniKey"].asInt());
        for (int i = 0; i < orders; ++i) {
            const long long driver = driverKeys[static_cast<std::size_t>(i % drivers)];
            const long long key =
                c->query(
                     "INSERT INTO base (ZAKAZPLACE, ZAKAZ_TYPE, ZoneFrom, GeoRegion, StreetFrom, HouseFrom, "
                     "Price, Rate, FullTrace, Phone, Driver, TAXINUM, DateIn) VALUES (13, 1, 1, 1, "
                     "'Вокзальная "
                     "площадь', ?, 220, 1, ?, ?, ?, ?, ?) RETURNING UniKey",
                     {db::Value(std::to_string(i + 1)),
                      db::Value("Вокзальная площадь " + std::to_string(i + 1)),
                      db::Value("+7900" + std::to_string(2000000 + i)), db::Value(driver),
                      db::Value(5000 + i % drivers), db::Value(db::Now())})["UniKey"]
                    .asInt();
            if (i == 0)
                firstOrder = key;
        }
        tx.commit();
    }
    const long long lastOrder = firstOrder + orders - 1;

    const int port = test::FreeLoopbackPort();
    const db::ConnectionDef& d = pg.def();
    bench::ChildInFolder server("mobgate-outage");
    // The server's CPUs are the benchmark's while it starts the server, then the probes'.
    PinTo(std::getenv("DORVIK_BENCH_SERVER_CPUS"));
    server.Start(opt.serverPath, "[ADOServer]\nADOProvider=" + d.provider + "\nADOServer=" + d.dataSource +
                                     "\nADODatabase=" + d.catalog + "\nADOUserName=" + d.user +
                                     "\nADOPassword=" + d.password + "\nSaveQueueCount=2\n[MAIN]\nPort=" +
                                     std::to_string(port) + "\nAdvancedLog=2\nlocale=C\nNOOPINTERVAL=3600\n");
    const fs::path dir = server.dir;
    // A server that ended during the run fails it.
    auto finish = [&](int code) {
        std::fflush(stdout);
        if (::waitpid(server.pid, nullptr, WNOHANG) == server.pid) {
            server.pid = -1;
            std::printf("FAILED: the server ended during the run\n");
            code = 1;
        }
        result.code = code;
        return result;
    };
    PinTo(std::getenv("DORVIK_BENCH_PROBE_CPUS"));

    const int probe = bench::LogInWhenUp(port, probeDriver);
    if (probe < 0) {
        std::printf("NOT READY: the server did not take a login\n");
        return finish(1);
    }
    // The fleet: every state line is confirmed (CONF MK="o<order>s<state>"), timed from its
    // sending.
    const int lines = orders * 3;
    std::vector<std::atomic<std::int64_t>> sentAt(static_cast<std::size_t>(lines));
    std::vector<std::atomic<bool>> confirmed(static_cast<std::size_t>(lines));
    const auto t0 = Clock::now();
    auto sinceStart = [&t0](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::microseconds>(t - t0).count();
    };
    Samples conf;
    std::atomic<long> dropped{0};
    bench::LineFleet<FleetConn> fleet(
        [&](int fd, FleetConn&, std::string_view line) {
            if (line == "NOOP") {
                SendAll(fd, "NOOP\r\n");
                return;
            }
            const std::string_view prefix = "CONF MK=\"o";
            if (line.rfind(prefix, 0) != 0)
                return;
            const long long order = std::atoll(std::string(line.substr(prefix.size())).c_str());
            const std::size_t s = line.find('s', prefix.size());
            if (s == std::string_view::npos || order < firstOrder || order > lastOrder)
                return;
            const int state = std::atoi(std::string(line.substr(s + 1)).c_str());
            const std::size_t i = static_cast<std::size_t>((order - firstOrder) * 3 +
                                                           (state == proc::ZakazPlace::TaxiWaiting  ? 0
                                                            : state == proc::ZakazPlace::WithClient ? 1
                                                                                                    : 2));
            const auto now = Clock::now();
            const auto at = t0 + std::chrono::microseconds(sentAt[i].load());
            confirmed[i] = true;
            conf.Add(at, Ms(now - at));
        },
        [&](FleetConn&) { ++dropped; }, 2, std::getenv("DORVIK_BENCH_FLEET_CPUS"));
    std::vector<int> fds(static_cast<std::size_t>(drivers), -1);
    for (int i = 0; i < drivers; ++i) {
        std::string reply;
        fds[static_cast<std::size_t>(i)] = bench::LogIn(port, i, reply);
        if (reply != bench::kAuthOk) {
            std::printf("FAILED: driver %d could not log in: %s\n", i, reply.c_str());
            return finish(1);
        }
        fleet.Add(fds[static_cast<std::size_t>(i)], FleetConn{i});
    }
    fleet.Start();

    // Ready when a whole orders refresh has the fleet's orders in the cache.
    LogTail log(dir);
    std::string seen;
    for (int i = 0; i < 1200 && LastInMemory(seen) < orders; ++i) {
        seen += log.Fresh();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const long before = LastInMemory(seen);
    if (before < orders) {
        std::printf("NOT READY: the server did not load the orders (%ld in memory)\n", before);
        return finish(1);
    }
    seen.clear();

    // The probes, from the start of the outage to the end of the sweep.
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    Samples noop, echoNoop;
    auto pinger = [&](int fd, Samples& out) {
        LineReader reader(fd);
        long n = 0;
        while (!stop) {
            const auto sent = Clock::now();
            const std::string k = std::to_string(++n);
            SendAll(fd, "NOOP K=\"" + k + "\"\r\n");
            std::string line;
            do line = reader.Next(120000);
            while (!line.empty() && line.rfind("NOOP K=", 0) != 0);
            if (line != "NOOP K=\"" + k + "\"") {
                ++wrong;
                return;
            }
            out.Add(sent, Ms(Clock::now() - sent));
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(20));
        }
    };
    bench::EchoServer echo(std::getenv("DORVIK_BENCH_SERVER_CPUS"));
    const int echoFd = bench::Connect(echo.port());
    std::thread probeThread(pinger, probe, std::ref(noop));
    std::thread echoThread(pinger, echoFd, std::ref(echoNoop));

    // The outage: the fleet drives every order to its end while the database is down.
    const auto down = Clock::now();
    pg.stop();
    const auto stopped = Clock::now();
    const auto sendFrom = Clock::now();
    const auto spacing = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(outage) * 0.9 / lines));
    int sent = 0;
    for (int stateIndex = 0; stateIndex < 3; ++stateIndex) {
        const std::string state = InSql(stateIndex == 0   ? proc::ZakazPlace::TaxiWaiting
                                        : stateIndex == 1 ? proc::ZakazPlace::WithClient
                                                          : proc::ZakazPlace::Closed);
        for (int i = 0; i < orders; ++i) {
            std::this_thread::sleep_until(sendFrom + spacing * sent);
            const long long order = firstOrder + i;
            const std::size_t k = static_cast<std::size_t>(i * 3 + stateIndex);
            sentAt[k] = sinceStart(Clock::now());
            SendAll(fds[static_cast<std::size_t>(i % drivers)],
                    "SETS KEY=\"" + std::to_string(order) + "\" ZakazPlace=\"" + state + "\" MK=\"o" +
                        std::to_string(order) + "s" + state + "\"\r\n");
            ++sent;
        }
    }
    std::this_thread::sleep_until(down + std::chrono::seconds(outage));
    pg.start();
    const auto up = Clock::now();
    std::printf("outage: the database stopped in %.1f s; %d state lines sent in %.1f s; back after %.1f s\n",
                std::chrono::duration<double>(stopped - down).count(), sent,
                std::chrono::duration<double>(Clock::now() - sendFrom).count(),
                std::chrono::duration<double>(up - down).count());

    // Until every order is closed in the database and gone from the cache (10 minutes at most).
    auto check = db::Connection::Open(pg.def());
    Clock::time_point landed{}, swept{};
    std::size_t deleted = 0, depthLines = 0;
    const auto giveUp = up + std::chrono::minutes(10);
    auto keptAlive = Clock::now();
    while (Clock::now() < giveUp && (landed == Clock::time_point{} || swept == Clock::time_point{})) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // A driver's application is never silent for minutes: the fleet's drivers say they
        // are there, as it does, or the server closes them as dead while the backlog lands.
        if (Clock::now() - keptAlive > std::chrono::seconds(30)) {
            for (int fd : fds) SendAll(fd, "NOOP K=\"alive\"\r\n");
            keptAlive = Clock::now();
        }
        const std::string fresh = log.Fresh();
        deleted += Count(fresh, "ORDER: DELETE FROM CACHE OK=");
        depthLines += Count(fresh, "SQL: queue: ");
        if (landed == Clock::time_point{}) {
            try {
                if (check
                        ->query("SELECT COUNT(*) AS n FROM base WHERE ZAKAZPLACE = " +
                                    InSql(proc::ZakazPlace::Closed) +
                                    " AND UniKey BETWEEN ? "
                                    "AND ?",
                                {db::Value(firstOrder), db::Value(lastOrder)})["n"]
                        .asInt() == orders)
                    landed = Clock::now();
            } catch (const std::exception&) {
                check = db::Connection::Open(pg.def());
            }
        }
        if (swept == Clock::time_point{} && deleted >= static_cast<std::size_t>(orders))
            swept = Clock::now();
    }
    const auto end = Clock::now();
    if (const char* keep = std::getenv("DORVIK_BENCH_KEEP_LOGS"); keep && *keep) {
        // The server's day logs, for a look at what it did.
        for (const auto& f : fs::directory_iterator(dir))
            if (f.path().extension() == ".log")
                fs::copy_file(f.path(), fs::path(keep) / f.path().filename(),
                              fs::copy_options::overwrite_existing);
    }
    stop = true;
    probeThread.join();
    echoThread.join();
    ::close(echoFd);

    const auto n = noop.Between(up, end), e = echoNoop.Between(up, end), o = noop.Between(down, up);
    const auto c = conf.Between(down, end);
    long unconfirmed = 0;
    for (const auto& f : confirmed) unconfirmed += f ? 0 : 1;
    const long late =
        static_cast<long>(std::count_if(n.begin(), n.end(), [](double ms) { return ms > 1000; }));
    std::printf(
        "the backlog: %d writes; landed %.1f s after the database came back, the cache swept after %.1f s "
        "(%zu orders taken out)\n",
        sent, landed == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(landed - up).count(),
        swept == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(swept - up).count(), deleted);
    std::printf("%-52s %26s %26s\n", "", "k_mobgate", "echo server");
    std::printf("%-52s %26s %26s\n", "NOOP while it is applied: answers, p99 / max ms",
                (std::to_string(n.size()) + ", " + std::to_string(static_cast<int>(Quantile(n, 0.99))) +
                 " / " + std::to_string(static_cast<int>(Quantile(n, 1))))
                    .c_str(),
                (std::to_string(e.size()) + ", " + std::to_string(Quantile(e, 0.99)).substr(0, 5) + " / " +
                 std::to_string(Quantile(e, 1)).substr(0, 5))
                    .c_str());
    std::printf("%-52s %26ld\n", "NOOP answers later than 1 s", late);
    std::printf("%-52s %26s\n", "NOOP during the outage: p99 / max ms",
                (std::to_string(static_cast<int>(Quantile(o, 0.99))) + " / " +
                 std::to_string(static_cast<int>(Quantile(o, 1))))
                    .c_str());
    std::printf("%-52s %26s\n", "state lines' CONF: p99 / max ms",
                (std::to_string(static_cast<int>(Quantile(c, 0.99))) + " / " +
                 std::to_string(static_cast<int>(Quantile(c, 1))))
                    .c_str());
    std::printf("%-52s %26ld\n", "state lines never confirmed", unconfirmed);
    std::printf("%-52s %26zu\n", "the day log's lines of the queue's depth", depthLines);
    result.worst = Quantile(n, 1);
    result.p99 = Quantile(n, 0.99);
    result.echoWorst = Quantile(e, 1);
    if (landed != Clock::time_point{})
        result.landedSecs = std::chrono::duration<double>(landed - up).count();
    int code = 0;
    if (landed == Clock::time_point{} || swept == Clock::time_point{}) {
        std::printf("FAILED: within 10 minutes the backlog %s\n",
                    landed == Clock::time_point{} ? "did not land" : "was not swept from the cache");
        code = 1;
    }
    if (dropped > 0) {
        std::printf("NOT VALID: the server closed %ld of the fleet's drivers\n", dropped.load());
        code = 1;
    }
    if (wrong > 0) {
        std::printf("FAILED: a NOOP answer carried another number or never came\n");
        code = 1;
    }
    return finish(code);
}

}  // namespace

int main() {
    Options opt;
    opt.drivers = std::max(1, EnvInt("DORVIK_BENCH_DRIVERS", 60));
    opt.orders = std::max(opt.drivers, EnvInt("DORVIK_BENCH_ORDERS", 16000));
    opt.outage = std::max(5, EnvInt("DORVIK_BENCH_OUTAGE", 60));
    opt.durable = EnvInt("DORVIK_BENCH_DURABLE", 1) != 0;
    opt.commitDelayUs = std::max(0, EnvInt("DORVIK_BENCH_COMMIT_DELAY_US", 10000));
    const char* other = std::getenv("DORVIK_BENCH_SERVER");
    opt.serverPath = other && *other ? other : K_MOBGATE_PATH;
    const int rounds = std::max(1, EnvInt("DORVIK_BENCH_ROUNDS", 3));
    ::signal(SIGPIPE, SIG_IGN);
    bench::RaiseOpenFileLimit();
    if (std::getenv("DORVIK_TEST_PG_BINDIR") == nullptr) {
        std::printf("NOT RUN: no PostgreSQL binaries (eval \"$(scripts/pg-test-cluster start DIR)\")\n");
        return 1;
    }
    std::printf(
        "the office's PostgreSQL (%s, commits waiting %d us), %d drivers holding %d orders (a backlog of %d "
        "writes), an outage of %d s, %d rounds; the machine is shared\n",
        opt.durable ? "durable" : "without fsync", opt.durable ? opt.commitDelayUs : 0, opt.drivers,
        opt.orders, opt.orders * 3, opt.outage, rounds);
    std::vector<double> worst, echoWorst, p99, landed;
    int code = 0;
    for (int r = 0; r < rounds; ++r) {
        std::printf("\nround %d\n", r + 1);
        const Round round = RunRound(opt);
        code |= round.code;
        worst.push_back(round.worst);
        echoWorst.push_back(round.echoWorst);
        p99.push_back(round.p99);
        landed.push_back(round.landedSecs);
    }
    const double goal = std::max(50.0, 2 * Quantile(echoWorst, 0.5));
    std::printf("\n%d rounds (min / median / max)%22s %26s %26s\n", rounds, "", "k_mobgate", "echo server");
    std::printf("%-52s %26s %26s  goal < %.0f  %s\n", "worst NOOP while the backlog lands, ms",
                bench::Spread(worst, "%.0f").c_str(), bench::Spread(echoWorst, "%.1f").c_str(), goal,
                code == 0 && Quantile(worst, 0.5) < goal ? "met" : "NOT MET");
    std::printf("%-52s %26s\n", "NOOP p99 while the backlog lands, ms", bench::Spread(p99, "%.0f").c_str());
    std::printf("%-52s %26s\n", "the backlog landed after the database's return, s",
                bench::Spread(landed, "%.1f").c_str());
    return code;
}
