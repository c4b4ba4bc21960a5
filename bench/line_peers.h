// Peers of the line-protocol benchmarks: a loopback client connection, a send that
// finishes on a non-blocking socket, the bench drivers' login, a fleet of connections
// played by one thread, and the minimal epoll line-echo server the drivers' server is
// measured against.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/testsupport/line_client.h"

namespace bench {

// The CPUs of a list like "2-3" or "2,5"; none for a null or empty list.
inline std::vector<int> CpuList(const char* list) {
    std::vector<int> cpus;
    if (!list || !*list)
        return cpus;
    std::string s(list);
    for (std::size_t at = 0; at < s.size();) {
        std::size_t comma = s.find(',', at);
        if (comma == std::string::npos)
            comma = s.size();
        const std::string part = s.substr(at, comma - at);
        const std::size_t dash = part.find('-');
        const int from = std::atoi(part.c_str());
        const int to = dash == std::string::npos ? from : std::atoi(part.c_str() + dash + 1);
        for (int c = from; c <= to && c < CPU_SETSIZE; ++c) cpus.push_back(c);
        at = comma + 1;
    }
    return cpus;
}

// Pins the calling process to the CPUs of a list like "2-3" or "2,5".
inline void PinTo(const char* list) {
    const std::vector<int> cpus = CpuList(list);
    if (cpus.empty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// The CPUs the calling thread may run on.
inline std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
    return cpus;
}

// What a fixed loop takes on each of the CPUs, as "4:85 5:84" (ms, the best of three),
// followed by " UNEVEN" when the slowest took more than 1.25 times the fastest. A virtual
// machine's CPUs may run at different speeds (one of two took 2.7 times as long for the same
// loop, and which one changed within minutes): a server and its reference pinned to the
// same CPUs then compare the CPUs they landed on rather than themselves.
inline std::string CpuLoopTimes(const std::vector<int>& cpus) {
    std::string line;
    double fastest = 0, slowest = 0;
    for (int c : cpus) {
        double best = 0;
        std::thread([c, &best] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(c, &set);
            ::pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            for (int pass = 0; pass < 3; ++pass) {
                const auto start = std::chrono::steady_clock::now();
                volatile std::uint64_t sum = 0;
                for (std::uint64_t i = 0; i < 30'000'000; ++i) sum = sum + i;
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
                best = pass == 0 ? ms : std::min(best, ms);
            }
        }).join();
        fastest = line.empty() ? best : std::min(fastest, best);
        slowest = std::max(slowest, best);
        char part[32];
        std::snprintf(part, sizeof part, "%s%d:%.0f", line.empty() ? "" : " ", c, best);
        line += part;
    }
    if (fastest > 0 && slowest > 1.25 * fastest)
        line += " UNEVEN";
    return line;
}

// The machine's load averages over 1, 5 and 15 minutes, as "4.52 9.15 10.30".
inline std::string MachineLoad() {
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    f >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The speeds of a bench's CPUs and the machine's load before and after its run: the CPUs a
// server and its reference are charged on, and those of the peers that serve both alike.
// Report() prints both readings and, when the charged CPUs' were UNEVEN, that the run's
// ratios compare the CPUs as much as the two sides. On a machine others share, a run begun
// or ended at a load above its CPUs was disturbed, whatever its ratios say.
class CpuSpeeds {
  public:
    CpuSpeeds(std::vector<int> charged, std::vector<int> peers)
        : charged_(std::move(charged)),
          peers_(std::move(peers)),
          loadBefore_(MachineLoad()),
          before_(CpuLoopTimes(charged_)),
          peersBefore_(CpuLoopTimes(peers_)) {}

    void Report(const char* indent, const char* sides, const char* who) const {
        const std::string after = CpuLoopTimes(charged_), peersAfter = CpuLoopTimes(peers_);
        std::printf("%smachine load (1, 5, 15 min): before %s; after %s\n", indent, loadBefore_.c_str(),
                    MachineLoad().c_str());
        std::printf("%sCPUs, ms for one loop (%s): before %s / %s; after %s / %s\n", indent, sides,
                    before_.c_str(), peersBefore_.c_str(), after.c_str(), peersAfter.c_str());
        if ((before_ + after).find("UNEVEN") != std::string::npos)
            std::printf(
                "%sUNEVEN CPUs: %s may have run on CPUs of different speeds; this run's ratios compare the "
                "CPUs as much as them\n",
                indent, who);
    }

  private:
    std::vector<int> charged_, peers_;
    std::string loadBefore_, before_, peersBefore_;
};

// A goal's verdict over a bench's rounds: met only when every round met it.
template <class Met>
const char* EveryRoundVerdict(const std::vector<double>& rounds, Met met) {
    if (rounds.empty())
        return "NOT MET (no figure)";
    return std::all_of(rounds.begin(), rounds.end(), met) ? "met" : "NOT MET";
}

inline int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

inline double Quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// "min / median / max" of the rounds' figures.
inline std::string Spread(std::vector<double> v, const char* format = "%.2f") {
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    char b[128], f[64];
    std::snprintf(f, sizeof f, "%s / %s / %s", format, format, format);
    std::snprintf(b, sizeof b, f, v.front(), v[v.size() / 2], v.back());
    return b;
}

// Thousands of peers need as many descriptors as the hard limit allows.
inline void RaiseOpenFileLimit() {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

// The loopback address of the i-th of a fleet's peers (127.1.0.0 + i), for Connect.
inline std::uint32_t PeerAddress(int i) {
    return 0x7F010000u + static_cast<std::uint32_t>(i);
}

// A connection to the port on 127.0.0.1 without Nagle's delay; -1 when refused. `from`,
// when given, is the peer's own loopback address: with thousands of connections from one
// address to one port, every connect makes the client's kernel search its ephemeral
// ports for a free pair (a millisecond at 19,000), which phones with addresses of their
// own never pay and a server must not be charged with.
inline int Connect(int port, std::uint32_t from = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from != 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        sockaddr_in b{};
        b.sin_family = AF_INET;
        b.sin_addr.s_addr = htonl(from);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Makes the connection non-blocking and watches it for input.
inline void WatchReadable(int epollFd, int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

// The next line from a blocking socket, CR LF included; "" after ten seconds of silence or
// when the peer closed.
inline std::string ReadLine(int fd) {
    std::string line;
    for (;;) {
        char ch;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return "";
        if (::recv(fd, &ch, 1, 0) != 1)
            return "";
        line += ch;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
            return line;
    }
}

// Sends the whole text; on a full non-blocking socket it waits for room, and gives up when
// none comes within a second.
inline void SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return;
            continue;
        }
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// The next line that is not one of the server's keep-alives.
inline std::string ReadReply(int fd) {
    std::string line;
    do line = ReadLine(fd);
    while (line == "NOOP\r\n");
    return line;
}

// The benchmarks' drivers log in as d<number> with the password p<number>.
inline std::string AuthLine(int driver) {
    return "AUTH JLogin=\"d" + std::to_string(driver) + "\" JPassword=\"p" + std::to_string(driver) +
           "\"\r\n";
}
inline const std::string kAuthOk = "AUTH ret=\"OK\"\r\n";

// The answer to an AUTH: the next AUTH line; what the server pushes meanwhile (keep-alives,
// the orders of a demo office) is passed over. "" after ten seconds of silence.
inline std::string ReadAuthReply(int fd) {
    std::string line;
    do line = ReadLine(fd);
    while (!line.empty() && line.rfind("AUTH ", 0) != 0);
    return line;
}

// A driver's application starting: connects, reads the greeting, logs in. The connection
// (-1 when refused) and the server's answer in `reply`.
inline int LogIn(int port, int driver, std::string& reply) {
    reply.clear();
    const int fd = Connect(port);
    if (fd < 0)
        return -1;
    ReadReply(fd);
    SendAll(fd, AuthLine(driver));
    reply = ReadAuthReply(fd);
    return fd;
}

// Waits until the driver can log in, the sign that the server has loaded its drivers: the
// logged-in connection, or -1 when that did not happen within a minute.
inline int LogInWhenUp(int port, int driver) {
    for (int tries = 0; tries < 600; ++tries) {
        std::string reply;
        const int fd = LogIn(port, driver, reply);
        if (reply == kAuthOk)
            return fd;
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

// Client connections played by reader threads (one unless asked for more), each serving its
// share of the connections: every complete line (without its CR LF) goes to the handler
// with the connection's own state, a connection the server closes to `closed`. Handlers
// run on the reader threads. Connections are added before Start; they are closed with the
// fleet. A fleet that cannot read as fast as the server sends would measure itself: it
// counts what it read and the CPU its threads spent, so a benchmark can show it kept up.
template <class Conn>
class LineFleet {
  public:
    using LineHandler = std::function<void(int fd, Conn& conn, std::string_view line)>;
    using ClosedHandler = std::function<void(Conn& conn)>;

    // `cpus` pins the reader threads (e.g. "5-6"), none when null.
    explicit LineFleet(LineHandler onLine, ClosedHandler onClosed = nullptr, int threads = 1,
                       const char* cpus = nullptr)
        : onLine_(std::move(onLine)), onClosed_(std::move(onClosed)), cpus_(cpus ? cpus : "") {
        for (int i = 0; i < std::max(1, threads); ++i) {
            readers_.push_back(std::make_unique<Reader>());
            readers_.back()->epollFd = ::epoll_create1(0);
        }
    }
    ~LineFleet() {
        stop_ = true;
        for (auto& r : readers_) {
            if (r->thread.joinable())
                r->thread.join();
            for (auto& [fd, e] : r->entries) ::close(fd);
            ::close(r->epollFd);
        }
    }
    LineFleet(const LineFleet&) = delete;
    LineFleet& operator=(const LineFleet&) = delete;

    void Add(int fd, Conn conn) {
        Reader& r = *readers_[added_++ % readers_.size()];
        r.entries[fd] = Entry{std::move(conn), {}};
        WatchReadable(r.epollFd, fd);
    }
    void Start() {
        for (auto& r : readers_) r->thread = std::thread([this, &r = *r] { Run(r); });
    }
    // Each connection and its state, for the benchmark's thread to start a round.
    template <class Fn>
    void ForEach(Fn fn) {
        for (auto& r : readers_)
            for (auto& [fd, e] : r->entries) fn(fd, e.conn);
    }
    // Bytes the readers have taken from their sockets.
    std::uint64_t BytesRead() const {
        std::uint64_t n = 0;
        for (const auto& r : readers_) n += r->bytes.load(std::memory_order_relaxed);
        return n;
    }
    // CPU seconds of the busiest reader thread: near the seconds elapsed, it was outrun.
    double BusiestCpuSeconds() const {
        double most = 0;
        for (const auto& r : readers_) {
            if (!r->thread.joinable())
                continue;
            clockid_t id;
            timespec t{};
            if (::pthread_getcpuclockid(r->thread.native_handle(), &id) != 0 || ::clock_gettime(id, &t) != 0)
                continue;
            most = std::max(most, static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9);
        }
        return most;
    }
    int Threads() const { return static_cast<int>(readers_.size()); }

  private:
    struct Entry {
        Conn conn;
        std::string in;
    };
    struct Reader {
        int epollFd = -1;
        std::unordered_map<int, Entry> entries;
        std::atomic<std::uint64_t> bytes{0};
        std::thread thread;
    };
    void Run(Reader& r) {
        if (!cpus_.empty())
            PinTo(cpus_.c_str());
        epoll_event events[512];
        std::vector<char> buffer(1 << 16);
        char* buf = buffer.data();
        while (!stop_) {
            const int n = ::epoll_wait(r.epollFd, events, 512, 100);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                auto it = r.entries.find(fd);
                if (it == r.entries.end())
                    continue;
                Entry& e = it->second;
                const ssize_t got = ::recv(fd, buf, buffer.size(), 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    ::epoll_ctl(r.epollFd, EPOLL_CTL_DEL, fd, nullptr);
                    if (onClosed_)
                        onClosed_(e.conn);
                    continue;
                }
                if (got < 0)
                    continue;
                r.bytes.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
                // Lines are cut where they lie; only the unfinished tail is kept (erasing
                // each line from the front would cost the square of a full read).
                std::string_view fresh(buf, static_cast<std::size_t>(got));
                if (!e.in.empty()) {
                    e.in.append(fresh);
                    fresh = e.in;
                }
                std::size_t from = 0, pos;
                while ((pos = fresh.find("\r\n", from)) != std::string_view::npos) {
                    onLine_(fd, e.conn, fresh.substr(from, pos - from));
                    from = pos + 2;
                }
                if (e.in.empty())
                    e.in.assign(fresh.substr(from));
                else
                    e.in.erase(0, from);
            }
        }
    }

    LineHandler onLine_;
    ClosedHandler onClosed_;
    std::string cpus_;
    std::vector<std::unique_ptr<Reader>> readers_;
    std::size_t added_ = 0;
    std::atomic<bool> stop_{false};
};

// A minimal line-echo server: one thread, epoll, every complete line sent back as it is;
// with a greeting, each new connection is sent it first, as a line server greets its peers.
class EchoServer {
  public:
    // `cpus` pins the echo thread (as PinTo), where the server it stands beside runs.
    explicit EchoServer(const char* cpus = nullptr, std::string greeting = {})
        : cpus_(cpus && *cpus ? cpus : ""), greeting_(std::move(greeting)) {
        const dorvik::test::LoopbackListener l = dorvik::test::ListenOnLoopback(SOMAXCONN, true);
        listenFd_ = l.fd;
        port_ = l.port;
        epollFd_ = ::epoll_create1(0);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listenFd_;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
        thread_ = std::thread([this] { Run(); });
    }
    ~EchoServer() {
        stop_ = true;
        thread_.join();
        for (auto& [fd, buffer] : buffers_) ::close(fd);
        ::close(epollFd_);
        ::close(listenFd_);
    }
    int port() const { return port_; }

  private:
    void Run() {
        if (!cpus_.empty())
            PinTo(cpus_.c_str());
        epoll_event events[256];
        char buf[65536];
        while (!stop_) {
            int n = ::epoll_wait(epollFd_, events, 256, 100);
            for (int i = 0; i < n; ++i) {
                int fd = events[i].data.fd;
                if (fd == listenFd_) {
                    int c;
                    while ((c = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                        int one = 1;
                        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        epoll_event ev{};
                        ev.events = EPOLLIN;
                        ev.data.fd = c;
                        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, c, &ev);
                        buffers_[c];
                        if (!greeting_.empty())
                            SendAll(c, greeting_);
                    }
                    continue;
                }
                ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got <= 0) {
                    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
                    ::close(fd);
                    buffers_.erase(fd);
                    continue;
                }
                std::string& in = buffers_[fd];
                in.append(buf, static_cast<std::size_t>(got));
                std::size_t end = in.rfind("\r\n");
                if (end == std::string::npos)
                    continue;
                SendAll(fd, in.substr(0, end + 2));
                in.erase(0, end + 2);
            }
        }
    }

    std::string cpus_;
    std::string greeting_;
    int listenFd_ = -1, epollFd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::unordered_map<int, std::string> buffers_;
    std::thread thread_;
};

}  // namespace bench
