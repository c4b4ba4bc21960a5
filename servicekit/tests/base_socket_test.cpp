// The services' TCP server base on loopback: framing hand-over, greeting, slow readers,
// the caps on input and output, and connection ids that are never reused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "servicekit/helpers.h"
#include "servicekit/logfile.h"
#include "servicekit/socket_server.h"

namespace {

using sk::ConnId;

class TestServer : public sk::TKelvorServerSocket {
  public:
    std::mutex m;
    std::vector<std::pair<ConnId, std::string>> lines;
    std::vector<ConnId> accepted, closed;
    std::vector<std::string> logged;

    std::atomic<bool> throwOnAccept{false};

    void Log(std::string_view text, int) override {
        std::lock_guard<std::mutex> g(m);
        logged.emplace_back(text);
    }
    bool LoggedPart(std::string_view part) {
        std::lock_guard<std::mutex> g(m);
        for (const std::string& l : logged)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> Logged() {
        std::lock_guard<std::mutex> g(m);
        return logged;
    }

    void OnConnectionClosed(ConnId id) override {
        std::lock_guard<std::mutex> g(m);
        closed.push_back(id);
    }
    bool PostDataToQueue(sk::TKelvorClientConnection& c) override {
        std::lock_guard<std::mutex> g(m);
        std::string line;
        bool any = false;
        while (sk::BufferCutLine(c.inBuffer, line)) {
            // A derived server's surprise at what a peer sent.
            if (line == "THROW")
                throw std::runtime_error("cannot take this line");
            lines.emplace_back(c.socket, line);
            any = true;
        }
        return any;
    }
    void OnIncomingConnection(sk::TKelvorClientConnection& c) override {
        if (throwOnAccept)
            throw std::runtime_error("cannot take this peer");
        std::lock_guard<std::mutex> g(m);
        accepted.push_back(c.socket);
    }
    using TKelvorServerSocket::AnswersWaitingForOutput;
    using TKelvorServerSocket::SetIdleTimeout;
    // Runs on the output thread before each share of a broadcast.
    std::function<void()> beforeShare;
    void BeforeBroadcastShare() override {
        if (beforeShare)
            beforeShare();
    }
    // Runs on the socket thread once a pass has taken what was handed over before it.
    std::function<void()> afterTaken;
    void AfterHandedTaken() override {
        if (afterTaken)
            afterTaken();
    }

    std::vector<std::pair<ConnId, std::string>> Lines() {
        std::lock_guard<std::mutex> g(m);
        return lines;
    }
    std::vector<ConnId> Accepted() {
        std::lock_guard<std::mutex> g(m);
        return accepted;
    }
    bool IsClosed(ConnId id) {
        std::lock_guard<std::mutex> g(m);
        for (ConnId c : closed)
            if (c == id)
                return true;
        return false;
    }
    // Hands text to a connection the way the services' main thread does.
    void Send(ConnId id, const std::string& text) {
        std::lock_guard<std::recursive_mutex> g(ConnectionsLock());
        WriteOutBufferUTF8(id, text);
    }
};

template <class F>
bool WaitUntil(F cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

class SocketBaseTest : public ::testing::Test {
  protected:
    // The connections' send buffer; 0 keeps the system's, which grows to megabytes.
    virtual int SendBuffer() const { return 0; }
    // The longest wait of the socket thread's pass.
    virtual int PassTimeoutMs() const { return 20; }
    void SetUp() override {
        server.bindAddress = "127.0.0.1";
        server.greeting = "+OK hello\r\n";
        ASSERT_TRUE(server.Listen(0, true, 0, SendBuffer()));
        ASSERT_NE(server.BoundPort(), 0);
        loop = std::thread([this] {
            while (!stop) {
                if (paused) {
                    pauseSeen = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                server.Accept(PassTimeoutMs());
            }
        });
    }
    void TearDown() override {
        stop = true;
        WakeThePass();
        loop.join();
        server.ShutdownServerSocket();
        for (int fd : clients) ::close(fd);
    }

    // The socket thread ends the pass it is in and starts no other until Resume: what is
    // handed over meanwhile waits for it.
    bool Pause() {
        paused = true;
        return WaitUntil([&] { return pauseSeen.load(); });
    }
    void Resume() {
        pauseSeen = false;
        paused = false;
    }

    // Output for no connection: it only ends the socket thread's wait.
    void WakeThePass() {
        std::vector<sk::HandedOutput> nobody{{~ConnId{0}, "\r\n", false}};
        server.HandOver(nobody);
    }

    // From 127.0.0.1, or from another loopback address of the form 127.0.x.y.
    int Connect(const char* from = nullptr) { return ConnectTo(server, from); }
    int ConnectTo(const sk::TKelvorServerSocket& to, const char* from = nullptr) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in b{};
            b.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &b.sin_addr);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b), 0) << from;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(to.BoundPort()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        clients.push_back(fd);
        return fd;
    }
    // Reads until `expect` bytes arrived, the peer closed or the wait ran out.
    static std::string ReadSome(int fd, std::size_t expect, int ms = 5000) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < expect && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    static bool PeerClosed(int fd, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
        }
        return false;
    }
    ConnId LastAccepted(std::size_t count) {
        EXPECT_TRUE(WaitUntil([&] { return server.Accepted().size() >= count; }));
        return server.Accepted().at(count - 1);
    }

    TestServer server;
    std::atomic<bool> stop{false}, paused{false}, pauseSeen{false};
    std::thread loop;
    std::vector<int> clients;
};

TEST_F(SocketBaseTest, GreetsAndHandsOverEveryCompleteLineInOrder) {
    int fd = Connect();
    EXPECT_EQ(ReadSome(fd, 11), "+OK hello\r\n");
    // Two lines in one segment, then one line split at every byte.
    std::string both = "AUTH a=\"1\"\r\nNOOP\r\n";
    ASSERT_EQ(::send(fd, both.data(), both.size(), 0), static_cast<ssize_t>(both.size()));
    std::string split = "INFO x=\"\xD0\x96\"\r\n";
    for (char ch : split) {
        ASSERT_EQ(::send(fd, &ch, 1, 0), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WaitUntil([&] { return server.Lines().size() >= 3; }));
    auto lines = server.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].second, "AUTH a=\"1\"");
    EXPECT_EQ(lines[1].second, "NOOP");
    EXPECT_EQ(lines[2].second, "INFO x=\"\xD0\x96\"");
}

TEST_F(SocketBaseTest, ALineWithoutEndPastTheCapClosesOnlyThatConnection) {
    int bad = Connect();
    int good = Connect();
    ReadSome(bad, 11);
    ReadSome(good, 11);
    ConnId goodId = LastAccepted(2);
    std::string huge(1 << 20, 'x');
    // The peer may see a reset before it has written everything; that is the point.
    ::send(bad, huge.data(), huge.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(PeerClosed(bad));
    server.Send(goodId, "still here\r\n");
    EXPECT_EQ(ReadSome(good, 12), "still here\r\n");
}

TEST_F(SocketBaseTest, AReaderThatDoesNotReadNeitherStallsOthersNorGrowsWithoutBound) {
    int lazy = Connect();
    int busy = Connect();
    ReadSome(busy, 11);
    ConnId lazyId = LastAccepted(1);
    ConnId busyId = LastAccepted(2);
    const std::string chunk(16 * 1024, 'z');
    bool lazyClosed = false;
    // Hand the lazy reader far more than the kernel buffers and the cap together.
    for (int i = 0; i < 2000 && !lazyClosed; ++i) {
        server.Send(lazyId, chunk);
        server.Send(busyId, "ping\r\n");
        EXPECT_EQ(ReadSome(busy, 6), "ping\r\n");
        lazyClosed = server.IsClosed(lazyId) || WaitUntil([&] { return server.IsClosed(lazyId); }, 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return server.IsClosed(lazyId); }));
    EXPECT_FALSE(server.IsClosed(busyId));
    (void)lazy;
}

TEST_F(SocketBaseTest, IdsAreNeverReusedSoALateReplyCannotReachANewPeer) {
    int first = Connect();
    ReadSome(first, 11);
    ConnId oldId = LastAccepted(1);
    ::close(first);
    clients.clear();
    ASSERT_TRUE(WaitUntil([&] { return server.IsClosed(oldId); }));
    int second = Connect();
    ReadSome(second, 11);
    ConnId newId = LastAccepted(2);
    EXPECT_NE(newId, oldId);
    server.Send(oldId, "for the old peer\r\n");
    server.Send(newId, "mine\r\n");
    EXPECT_EQ(ReadSome(second, 6), "mine\r\n");
}

TEST_F(SocketBaseTest, ShutdownClientSocketSendsWhatIsPendingThenCloses) {
    int fd = Connect();
    ReadSome(fd, 11);
    ConnId id = LastAccepted(1);
    {
        std::lock_guard<std::recursive_mutex> g(server.ConnectionsLock());
        server.WriteOutBufferUTF8(id, "bye\r\n");
        server.ShutdownClientSocket(id);
    }
    EXPECT_EQ(ReadSome(fd, 5), "bye\r\n");
    EXPECT_TRUE(PeerClosed(fd));
    EXPECT_TRUE(server.IsClosed(id));
}

TEST_F(SocketBaseTest, HandedOutputArrivesInOrderAndAHandedCloseComesAfterIt) {
    std::vector<int> fds;
    std::vector<ConnId> ids;
    for (int i = 0; i < 3; ++i) {
        fds.push_back(Connect());
        ReadSome(fds.back(), 11);
        ids.push_back(LastAccepted(static_cast<std::size_t>(i + 1)));
    }
    // Pieces of two connections interleaved, one for nobody, then the first one's close.
    std::vector<sk::HandedOutput> items{{ids[0], "one\r\n", false},  {ids[1], "two\r\n", false},
                                        {999999, "lost\r\n", false}, {ids[0], "three\r\n", false},
                                        {ids[0], "", true},          {ids[0], "after\r\n", false}};
    server.HandOver(items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(ReadSome(fds[0], 12), "one\r\nthree\r\n");
    EXPECT_TRUE(PeerClosed(fds[0]));
    EXPECT_TRUE(WaitUntil([&] { return server.IsClosed(ids[0]); }));
    EXPECT_EQ(ReadSome(fds[1], 5), "two\r\n");
    // A connection that does not read is closed once its output passes the bound.
    const std::string big(sk::TKelvorServerSocket::kMaxOutBytes / 4, 'x');
    for (int i = 0; i < 80 && !server.IsClosed(ids[2]); ++i) {
        std::vector<sk::HandedOutput> more{{ids[2], big, false}};
        server.HandOver(more);
        WaitUntil([&] { return server.IsClosed(ids[2]); }, 50);
    }
    EXPECT_TRUE(server.IsClosed(ids[2]));
    EXPECT_TRUE(server.LoggedPart("peer does not read"));
    // The others are served on.
    std::vector<sk::HandedOutput> last{{ids[1], "four\r\n", false}};
    server.HandOver(last);
    EXPECT_EQ(ReadSome(fds[1], 6), "four\r\n");
}

// A broadcast (a batch for more connections than a pass's answers) is sent by the output
// thread while the socket thread goes on answering: every connection still gets its bytes
// in the order they were handed over, a reader without room gets the rest when room
// comes, and a connection closed in between gets nothing after its close.
TEST_F(SocketBaseTest, ABroadcastKeepsEachConnectionsOrderWithTheAnswersAroundIt) {
    constexpr int kPeers = 150;
    std::vector<int> fds;
    std::vector<ConnId> ids;
    for (int i = 0; i < kPeers; ++i) {
        fds.push_back(Connect());
        ASSERT_EQ(ReadSome(fds.back(), 11), "+OK hello\r\n");
        ids.push_back(LastAccepted(static_cast<std::size_t>(i + 1)));
    }
    // More than the socket takes at once, so the rest waits for room.
    const std::string large(600 * 1024, 'L');
    auto broadcast = [&](const std::string& word) {
        std::vector<sk::HandedOutput> items;
        for (int i = 0; i < kPeers; ++i)
            items.push_back({ids[static_cast<std::size_t>(i)],
                             (i == 1 && word == "B1" ? large : "") + word + " " + std::to_string(i) + "\r\n",
                             false});
        server.HandOver(items);
    };
    auto answer = [&](std::vector<int> peers, const std::string& text, bool close = false) {
        std::vector<sk::HandedOutput> items;
        for (int peer : peers) items.push_back({ids[static_cast<std::size_t>(peer)], text, close});
        server.HandOver(items);
    };
    // Answers to a few connections go from the socket thread, to more from the output
    // thread: both are here.
    const std::vector<int> many{0, 1, 3, 4, 5, 6, 7};
    for (int round = 0; round < 20; ++round) {
        broadcast("B1");
        answer(many, "A1\r\n");
        answer({2}, "", true);
        broadcast("B2");
        answer({0}, "A2\r\n");
        for (int i = 0; i < kPeers; ++i) {
            const std::string n = " " + std::to_string(i) + "\r\n";
            std::string want = "B1" + n + "B2" + n;
            if (i >= 3 && i <= 7)
                want = "B1" + n + "A1\r\nB2" + n;
            if (i == 0)
                want = "B1" + n + "A1\r\nB2" + n + "A2\r\n";
            if (i == 1)
                want = large + "B1" + n + "A1\r\nB2" + n;
            if (i == 2)
                want = "B1" + n;
            const int fd = fds[static_cast<std::size_t>(i)];
            ASSERT_EQ(ReadSome(fd, want.size()), want) << "peer " << i << ", round " << round;
            if (i == 2) {
                EXPECT_TRUE(PeerClosed(fd));
                // The next round's peer 2 is a new connection.
                fds[2] = Connect();
                ASSERT_EQ(ReadSome(fds[2], 11), "+OK hello\r\n");
                ids[2] = LastAccepted(static_cast<std::size_t>(kPeers + round + 1));
            }
        }
    }
    EXPECT_FALSE(server.LoggedPart("peer does not read"));
}

TEST_F(SocketBaseTest, AnIdleClientIsClosedAndAnActiveOneStays) {
    server.SetIdleTimeout(1);
    int idle = Connect();
    ReadSome(idle, 11);
    int active = Connect();
    ReadSome(active, 11);
    ConnId activeId = LastAccepted(2);
    // The active one keeps talking while the idle one says nothing.
    bool idleClosed = false;
    for (int i = 0; i < 60 && !idleClosed; ++i) {
        ::send(active, "NOOP\r\n", 6, 0);
        pollfd p{idle, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char b[16];
            idleClosed = ::recv(idle, b, sizeof b, 0) == 0;
        }
    }
    EXPECT_TRUE(idleClosed);
    EXPECT_FALSE(server.IsClosed(activeId));
}

// Whatever way a line is cut into segments, the trace writes it once, whole and masked,
// and never a piece of a line still waiting for its end.
TEST_F(SocketBaseTest, TheReceivedTraceWritesWholeMaskedLinesOnly) {
    const int oldLevel = sk::AdvancedLog();
    sk::SetAdvancedLog(2);
    int fd = Connect();
    ReadSome(fd, 11);
    const std::string auth = "AUTH JLogin=\"a\" JPassword=\"Qx7-secret\"\r\n";
    // A segment that starts with the password, then the same line a byte at a time.
    const std::string parts[] = {"AUTH JLogin=\"a\" JPassword=\"", "Qx7-sec", "ret\"\r\nNO", "OP\r\n"};
    for (const auto& p : parts) {
        ASSERT_EQ(::send(fd, p.data(), p.size(), 0), static_cast<ssize_t>(p.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (char ch : auth) {
        ASSERT_EQ(::send(fd, &ch, 1, 0), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitUntil([&] { return server.Lines().size() >= 3; }));
    sk::SetAdvancedLog(oldLevel);

    const std::string id = " socket=" + std::to_string(LastAccepted(1));
    const std::string masked = "onReadable line complete [AUTH JLogin=\"a\" JPassword=\"***\"]127.0.0.1" + id;
    int whole = 0, noop = 0;
    for (const auto& line : server.Logged()) {
        EXPECT_EQ(line.find("Qx7"), std::string::npos) << line;
        EXPECT_EQ(line.find("sec"), std::string::npos) << line;
        if (line == masked)
            ++whole;
        if (line == "onReadable line complete [NOOP]127.0.0.1" + id)
            ++noop;
        if (line.rfind("onReadable line incomplete [", 0) == 0) {
            // Only how much waits, never what.
            const std::string count = line.substr(28, line.find(' ', 28) - 28);
            EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << line;
            EXPECT_EQ(line.substr(line.find(' ', 28)), " bytes]127.0.0.1" + id);
        }
    }
    EXPECT_EQ(whole, 2);
    EXPECT_EQ(noop, 1);
}

// The idle check looks at the connections silent longest first: one that connected first
// but keeps talking must not be taken for idle, nor shield a silent one behind it.
TEST_F(SocketBaseTest, TheIdleCheckFollowsTheLastReadNotTheOrderOfConnecting) {
    server.SetIdleTimeout(1);
    int talker = Connect();
    ReadSome(talker, 11);
    ConnId talkerId = LastAccepted(1);
    int silent = Connect();
    ReadSome(silent, 11);
    ConnId silentId = LastAccepted(2);
    for (int i = 0; i < 60 && !server.IsClosed(silentId); ++i) {
        ::send(talker, "NOOP\r\n", 6, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(server.IsClosed(silentId));
    EXPECT_TRUE(PeerClosed(silent));
    EXPECT_FALSE(server.IsClosed(talkerId));
    // Silent from now on, the talker goes as well.
    EXPECT_TRUE(PeerClosed(talker, 5000));
}

// Whatever a derived server throws while it takes a peer's bytes or the peer itself ends
// that peer's connection, logged; the loop and every other connection serve on.
TEST_F(SocketBaseTest, AnExceptionEndsOnlyItsPeersConnection) {
    int bad = Connect();
    int good = Connect();
    ReadSome(bad, 11);
    ReadSome(good, 11);
    const ConnId goodId = LastAccepted(2);
    ::send(bad, "THROW\r\n", 7, 0);
    EXPECT_TRUE(PeerClosed(bad));
    EXPECT_TRUE(server.LoggedPart("SOCKET: exception on the connection of 127.0.0.1"));
    EXPECT_TRUE(server.LoggedPart("cannot take this line, connection closed"));
    server.throwOnAccept = true;
    int refused = Connect();
    EXPECT_TRUE(PeerClosed(refused));
    EXPECT_TRUE(server.LoggedPart("cannot take this peer, connection closed"));
    server.throwOnAccept = false;
    ::send(good, "NOOP\r\n", 6, 0);
    ASSERT_TRUE(WaitUntil([&] { return !server.Lines().empty(); }));
    EXPECT_EQ(server.Lines().back(), (std::pair<ConnId, std::string>{goodId, "NOOP"}));
    int next = Connect();
    EXPECT_EQ(ReadSome(next, 11), "+OK hello\r\n");
}

// Past the limit a peer is accepted and closed at once; once a place is free, the next is
// served again. The refusals are logged at most once a second with their count, and every
// one is counted by the next second, also when no more come.
TEST_F(SocketBaseTest, PeersPastTheLimitAreRefusedUntilAPlaceIsFree) {
    server.SetMaxClients(2);
    int first = Connect();
    int second = Connect();
    EXPECT_EQ(ReadSome(first, 11), "+OK hello\r\n");
    EXPECT_EQ(ReadSome(second, 11), "+OK hello\r\n");
    const ConnId firstId = LastAccepted(1);
    int third = Connect();
    EXPECT_TRUE(PeerClosed(third));
    EXPECT_TRUE(WaitUntil([&] {
        return server.LoggedPart("SOCKET: 2 connections already, 1 refused, the last from 127.0.0.1");
    }));
    constexpr int kBurst = 5;
    for (int i = 0; i < kBurst; ++i) EXPECT_TRUE(PeerClosed(Connect()));
    auto counted = [&] {
        const std::string kLine = "SOCKET: 2 connections already, ";
        int n = 0;
        for (const std::string& l : server.Logged())
            if (const auto at = l.find(kLine); at != std::string::npos)
                n += std::atoi(l.c_str() + at + kLine.size());
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return counted() == 1 + kBurst; }, 5000)) << counted();
    ::close(first);
    clients.erase(clients.begin());
    ASSERT_TRUE(WaitUntil([&] { return server.IsClosed(firstId); }));
    int fourth = Connect();
    EXPECT_EQ(ReadSome(fourth, 11), "+OK hello\r\n");
}

// One address holds no more than its share, whatever other addresses hold; a place it
// gives up is its own again.
TEST_F(SocketBaseTest, OneAddressIsBoundWhileOthersAreServed) {
    server.SetMaxClientsPerAddress(2);
    int first = Connect("127.0.0.1");
    int second = Connect("127.0.0.1");
    EXPECT_EQ(ReadSome(first, 11), "+OK hello\r\n");
    EXPECT_EQ(ReadSome(second, 11), "+OK hello\r\n");
    EXPECT_TRUE(PeerClosed(Connect("127.0.0.1")));
    EXPECT_TRUE(WaitUntil([&] {
        return server.LoggedPart(
            "SOCKET: 2 connections from one address already, 1 refused, the last from 127.0.0.1");
    }));
    EXPECT_EQ(ReadSome(Connect("127.0.62.9"), 11), "+OK hello\r\n") << "another address";
    const ConnId firstId = LastAccepted(1);
    ::close(first);
    clients.erase(clients.begin());
    ASSERT_TRUE(WaitUntil([&] { return server.IsClosed(firstId); }));
    EXPECT_EQ(ReadSome(Connect("127.0.0.1"), 11), "+OK hello\r\n");
}

// A connection that has not logged in within its time is closed however busily it talks;
// one that logged in stays.
TEST_F(SocketBaseTest, ANonLoginIsClosedAtTheLoginTimeWhateverItSends) {
    server.SetLoginTimeout(1);
    sk::SetAdvancedLog(1);
    struct LevelBack {
        ~LevelBack() { sk::SetAdvancedLog(0); }
    } levelBack;
    int talker = Connect();
    ReadSome(talker, 11);
    int member = Connect();
    ReadSome(member, 11);
    const ConnId talkerId = LastAccepted(1), memberId = LastAccepted(2);
    server.SetTrusted(memberId, true);
    bool closed = false;
    for (int i = 0; i < 80 && !closed; ++i) {
        ::send(talker, "TOPX\r\n", 6, MSG_NOSIGNAL);
        ::send(member, "TOPX\r\n", 6, MSG_NOSIGNAL);
        closed = server.IsClosed(talkerId);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(PeerClosed(talker));
    EXPECT_FALSE(server.IsClosed(memberId));
    EXPECT_TRUE(WaitUntil(
        [&] { return server.LoggedPart("SOCKET: no login within 1 s, connection closed 127.0.0.1"); }));
}

// A crowd on one port leaves the descriptors another port keeps: the crowded port refuses
// once only those are left, and the other still takes its own.
TEST_F(SocketBaseTest, ACrowdOnOnePortLeavesTheDescriptorsKeptForAnother) {
    TestServer other;
    other.bindAddress = "127.0.0.1";
    other.greeting = "+OK\r\n";
    other.SetDescriptorReserve(3);
    ASSERT_TRUE(other.Listen(0, true, 0, 0));
    std::atomic<bool> otherStop{false};
    std::thread otherLoop([&] {
        while (!otherStop) other.Accept(20);
    });
    // Room for two connections beside what the process keeps and the other port's three.
    sk::TKelvorServerSocket::ShareDescriptors(sk::kBaseDescriptorReserve + 3 + 2);
    EXPECT_EQ(ReadSome(Connect(), 11), "+OK hello\r\n");
    EXPECT_EQ(ReadSome(Connect(), 11), "+OK hello\r\n");
    EXPECT_TRUE(PeerClosed(Connect())) << "the crowd's third";
    EXPECT_TRUE(WaitUntil([&] { return server.LoggedPart("the other ports' descriptors kept"); }));
    for (int i = 0; i < 3; ++i) {
        const int fd = ConnectTo(other);
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        char b[1];
        EXPECT_NE(::recv(fd, b, sizeof b, MSG_DONTWAIT), 0) << "the other port's connection " << i;
    }
    sk::TKelvorServerSocket::ShareDescriptors(0);
    otherStop = true;
    otherLoop.join();
    other.ShutdownServerSocket();
}

// An address that does not parse is never taken for every address.
TEST(SocketBaseListenTest, ABindAddressThatDoesNotParseIsRefused) {
    for (const char* address : {"127.0.0.1.5", "localhost", "0.0.0.0x"}) {
        TestServer server;
        server.bindAddress = address;
        EXPECT_FALSE(server.Listen(0, true, 0, 0)) << address;
        EXPECT_EQ(server.BoundPort(), 0) << address;
        EXPECT_TRUE(server.LoggedPart(std::string("SOCKET: bind address ") + address + " is no IPv4 address"))
            << address;
    }
}

TEST(MaskPasswordsTest, HidesEveryPasswordValueAndNothingElse) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"AUTH JLogin=\"a\" JPassword=\"s3\" V=\"1\"", "AUTH JLogin=\"a\" JPassword=\"***\" V=\"1\""},
        {"AUTH JPassword=\"\"", "AUTH JPassword=\"***\""},
        {"X JPassword=\"cut", "X JPassword=\"***"},
        {"A Password=\"1\" B TCPPassword=\"2\"", "A Password=\"***\" B TCPPassword=\"***\""},
        {"NOOP K=\"7\"", "NOOP K=\"7\""},
    };
    for (const auto& c : cases) EXPECT_EQ(sk::MaskPasswords(c.in), c.out) << c.in;
}

// The socket thread takes the output other threads hand over at the start of a pass; what
// is handed over just after the take wakes the next wait, so it never waits for the wait to
// time out (a second on the drivers' port, a minute here).
class SocketWakeTest : public SocketBaseTest {
  protected:
    int PassTimeoutMs() const override { return 60000; }
};

TEST_F(SocketWakeTest, OutputHandedOverJustAfterThePassTookTheLastGoesOutAtOnce) {
    // Armed with the connection to hand the output to; it stays with the server to the end.
    auto late = std::make_shared<std::atomic<ConnId>>(0);
    server.afterTaken = [this, late] {
        const ConnId id = late->exchange(0);
        if (id == 0)
            return;
        std::vector<sk::HandedOutput> items{{id, "LATE\r\n", false}};
        server.HandOver(items);
    };
    const int fd = Connect();
    EXPECT_EQ(ReadSome(fd, 11), "+OK hello\r\n");
    late->store(LastAccepted(1));
    // A pass woken by handed output: the hook hands more over right after the take.
    WakeThePass();
    EXPECT_EQ(ReadSome(fd, 6, 10000), "LATE\r\n");
    EXPECT_EQ(late->load(), 0u);
}

}  // namespace

// What keeps a fleet that reads slower than the server tells it from sinking the server: a
// keyed line (a withdrawal) that still waits unsent for a connection is not queued for it
// again, past the output bound a reader that cannot keep up is closed, and answers do not
// wait behind a broadcast's remaining shares.
class OutputUnderLoadTest : public SocketBaseTest {
  protected:
    static constexpr const char* kEnd = "END\r\n";
    // What `fd` receives up to and with the line kEnd.
    static std::string ReadToEnd(int fd) {
        const std::string end = kEnd;
        std::string got;
        while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
            const std::string more = ReadSome(fd, 1);
            if (more.empty())
                break;
            got += more;
        }
        return got;
    }
    // `got` holds `all` whole, then, told again while part of it still waited, the whole lines
    // that had gone out when it was told, in their order, and none of those that still waited.
    static void ExpectToldAgainWhatHadGoneOut(const std::string& got, const std::string& all,
                                              std::size_t lineSize) {
        const std::string end = kEnd;
        ASSERT_GT(got.size(), all.size() + end.size());
        EXPECT_EQ(got.substr(0, all.size()), all);
        const std::string again = got.substr(all.size(), got.size() - all.size() - end.size());
        EXPECT_EQ(again, all.substr(0, again.size()));
        EXPECT_EQ(again.size() % lineSize, 0u);
        EXPECT_LT(again.size(), all.size()) << "part of the first telling waited";
    }
    // `orders` withdrawals of one length (98 characters and CR LF), keyed 1 to `orders`.
    static std::vector<std::string> WithdrawalLines(std::size_t orders) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < orders; ++i) {
            std::string line = "REJE ORDER=\"" + std::to_string(i + 1) + "\"";
            line.resize(98, ' ');
            lines.push_back(line + "\r\n");
        }
        return lines;
    }
    // The reader is told the withdrawals `lines` by `tellAll`, told them again while part of the
    // first telling still waits, and a third time once everything went out: the second telling
    // adds only what had gone out, the third queues them all again, once.
    void ExpectToldAgainOnlyWhatWentOut(int reader, ConnId readerId, const std::function<void()>& tellAll,
                                        const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line;
        tellAll();
        pollfd p{reader, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the first telling began";
        tellAll();
        Answer(readerId, kEnd);
        ExpectToldAgainWhatHadGoneOut(ReadToEnd(reader), all, lines[0].size());
        tellAll();
        Answer(readerId, kEnd);
        EXPECT_EQ(ReadToEnd(reader), all + kEnd);
        EXPECT_FALSE(server.IsClosed(readerId));
    }
    // Small, so that a peer that does not read leaves output waiting in the server.
    int SendBuffer() const override { return 16 * 1024; }
    // The line keyed `key` for every one of `to`.
    void Tell(std::uint64_t key, const std::string& line, const std::vector<ConnId>& to) {
        std::vector<sk::HandedOutput> items{sk::HandedOutput::Once(
            key, std::make_shared<const std::string>(line), std::make_shared<const std::vector<ConnId>>(to))};
        server.HandOver(items);
    }
    // A new peer past the greeting, with the id the server gave it as the `n`th accepted.
    std::pair<int, ConnId> Greeted(std::size_t n) {
        const int fd = Connect();
        EXPECT_EQ(ReadSome(fd, 11), "+OK hello\r\n");
        return {fd, LastAccepted(n)};
    }
    void Answer(ConnId id, const std::string& text) {
        std::vector<sk::HandedOutput> items{{id, text, false}};
        server.HandOver(items);
    }
    // `n` new peers past the greeting, their sockets and the ids the server gave them.
    void GreetMany(std::size_t n, std::vector<int>& fds, std::vector<ConnId>& ids) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto [fd, id] = Greeted(fds.size() + 1);
            fds.push_back(fd);
            ids.push_back(id);
        }
    }
    // Holds the output thread before the first share of a broadcast until released; the later
    // shares run `later` first. Released at the latest when it goes, so that a failing check
    // never leaves the output thread waiting.
    class FirstShareHold {
      public:
        explicit FirstShareHold(TestServer& server, std::function<void()> later = {}) : server_(server) {
            server_.beforeShare = [this, later = std::move(later)] {
                std::unique_lock<std::mutex> g(m_);
                if (held_) {
                    if (later)
                        later();
                    return;
                }
                held_ = true;
                cv_.notify_all();
                cv_.wait(g, [&] { return go_; });
            };
        }
        ~FirstShareHold() {
            Release();
            server_.beforeShare = nullptr;
        }
        FirstShareHold(const FirstShareHold&) = delete;
        FirstShareHold& operator=(const FirstShareHold&) = delete;
        // The output thread waits at the first share.
        bool Held() {
            std::unique_lock<std::mutex> g(m_);
            return cv_.wait_for(g, std::chrono::seconds(10), [&] { return held_; });
        }
        void Release() {
            {
                std::lock_guard<std::mutex> g(m_);
                go_ = true;
            }
            cv_.notify_all();
        }
        // What `later` records is read under this.
        std::mutex& Lock() { return m_; }

      private:
        TestServer& server_;
        std::mutex m_;
        std::condition_variable cv_;
        bool held_ = false, go_ = false;
    };
    const std::string one = "REJE ORDER=\"1\"\r\n", two = "REJE ORDER=\"2\" isFOND=\"1\"\r\n";
};

TEST_F(OutputUnderLoadTest, AWithdrawalWaitingUnsentIsNotQueuedAgainWhileAReaderGetsEachTelling) {
    const auto [lazy, lazyId] = Greeted(1);
    const auto [reader, readerId] = Greeted(2);
    // More than the socket takes at once: the lazy reader's output waits.
    const std::string large(512 * 1024, 'L');
    Answer(lazyId, large);
    const std::vector<ConnId> both{lazyId, readerId};
    // Told, told again, another order, the first again; the reader reads between tellings.
    for (const std::string* line : {&one, &one, &two, &one}) {
        Tell(*line == one ? 2 : 5, *line, both);
        EXPECT_EQ(ReadSome(reader, line->size()), *line);
    }
    EXPECT_EQ(ReadSome(reader, 1, 200), "") << "nothing more for the reader";
    // The lazy reader gets each withdrawal once, behind what waited before it.
    EXPECT_EQ(ReadSome(lazy, large.size() + one.size() + two.size()), large + one + two);
    EXPECT_EQ(ReadSome(lazy, 1, 200), "");
    // Sent, it is told again like anyone.
    Tell(2, one, both);
    EXPECT_EQ(ReadSome(lazy, one.size()), one);
    EXPECT_EQ(ReadSome(reader, one.size()), one);
    EXPECT_FALSE(server.IsClosed(lazyId));
}

// A pass of withdrawals to a driver who does not read, told as one run or as two runs for
// two lists that overlap (the second telling some orders again): what the socket took goes
// out whole and in order, and a later pass queues again only the lines that went out.
TEST_F(OutputUnderLoadTest, WithdrawalsTheSocketTookInPartAreQueuedAgainOnlyWhereTheyWentOut) {
    constexpr std::size_t kOrders = 6000;  // more than the socket takes at once
    struct Case {
        const char* what;
        std::size_t firstEnd, secondFrom;  // keys [1, firstEnd] to one list, [secondFrom, kOrders] to another
    };
    for (const Case& c : {Case{"one run", kOrders, kOrders + 1}, Case{"two runs that overlap", 4000, 3001}}) {
        SCOPED_TRACE(c.what);
        const std::size_t n = server.Accepted().size();
        const auto [lazy, lazyId] = Greeted(n + 1);
        const auto [other, otherId] = Greeted(n + 2);
        const auto [third, thirdId] = Greeted(n + 3);
        const std::vector<std::string> lines = WithdrawalLines(kOrders);
        auto tellAll = [&] {
            // One list of the drivers for each run, as one pass of the server makes them.
            const auto first =
                std::make_shared<const std::vector<ConnId>>(std::vector<ConnId>{lazyId, otherId});
            const auto second =
                std::make_shared<const std::vector<ConnId>>(std::vector<ConnId>{lazyId, thirdId});
            std::vector<sk::HandedOutput> items;
            for (std::size_t i = 0; i < c.firstEnd; ++i)
                items.push_back(
                    sk::HandedOutput::Once(i + 1, std::make_shared<const std::string>(lines[i]), first));
            for (std::size_t i = c.secondFrom - 1; i < kOrders; ++i)
                items.push_back(
                    sk::HandedOutput::Once(i + 1, std::make_shared<const std::string>(lines[i]), second));
            server.HandOver(items);
        };
        ExpectToldAgainOnlyWhatWentOut(lazy, lazyId, tellAll, lines);
    }
}

// Drivers told the same withdrawals are sent them from one joined text; where the socket took
// only part of it, what waits is each driver's own: told again, each gets the whole lines that
// had gone out to him, wherever he stands among the others of the list.
TEST_F(OutputUnderLoadTest, EachDriverToldTheSameRunKeepsHisOwnAccountOfWhatWentOut) {
    constexpr std::size_t kOrders = 6000;  // more than the socket takes at once
    enum class Peer { kDirect, kWaiting };
    struct Case {
        const char* what;
        std::vector<Peer> before;  // the peers ahead of the checked one in the list
    };
    const std::vector<std::string> lines = WithdrawalLines(kOrders);
    for (const Case& c : {Case{"first of the list", {}}, Case{"behind one told the same", {Peer::kDirect}},
                          Case{"behind two told the same", {Peer::kDirect, Peer::kDirect}},
                          Case{"behind one whose output waits", {Peer::kDirect, Peer::kWaiting}}}) {
        SCOPED_TRACE(c.what);
        std::vector<ConnId> to;
        for (Peer p : c.before) {
            const ConnId id = Greeted(server.Accepted().size() + 1).second;
            if (p == Peer::kWaiting)
                Answer(id, std::string(512 * 1024, 'L'));
            to.push_back(id);
        }
        const auto [reader, readerId] = Greeted(server.Accepted().size() + 1);
        to.push_back(readerId);
        auto tellAll = [&] {
            const auto list = std::make_shared<const std::vector<ConnId>>(to);
            std::vector<sk::HandedOutput> items;
            for (std::size_t i = 0; i < kOrders; ++i)
                items.push_back(
                    sk::HandedOutput::Once(i + 1, std::make_shared<const std::string>(lines[i]), list));
            server.HandOver(items);
        };
        ExpectToldAgainOnlyWhatWentOut(reader, readerId, tellAll, lines);
    }
}

TEST_F(OutputUnderLoadTest, AReaderThatCannotKeepUpIsClosedPastTheBoundAndTheOthersServedOn) {
    const auto [slow, slowId] = Greeted(1);
    const auto [other, otherId] = Greeted(2);
    Answer(slowId, std::string(512 * 1024, 'S'));
    // Withdrawals alone cannot pass the bound: each waits once.
    for (int i = 0; i < 1000; ++i) Tell(2, one, {slowId});
    EXPECT_FALSE(WaitUntil([&] { return server.IsClosed(slowId); }, 300));
    // Whatever else it is handed is counted: past the bound it is closed, and told why.
    for (int i = 0; i < 20 && !server.IsClosed(slowId); ++i) {
        Answer(slowId, std::string(64 * 1024, 's'));
        WaitUntil([&] { return server.IsClosed(slowId); }, 50);
    }
    EXPECT_TRUE(server.IsClosed(slowId));
    EXPECT_TRUE(server.LoggedPart("a reader that cannot keep up"));
    EXPECT_TRUE(PeerClosed(slow));
    Tell(2, one, {otherId});
    EXPECT_EQ(ReadSome(other, one.size()), one);
}

// An answer never waits behind a broadcast: the few of a pass go from the socket thread
// while the output thread stands at a share; more than it sends itself go from the output
// thread before its next share.
TEST_F(OutputUnderLoadTest, AnAnswerToAnotherConnectionLeavesBeforeTheBroadcastsNextShare) {
    constexpr std::size_t kPeers = 3 * sk::TKelvorServerSocket::kBroadcastShare;
    struct Case {
        const char* what;
        std::size_t asking;
        bool beforeRelease;  // the answers arrive while the output thread is held
    };
    std::vector<int> fds;
    std::vector<ConnId> ids;
    for (const Case& c :
         {Case{"a few answers", 8, true},
          Case{"more than the socket thread sends", sk::TKelvorServerSocket::kAnswersSentHere + 8, false}}) {
        SCOPED_TRACE(c.what);
        const std::size_t first = fds.size();
        GreetMany(kPeers + c.asking, fds, ids);
        const std::vector<ConnId> fleet(ids.begin() + first, ids.begin() + first + kPeers);
        const std::vector<int> asking(fds.begin() + first + kPeers, fds.end());
        std::vector<bool> answeredBeforeShare;
        FirstShareHold hold(server, [&] {
            // Sent before this share, an answer arrives even while the output thread waits
            // here (the loopback may deliver it a little later than the send). Answers read
            // while the first share was held have proved it already.
            if (c.beforeRelease)
                return;
            bool all = true;
            for (int fd : asking) {
                pollfd p{fd, POLLIN, 0};
                all = all && ::poll(&p, 1, 5000) == 1;
            }
            answeredBeforeShare.push_back(all);
        });
        Tell(7, one, fleet);
        ASSERT_TRUE(hold.Held());
        // The first share is on its way; the answers come meanwhile, in batches the size of
        // a pass's answers, all taken by one pass of the socket thread (it waits for the lock).
        {
            std::lock_guard<std::recursive_mutex> g(server.ConnectionsLock());
            constexpr std::size_t kPassAnswers = 100;
            for (std::size_t from = first + kPeers; from < ids.size(); from += kPassAnswers) {
                std::vector<sk::HandedOutput> answers;
                for (std::size_t i = from; i < std::min(ids.size(), from + kPassAnswers); ++i)
                    answers.push_back({ids[i], "NOOP\r\n", false});
                server.HandOver(answers);
            }
        }
        if (c.beforeRelease) {
            for (int fd : asking) EXPECT_EQ(ReadSome(fd, 6), "NOOP\r\n");
        } else {
            ASSERT_TRUE(WaitUntil([&] { return server.AnswersWaitingForOutput() == asking.size(); }));
        }
        hold.Release();
        for (std::size_t i = first; i < first + kPeers; ++i)
            EXPECT_EQ(ReadSome(fds[i], one.size()), one) << i;
        if (!c.beforeRelease) {
            for (int fd : asking) EXPECT_EQ(ReadSome(fd, 6), "NOOP\r\n");
        }
        if (c.beforeRelease)
            continue;
        std::lock_guard<std::mutex> g(hold.Lock());
        ASSERT_EQ(answeredBeforeShare.size(), 2u);
        EXPECT_TRUE(answeredBeforeShare[0]) << "the answers went before the second share";
        EXPECT_TRUE(answeredBeforeShare[1]);
    }
}

// The output thread puts a withdrawal into the fleet's output a share at a time; a connection
// handed an answer before the withdrawal reached it gets the withdrawal first, once, whether
// the socket thread sends the answer or the worker itself while the socket thread rests.
TEST_F(OutputUnderLoadTest, AnAnswerToAConnectionTheWithdrawalHasNotReachedLeavesBehindIt) {
    constexpr std::size_t kPeers = 2 * sk::TKelvorServerSocket::kBroadcastShare;
    // Every peer so far, as the server numbered them: each way gets peers of its own.
    std::vector<int> all;
    std::vector<ConnId> allIds;
    for (const bool byTheWorker : {false, true}) {
        SCOPED_TRACE(byTheWorker ? "sent by the worker" : "handed over");
        GreetMany(kPeers, all, allIds);
        const std::vector<int> fds(all.end() - kPeers, all.end());
        const std::vector<ConnId> ids(allIds.end() - kPeers, allIds.end());
        FirstShareHold hold(server);
        Tell(byTheWorker ? 8 : 7, one, ids);
        ASSERT_TRUE(hold.Held());
        // The output thread waits before its first share; the last peer's turn is far off.
        if (byTheWorker) {
            ASSERT_TRUE(Pause());
            std::vector<sk::HandedOutput> items{{ids.back(), "NOOP\r\n", false}};
            server.SendOrHandOver(items);
        } else {
            Answer(ids.back(), "NOOP\r\n");
        }
        EXPECT_EQ(ReadSome(fds.back(), one.size() + 6), one + "NOOP\r\n");
        Resume();
        hold.Release();
        for (std::size_t i = 0; i + 1 < kPeers; ++i) EXPECT_EQ(ReadSome(fds[i], one.size()), one) << i;
        EXPECT_EQ(ReadSome(fds.back(), 1, 200), "") << "the withdrawal is not told twice";
    }
}

// A reply written straight to a connection whose socket takes only part of it keeps the rest,
// whole and in order, ahead of whatever follows it: another reply written the same way, an
// answer handed over, a withdrawal (told twice while the rest waits, it goes once).
TEST_F(OutputUnderLoadTest, AReplyTheSocketTakesInPartKeepsTheRestAheadOfWhatFollows) {
    std::string large;
    for (int i = 0; large.size() < 512 * 1024; ++i) large += "LINE " + std::to_string(i) + "\r\n";
    const std::string reply = "AUTH ret=\"OK\"\r\n";
    struct Case {
        const char* what;
        std::string follows;
        std::function<void(ConnId)> add;
    };
    const std::vector<Case> cases{
        {"a reply written the same way", reply, [&](ConnId id) { server.Send(id, reply); }},
        {"an answer handed over", reply, [&](ConnId id) { Answer(id, reply); }},
        {"a withdrawal told twice", one,
         [&](ConnId id) {
             Tell(9, one, {id});
             Tell(9, one, {id});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [reader, readerId] = Greeted(server.Accepted().size() + 1);
        server.Send(readerId, large);
        c.add(readerId);
        Answer(readerId, kEnd);
        const std::string got = ReadToEnd(reader), want = large + c.follows + kEnd;
        // Compared by hand: a line-by-line diff of half a megabyte would take minutes.
        const auto [at, unused] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        EXPECT_TRUE(got == want) << got.size() << " bytes of " << want.size() << ", the first difference at "
                                 << (at - got.begin());
        EXPECT_FALSE(server.IsClosed(readerId));
    }
}

// A worker's few answers leave from the worker itself when the socket thread has nothing
// handed over before them and is not in its pass; otherwise they wait for its pass, behind
// what came first.
TEST_F(OutputUnderLoadTest, AnAnswerLeavesFromItsOwnThreadOnlyWhenNothingHandedBeforeWaits) {
    enum class Before { kNothing, kHandedOver, kLockHeld, kClose, kManyPieces };
    struct Case {
        const char* what;
        Before before;
        std::string here, afterPass;
    };
    constexpr std::size_t kMany = sk::TKelvorServerSocket::kAnswersSentByCaller + 1;
    std::string many;
    for (std::size_t i = 0; i < kMany; ++i) many += "A\r\n";
    const std::vector<Case> cases = {
        {"nothing handed over before", Before::kNothing, "A\r\n", ""},
        {"a hand-over the socket thread has not taken", Before::kHandedOver, "", "ONE\r\nA\r\n"},
        {"the socket thread in its pass", Before::kLockHeld, "", "A\r\n"},
        {"a close after the answer", Before::kClose, "", "A\r\n"},
        {"more pieces than a worker sends itself", Before::kManyPieces, "", many},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.what);
        const auto [fd, id] = Greeted(n + 1);
        ASSERT_TRUE(Pause());
        std::vector<sk::HandedOutput> items{{id, "A\r\n", c.before == Before::kClose}};
        if (c.before == Before::kManyPieces)
            items.assign(kMany, {id, "A\r\n", false});
        if (c.before == Before::kHandedOver)
            Answer(id, "ONE\r\n");
        std::atomic<int> holding{0};
        std::thread holder;
        if (c.before == Before::kLockHeld) {
            holder = std::thread([&] {
                std::lock_guard<std::recursive_mutex> g(server.ConnectionsLock());
                holding = 1;
                while (holding != 2) std::this_thread::yield();
            });
            ASSERT_TRUE(WaitUntil([&] { return holding == 1; }));
        }
        server.SendOrHandOver(items);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(ReadSome(fd, std::max<std::size_t>(c.here.size(), 1), 200), c.here);
        if (holder.joinable()) {
            holding = 2;
            holder.join();
        }
        Resume();
        EXPECT_EQ(
            ReadSome(fd, std::max<std::size_t>(c.afterPass.size(), 1), c.afterPass.empty() ? 200 : 5000),
            c.afterPass);
        if (c.before == Before::kClose) {
            EXPECT_TRUE(PeerClosed(fd));
        }
    }
}

// Withdrawals told again while the output thread is busy, to the free drivers as they are
// by then (some came, some went): each driver of either list gets each line, once.
TEST_F(OutputUnderLoadTest, TheSameWithdrawalsToListsThatChangedMeanwhileReachEveryoneOnce) {
    constexpr std::size_t kPeers = 2 * sk::TKelvorServerSocket::kBroadcastShare + 6;
    std::vector<int> fds;
    std::vector<ConnId> ids;
    GreetMany(kPeers, fds, ids);
    FirstShareHold hold(server);
    // A first telling keeps the output thread busy with the fleet but its last six.
    const std::vector<ConnId> fleet(ids.begin(), ids.end() - 6);
    Tell(9, one, fleet);
    ASSERT_TRUE(hold.Held());
    // Then the same two orders to the last six, and to the last four and two of the fleet.
    const std::vector<ConnId> before(ids.end() - 6, ids.end());
    const std::vector<ConnId> after{ids[0],          ids[1],          ids[kPeers - 4],
                                    ids[kPeers - 3], ids[kPeers - 2], ids[kPeers - 1]};
    for (const auto* to : {&before, &after}) {
        // One list for a pass's withdrawals, as the server makes it.
        const auto list = std::make_shared<const std::vector<ConnId>>(*to);
        std::vector<sk::HandedOutput> items;
        for (auto [key, line] : {std::pair{2, &one}, std::pair{5, &two}})
            items.push_back(sk::HandedOutput::Once(key, std::make_shared<const std::string>(*line), list));
        server.HandOver(items);
    }
    ASSERT_TRUE(WaitUntil([&] { return server.AnswersWaitingForOutput() == 0; }));
    hold.Release();
    for (std::size_t i = 0; i < kPeers; ++i) {
        std::string expect = i < kPeers - 6 ? one : "";
        if (i < 2 || i >= kPeers - 6)
            expect += one + two;
        EXPECT_EQ(ReadSome(fds[i], expect.size()), expect) << i;
    }
    for (int fd : {fds[0], fds[kPeers - 1], fds[kPeers - 5]}) EXPECT_EQ(ReadSome(fd, 1, 200), "");
}

// A pass as the drivers' server hands it over: a withdrawal to the fleet, offers to many
// single drivers, another withdrawal to the fleet and one to part of it. Each connection
// gets its part of every run with one send now; the order of its lines holds all the same,
// also for a driver handed an answer while the output thread is on its way.
TEST_F(OutputUnderLoadTest, RunsOfOnePassReachEachConnectionInTheOrderTheyWereHanded) {
    constexpr std::size_t kPeers = 3 * sk::TKelvorServerSocket::kBroadcastShare;
    std::vector<int> fds;
    std::vector<ConnId> ids;
    GreetMany(kPeers, fds, ids);
    const auto fleet = std::make_shared<const std::vector<ConnId>>(ids);
    std::vector<ConnId> evens;
    for (std::size_t i = 0; i < kPeers; i += 2) evens.push_back(ids[i]);
    const auto some = std::make_shared<const std::vector<ConnId>>(evens);
    const std::string three = "REJE ORDER=\"3\"\r\n";
    auto offer = [](std::size_t i) { return "SNDP ORDER=\"" + std::to_string(100 + i) + "\"\r\n"; };
    auto offered = [](std::size_t i) { return i % 4 != 3; };  // more than a batch of answers
    std::vector<sk::HandedOutput> pass;
    pass.push_back(sk::HandedOutput::Once(2, std::make_shared<const std::string>(one), fleet));
    for (std::size_t i = 0; i < kPeers; ++i)
        if (offered(i))
            pass.push_back({ids[i], offer(i), false});
    pass.push_back(sk::HandedOutput::Once(5, std::make_shared<const std::string>(two), fleet));
    pass.push_back(sk::HandedOutput::Once(6, std::make_shared<const std::string>(three), some));
    FirstShareHold hold(server);
    server.HandOver(pass);
    ASSERT_TRUE(hold.Held());
    // The last driver's turn is far off when he is answered.
    Answer(ids.back(), "NOOP\r\n");
    hold.Release();
    for (std::size_t i = 0; i < kPeers; ++i) {
        std::string expect = one + (offered(i) ? offer(i) : "") + two + (i % 2 == 0 ? three : "");
        if (i + 1 == kPeers)
            expect += "NOOP\r\n";
        EXPECT_EQ(ReadSome(fds[i], expect.size()), expect) << i;
    }
    for (int fd : {fds[0], fds[1], fds[kPeers - 1]})
        EXPECT_EQ(ReadSome(fd, 1, 200), "") << "nothing told twice";
}

// A distribution pass: a withdrawal to the whole fleet for each order, with its offer to a
// couple of drivers between them, few enough to go as answers. A driver offered an order has
// the withdrawals before it caught up then; the runs behind still reach him, and every other
// driver gets all of them, each once and in the order handed.
TEST_F(OutputUnderLoadTest, WithdrawalsBetweenAFewOffersEachReachEveryDriverOnceInOrder) {
    constexpr std::size_t kPeers = 2 * sk::TKelvorServerSocket::kBroadcastShare + 3;
    constexpr std::size_t kOrders = 6;
    std::vector<int> fds;
    std::vector<ConnId> ids;
    GreetMany(kPeers, fds, ids);
    const auto fleet = std::make_shared<const std::vector<ConnId>>(ids);
    auto withdrawal = [](std::size_t order) { return "REJE ORDER=\"" + std::to_string(order) + "\"\r\n"; };
    auto offer = [](std::size_t order) { return "SNDP ORDER=\"" + std::to_string(order) + "\"\r\n"; };
    // The order's offer goes to these drivers: some in the first share, some in the last.
    auto offered = [](std::size_t order, std::size_t i) {
        return i == order * 11 % kPeers || i == (kPeers - 1 - order * 5) % kPeers;
    };
    std::vector<sk::HandedOutput> pass;
    std::vector<std::string> expect(kPeers);
    for (std::size_t order = 1; order <= kOrders; ++order) {
        pass.push_back(
            sk::HandedOutput::Once(order, std::make_shared<const std::string>(withdrawal(order)), fleet));
        for (std::size_t i = 0; i < kPeers; ++i) {
            expect[i] += withdrawal(order);
            if (!offered(order + 100, i))
                continue;
            pass.push_back({ids[i], offer(order + 100), false});
            expect[i] += offer(order + 100);
        }
    }
    FirstShareHold hold(server);
    server.HandOver(pass);
    ASSERT_TRUE(hold.Held());
    hold.Release();
    for (std::size_t i = 0; i < kPeers; ++i) EXPECT_EQ(ReadSome(fds[i], expect[i].size()), expect[i]) << i;
    for (int fd : {fds[0], fds[kPeers / 2], fds[kPeers - 1]})
        EXPECT_EQ(ReadSome(fd, 1, 200), "") << "nothing told twice";
}
