// The drivers' server under one hostile client: the program runs as a child process on
// loopback against an SQLite demo database with 100 more drivers; 100 honest passengers'
// applications on the web port and 100 honest drivers on the driver port each send a
// keep-alive as soon as the last one was answered, first for a while on their own, then
// while one client pipelines keep-alives on the web port without reading a byte (and
// connects again whenever it is closed).
//
// Each run gives the honest round trips a second of each port, and their ratio with the
// flood to without it (goal: at least 0.5 for both ports), with the medians and 99th
// percentiles of the round trips, the times the flooder was closed, and the machine's load.
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/child_cpu.h"
#include "bench/line_peers.h"
#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"

namespace fs = std::filesystem;
using namespace dorvik;
using bench::Connect;
using bench::SendAll;

namespace {

constexpr int kHonest = 100;  // on each port
constexpr int kWindowSeconds = 5;

using Clock = std::chrono::steady_clock;

const std::string kWebNoop = "{\"CMD\":\"NOOP\"}\r\n";
const std::string kDriverNoop = "NOOP K=\"b\"\r\n";
const std::string kDriverNoopReply = "NOOP K=\"b\"\r\n";

std::string AuthLine(int driver) {
    return "AUTH JLogin=\"f" + std::to_string(driver) + "\" JPassword=\"p" + std::to_string(driver) +
           "\"\r\n";
}

// The program beside this benchmark in the build's folder of programs.
fs::path ProgramBesideMe(const std::string& name) {
    char buf[PATH_MAX + 1] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    return fs::path(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0)).parent_path() / name;
}

// The honest clients of both ports, played by one thread: each sends its next keep-alive
// as soon as the answer to the last came, and every answer's round trip is kept.
class HonestClients {
  public:
    struct Peer {
        int fd = -1;
        bool web = false;
        std::string in;
        Clock::time_point sent;
    };
    HonestClients() : epollFd_(::epoll_create1(0)) {}
    ~HonestClients() {
        for (auto& [fd, p] : peers_) ::close(fd);
        ::close(epollFd_);
    }
    void Add(int fd, bool web) {
        bench::WatchReadable(epollFd_, fd);
        peers_[fd] = Peer{fd, web, {}, {}};
    }
    struct Result {
        std::vector<double> webMicros, driverMicros;
        long closed = 0;
    };
    // Round trips for the given seconds.
    Result Run(int seconds) {
        Result r;
        for (auto& [fd, p] : peers_) Send(p);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        epoll_event events[256];
        char buf[65536];
        while (Clock::now() < end) {
            const int n = ::epoll_wait(epollFd_, events, 256, 50);
            for (int i = 0; i < n; ++i) {
                Peer& p = peers_[events[i].data.fd];
                const ssize_t got = ::recv(p.fd, buf, sizeof buf, 0);
                if (got <= 0) {
                    ++r.closed;
                    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, p.fd, nullptr);
                    continue;
                }
                p.in.append(buf, static_cast<std::size_t>(got));
                for (std::size_t at; (at = p.in.find("\r\n")) != std::string::npos;) {
                    const std::string line = p.in.substr(0, at + 2);
                    p.in.erase(0, at + 2);
                    // A driver also gets the server's own lines; only his keep-alive's answer counts.
                    if (!p.web && line != kDriverNoopReply)
                        continue;
                    (p.web ? r.webMicros : r.driverMicros)
                        .push_back(std::chrono::duration<double, std::micro>(Clock::now() - p.sent).count());
                    Send(p);
                }
            }
        }
        // The answers still on their way are read before the next run.
        const auto drain = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < drain) {
            const int n = ::epoll_wait(epollFd_, events, 256, 50);
            for (int i = 0; i < n; ++i) {
                Peer& p = peers_[events[i].data.fd];
                if (::recv(p.fd, buf, sizeof buf, 0) <= 0)
                    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, p.fd, nullptr);
            }
        }
        for (auto& [fd, p] : peers_) p.in.clear();
        return r;
    }

  private:
    void Send(Peer& p) {
        p.sent = Clock::now();
        SendAll(p.fd, p.web ? kWebNoop : kDriverNoop);
    }
    int epollFd_;
    std::unordered_map<int, Peer> peers_;
};

// One client that pipelines keep-alives on the web port without reading, and connects again
// whenever the server closes it.
class Flooder {
  public:
    explicit Flooder(int port) : port_(port) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Flooder() {
        stop_ = true;
        thread_.join();
    }
    long Closed() const { return closed_; }

  private:
    void Run() {
        std::string chunk;
        while (chunk.size() < 64 * 1024) chunk += kWebNoop;
        while (!stop_) {
            const int fd = Connect(port_);
            if (fd < 0)
                continue;
            timeval t{0, 200000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
            for (;;) {
                const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (stop_)
                    break;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;  // the server takes its time; the flood goes on
                if (n <= 0) {
                    ++closed_;
                    break;
                }
            }
            ::close(fd);
        }
    }
    int port_;
    std::atomic<bool> stop_{false};
    std::atomic<long> closed_{0};
    std::thread thread_;
};

struct Office {
    std::unique_ptr<test::TestDatabase> database;
    std::unique_ptr<bench::ChildInFolder> server;
    int webPort = 0, driverPort = 0;
    std::string failure;
    std::unique_ptr<HonestClients> honest;

    Office() {
        bench::RaiseOpenFileLimit();
        database = std::make_unique<test::TestDatabase>(db::Backend::SQLite, true, true);
        webPort = test::FreeLoopbackPort();
        driverPort = test::FreeLoopbackPort();
        {
            auto c = database->connect();
            db::Transaction tx(*c);
            c->exec("UPDATE PROPERTIES SET WEB_TCP_PORT = ?", {db::Value(webPort)});
            for (int i = 0; i < kHonest; ++i)
                c->exec("INSERT INTO DRIVERS (FA, JLogin, JPassword, DateUpdate) VALUES (?, ?, ?, ?)",
                        {db::Value("Flood" + std::to_string(i)), db::Value("f" + std::to_string(i)),
                         db::Value("p" + std::to_string(i)), db::Value(db::Now())});
            tx.commit();
        }
        const fs::path program = ProgramBesideMe("k_mobgate");
        if (!fs::exists(program)) {
            failure = "k_mobgate is not built beside the benchmark";
            return;
        }
        server = std::make_unique<bench::ChildInFolder>("flood-bench");
        server->Start(program, "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database->def().dataSource +
                                   "\nSaveQueueCount=2\n[MAIN]\nPort=" + std::to_string(driverPort) +
                                   "\nAdvancedLog=0\nlocale=C\nNOOPINTERVAL=3600\n");
        honest = std::make_unique<HonestClients>();
        // Up when a driver logs in and a passenger is answered.
        for (int i = 0; i < kHonest && failure.empty(); ++i) {
            int fd = -1;
            for (int tries = 0; tries < 600 && fd < 0; ++tries) {
                fd = Connect(driverPort);
                if (fd >= 0) {
                    bench::ReadLine(fd);
                    SendAll(fd, AuthLine(i));
                    if (bench::ReadLine(fd).rfind("AUTH ret=\"OK\"", 0) != 0) {
                        ::close(fd);
                        fd = -1;
                    }
                }
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (fd < 0)
                failure = "driver " + std::to_string(i) + " could not log in";
            else
                honest->Add(fd, false);
        }
        for (int i = 0; i < kHonest && failure.empty(); ++i) {
            int fd = -1;
            for (int tries = 0; tries < 600 && fd < 0; ++tries) {
                fd = Connect(webPort);
                if (fd >= 0) {
                    SendAll(fd, kWebNoop);
                    if (bench::ReadLine(fd) != kWebNoop) {
                        ::close(fd);
                        fd = -1;
                    }
                }
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (fd < 0)
                failure = "passenger " + std::to_string(i) + " got no answer";
            else
                honest->Add(fd, true);
        }
    }
    ~Office() {
        honest.reset();
        server.reset();
    }
};

Office& TheOffice() {
    static Office office;
    return office;
}

double LoadAverage() {
    std::ifstream f("/proc/loadavg");
    double one = 0;
    f >> one;
    return one;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double P99(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

void BM_HonestRoundTripsWhileOneClientFloods(benchmark::State& state) {
    Office& o = TheOffice();
    if (!o.failure.empty()) {
        state.SkipWithError(o.failure.c_str());
        return;
    }
    for (auto _ : state) {
        state.counters["load_1min"] = LoadAverage();
        const HonestClients::Result quiet = o.honest->Run(kWindowSeconds);
        HonestClients::Result flooded;
        long flooderClosed = 0;
        {
            Flooder flooder(o.webPort);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            flooded = o.honest->Run(kWindowSeconds);
            flooderClosed = flooder.Closed();
        }
        if (quiet.closed + flooded.closed > 0) {
            state.SkipWithError("an honest client was disconnected");
            return;
        }
        const double seconds = kWindowSeconds;
        const double webQuiet = quiet.webMicros.size() / seconds,
                     webFlooded = flooded.webMicros.size() / seconds;
        const double drvQuiet = quiet.driverMicros.size() / seconds,
                     drvFlooded = flooded.driverMicros.size() / seconds;
        state.counters["web_rt_per_s_quiet"] = webQuiet;
        state.counters["web_rt_per_s_flood"] = webFlooded;
        state.counters["web_ratio"] = webQuiet > 0 ? webFlooded / webQuiet : 0;
        state.counters["web_median_us_quiet"] = Median(quiet.webMicros);
        state.counters["web_median_us_flood"] = Median(flooded.webMicros);
        state.counters["web_p99_us_flood"] = P99(flooded.webMicros);
        state.counters["drv_rt_per_s_quiet"] = drvQuiet;
        state.counters["drv_rt_per_s_flood"] = drvFlooded;
        state.counters["drv_ratio"] = drvQuiet > 0 ? drvFlooded / drvQuiet : 0;
        state.counters["drv_median_us_quiet"] = Median(quiet.driverMicros);
        state.counters["drv_median_us_flood"] = Median(flooded.driverMicros);
        state.counters["drv_p99_us_flood"] = P99(flooded.driverMicros);
        state.counters["flooder_closed"] = static_cast<double>(flooderClosed);
        state.counters["server_cpu_s"] =
            static_cast<double>(bench::Ticks("/proc/" + std::to_string(o.server->pid) + "/stat")) /
            static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
}
BENCHMARK(BM_HonestRoundTripsWhileOneClientFloods)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
