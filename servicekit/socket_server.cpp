#include "servicekit/socket_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/sys/thread.h"
#include "servicekit/logfile.h"

namespace sk {

namespace {

constexpr std::uint64_t kWakeTag = ~std::uint64_t{0};
constexpr std::uint64_t kWatchTag = ~std::uint64_t{0} - 1;
constexpr std::size_t kReadBufferSize = 131072;
// A batch handed over for up to this many connections is a batch of answers (a pass of
// the main thread answers the lines of every connection that sent some); a larger one is
// a broadcast. The socket thread sends the answers itself, right after it has taken them:
// handing them to the output thread would add a wake-up and a switch of threads to each
// round trip, and make them wait behind a broadcast's share. The output thread sends the
// broadcasts (ten thousand sends to every driver) a share at a time, and the answers only
// of a pass that took more than the socket thread should send at once.
constexpr std::size_t kAnswersAtOnce = 128;
// Keyed lines' slots kept before the ones no connection waits on are freed.
constexpr std::uint32_t kOnceSlotsKept = 4096;
// Runs behind the one being sent that a connection's send may take along.
constexpr std::size_t kRunsAhead = 256;

std::string Code() {
    return std::to_string(errno);
}

// Sends the bytes from `sent` on until they are out or the socket has no room; false on
// an error of the connection.
bool SendFrom(int fd, std::string_view bytes, std::size_t& sent) {
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

bool HasBytes(TKelvorClientConnection& c) {
    std::lock_guard<std::mutex> out(c.outLock);
    return !c.outBuffer.empty();
}

// Output of the connection waits, or its sends are the socket thread's for now (c.outLock
// held): lines for it join its output rather than go straight out.
bool OutputWaits(const TKelvorClientConnection& c) {
    return !c.outBuffer.empty() || c.watchWrite || c.closeWhenSent || c.streaming;
}

bool HasOutput(TKelvorClientConnection& c) {
    std::lock_guard<std::mutex> out(c.outLock);
    return !c.outBuffer.empty() || c.streaming;
}

// The accept of a full descriptor table would be retried at once forever (the listening
// socket stays readable); one spare descriptor lets the pass take the peer and drop it.
int g_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

// The process's open-file limit as the last Listen found it (0: not known), and the number
// shared out instead when one is set.
std::atomic<std::uint64_t> g_openFiles{0};
std::atomic<std::uint64_t> g_sharedDescriptors{0};

}  // namespace

// One listening port of the process: its client connections and the descriptors kept for it.
struct TKelvorServerSocket::PortShare {
    std::atomic<std::size_t> used{0};
    std::size_t reserve = 0;
};

namespace {

// The ports of the process that listen now.
std::mutex g_portsLock;
std::vector<std::shared_ptr<TKelvorServerSocket::PortShare>>& Ports() {
    static auto* ports = new std::vector<std::shared_ptr<TKelvorServerSocket::PortShare>>;
    return *ports;
}

}  // namespace

struct OnceRecipients {
    std::shared_ptr<const std::vector<ConnId>> to;
    std::vector<std::shared_ptr<TKelvorClientConnection>> conns;
    // Made on the socket thread the first time it asks about a connection.
    std::unordered_set<ConnId> members;
    bool membersMade = false;
    bool Has(ConnId id) {
        if (!membersMade) {
            members.insert(to->begin(), to->end());
            membersMade = true;
        }
        return members.count(id) != 0;
    }
    // The output thread's own: where each connection stands in conns.
    std::unordered_map<ConnId, std::size_t> places;
    bool placesMade = false;
    std::size_t Place(ConnId id) {
        if (!placesMade) {
            places.reserve(conns.size());
            for (std::size_t i = 0; i < conns.size(); ++i) places.emplace(conns[i]->socket, i);
            placesMade = true;
        }
        auto it = places.find(id);
        return it == places.end() ? kNowhere : it->second;
    }
    static constexpr std::size_t kNowhere = ~std::size_t{0};
};

struct OnceRun {
    std::uint64_t number = 0;
    // The run's lines by slot, ascending (one per slot: a key told twice in a run is told
    // once), the slots as bits, and where each word's lines start.
    std::vector<std::pair<std::uint32_t, std::shared_ptr<const std::string>>> lines;
    std::vector<std::uint64_t> mask;
    std::vector<std::size_t> wordStart;
    // The words of `mask` with a line: a pass's run mostly tells a few keys of many, and each
    // connection of it looks at these only.
    std::vector<std::uint32_t> lineWords;
    // The lines one after the other, and where each ends: what a connection with nothing
    // waiting is sent straight from here.
    std::string text;
    std::vector<std::size_t> ends;
    std::shared_ptr<OnceRecipients> to;
    // Or the bytes of many connections (a keep-alive or a queue line to every driver), each
    // to be appended as it is, and which entry is whose (made by the socket thread when it
    // first asks).
    std::vector<std::pair<std::shared_ptr<TKelvorClientConnection>, std::string>> plain;
    std::unordered_map<ConnId, std::size_t> plainIndex;
    bool plainIndexMade = false;
    std::size_t Size() const { return to ? to->conns.size() : plain.size(); }
    std::size_t next = 0;  // the output thread's place (under senderLock_)
    // The socket thread has put it into a connection's output itself (socket thread only).
    bool caughtUp = false;
    // The output thread has put it into some connections' output along with a run before it
    // (under senderLock_): like a begun run, nothing joins it any more.
    bool takenAhead = false;
    // Entries put into their connection's output, by either thread (each under its
    // connection's lock, once): a run whose every entry went along with a run before it, or
    // with a catch-up before an answer, has nothing left for its own turn.
    mutable std::atomic<std::size_t> applied{0};
    // The output thread's own: which entry of `plain` is whose.
    std::unordered_map<ConnId, std::size_t> senderPlaces;
    bool senderPlacesMade = false;
    // The entry of the connection, for the output thread; kNowhere when it has none.
    std::size_t PlaceForSender(ConnId id) {
        if (to)
            return to->Place(id);
        if (!senderPlacesMade) {
            senderPlaces.reserve(plain.size());
            for (std::size_t i = 0; i < plain.size(); ++i) senderPlaces.emplace(plain[i].first->socket, i);
            senderPlacesMade = true;
        }
        auto it = senderPlaces.find(id);
        return it == senderPlaces.end() ? OnceRecipients::kNowhere : it->second;
    }

    // Orders the lines by slot, keeps the last line of a slot, and makes the bits.
    void Make() {
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::uint32_t, std::shared_ptr<const std::string>>> unique;
        unique.reserve(lines.size());
        for (auto& l : lines) {
            if (!unique.empty() && unique.back().first == l.first)
                unique.back() = std::move(l);
            else
                unique.push_back(std::move(l));
        }
        lines.swap(unique);
        const std::size_t words = lines.back().first / 64 + 1;
        mask.assign(words, 0);
        wordStart.assign(words + 1, lines.size());
        for (std::size_t k = lines.size(); k-- > 0;) {
            const std::uint32_t slot = lines[k].first;
            mask[slot / 64] |= std::uint64_t{1} << (slot % 64);
            wordStart[slot / 64] = k;
        }
        for (std::size_t w = words; w-- > 0;)
            if (wordStart[w] > wordStart[w + 1])
                wordStart[w] = wordStart[w + 1];
        lineWords.clear();
        for (std::size_t w = 0; w < words; ++w)
            if (mask[w] != 0)
                lineWords.push_back(static_cast<std::uint32_t>(w));
        text.clear();
        ends.clear();
        ends.reserve(lines.size());
        for (const auto& l : lines) {
            text.append(*l.second);
            ends.push_back(text.size());
        }
    }
};

void OutputSent(TKelvorClientConnection& c, std::size_t sent) {
    if (sent == 0)
        return;
    if (sent >= c.outBuffer.size())
        c.outBuffer.clear();
    else
        c.outBuffer.erase(0, sent);
    c.outErased += sent;
    while (!c.onceEnds.empty() && c.onceEnds.front().first <= c.outErased) {
        const std::uint32_t slot = c.onceEnds.front().second;
        c.onceWaiting[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
        c.onceEnds.pop_front();
    }
}

void OutputDropped(TKelvorClientConnection& c) {
    c.outErased += c.outBuffer.size();
    c.outBuffer.clear();
    c.onceEnds.clear();
    std::fill(c.onceWaiting.begin(), c.onceWaiting.end(), 0);
}

std::string MaskPasswords(std::string_view text) {
    static constexpr std::string_view kKey = "assword=\"";
    std::string out(text);
    std::size_t pos = 0;
    while ((pos = out.find(kKey, pos)) != std::string::npos) {
        std::size_t start = pos + kKey.size();
        std::size_t end = out.find('"', start);
        if (end == std::string::npos)
            end = out.size();
        out.replace(start, end - start, "***");
        pos = start + 3;
    }
    return out;
}

std::string ListenProblem(const std::string& bindAddress, int port, const std::string& setting) {
    const std::string named = setting + "=" + std::to_string(port);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1)
        return "DORVIK_BIND_ADDRESS=" + bindAddress + " must be an IPv4 address of this machine";
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return named + ": no socket can be made: " + std::strerror(errno);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    std::string problem;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
        const int error = errno;
        if (error == EADDRNOTAVAIL)
            problem = "DORVIK_BIND_ADDRESS=" + bindAddress + " must be an address of this machine (" +
                      std::strerror(error) + ")";
        else if (error == EADDRINUSE)
            problem = named + " must be a port no other program listens on at " + bindAddress + " (" +
                      std::strerror(error) + ")";
        else if (error == EACCES)
            problem = named + " must be a port this account may open (" + std::strerror(error) + ")";
        else
            problem = named + " cannot be opened at " + bindAddress + ": " + std::strerror(error);
    }
    ::close(fd);
    return problem;
}

std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted, const std::function<void(std::string_view)>& log) {
    static std::atomic<bool> told{false};
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0)
        return 0;
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < wanted) {
        const rlim_t before = r.rlim_cur;
        r.rlim_cur = r.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, r.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &r) != 0)
            r.rlim_cur = before;
    }
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < wanted && !told.exchange(true) && log)
        log("PROGRAM: open files limited to " + std::to_string(r.rlim_cur) + " of the " +
            std::to_string(wanted) + " wanted (hard limit " +
            (r.rlim_max == RLIM_INFINITY ? std::string("none") : std::to_string(r.rlim_max)) +
            "): fewer connections can be served");
    return r.rlim_cur == RLIM_INFINITY ? wanted : r.rlim_cur;
}

namespace {
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// What a line costs beside its text: the time stamp, its blank and CR LF.
constexpr std::size_t kLineFrame = 22;
}  // namespace

ConnectionLogShare::ConnectionLogShare(std::string who) : who_(std::move(who)), lastMs_(SteadyMs()) {}

ConnectionLogShare::~ConnectionLogShare() {
    if (leftOut_ > 0)
        GlobalLog().WriteLine(LeftOutLine());
}

std::string ConnectionLogShare::LeftOutLine() const {
    return "SOCKET: " + std::to_string(leftOut_) + " lines of the connection " + who_ +
           " left out, past its share of the log";
}

void ConnectionLogShare::WriteLine(std::string_view text) {
    const bool cut = text.size() > kLineBytes;
    const std::size_t cost = (cut ? kLineBytes + 24 : text.size()) + kLineFrame;
    std::string told;
    {
        std::lock_guard<std::mutex> g(lock_);
        const std::int64_t now = SteadyMs();
        allowance_ = std::min<double>(
            kBurstBytes, allowance_ + static_cast<double>(now - lastMs_) * kBytesPerSecond / 1000.0);
        lastMs_ = now;
        if (allowance_ < static_cast<double>(cost)) {
            ++leftOut_;
            return;
        }
        allowance_ -= static_cast<double>(cost);
        if (leftOut_ > 0 && now - toldMs_ >= 1000) {
            told = LeftOutLine();
            leftOut_ = 0;
            toldMs_ = now;
            allowance_ -= static_cast<double>(told.size() + kLineFrame);
        }
    }
    if (!told.empty())
        GlobalLog().WriteLine(told);
    if (cut)
        GlobalLog().WriteLine(CutOutsideText(text, kLineBytes));
    else
        GlobalLog().WriteLine(text);
}

std::int64_t SteadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes connectionsLock by the services' rule: try first; when another thread holds it,
// log that it is busy, wait, then log that it is free.
class ConnLockGuard {
  public:
    ConnLockGuard(TKelvorServerSocket& s, std::recursive_mutex& m, const char* busy, const char* freeText,
                  int level)
        : m_(m) {
        if (m_.try_lock())
            return;
        // Peers make the lock contended as often as they like: its waits are told within the
        // limits of a line a peer can cause.
        s.LogLimited(busy, "", busy, level);
        m_.lock();
        s.LogLimited(freeText, "", freeText, level);
    }
    ~ConnLockGuard() { m_.unlock(); }

  private:
    std::recursive_mutex& m_;
};

TKelvorServerSocket::TKelvorServerSocket() : readBuffer_(new char[kReadBufferSize]) {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ >= 0 && wakeFd_ >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeTag;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    }
}

TKelvorServerSocket::~TKelvorServerSocket() {
    StopSender();
    {
        std::lock_guard<std::mutex> ports(g_portsLock);
        if (share_)
            std::erase(Ports(), share_);
    }
    std::lock_guard<std::recursive_mutex> g(connectionsLock_);
    for (auto& [id, c] : connections_) {
        if (c->fd >= 0)
            ::close(c->fd);
    }
    connections_.clear();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

void TKelvorServerSocket::Log(std::string_view text, int level) {
    WriteLog(text, level);
}

void TKelvorServerSocket::LogLimited(std::string_view kind, std::string_view address, std::string_view text,
                                     int level) {
    if (AdvancedLog() >= level && AdmitLimitedLine(kind, address))
        Log(CutOutsideText(text), level);
}

void TKelvorServerSocket::WatchFd(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWatchTag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

std::size_t TKelvorServerSocket::ConnectionCount() const {
    std::lock_guard<std::recursive_mutex> g(connectionsLock_);
    return connections_.size();
}

void TKelvorServerSocket::ShareDescriptors(std::uint64_t limit) {
    g_sharedDescriptors = limit;
}

std::size_t TKelvorServerSocket::DescriptorsForPort() const {
    const std::uint64_t shared = g_sharedDescriptors.load(std::memory_order_relaxed);
    const std::uint64_t limit = shared != 0 ? shared : g_openFiles.load(std::memory_order_relaxed);
    if (!share_ || limit == 0)
        return SIZE_MAX;
    std::uint64_t others = kBaseDescriptorReserve;
    std::lock_guard<std::mutex> g(g_portsLock);
    for (const auto& port : Ports()) {
        if (port == share_)
            continue;
        const std::size_t u = port->used.load(std::memory_order_relaxed);
        others += std::max(u, port->reserve);
    }
    return limit > others ? static_cast<std::size_t>(limit - others) : 0;
}

bool TKelvorServerSocket::DescriptorsLeft() const {
    return !share_ || share_->used.load(std::memory_order_relaxed) < DescriptorsForPort();
}

std::size_t TKelvorServerSocket::StrangersAllowed() const {
    const std::size_t all = DescriptorsForPort();
    if (all == SIZE_MAX)
        return SIZE_MAX;
    const std::size_t kept = (byLastRead_.size() - strangers_.size()) + loginRoom_.load();
    // One at least: a login needs a connection to arrive on.
    return all > kept + 1 ? all - kept : 1;
}

void TKelvorServerSocket::SetStranger(TKelvorClientConnection& c, bool stranger) {
    if (c.stranger == stranger || c.isListener)
        return;
    c.stranger = stranger;
    if (stranger)
        c.strangerPlace = strangers_.insert(strangers_.end(), c.socket);
    else
        strangers_.erase(c.strangerPlace);
}

bool TKelvorServerSocket::CloseOldestStranger() {
    // A login just made must not be taken for a stranger's connection.
    ApplyTrustMarks();
    if (strangers_.empty())
        return false;
    ++strangersClosed_;
    CloseLocked(strangers_.front());
    return true;
}

bool TKelvorServerSocket::Listen(int port, bool keepAlive, int rcvBufSize, int sndBufSize) {
    g_openFiles = RaiseOpenFileLimit(kServiceOpenFiles, [this](std::string_view line) { Log(line, 0); });
    // A peer that resets its connection while a file is sent to it (sendfile has no
    // MSG_NOSIGNAL) would stop the whole process with the broken-pipe signal; the write
    // reports EPIPE instead, and only that connection ends.
    ::signal(SIGPIPE, SIG_IGN);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        Log("SOCKET: Error at socket()" + Code(), 0);
        return false;
    }
    auto fail = [&](const std::string& line) {
        Log(line, 0);
        ::close(fd);
        return false;
    };
    int one = 1;
    // Before bind, so a restarted server takes its port back while old connections of
    // the previous run still linger.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return fail("SOCKET: error set SO_REUSEADDR " + Code());
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // An address that does not parse is refused, never taken for every address.
    if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1)
        return fail("SOCKET: bind address " + bindAddress + " is no IPv4 address");
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("SOCKET: Error at bind()" + Code());
    if (::listen(fd, SOMAXCONN) != 0)
        return fail("SOCKET:Error listening on socket.");
    int ka = keepAlive ? 1 : 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ka, sizeof ka) != 0)
        return fail("SOCKET: error set SO_KEEPALIVE " + Code());
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        return fail("SOCKET: error set TCP_NODELAY " + Code());
    if (rcvBufSize > 0) {
        int cur = 0;
        socklen_t len = sizeof cur;
        if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &cur, &len) == 0)
            Log("SOCKET: current SO_RCVBUF=" + std::to_string(cur), 0);
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBufSize, sizeof rcvBufSize) == 0)
            Log("SOCKET: set SO_RCVBUF=" + std::to_string(rcvBufSize), 0);
        else
            Log("SOCKET: error set SO_RCVBUF " + Code(), 0);
    }
    if (sndBufSize > 0) {
        int cur = 0;
        socklen_t len = sizeof cur;
        if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &cur, &len) == 0)
            Log("SOCKET: current SO_SNDBUF=" + std::to_string(cur), 0);
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndBufSize, sizeof sndBufSize) == 0)
            Log("SOCKET: set SO_SNDBUF=" + std::to_string(sndBufSize), 0);
        else
            Log("SOCKET: error set SO_SNDBUF " + Code(), 0);
    }
    sockaddr_in bound{};
    socklen_t blen = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen) == 0)
        boundPort_ = ntohs(bound.sin_port);

    std::lock_guard<std::recursive_mutex> g(connectionsLock_);
    auto rec = std::make_shared<TKelvorClientConnection>();
    rec->socket = nextId_++;
    rec->fd = fd;
    rec->isListener = true;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = rec->socket;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0)
        return fail("SOCKET: Error at epoll_ctl()" + Code());
    listenId_ = rec->socket;
    connections_.emplace(rec->socket, std::move(rec));
    {
        std::lock_guard<std::mutex> ports(g_portsLock);
        if (share_)
            std::erase(Ports(), share_);
        share_ = std::make_shared<PortShare>();
        share_->reserve = reserve_;
        Ports().push_back(share_);
    }
    return true;
}

void TKelvorServerSocket::Wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
}

void TKelvorServerSocket::SetWatchWrite(TKelvorClientConnection& c, bool on) {
    if (c.watchWrite == on)
        return;
    c.watchWrite = on;
    UpdateWatch(c);
}

void TKelvorServerSocket::UpdateWatch(TKelvorClientConnection& c) {
    if (c.fd < 0)
        return;
    // A peer that ended its side stays readable for ever: only room to write is watched.
    const std::uint32_t want = (c.inputEnded ? 0u : static_cast<std::uint32_t>(EPOLLIN)) |
                               (c.watchWrite ? static_cast<std::uint32_t>(EPOLLOUT) : 0u);
    if (want == c.watched)
        return;
    epoll_event ev{};
    ev.events = want;
    ev.data.u64 = c.socket;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev) == 0)
        c.watched = want;
}

bool TKelvorServerSocket::FlushLocked(TKelvorClientConnection& c) {
    std::lock_guard<std::mutex> out(c.outLock);
    return SendOutLocked(c, {});
}

bool TKelvorServerSocket::SendOutLocked(TKelvorClientConnection& c, std::string_view text) {
    if (c.fd < 0)
        return false;
    if (!text.empty()) {
        if (c.outBuffer.empty()) {
            // Nothing waits: the bytes go straight from the caller's text, and only what the
            // socket does not take is kept.
            std::size_t direct = 0;
            if (!SendFrom(c.fd, text, direct)) {
                OutputDropped(c);
                return false;
            }
            c.outErased += direct;
            c.outBuffer.assign(text.substr(direct));
        } else {
            c.outBuffer.append(text);
        }
    }
    std::size_t sent = 0;
    for (;;) {
        if (sent == c.outBuffer.size()) {
            // Everything went out: the server may have more to send.
            OutputSent(c, sent);
            sent = 0;
            c.streaming = OnOutputDrained(c);
            if (c.closing) {
                c.streaming = false;
                return false;
            }
            if (c.outBuffer.empty())
                break;
        }
        if (!SendFrom(c.fd, c.outBuffer, sent)) {
            OutputDropped(c);
            return false;
        }
        if (sent < c.outBuffer.size())
            break;  // the socket has no room
    }
    OutputSent(c, sent);
    SetWatchWrite(c, !c.outBuffer.empty() || c.streaming);
    const bool drained = c.outBuffer.empty() && !c.streaming;
    // The peer has ended its side and now has the whole reply: nothing is left to do.
    if (drained && c.inputEnded)
        return false;
    if (drained && c.closeWhenSent && !c.finSent) {
        c.finSent = true;
        ::shutdown(c.fd, SHUT_WR);
    }
    return true;
}

void TKelvorServerSocket::CloseLocked(ConnId id) {
    auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    std::shared_ptr<TKelvorClientConnection> c = std::move(it->second);
    connections_.erase(it);
    if (!c->isListener) {
        byLastRead_.erase(c->idlePlace);
        SetStranger(*c, false);
        if (auto from = perAddress_.find(c->peerAddress); from != perAddress_.end() && --from->second == 0)
            perAddress_.erase(from);
        if (share_)
            share_->used.fetch_sub(1, std::memory_order_relaxed);
    }
    try {
        OnConnectionClosed(id);
    } catch (const std::exception& e) {
        Log(std::string("SOCKET: exception at the close of socket=") + std::to_string(id) + ": " + e.what(),
            0);
    } catch (...) {
        Log("SOCKET: unknown exception at the close of socket=" + std::to_string(id), 0);
    }
    // The close takes the socket out of the epoll set: every socket is opened close-on-exec
    // and never duplicated, so nothing else holds it, and an event that still named the
    // connection would find no entry. A separate removal was one more system call per peer.
    int fd = -1;
    {
        // The output thread may hold the connection still: it finds the descriptor gone,
        // never a number the next accept has reused.
        std::lock_guard<std::mutex> out(c->outLock);
        std::swap(fd, c->fd);
    }
    if (fd >= 0)
        ::close(fd);
    if (c->isListener)
        listenId_ = 0;
}

std::string TKelvorServerSocket::MaskLineForLog(std::string_view line) const {
    return MaskPasswords(line);
}

void TKelvorServerSocket::TraceReceived(const TKelvorClientConnection& c, std::string_view consumed,
                                        std::size_t waiting) {
    const std::string where = c.peerAddress + " socket=" + std::to_string(c.socket);
    while (!consumed.empty()) {
        std::size_t end = consumed.find("\r\n");
        std::string_view line = consumed.substr(0, end);
        consumed.remove_prefix(end == std::string_view::npos ? consumed.size() : end + 2);
        line = line.substr(0, line.find('\0'));
        if (line.empty())
            continue;
        Log("onReadable line complete [" + CutOutsideText(MaskLineForLog(line)) + "]" + where, 2);
    }
    // The start of a line is never written: it may hold the first bytes of a secret.
    if (waiting > 0)
        Log("onReadable line incomplete [" + std::to_string(waiting) + " bytes]" + where, 2);
}

bool TKelvorServerSocket::onReadable(char* buffer, std::size_t size, TKelvorClientConnection& c) {
    ssize_t n;
    do {
        n = ::recv(c.fd, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    if (n == 0) {
        // HTTP lets a client end its side right after the request: the reply still goes
        // out whole, and the connection closes once it has.
        bool replying = false;
        {
            std::lock_guard<std::mutex> out(c.outLock);
            replying = !c.outBuffer.empty() || c.streaming;
            if (replying) {
                c.inputEnded = true;
                UpdateWatch(c);
            }
        }
        if (replying) {
            LogLimited("onReadable peer ended its side", c.peerAddress,
                       "onReadable peer ended its side, the reply is finished first: " + c.peerAddress, 1);
            return true;
        }
    }
    if (n <= 0) {
        if (AdvancedLog() >= 1)
            LogLimited("onReadable error reading shutdown", c.peerAddress,
                       "onReadable error reading shutdown: " + (n == 0 ? std::string("0") : Code()), 1);
        return false;
    }
    c.inBuffer.append(buffer, static_cast<std::size_t>(n));
    const bool trace = AdvancedLog() >= 2;
    std::string before;
    if (trace)
        before = c.inBuffer;
    PostDataToQueue(c);
    // A connection the server gave up on (a flooder) is not traced line by line.
    if (trace && !c.closing) {
        // The derived server takes whole lines from the front and leaves the rest.
        const std::size_t taken = before.size() >= c.inBuffer.size() ? before.size() - c.inBuffer.size() : 0;
        TraceReceived(c, std::string_view(before).substr(0, taken), c.inBuffer.size());
    }
    // What stays in the buffer is a line still waiting for its CR LF.
    if (c.inBuffer.size() > kMaxInBytes) {
        LogLimited("SOCKET: line without CR LF", c.peerAddress,
                   "SOCKET: line without CR LF longer than " + std::to_string(kMaxInBytes) +
                       " bytes, connection closed " + c.peerAddress,
                   0);
        return false;
    }
    return true;
}

void TKelvorServerSocket::MarkRead(TKelvorClientConnection& c, std::int64_t now) {
    c.lastReadTime = now;
    byLastRead_.splice(byLastRead_.end(), byLastRead_, c.idlePlace);
}

void TKelvorServerSocket::AcceptNew(std::int64_t now) {
    auto it = connections_.find(listenId_);
    if (it == connections_.end())
        return;
    int lfd = it->second->fd;
    // Who has logged in since, before strangers are counted.
    if (loginRoom_ > 0)
        ApplyTrustMarks();
    for (;;) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        int fd = ::accept4(lfd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors: a stranger's connection makes room before a new peer is
            // turned away.
            if ((errno == EMFILE || errno == ENFILE) && loginRoom_ > 0 && CloseOldestStranger())
                continue;
            if ((errno == EMFILE || errno == ENFILE) && g_spareFd >= 0) {
                LogLimited("SOCKET: no descriptor left", "",
                           "SOCKET: no descriptor left for a new connection, refused", 0);
                ::close(g_spareFd);
                int dropped = ::accept(lfd, nullptr, nullptr);
                if (dropped >= 0)
                    ::close(dropped);
                g_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            return;
        }
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
        const std::size_t limit = maxClients_, perAddress = maxPerAddress_;
        bool full = limit > 0 && byLastRead_.size() >= limit;
        const bool addressFull = perAddress > 0 && perAddress_[text] >= perAddress;
        bool reserved = !full && !addressFull && !DescriptorsLeft();
        // At the strangers' bound (or any other but the address's) the oldest stranger goes:
        // the new peer may be a driver come to log in.
        if (loginRoom_ > 0 && !addressFull && (full || reserved || strangers_.size() >= StrangersAllowed()) &&
            CloseOldestStranger()) {
            full = limit > 0 && byLastRead_.size() >= limit;
            reserved = !full && !DescriptorsLeft();
        }
        const bool fromHere = !full && addressFull;
        if (full || fromHere || reserved) {
            ::close(fd);
            if (perAddress_[text] == 0)
                perAddress_.erase(text);
            ++refusedSinceLog_;
            // Kept as they are: the line is made only when it is written, not per refusal
            // of a storm.
            refusedLimit_ = full ? limit : fromHere ? perAddress : byLastRead_.size();
            refusedWhy_ = full ? Refusal::kAll : fromHere ? Refusal::kAddress : Refusal::kReserve;
            refusedFrom_ = text;
            if (now != lastRefusalLog_)
                LogRefusals(now);
            continue;
        }
        auto rec = std::make_shared<TKelvorClientConnection>();
        rec->socket = nextId_++;
        rec->fd = fd;
        rec->peerAddress = text;
        rec->peerPort = addr.sin_port;
        rec->lastReadTime = now;
        rec->logShare = std::make_shared<ConnectionLogShare>(std::string(text) +
                                                             " socket=" + std::to_string(rec->socket));
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = rec->socket;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            Log("SOCKET: Error at epoll_ctl()" + Code(), 0);
            ::close(fd);
            continue;
        }
        rec->watched = EPOLLIN;
        ++perAddress_[text];
        if (share_)
            share_->used.fetch_add(1, std::memory_order_relaxed);
        if (loginTimeout_ > 0)
            byAccept_.emplace_back(now, rec->socket);
        TKelvorClientConnection& c = *rec;
        const ConnId id = c.socket;
        c.idlePlace = byLastRead_.insert(byLastRead_.end(), id);
        SetStranger(c, true);
        connections_.emplace(id, std::move(rec));
        try {
            if (!greeting.empty()) {
                c.outBuffer = greeting;
                FlushLocked(c);  // a greeting that cannot be sent is not noticed
            }
            OnIncomingConnection(c);
        } catch (const std::exception& e) {
            CloseFaulty(id, e.what());
            continue;
        } catch (...) {
            CloseFaulty(id, "unknown exception");
            continue;
        }
        if (AdvancedLog() >= 1)
            LogLimited("OnConnectionEstablished", c.peerAddress,
                       "OnConnectionEstablished: " + c.peerAddress +
                           " ActiveCount=" + std::to_string(connections_.size()),
                       1);
    }
}

void TKelvorServerSocket::CloseFaulty(ConnId id, const char* what) {
    auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    if (it->second->isListener) {
        Log(std::string("SOCKET: exception while accepting: ") + what, 0);
        return;
    }
    LogLimited("SOCKET: exception on the connection", it->second->peerAddress,
               std::string("SOCKET: exception on the connection of ") + it->second->peerAddress +
                   " socket=" + std::to_string(id) + ": " + what + ", connection closed",
               0);
    CloseLocked(id);
}

void TKelvorServerSocket::Accept(int timeoutMs) {
    epoll_event events[256];
    int n = ::epoll_wait(epollFd_, events, 256, timeoutMs);
    std::int64_t now = SteadySeconds() + clockStep_.load(std::memory_order_relaxed);
    ConnLockGuard g(*this, connectionsLock_, "PROGRAM: Accept Critical Section BUSY\r\n",
                    "PROGRAM: Accept Critical Section FREE\r\n", 1);
    // The wake is taken before what it announces: output handed over after the take below
    // wakes the next wait again. Taken after, it would swallow that wake, and the output
    // would wait for the wait's time-out (a second of the drivers' port).
    for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 != kWakeTag)
            continue;
        std::uint64_t v;
        [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
    }
    TakeHandedLocked();
    AfterHandedTaken();
    watchedFired_ = false;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t tag = events[i].data.u64;
        if (tag == kWakeTag)
            continue;
        if (tag == kWatchTag) {
            watchedFired_ = true;
            continue;
        }
        // Whatever a peer's bytes make a derived server throw ends that peer's connection,
        // never the thread that serves every other one.
        try {
            ServeEvent(tag, events[i].events, now);
        } catch (const std::exception& e) {
            CloseFaulty(tag, e.what());
        } catch (...) {
            CloseFaulty(tag, "unknown exception");
        }
    }
    OnPassServed();
    if (!closeRequests_.empty()) {
        std::vector<ConnId> doomed;
        doomed.swap(closeRequests_);
        for (ConnId id : doomed) CloseLocked(id);
    }
    if (now != lastIdleCheck_) {
        lastIdleCheck_ = now;
        CloseIdle(now);
        // The count of lines a flood had left out is written even when the flood stopped,
        // and so are the refusals of the last second.
        FlushLimitedLog();
        if (refusedSinceLog_ > 0 && now != lastRefusalLog_)
            LogRefusals(now);
        if (strangersClosed_ > 0) {
            Log("SOCKET: " + std::to_string(strangers_.size()) + " connections not logged in, " +
                    std::to_string(strangersClosed_) + " of the oldest closed for newer ones",
                0);
            strangersClosed_ = 0;
        }
    }
}

void TKelvorServerSocket::LogRefusals(std::int64_t now) {
    lastRefusalLog_ = now;
    const char* why = refusedWhy_ == Refusal::kAddress ? " connections from one address already, "
                      : refusedWhy_ == Refusal::kAll   ? " connections already, "
                                                       : " connections, the other ports' descriptors kept, ";
    Log("SOCKET: " + std::to_string(refusedLimit_) + why + std::to_string(refusedSinceLog_) +
            " refused, the last from " + refusedFrom_,
        0);
    refusedSinceLog_ = 0;
}

void TKelvorServerSocket::ServeEvent(ConnId tag, std::uint32_t events, std::int64_t now) {
    auto it = connections_.find(tag);
    if (it == connections_.end())
        return;  // closed earlier in this pass or by another thread
    TKelvorClientConnection& c = *it->second;
    if (c.isListener) {
        if (events & EPOLLERR) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            Log("PROGRAM: server socket error code " + std::to_string(err), 0);
        }
        AcceptNew(now);
        return;
    }
    if (c.closing)
        return;
    // What serving it writes to the log is the connection's.
    LogShareScope share(c.logShare);
    bool close = false;
    if ((events & EPOLLOUT) && HasOutput(c) && !FlushLocked(c))
        close = true;
    if (!close && c.inputEnded) {
        // Nothing more is read; a peer that went away altogether ends the wait.
        if (events & (EPOLLHUP | EPOLLERR))
            close = true;
    } else if (!close && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
        if (!onReadable(readBuffer_.get(), kReadBufferSize, c))
            close = true;
        MarkRead(c, now);
    }
    // A handler that gave the connection up while this pass served it.
    if (c.closing)
        close = true;
    if (close)
        CloseLocked(tag);
    else if (c.closeWhenServed)
        ShutdownClientSocket(tag);
}

void TKelvorServerSocket::ApplyTrustMarks() {
    std::vector<std::pair<ConnId, bool>> marks;
    {
        std::lock_guard<std::mutex> g(trustLock_);
        if (trustMarks_.empty())
            return;
        marks.swap(trustMarks_);
    }
    for (const auto& [id, trusted] : marks)
        if (auto it = connections_.find(id); it != connections_.end()) {
            it->second->trusted = trusted;
            SetStranger(*it->second, !trusted);
        }
}

void TKelvorServerSocket::CloseIdle(std::int64_t now) {
    ApplyTrustMarks();
    // A connection that has not logged in within its time goes, whatever it sent meanwhile:
    // keep-alives alone must not hold a descriptor for good.
    const int login = loginTimeout_;
    while (!byAccept_.empty() && (login <= 0 || now - byAccept_.front().first > login)) {
        const ConnId id = byAccept_.front().second;
        byAccept_.pop_front();
        auto it = connections_.find(id);
        if (login <= 0 || it == connections_.end() || it->second->trusted)
            continue;
        LogLimited("SOCKET: no login in time", it->second->peerAddress,
                   "SOCKET: no login within " + std::to_string(login) + " s, connection closed " +
                       it->second->peerAddress,
                   1);
        CloseLocked(id);
    }
    while (!byLastRead_.empty()) {
        auto it = connections_.find(byLastRead_.front());
        if (it == connections_.end()) {
            byLastRead_.pop_front();  // cannot happen: a close takes its place out
            continue;
        }
        if (now - it->second->lastReadTime <= idleTimeout_)
            break;
        LogLimited("PROGRAM: Socket  Delete start_timeout_read", it->second->peerAddress,
                   "PROGRAM: Socket  Delete start_timeout_read", 1);
        CloseLocked(it->first);
    }
    // The anonymous ones silent for their shorter time, oldest first: the walk ends at the
    // first connection silent for less.
    const int anonymous = anonymousIdleTimeout_;
    if (anonymous <= 0 || anonymous >= idleTimeout_)
        return;
    for (auto place = byLastRead_.begin(); place != byLastRead_.end();) {
        auto it = connections_.find(*place++);
        if (it == connections_.end())
            continue;
        if (now - it->second->lastReadTime <= anonymous)
            break;
        if (!it->second->trusted)
            CloseLocked(it->first);
    }
}

void TKelvorServerSocket::SetTrusted(ConnId socket, bool trusted) {
    std::lock_guard<std::mutex> g(trustLock_);
    trustMarks_.emplace_back(socket, trusted);
}

void TKelvorServerSocket::WriteOutBufferUTF8(ConnId socket, std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(connectionsLock_);
    auto it = connections_.find(socket);
    if (it == connections_.end() || it->second->isListener)
        return;
    WriteLocked(*it->second, text);
}

void TKelvorServerSocket::WriteLocked(TKelvorClientConnection& c, std::string_view text) {
    if (c.closing || c.isListener)
        return;
    CatchUpOnceRunsLocked(c);
    Log("WriteOutBufferUTF8", 2);
    // What the catch-up put in the buffer is this thread's to send, as the text is: only a
    // socket watched for room has its sender already. One look under the connection's lock
    // appends, sends and measures what waits (an answer's whole cost on the socket thread).
    bool sent = true, over = false;
    {
        std::lock_guard<std::mutex> out(c.outLock);
        if (c.watchWrite)
            c.outBuffer.append(text);
        else
            sent = SendOutLocked(c, text);
        over = c.outBuffer.size() > kMaxOutBytes;
    }
    if (!sent) {
        RequestCloseLocked(c);
        return;
    }
    if (over)
        ClosedForNotReading(c);
}

bool TKelvorServerSocket::ClosedForNotReading(TKelvorClientConnection& c) {
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> out(c.outLock);
        waiting = c.outBuffer.size();
        if (waiting <= kMaxOutBytes)
            return false;
        OutputDropped(c);
    }
    LogLimited("SOCKET: peer does not read", c.peerAddress,
               "SOCKET: peer does not read, a reader that cannot keep up: " + std::to_string(waiting) +
                   " bytes waiting, connection closed " + c.peerAddress,
               0);
    RequestCloseLocked(c);
    return true;
}

std::uint64_t TKelvorServerSocket::HandOver(std::vector<HandedOutput>& items) {
    bool wake = false;
    std::uint64_t number = 0;
    {
        std::lock_guard<std::mutex> g(handedLock_);
        if (items.empty())
            return handedCount_;
        // A list that is not empty has had its wake already.
        wake = handed_.empty();
        handed_.emplace_back();
        handed_.back().swap(items);
        number = ++handedCount_;
    }
    if (wake)
        Wake();
    return number;
}

void TKelvorServerSocket::TakeHandedLocked() {
    std::vector<std::vector<HandedOutput>> batches;
    {
        std::lock_guard<std::mutex> g(handedLock_);
        handedTaken_ = handedCount_;
        if (handed_.empty())
            return;
        batches.swap(handed_);
    }
    SendList answers, broadcast;
    for (auto& batch : batches) {
        const std::size_t plain = static_cast<std::size_t>(
            std::count_if(batch.begin(), batch.end(), [](const HandedOutput& h) { return h.socket != 0; }));
        const bool many = plain > kAnswersAtOnce;
        // The bytes for many connections go to the output thread as one run, in order with
        // the keyed runs.
        std::shared_ptr<OnceRun> bytesRun;
        for (std::size_t i = 0; i < batch.size();) {
            HandedOutput& h = batch[i];
            if (h.socket != 0) {
                if (many && !h.close && !h.bytes.empty())
                    ApplyBroadcastItemLocked(h, bytesRun);
                else
                    ApplyHandedLocked(h, answers);
                ++i;
                continue;
            }
            bytesRun.reset();
            // A run of keyed lines for the same connections goes connection by connection.
            std::size_t end = i + 1;
            while (end < batch.size() && batch[end].socket == 0 && batch[end].to == h.to) ++end;
            ApplyOnceLocked(batch, i, end);
            i = end;
        }
    }
    // The answers go at once from here (see kAnswersAtOnce); only a pass with more than this
    // thread should send in one go hands them on.
    if (answers.size() <= kAnswersSentHere)
        SendAnswersLocked(answers);
    if (answers.empty() && broadcast.empty() && handedRuns_.empty())
        return;
    {
        std::lock_guard<std::mutex> g(senderLock_);
        if (!sender_.joinable())
            sender_ = std::thread([this] { SenderLoop(); });
        senderAnswers_.insert(senderAnswers_.end(), answers.begin(), answers.end());
        senderBroadcast_.insert(senderBroadcast_.end(), broadcast.begin(), broadcast.end());
        for (auto& run : handedRuns_) {
            // The output thread has not begun the last run for the same connections: this one
            // joins it. A line of it would wait unsent behind that run's anyway, so an output
            // thread that falls behind a pass of withdrawals a second does not gather them.
            OnceRun* last = senderRuns_.empty() ? nullptr : senderRuns_.back().get();
            const bool joinable = last && run->to && last->to && last->next == 0 && !last->caughtUp &&
                                  !last->takenAhead && !run->caughtUp;
            if (joinable && last->to == run->to) {
                last->lines.insert(last->lines.end(), std::make_move_iterator(run->lines.begin()),
                                   std::make_move_iterator(run->lines.end()));
                last->Make();
                std::erase(liveRuns_, run);
                continue;
            }
            // The same withdrawals for drivers some of whom came or went meanwhile (every
            // pass tells the same orders): told once to each of both lists, as the two runs
            // would tell them.
            if (joinable && last->mask == run->mask) {
                auto both = std::make_shared<OnceRecipients>();
                auto ids = std::make_shared<std::vector<ConnId>>(*last->to->to);
                both->conns = last->to->conns;
                for (std::size_t k = 0; k < run->to->to->size(); ++k) {
                    const ConnId id = (*run->to->to)[k];
                    if (last->to->Has(id))
                        continue;
                    ids->push_back(id);
                }
                for (const auto& conn : run->to->conns)
                    if (!last->to->Has(conn->socket))
                        both->conns.push_back(conn);
                both->to = std::move(ids);
                last->to = std::move(both);
                std::erase(liveRuns_, run);
                continue;
            }
            senderRuns_.push_back(std::move(run));
        }
    }
    handedRuns_.clear();
    senderWake_.notify_one();
}

void TKelvorServerSocket::SendAnswersLocked(SendList& answers) {
    for (auto& c : answers) {
        if (c->closing || c->fd < 0)
            continue;
        try {
            if (!FlushLocked(*c))
                RequestCloseLocked(*c);
        } catch (const std::exception& e) {
            CloseFaulty(c->socket, e.what());
        } catch (...) {
            CloseFaulty(c->socket, "unknown exception");
        }
    }
    answers.clear();
}

std::uint64_t TKelvorServerSocket::SendOrHandOver(std::vector<HandedOutput>& items) {
    const bool answersOnly = !items.empty() && items.size() <= kAnswersSentByCaller &&
                             std::all_of(items.begin(), items.end(), [](const HandedOutput& h) {
                                 return h.socket != 0 && !h.close && !h.bytes.empty();
                             });
    if (answersOnly) {
        // A socket thread in its pass would make this thread wait; the pass hands over instead.
        std::unique_lock<std::recursive_mutex> g(connectionsLock_, std::try_to_lock);
        if (g.owns_lock()) {
            std::uint64_t number = 0;
            {
                std::lock_guard<std::mutex> h(handedLock_);
                // Output handed over before and not yet taken goes first: by the socket thread.
                if (handed_.empty()) {
                    number = ++handedCount_;
                    handedTaken_ = number;
                }
            }
            if (number != 0) {
                SendList answers;
                for (HandedOutput& h : items) ApplyHandedLocked(h, answers);
                items.clear();
                SendAnswersLocked(answers);
                return number;
            }
        }
    }
    return HandOver(items);
}

void TKelvorServerSocket::ApplyHandedLocked(HandedOutput& h, SendList& answers) {
    auto it = connections_.find(h.socket);
    if (it == connections_.end() || it->second->isListener)
        return;
    TKelvorClientConnection& c = *it->second;
    if (c.closing)
        return;
    // Nothing to add: the output thread asks for the bound to be looked at.
    if (h.bytes.empty() && !h.close) {
        ClosedForNotReading(c);
        return;
    }
    if (!h.bytes.empty()) {
        CatchUpOnceRunsLocked(c);
        // An answer never waits behind a broadcast: what the broadcast left in the buffer
        // goes out first, so the order holds. A socket without room is watched for it.
        bool room = false;
        {
            std::lock_guard<std::mutex> out(c.outLock);
            room = !c.watchWrite;
            if (c.outBuffer.empty())
                c.outBuffer = std::move(h.bytes);
            else
                c.outBuffer.append(h.bytes);
        }
        if (ClosedForNotReading(c))
            return;
        if (room && !h.close)
            answers.push_back(it->second);
    }
    if (h.close) {
        if (h.bytes.empty())
            CatchUpOnceRunsLocked(c);
        // What came before the close goes as far as the socket takes it at once.
        try {
            if (HasBytes(c))
                FlushLocked(c);
        } catch (...) {
        }
        CloseLocked(h.socket);
    }
}

void TKelvorServerSocket::ApplyBroadcastItemLocked(HandedOutput& h, std::shared_ptr<OnceRun>& run) {
    auto it = connections_.find(h.socket);
    if (it == connections_.end() || it->second->isListener || it->second->closing)
        return;
    if (!run) {
        run = std::make_shared<OnceRun>();
        run->number = ++lastOnceRun_;
        liveRuns_.push_back(run);
        handedRuns_.push_back(run);
    }
    run->plain.emplace_back(it->second, std::move(h.bytes));
    run->plainIndexMade = false;
}

std::uint32_t TKelvorServerSocket::OnceSlot(std::uint64_t key) {
    auto found = onceSlots_.find(key);
    if (found != onceSlots_.end())
        return found->second;
    if (freeOnceSlots_.empty() && onceSlotCount_ >= kOnceSlotsKept) {
        // The slots of keys no connection waits on any more are free again.
        std::vector<std::uint64_t> used((onceSlotCount_ + 63) / 64, 0);
        for (auto& [id, conn] : connections_) {
            std::lock_guard<std::mutex> out(conn->outLock);
            for (std::size_t w = 0; w < conn->onceWaiting.size() && w < used.size(); ++w)
                used[w] |= conn->onceWaiting[w];
        }
        // A run the output thread has not done everywhere still needs its slots.
        const std::uint64_t finished = onceRunsFinished_.load(std::memory_order_acquire);
        while (!liveRuns_.empty() && liveRuns_.front()->number <= finished) liveRuns_.pop_front();
        for (const auto& run : liveRuns_)
            for (std::size_t w = 0; w < run->mask.size() && w < used.size(); ++w) used[w] |= run->mask[w];
        for (std::uint32_t slot : onceBuilding_) used[slot / 64] |= std::uint64_t{1} << (slot % 64);
        for (auto it = onceSlots_.begin(); it != onceSlots_.end();) {
            const std::uint32_t slot = it->second;
            if (used[slot / 64] & (std::uint64_t{1} << (slot % 64))) {
                ++it;
            } else {
                freeOnceSlots_.push_back(slot);
                it = onceSlots_.erase(it);
            }
        }
    }
    std::uint32_t slot = 0;
    if (!freeOnceSlots_.empty()) {
        slot = freeOnceSlots_.back();
        freeOnceSlots_.pop_back();
    } else {
        slot = onceSlotCount_++;
    }
    onceSlots_.emplace(key, slot);
    return slot;
}

void TKelvorServerSocket::ApplyOnceLocked(std::vector<HandedOutput>& batch, std::size_t from,
                                          std::size_t to) {
    const std::shared_ptr<const std::vector<ConnId>> recipients = batch[from].to;
    if (!recipients || recipients->empty())
        return;
    auto run = std::make_shared<OnceRun>();
    onceBuilding_.clear();
    for (std::size_t i = from; i < to; ++i) {
        HandedOutput& h = batch[i];
        if (!h.line || h.line->empty())
            continue;
        const std::uint32_t slot = OnceSlot(h.onceKey);
        onceBuilding_.push_back(slot);
        run->lines.emplace_back(slot, std::move(h.line));
    }
    onceBuilding_.clear();
    if (run->lines.empty())
        return;
    // Lines of different keys tell different things, so a connection gets the run's in the
    // order of their slots; of a key told twice in the run, the last.
    run->Make();
    // The same drivers are told again and again (every withdrawal of a pass, every pass
    // until one of them changes): their connections are looked up once.
    if (!onceTo_ || onceTo_->to != recipients) {
        onceTo_ = std::make_shared<OnceRecipients>();
        onceTo_->to = recipients;
        onceTo_->conns.reserve(recipients->size());
        for (ConnId id : *recipients) {
            auto it = connections_.find(id);
            if (it != connections_.end() && !it->second->isListener)
                onceTo_->conns.push_back(it->second);
        }
    }
    run->to = onceTo_;
    run->number = ++lastOnceRun_;
    liveRuns_.push_back(run);
    handedRuns_.push_back(std::move(run));
}

bool TKelvorServerSocket::ApplyOnceRun(TKelvorClientConnection& c, const OnceRun& run) {
    std::lock_guard<std::mutex> out(c.outLock);
    if (c.fd < 0 || c.onceRunDone >= run.number)
        return false;
    c.onceRunDone = run.number;
    run.applied.fetch_add(1, std::memory_order_relaxed);
    if (c.onceWaiting.size() < run.mask.size())
        c.onceWaiting.resize(run.mask.size(), 0);
    // Mostly every line waits already for a reader behind, or none does: a word at a time
    // tells.
    bool any = false;
    for (const std::uint32_t w : run.lineWords) {
        const std::uint64_t fresh = run.mask[w] & ~c.onceWaiting[w];
        if (fresh == 0)
            continue;
        any = true;
        c.onceWaiting[w] |= fresh;
        for (std::size_t k = run.wordStart[w]; k < run.wordStart[w + 1]; ++k) {
            const std::uint32_t slot = run.lines[k].first;
            if (!(fresh & (std::uint64_t{1} << (slot % 64))))
                continue;
            c.outBuffer.append(*run.lines[k].second);
            c.onceEnds.emplace_back(c.outErased + c.outBuffer.size(), slot);
        }
    }
    return any;
}

void TKelvorServerSocket::JoinRunsDirect(std::span<const RunEntry> entries, DirectScratch& scratch) {
    std::string& text = scratch.text;
    // The keys put in already: a key a later run tells again would wait unsent behind the
    // first telling, so it is not told twice (as ApplyOnceRun does with the keys waiting).
    std::vector<std::uint64_t>& seen = scratch.seen;
    std::fill(seen.begin(), seen.end(), 0);
    for (const auto& [run, at] : entries) {
        if (!run->to) {
            text.append(run->plain[at].second);
            continue;
        }
        if (seen.size() < run->mask.size())
            seen.resize(run->mask.size(), 0);
        for (const std::uint32_t w : run->lineWords) {
            const std::uint64_t fresh = run->mask[w] & ~seen[w];
            if (fresh == 0)
                continue;
            seen[w] |= fresh;
            const std::size_t first = run->wordStart[w], end = run->wordStart[w + 1];
            if (fresh == run->mask[w]) {
                // Every line of the word, one piece of the run's text.
                const std::size_t from = first == 0 ? 0 : run->ends[first - 1];
                scratch.spans.push_back({run, first, end, text.size()});
                text.append(run->text, from, run->ends[end - 1] - from);
                continue;
            }
            for (std::size_t k = first; k < end; ++k) {
                if (!(fresh & (std::uint64_t{1} << (run->lines[k].first % 64))))
                    continue;
                scratch.spans.push_back({run, k, k + 1, text.size()});
                text.append(*run->lines[k].second);
            }
        }
    }
}

bool TKelvorServerSocket::SameJoin(std::span<const RunEntry> a, std::span<const RunEntry> b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].run != b[i].run || !a[i].run->to)
            return false;
    return true;
}

TKelvorServerSocket::DirectSend TKelvorServerSocket::SendJoinedDirect(TKelvorClientConnection& c,
                                                                      std::span<const RunEntry> entries,
                                                                      std::string_view text,
                                                                      std::span<const Span> spans,
                                                                      std::size_t textAt) {
    std::lock_guard<std::mutex> out(c.outLock);
    if (c.fd < 0)
        return DirectSend::kDone;
    // Nothing of the connection waits (so no key does either) and no entry is done already:
    // the joined lines go out with one send, with no bookkeeping per line, the common case of
    // a fleet that reads. Otherwise the lines join the output as usual.
    if (OutputWaits(c) || c.onceRunDone >= entries.front().run->number)
        return DirectSend::kNotHere;
    c.onceRunDone = entries.back().run->number;
    for (const RunEntry& entry : entries) entry.run->applied.fetch_add(1, std::memory_order_relaxed);
    if (text.empty())
        return DirectSend::kDone;
    std::size_t sent = 0;
    if (!SendFrom(c.fd, text, sent)) {
        OutputDropped(c);
        return DirectSend::kFailed;
    }
    if (sent == text.size())
        return DirectSend::kDone;
    // The socket is full: the rest waits in the output, each keyed line's key with it.
    c.outBuffer.assign(text.substr(sent));
    for (const Span& span : spans) {
        const OnceRun& run = *span.run;
        // Where the span's lines end in `text`: the run's own ends, moved to the span.
        const std::size_t shift = span.at - textAt - (span.first == 0 ? 0 : run.ends[span.first - 1]);
        for (std::size_t k = span.first; k < span.end; ++k) {
            const std::size_t lineEnd = shift + run.ends[k];
            if (lineEnd <= sent)
                continue;
            const std::uint32_t slot = run.lines[k].first;
            if (c.onceWaiting.size() <= slot / 64)
                c.onceWaiting.resize(slot / 64 + 1, 0);
            c.onceWaiting[slot / 64] |= std::uint64_t{1} << (slot % 64);
            c.onceEnds.emplace_back(c.outErased + lineEnd - sent, slot);
        }
    }
    SetWatchWrite(c, true);
    return DirectSend::kDone;
}

bool TKelvorServerSocket::ApplyRunEntry(OnceRun& run, std::size_t i) {
    if (run.to)
        return ApplyOnceRun(*run.to->conns[i], run);
    TKelvorClientConnection& c = *run.plain[i].first;
    std::lock_guard<std::mutex> out(c.outLock);
    if (c.fd < 0 || c.onceRunDone >= run.number)
        return false;
    c.onceRunDone = run.number;
    run.applied.fetch_add(1, std::memory_order_relaxed);
    // Each entry is one connection's, taken under its lock by whichever thread comes first.
    if (c.outBuffer.empty())
        c.outBuffer = std::move(run.plain[i].second);
    else
        c.outBuffer.append(run.plain[i].second);
    return true;
}

void TKelvorServerSocket::CatchUpOnceRunsLocked(TKelvorClientConnection& c) {
    const std::uint64_t finished = onceRunsFinished_.load(std::memory_order_acquire);
    while (!liveRuns_.empty() && liveRuns_.front()->number <= finished) liveRuns_.pop_front();
    for (const auto& run : liveRuns_) {
        if (run->to) {
            if (!run->to->Has(c.socket))
                continue;
            run->caughtUp = true;
            ApplyOnceRun(c, *run);
            continue;
        }
        if (!run->plainIndexMade) {
            run->plainIndex.clear();
            for (std::size_t i = 0; i < run->plain.size(); ++i)
                run->plainIndex.emplace(run->plain[i].first->socket, i);
            run->plainIndexMade = true;
        }
        auto at = run->plainIndex.find(c.socket);
        if (at != run->plainIndex.end())
            ApplyRunEntry(*run, at->second);
    }
}

void TKelvorServerSocket::SenderLoop() {
    ::pthread_setname_np(::pthread_self(), "socket-output");
    // Bulk work, though started from the socket thread, which answers in short turns.
    dorvik::sys::ShortenCurrentThreadTurns(false);
    SendList answers, broadcast;
    std::shared_ptr<OnceRun> run;
    // The runs queued behind it (the withdrawals of a pass with offers to single drivers
    // between them, a keep-alive beside withdrawals): each connection of a share gets its
    // part of them all with one send, not a send per run. Their own turn later finds these
    // connections done.
    std::vector<std::shared_ptr<OnceRun>> ahead;
    std::size_t runFrom = 0, runTo = 0;
    bool runEnds = false;
    DirectScratch scratch;
    std::vector<HandedOutput> failed;
    auto send = [&](SendList& list, bool fromBroadcast) {
        for (auto& c : list)
            if (!SendQueued(*c, fromBroadcast))
                failed.push_back(HandedOutput{c->socket, {}, true});
        // Releases the connections closed meanwhile.
        list.clear();
    };
    while (!senderStop_) {
        // Each turn sends every answer waiting, then one share of a broadcast or of a run of
        // keyed lines: an answer waits for one share at most, however many follow.
        {
            std::unique_lock<std::mutex> g(senderLock_);
            senderWake_.wait(g, [this] {
                return senderStop_ || !senderAnswers_.empty() || !senderBroadcast_.empty() ||
                       !senderRuns_.empty();
            });
            if (senderStop_)
                return;
            answers.swap(senderAnswers_);
            if (!senderBroadcast_.empty()) {
                const std::size_t share = std::min(kBroadcastShare, senderBroadcast_.size());
                broadcast.assign(
                    std::make_move_iterator(senderBroadcast_.begin()),
                    std::make_move_iterator(senderBroadcast_.begin() + static_cast<std::ptrdiff_t>(share)));
                senderBroadcast_.erase(senderBroadcast_.begin(),
                                       senderBroadcast_.begin() + static_cast<std::ptrdiff_t>(share));
            } else {
                // Runs done for all their connections already: mostly a pass's withdrawals
                // between its offers, taken along with the first of them (the drivers with an
                // offer between got theirs caught up before it).
                while (!senderRuns_.empty() && senderRuns_.front()->next == 0 &&
                       senderRuns_.front()->applied.load(std::memory_order_acquire) ==
                           senderRuns_.front()->Size()) {
                    onceRunsFinished_.store(senderRuns_.front()->number, std::memory_order_release);
                    senderRuns_.pop_front();
                }
            }
            if (broadcast.empty() && !senderRuns_.empty()) {
                run = senderRuns_.front();
                runFrom = run->next;
                runTo = std::min(runFrom + kBroadcastShare, run->Size());
                run->next = runTo;
                runEnds = runTo == run->Size();
                if (runEnds)
                    senderRuns_.pop_front();
                for (std::size_t k = runEnds ? 0 : 1; k < senderRuns_.size() && ahead.size() < kRunsAhead;
                     ++k) {
                    senderRuns_[k]->takenAhead = true;
                    ahead.push_back(senderRuns_[k]);
                }
            }
        }
        send(answers, false);
        const bool shared = !broadcast.empty() || run;
        if (shared)
            BeforeBroadcastShare();
        if (!broadcast.empty())
            send(broadcast, true);
        if (run) {
            // Each connection's lines are joined first, then sent: the runs' lines and indexes
            // stay in the cache from one connection to the next, where a send between them,
            // through the kernel and the loopback, would have pushed them out.
            scratch.text.clear();
            scratch.spans.clear();
            scratch.entries.clear();
            scratch.joined.clear();
            // The last connection of the share with lines joined for a direct send.
            Joined lastJoin{};
            for (std::size_t i = runFrom; i < runTo; ++i) {
                TKelvorClientConnection& c = run->to ? *run->to->conns[i] : *run->plain[i].first;
                // Mostly taken along with a run before it already; a connection caught up to
                // this run or past it before an answer may still have runs behind to take.
                std::uint64_t done = 0;
                bool waiting = false;
                {
                    std::lock_guard<std::mutex> out(c.outLock);
                    if (c.fd < 0)
                        continue;
                    done = c.onceRunDone;
                    waiting = OutputWaits(c);
                }
                // This run's entry and those of the runs behind it with output for the
                // connection too, in their order.
                const std::size_t from = scratch.entries.size();
                if (done < run->number)
                    scratch.entries.push_back({run.get(), i});
                for (std::size_t k = 0; k < ahead.size(); ++k) {
                    if (ahead[k]->number <= done)
                        continue;
                    const std::size_t at =
                        run->to && ahead[k]->to == run->to ? i : ahead[k]->PlaceForSender(c.socket);
                    if (at != OnceRecipients::kNowhere)
                        scratch.entries.push_back({ahead[k].get(), at});
                }
                if (scratch.entries.size() == from)
                    continue;
                Joined j{&c, from, scratch.entries.size()};
                // A reader behind gets the lines joined to what waits for him, key by key.
                if (!waiting) {
                    const auto mine = std::span(scratch.entries).subspan(from);
                    j.direct = true;
                    if (lastJoin.direct && SameJoin(std::span(scratch.entries)
                                                        .subspan(lastJoin.entriesBegin,
                                                                 lastJoin.entriesEnd - lastJoin.entriesBegin),
                                                    mine)) {
                        j.textBegin = lastJoin.textBegin;
                        j.textEnd = lastJoin.textEnd;
                        j.spansBegin = lastJoin.spansBegin;
                        j.spansEnd = lastJoin.spansEnd;
                    } else {
                        j.textBegin = scratch.text.size();
                        j.spansBegin = scratch.spans.size();
                        JoinRunsDirect(mine, scratch);
                        j.textEnd = scratch.text.size();
                        j.spansEnd = scratch.spans.size();
                    }
                }
                if (j.direct)
                    lastJoin = j;
                scratch.joined.push_back(j);
            }
            for (const Joined& j : scratch.joined) {
                TKelvorClientConnection& c = *j.c;
                const auto entries =
                    std::span(scratch.entries).subspan(j.entriesBegin, j.entriesEnd - j.entriesBegin);
                DirectSend direct = DirectSend::kNotHere;
                if (j.direct) {
                    const auto text =
                        std::string_view(scratch.text).substr(j.textBegin, j.textEnd - j.textBegin);
                    const auto spans =
                        std::span(scratch.spans).subspan(j.spansBegin, j.spansEnd - j.spansBegin);
                    direct = SendJoinedDirect(c, entries, text, spans, j.textBegin);
                }
                if (direct == DirectSend::kFailed) {
                    failed.push_back(HandedOutput{c.socket, {}, true});
                    continue;
                }
                bool added = direct != DirectSend::kNotHere;
                if (!added)
                    for (const auto& [r, at] : entries) added = ApplyRunEntry(*r, at) || added;
                if (!added)
                    continue;
                if (direct == DirectSend::kNotHere && !SendQueued(c, false)) {
                    failed.push_back(HandedOutput{c.socket, {}, true});
                    continue;
                }
                std::lock_guard<std::mutex> out(c.outLock);
                // Past the bound the socket thread closes it (and says why).
                if (c.outBuffer.size() > kMaxOutBytes)
                    failed.push_back(HandedOutput{c.socket, {}, false});
            }
            if (runEnds)
                onceRunsFinished_.store(run->number, std::memory_order_release);
            run.reset();
            ahead.clear();
        }
        // A broadcast is bulk work: where this thread shares a core with the socket thread
        // and the server's worker, it gives way to them after each share, so that reading a
        // request and answering it do not wait for the scheduler behind thousands of sends.
        // (A lower priority would hold back the answers this thread sends as well.)
        if (shared)
            ::sched_yield();
        // A connection whose send failed is closed by the socket thread, like any close.
        HandOver(failed);
    }
}

bool TKelvorServerSocket::SendQueued(TKelvorClientConnection& c, bool fromBroadcast) {
    std::lock_guard<std::mutex> out(c.outLock);
    if (fromBroadcast)
        c.toSend = false;
    if (c.fd < 0 || c.watchWrite || c.outBuffer.empty())
        return true;
    // The half-close after the last byte is the socket thread's: it sends when room comes.
    if (c.closeWhenSent) {
        SetWatchWrite(c, true);
        return true;
    }
    std::size_t sent = 0;
    if (!SendFrom(c.fd, c.outBuffer, sent)) {
        OutputDropped(c);
        return false;
    }
    OutputSent(c, sent);
    if (!c.outBuffer.empty())
        SetWatchWrite(c, true);
    return true;
}

std::size_t TKelvorServerSocket::AnswersWaitingForOutput() {
    std::lock_guard<std::mutex> g(senderLock_);
    return senderAnswers_.size();
}

void TKelvorServerSocket::StopSender() {
    {
        std::lock_guard<std::mutex> g(senderLock_);
        senderStop_ = true;
    }
    senderWake_.notify_all();
    if (sender_.joinable())
        sender_.join();
}

void TKelvorServerSocket::RequestCloseLocked(TKelvorClientConnection& c) {
    if (c.closeRequested)
        return;
    c.closing = true;
    c.closeRequested = true;
    closeRequests_.push_back(c.socket);
    Wake();
}

void TKelvorServerSocket::CloseWhenSent(ConnId socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end() || it->second->isListener)
        return;
    TKelvorClientConnection& c = *it->second;
    if (c.closing || c.closeWhenSent)
        return;
    {
        std::lock_guard<std::mutex> out(c.outLock);
        c.closeWhenSent = true;
    }
    if (!FlushLocked(c))
        RequestCloseLocked(c);
}

void TKelvorServerSocket::ShutdownClientSocket(ConnId socket) {
    ConnLockGuard g(*this, connectionsLock_, "PROGRAM: ShutdownClientSocket Critical Section BUSY",
                    "PROGRAM: ShutdownClientSocket Critical Section FREE", 2);
    auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    TKelvorClientConnection& c = *it->second;
    if (HasBytes(c)) {
        Log("OnSocketShutdown send last bytes 1: " + c.peerAddress, 2);
        FlushLocked(c);
        Log("OnSocketShutdown send last bytes 2: " + c.peerAddress, 2);
    }
    CloseLocked(socket);
}

void TKelvorServerSocket::ShutdownServerSocket() {
    ConnLockGuard g(*this, connectionsLock_, "PROGRAM: ShutdownServerSocket Critical Section BUSY",
                    "PROGRAM: ShutdownServerSocket Critical Section FREE", 1);
    if (listenId_ != 0)
        CloseLocked(listenId_);
    onceTo_.reset();
    liveRuns_.clear();
    {
        std::lock_guard<std::mutex> g(senderLock_);
        senderRuns_.clear();
    }
    std::vector<ConnId> ids;
    ids.reserve(connections_.size());
    for (auto& [id, c] : connections_) ids.push_back(id);
    for (ConnId id : ids) CloseLocked(id);
    byAccept_.clear();
    {
        std::lock_guard<std::mutex> g(trustLock_);
        trustMarks_.clear();
    }
    {
        std::lock_guard<std::mutex> ports(g_portsLock);
        if (share_)
            std::erase(Ports(), share_);
        share_.reset();
    }
    boundPort_ = 0;
}

}  // namespace sk
