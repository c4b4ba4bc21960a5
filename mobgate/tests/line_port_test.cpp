// The line-port base under its two users' shapes: lines handed to the handler in order
// with the end of their connection, replies and closes, and the wake-up that is never
// lost while lines wait.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/line_client.h"
#include "mobgate/frame/line_port.h"
#include "platform/sys/event.h"

namespace sys = dorvik::sys;

namespace {

using Client = dorvik::test::LineClient;

// Echoes each line; "BYE" closes; "HOLD" keeps the handler until the test lets it go;
// "THROW" throws out of the handler. "LOGIN" and "LOGOUT" set and clear the connection's
// owner; "PING x" is answered "PONG x" for an owner and with nothing for a stranger, by the
// socket thread when it may; "FAST x" may be handled by the socket thread under the state lock,
// and its answer tells whether the handler held that lock.
class EchoPort : public mobgate::LinePort {
  public:
    EchoPort() : LinePort("ECHO") {}
    void Log(std::string_view text, int level) override {
        std::lock_guard<std::mutex> g(m);
        if (level == 0)
            logged.emplace_back(text);
    }
    bool Logged(std::string_view part) {
        std::lock_guard<std::mutex> g(m);
        for (const std::string& l : logged)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(m);
        return events;
    }
    std::string addressSeen;
    std::vector<std::string> logged;
    bool Start(sys::Event* shutdown, sys::Event* commands) {
        shutdown_ = shutdown;
        SetCommandsEvent(commands);
        SetListenSettings(0, true, 0, 0);
        bindAddress = "127.0.0.1";
        return StartSocketThread("echo-port");
    }
    void Join() { JoinSocketThread(5000); }
    void OnIncomingConnection(sk::TKelvorClientConnection&) override {}

    std::mutex m;
    std::condition_variable cv;
    bool holding = false, released = false;
    std::vector<std::string> events;
    mobgate::MainWorkerLock* state = nullptr;
    std::atomic<bool> endsHere{false};

  protected:
    bool HandleLine(sk::ConnId socket, const std::string& line) override {
        {
            std::lock_guard<std::mutex> g(m);
            events.push_back(line);
        }
        if (line == "THROW")
            throw std::runtime_error("handler surprised");
        if (line == "ADDRESS")
            addressSeen = PeerAddress(socket);
        if (line == "LOGIN" || line == "LOGOUT")
            SetOwner(socket, line == "LOGIN" ? 7 : 0);
        if (line.rfind("PING", 0) == 0) {
            QueueLine(socket, "PONG" + line.substr(4));
            return true;
        }
        if (line.rfind("FAST", 0) == 0) {
            const bool held = state && state->HeldHere();
            QueueLine(socket, "DONE" + line.substr(4) + (held ? " under the lock" : " without it"));
            return true;
        }
        if (line == "HOLD") {
            std::unique_lock<std::mutex> g(m);
            holding = true;
            cv.notify_all();
            cv.wait(g, [&] { return released; });
        }
        QueueLine(socket, "ECHO " + line + "\r\nsplit");
        return line != "BYE";
    }
    bool AnswerHere(std::string_view line, int owner, std::string& answer) override {
        if (line.substr(0, 4) != "PING")
            return false;
        if (owner == 7)
            answer += "PONG" + std::string(line.substr(4)) + "\r\n";
        return true;
    }
    bool HandledHereToo(std::string_view line) const override { return line.substr(0, 4) == "FAST"; }
    bool EndsHandledHereToo() const override { return endsHere; }
    void HandleClosed(sk::ConnId) override {
        std::lock_guard<std::mutex> g(m);
        events.push_back("<closed>");
    }
    void SocketThread() override {
        if (Serve(*shutdown_))
            ShutdownServerSocket();
    }

  private:
    sys::Event* shutdown_ = nullptr;
};

class LinePortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(port.Start(&shutdown, &commands));
        for (int i = 0; i < 500 && port.BoundPort() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(port.BoundPort(), 0);
    }
    void TearDown() override {
        shutdown.Set();
        port.Join();
    }
    // One pass of the main worker thread's steps, once the port has woken it.
    bool Pass(int ms = 5000) {
        if (!commands.Wait(ms))
            return false;
        std::lock_guard<mobgate::MainWorkerLock> held(state);
        port.LinesStep();
        return true;
    }

    // Passes until the client's next line comes (the ends of other connections may take
    // passes of their own before its line arrives).
    std::string ReplyAfterPasses(Client& c) {
        for (int i = 0; i < 20; ++i) {
            Pass(250);
            if (std::string line = c.ReadLine(50); !line.empty())
                return line;
        }
        return {};
    }

    sys::Event shutdown{sys::ResetMode::kManual};
    sys::Event commands{sys::ResetMode::kManual};
    mobgate::MainWorkerLock state;
    EchoPort port;
};

TEST_F(LinePortTest, LinesRepliesClosesAndTheEndComeInOrder) {
    Client a(port.BoundPort());
    a.Send("ONE\r\nTWO\r\nBYE\r\nLATE\r\n");
    for (int i = 0; i < 500 && port.QueuedLines() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Pass());
    // A reply's own line breaks never split it on the wire.
    EXPECT_EQ(a.ReadLine(), "ECHO ONEsplit");
    EXPECT_EQ(a.ReadLine(), "ECHO TWOsplit");
    EXPECT_EQ(a.ReadLine(), "ECHO BYEsplit");
    // The close follows the replies of the pass that asked for it; what the refused peer
    // sent after the refused line is not handled.
    EXPECT_TRUE(a.Closed());
    ASSERT_TRUE(Pass());
    std::lock_guard<std::mutex> g(port.m);
    // The end is handed over after the connection's lines.
    EXPECT_EQ(port.events, (std::vector<std::string>{"ONE", "TWO", "BYE", "<closed>"}));
}

// A line that arrives while the handlers run must find the worker's event set when they
// are done, or it waits for whatever wakes the worker next.
TEST_F(LinePortTest, ALineQueuedWhileTheHandlersRunKeepsTheWakeUp) {
    Client a(port.BoundPort());
    a.Send("HOLD\r\n");
    std::thread worker([&] { Pass(); });
    {
        std::unique_lock<std::mutex> g(port.m);
        ASSERT_TRUE(port.cv.wait_for(g, std::chrono::seconds(5), [&] { return port.holding; }));
    }
    a.Send("NEXT\r\n");
    for (int i = 0; i < 500 && port.QueuedLines() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(port.QueuedLines(), 1u) << "the socket thread queues while a handler runs";
    {
        std::lock_guard<std::mutex> g(port.m);
        port.released = true;
    }
    port.cv.notify_all();
    worker.join();
    EXPECT_TRUE(commands.IsSet());
    ASSERT_TRUE(Pass(0));
    EXPECT_EQ(a.ReadLine(), "ECHO HOLDsplit");
    EXPECT_EQ(a.ReadLine(), "ECHO NEXTsplit");
}

// A line the socket thread answers itself never overtakes the answer of a line the
// connection sent before it, whether that line still waits for the worker or is being
// handled; with nothing before it, it is answered without the worker at all.
TEST_F(LinePortTest, ALineAnsweredOnTheSocketThreadKeepsItsPlaceBehindEarlierLines) {
    Client a(port.BoundPort());
    auto waitQueued = [&](std::size_t n) {
        for (int i = 0; i < 500 && port.QueuedLines() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return port.QueuedLines();
    };
    a.Send("PING stranger\r\nLOGIN\r\n");
    ASSERT_EQ(ReplyAfterPasses(a), "ECHO LOGINsplit");
    EXPECT_EQ(port.Events(), std::vector<std::string>{"LOGIN"})
        << "a stranger's PING is answered with nothing";

    a.Send("PING 1\r\n");
    EXPECT_EQ(a.ReadLine(), "PONG 1") << "no pass of the worker ran";

    // Behind a line that waits for the worker, in the same segment and in a later one.
    a.Send("FIRST\r\nPING 2\r\n");
    a.Send("PING 3\r\n");
    ASSERT_EQ(waitQueued(3), 3u);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(a.ReadLine(), "ECHO FIRSTsplit");
    EXPECT_EQ(a.ReadLine(), "PONG 2");
    EXPECT_EQ(a.ReadLine(), "PONG 3");

    // Behind a line the worker has taken and not yet answered.
    a.Send("SECOND\r\n");
    ASSERT_TRUE(commands.Wait(5000));
    port.ProcessSocketCommand();
    a.Send("PING 4\r\n");
    ASSERT_EQ(waitQueued(1), 1u) << "answered ahead of SECOND";
    port.ProcessSocketOutData();
    port.ProcessSocketShutdown();
    EXPECT_EQ(a.ReadLine(), "ECHO SECONDsplit");
    EXPECT_EQ(ReplyAfterPasses(a), "PONG 4");

    // Its answers out, the next is answered at once again; after the owner is cleared, with
    // nothing.
    a.Send("PING 5\r\n");
    EXPECT_EQ(a.ReadLine(), "PONG 5");
    a.Send("LOGOUT\r\n");
    ASSERT_EQ(ReplyAfterPasses(a), "ECHO LOGOUTsplit");
    a.Send("PING 6\r\nLAST\r\n");
    EXPECT_EQ(ReplyAfterPasses(a), "ECHO LASTsplit");
    EXPECT_EQ(port.Events(), (std::vector<std::string>{"LOGIN", "FIRST", "PING 2", "PING 3", "SECOND",
                                                       "PING 4", "LOGOUT", "LAST"}));
}

// Lines the port lets its socket thread handle are handled there, under the state lock, when
// the lock is free and nothing else waits: the worker is never woken for them. With the lock
// held they wait for the worker; a line of another kind, or one behind it, is the worker's,
// and the answers keep the connection's order.
TEST_F(LinePortTest, LinesHandledOnTheSocketThreadTakeTheStateLockAndKeepTheirOrder) {
    port.state = &state;
    Client a(port.BoundPort());
    a.Send("FAST off\r\n");
    EXPECT_EQ(a.ReadLine(300), "") << "not until the program allows it";
    ASSERT_TRUE(Pass());
    EXPECT_EQ(a.ReadLine(), "DONE off under the lock");

    port.HandleHereUnder(&state);
    a.Send("FAST 1\r\n");
    EXPECT_EQ(a.ReadLine(), "DONE 1 under the lock");
    EXPECT_FALSE(commands.IsSet()) << "the worker was woken";

    {
        std::lock_guard<mobgate::MainWorkerLock> busy(state);
        a.Send("FAST 2\r\n");
        ASSERT_TRUE(commands.Wait(5000)) << "a busy worker's lines are handed to it";
        EXPECT_EQ(a.ReadLine(100), "");
    }
    ASSERT_TRUE(Pass(0));
    EXPECT_EQ(a.ReadLine(), "DONE 2 under the lock");

    // A line of another kind first: the fast one waits behind it for the worker.
    a.Send("SLOW\r\nFAST 3\r\n");
    ASSERT_TRUE(commands.Wait(5000));
    EXPECT_EQ(a.ReadLine(100), "");
    ASSERT_TRUE(Pass(0));
    EXPECT_EQ(a.ReadLine(), "ECHO SLOWsplit");
    EXPECT_EQ(a.ReadLine(), "DONE 3 under the lock");

    // More lines at once than a few are a crowd for the worker.
    a.Send("FAST 5\r\nFAST 6\r\nFAST 7\r\nFAST 8\r\nFAST 9\r\n");
    ASSERT_TRUE(commands.Wait(5000));
    ASSERT_TRUE(Pass(0));
    for (const char* n : {"5", "6", "7", "8", "9"})
        EXPECT_EQ(a.ReadLine(), std::string("DONE ") + n + " under the lock");

    // The end of a connection is the worker's unless the port lets this thread handle it.
    Client b(port.BoundPort());
    b.Send("FAST b\r\n");
    EXPECT_EQ(b.ReadLine(), "DONE b under the lock");
    b.Close();
    ASSERT_TRUE(commands.Wait(5000));
    ASSERT_TRUE(Pass(0));
    port.endsHere = true;
    Client c(port.BoundPort());
    c.Send("FAST c\r\n");
    EXPECT_EQ(c.ReadLine(), "DONE c under the lock");
    c.Close();
    for (int i = 0; i < 500 && port.Events().back() != "<closed>"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(commands.IsSet()) << "the worker was woken for the end";

    // Off again, as the program's stop sets it.
    port.HandleHereUnder(nullptr);
    a.Send("FAST 4\r\n");
    EXPECT_EQ(ReplyAfterPasses(a), "DONE 4 under the lock");
    EXPECT_EQ(port.Events(),
              (std::vector<std::string>{"FAST off", "FAST 1", "FAST 2", "SLOW", "FAST 3", "FAST 5", "FAST 6",
                                        "FAST 7", "FAST 8", "FAST 9", "FAST b", "<closed>", "FAST c",
                                        "<closed>", "FAST 4"}));
}

// A connection with many lines waiting gets a share of each pass; the others are answered
// in the first pass, and the event stays set until the last share is taken.
TEST_F(LinePortTest, EachPassTakesAShareOfEveryConnection) {
    Client busy(port.BoundPort());
    Client other(port.BoundPort());
    std::string many;
    const std::size_t total = 2 * mobgate::LinePort::kLinesPerPass + 3;
    for (std::size_t i = 0; i < total; ++i) many += "A" + std::to_string(i) + "\r\n";
    busy.Send(many);
    for (int i = 0; i < 500 && port.QueuedLines() < total; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    other.Send("B\r\n");
    for (int i = 0; i < 500 && port.QueuedLines() < total + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Pass());
    EXPECT_EQ(other.ReadLine(), "ECHO Bsplit") << "answered in the first pass";
    EXPECT_EQ(port.Events().size(), mobgate::LinePort::kLinesPerPass + 1);
    EXPECT_TRUE(commands.IsSet()) << "lines are left for the next pass";
    ASSERT_TRUE(Pass(0));
    ASSERT_TRUE(Pass(0));
    EXPECT_FALSE(commands.IsSet());
    // The busy connection's lines kept their order across the passes.
    for (std::size_t i = 0; i < total; ++i)
        ASSERT_EQ(busy.ReadLine(), "ECHO A" + std::to_string(i) + "split");
    EXPECT_EQ(port.Events().size(), total + 1);
}

// A peer that sends more than a connection may have waiting is closed as a flooder: none of
// its lines is handled, and the port serves the next peer.
TEST_F(LinePortTest, AFlooderIsClosedAndNoneOfItsLinesIsHandled) {
    Client flooder(port.BoundPort());
    std::string flood;
    for (std::size_t i = 0; i <= mobgate::LinePort::kMaxWaitingLines; ++i) flood += "NOOP\r\n";
    flooder.Send(flood);
    EXPECT_TRUE(flooder.Closed());
    EXPECT_TRUE(port.Logged("connection closed as a flooder 127.0.0.1"));
    // A few long lines reach the byte bound first.
    Client wide(port.BoundPort());
    const std::string line(64 * 1024 - 10, 'x');
    for (std::size_t sent = 0; sent <= mobgate::LinePort::kMaxWaitingBytes; sent += line.size())
        wide.Line(line);
    EXPECT_TRUE(wide.Closed());
    Client next(port.BoundPort());
    next.Send("HELLO\r\n");
    EXPECT_EQ(ReplyAfterPasses(next), "ECHO HELLOsplit");
    for (const std::string& e : port.Events())
        EXPECT_TRUE(e == "HELLO" || e == "<closed>") << e.substr(0, 10);
}

// A handler's exception closes only its line's connection, which is logged; what that
// connection sent after the line is not handled, and the next pass serves everyone.
TEST_F(LinePortTest, AHandlersExceptionClosesOnlyItsConnection) {
    Client bad(port.BoundPort());
    Client good(port.BoundPort());
    bad.Send("THROW\r\nAFTER\r\n");
    good.Send("ADDRESS\r\n");
    for (int i = 0; i < 500 && port.QueuedLines() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(bad.Closed());
    EXPECT_EQ(good.ReadLine(), "ECHO ADDRESSsplit");
    EXPECT_EQ(port.addressSeen, "127.0.0.1");
    EXPECT_TRUE(port.Logged("failed: handler surprised, connection closed"));
    good.Send("AGAIN\r\n");
    EXPECT_EQ(ReplyAfterPasses(good), "ECHO AGAINsplit");
    const std::vector<std::string> events = port.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "AFTER"), 0);
}

}  // namespace
