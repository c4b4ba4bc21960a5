// The line-port base under its two users' shapes: lines handed to the handler in order
// with the end of their connection, replies and closes, and the wake-up that is never
// lost while lines wait.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Echoes each line; "BYE" closes; "HOLD" keeps the handler until the test lets it go.
class EchoPort : public mobgate::LinePort {
  public:
    EchoPort() : LinePort("ECHO") {}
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

  protected:
    bool HandleLine(sk::ConnId socket, const std::string& line) override {
        {
            std::lock_guard<std::mutex> g(m);
            events.push_back(line);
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
        port.ProcessSocketCommand();
        port.ProcessSocketOutData();
        port.ProcessSocketShutdown();
        return true;
    }

    sys::Event shutdown{sys::ResetMode::kManual};
    sys::Event commands{sys::ResetMode::kManual};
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
    // The close follows the replies of the pass that asked for it.
    EXPECT_EQ(a.ReadLine(), "ECHO LATEsplit");
    EXPECT_TRUE(a.Closed());
    ASSERT_TRUE(Pass());
    std::lock_guard<std::mutex> g(port.m);
    // The end is handed over after the connection's lines.
    EXPECT_EQ(port.events, (std::vector<std::string>{"ONE", "TWO", "BYE", "LATE", "<closed>"}));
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

}  // namespace
