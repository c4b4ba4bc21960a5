// The statistics port spoken to on loopback: every request of its table, the password
// setting, and MENU refused to a client that has not given the password.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/line_client.h"

#include "mobgate/frame/stat_port.h"
#include "platform/sys/event.h"
#include "platform/sys/waitable.h"
#include "servicekit/logfile.h"

namespace sys = dorvik::sys;

namespace {

using Client = dorvik::test::LineClient;

// Tests compare this with a whole reply line, so spacing, key order and the bytes of the Cyrillic
// names all count. Unlike the AUTH and refusal replies, which have runs of three spaces, it is
// compact.
const std::string kMenu =
    "{\"CMD\":\"MENU\",\"MENU\":[{\"INNERNAME\":\"VOVOREZSTAT\",\"NAME\":\"Статистика\"},"
    "{\"INNERNAME\":\"JORDERS\",\"NAME\":\"Распределение заказов\"}]}";

// Keeps every log line of the port.
class RecordingStat : public mobgate::TKelvorStat {
  public:
    // The inner scope releases the mutex before the base class is called, so the base's own
    // logging never runs under this lock.
    void Log(std::string_view text, int level) override {
        {
            std::lock_guard<std::mutex> g(m);
            lines.emplace_back(text);
        }
        TKelvorStat::Log(text, level);
    }
    // Returns a copy taken under the lock, so a test can walk the lines while the port goes on
    // logging.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(m);
        return lines;
    }

  private:
    std::mutex m;
    std::vector<std::string> lines;
};

// The port on its own, with a stand-in for the main worker thread that answers its lines.
class StatPortTest : public ::testing::Test {
  protected:
    void SetUp() override { StartPort("p-wumb"); }
    // The address and password are set before Start. Start is given 0, and tests learn the real
    // port from BoundPort. No SQL layer runs here to signal ready, so it is set before being
    // handed over.
    void StartPort(const std::string& password) {
        stat = std::make_unique<RecordingStat>();
        stat->bindAddress = "127.0.0.1";
        stat->Password = password;
        ASSERT_TRUE(stat->Start(0, true, 0, 0, &shutdown, &commands));
        ready.Set();
        stat->SqlLayerStarted(&ready);
        worker = std::thread([this] {
            // The loop goes on only while the wait reports index 1, which is commands; shutdown is
            // index 0 and ends it. Output is processed before shutdowns because several cases
            // expect a reply and then a closed connection.
            while (sys::WaitForAny({&shutdown, &commands}, sys::kInfinite) == 1) {
                stat->ProcessSocketCommand();
                stat->ProcessSocketOutData();
                stat->ProcessSocketShutdown();
            }
        });
        // Polls up to 500 times at 10 ms, about five seconds, until the port reports what it is
        // bound to.
        for (int i = 0; i < 500 && stat->BoundPort() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(stat->BoundPort(), 0);
    }
    // The worker calls into stat, so it is joined before the port is stopped. The two checks let
    // this run after a SetUp that failed halfway, and a second time after a test has called it by
    // hand.
    void TearDown() override {
        shutdown.Set();
        if (worker.joinable())
            worker.join();
        if (stat)
            stat->Stop();
    }
    int port() const { return stat->BoundPort(); }

    // Manual reset keeps shutdown signalled for everyone waiting on it until Reset is called. The
    // events are declared before stat because members are destroyed in reverse order, and the port
    // holds pointers to them.
    sys::Event shutdown{sys::ResetMode::kManual};
    sys::Event commands{sys::ResetMode::kManual};
    sys::Event ready{sys::ResetMode::kManual};
    std::unique_ptr<RecordingStat> stat;
    std::thread worker;
};

struct Exchange {
    const char* name;
    std::vector<std::string> requests;  // sent in order, each followed by CR LF
    std::vector<std::string> replies;   // expected, in order
    bool closed;                        // the server closes the connection afterwards
};

TEST_F(StatPortTest, EveryRequestOfTheProtocol) {
    const std::string authOk = "{   \"CMD\" : \"AUTH\",   \"RES\" : \"0\"}";
    const std::string refused = "{   \"RES\" : \"1\"}";
    // The wrong passwords are near misses: "p-wumc" differs only in its last character, and
    // "p-wumbX" begins with the right one. A missing or empty password gives RES 1, a wrong one
    // RES 3. An unknown CMD text is refused with a reply, while a missing or non-text CMD closes
    // the connection without one.
    const Exchange cases[] = {
        {"short line", {"NOOP"}, {}, true},
        {"keep-alive", {"{\"CMD\":\"NOOP\"}"}, {"{\"CMD\":\"NOOP\"}"}, false},
        {"right password", {"{\"CMD\":\"AUTH\",\"PWD\":\"p-wumb\"}"}, {authOk}, false},
        {"no password", {"{\"CMD\":\"AUTH\"}"}, {"{   \"CMD\" : \"AUTH\",   \"RES\" : \"1\"}"}, true},
        {"empty password",
         {"{\"CMD\":\"AUTH\",\"PWD\":\"\"}"},
         {"{   \"CMD\" : \"AUTH\",   \"RES\" : \"1\"}"},
         true},
        {"wrong password",
         {"{\"CMD\":\"AUTH\",\"PWD\":\"p-wumc\"}"},
         {"{   \"CMD\" : \"AUTH\",   \"RES\" : \"3\"}"},
         true},
        {"password with more after it",
         {"{\"CMD\":\"AUTH\",\"PWD\":\"p-wumbX\"}"},
         {"{   \"CMD\" : \"AUTH\",   \"RES\" : \"3\"}"},
         true},
        {"menu before the password", {"{\"CMD\":\"MENU\"}"}, {refused}, true},
        {"menu after a wrong password",
         {"{\"CMD\":\"AUTH\",\"PWD\":\"x\"}", "{\"CMD\":\"MENU\"}"},
         {"{   \"CMD\" : \"AUTH\",   \"RES\" : \"3\"}"},
         true},
        {"menu after the password",
         {"{\"CMD\":\"AUTH\",\"PWD\":\"p-wumb\"}", "{\"CMD\":\"MENU\"}", "{\"CMD\":\"NOOP\"}"},
         {authOk, kMenu, "{\"CMD\":\"NOOP\"}"},
         false},
        {"unknown command", {"{\"CMD\":\"VOVOREZSTAT\"}"}, {refused}, true},
        {"lower-case command", {"{\"CMD\":\"noop\"}"}, {refused}, true},
        {"no command", {"{\"PWD\":\"p-wumb\"}"}, {}, true},
        {"command not a text", {"{\"CMD\":5}"}, {}, true},
        {"not JSON", {"hello, server"}, {}, true},
    };
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own connection, so no authorisation carries over from the case
        // before.
        Client client(port());
        ASSERT_TRUE(client.connected());
        // All requests go out before any reply is read, so the port must split lines that arrive
        // together and answer them in order.
        for (const auto& r : c.requests) client.Send(r + "\r\n");
        for (const auto& expected : c.replies) EXPECT_EQ(client.ReadLine(), expected);
        if (c.closed)
            EXPECT_TRUE(client.Closed());
        else
            EXPECT_TRUE(client.Quiet());
    }
}

TEST_F(StatPortTest, NothingIsSentOnAccept) {
    Client client(port());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.Quiet());
}

TEST_F(StatPortTest, ThePasswordIsTheSetting) {
    // The port from SetUp is stopped by hand. Both events are manual-reset, so shutdown would
    // still be signalled and end the new worker at once if it were not reset before StartPort.
    TearDown();
    worker = std::thread();
    shutdown.Reset();
    commands.Reset();
    StartPort("secret-9");
    {
        Client client(port());
        client.Send("{\"CMD\":\"AUTH\",\"PWD\":\"p-wumb\"}\r\n");
        EXPECT_EQ(client.ReadLine(), "{   \"CMD\" : \"AUTH\",   \"RES\" : \"3\"}");
        EXPECT_TRUE(client.Closed());
    }
    Client client(port());
    // Both lines travel in one send, so the password must have taken effect before the MENU behind
    // it is handled.
    client.Send("{\"CMD\":\"AUTH\",\"PWD\":\"secret-9\"}\r\n{\"CMD\":\"MENU\"}\r\n");
    EXPECT_EQ(client.ReadLine(), "{   \"CMD\" : \"AUTH\",   \"RES\" : \"0\"}");
    EXPECT_EQ(client.ReadLine(), kMenu);
}

// The right to the menu belongs to the connection that gave the password, not to its peer
// address nor to a later connection.
TEST_F(StatPortTest, AuthorisationStaysWithItsConnection) {
    Client first(port());
    first.Send("{\"CMD\":\"AUTH\",\"PWD\":\"p-wumb\"}\r\n");
    ASSERT_EQ(first.ReadLine(), "{   \"CMD\" : \"AUTH\",   \"RES\" : \"0\"}");
    Client second(port());
    second.Send("{\"CMD\":\"MENU\"}\r\n");
    EXPECT_EQ(second.ReadLine(), "{   \"RES\" : \"1\"}");
    EXPECT_TRUE(second.Closed());
    // The first connection must keep its right after the second was refused and closed.
    first.Send("{\"CMD\":\"MENU\"}\r\n");
    EXPECT_EQ(first.ReadLine(), kMenu);
}

TEST(MaskStatPasswordTest, ThePasswordNeverSurvivesInAnyShape) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"CMD":"AUTH","PWD":"p-wumb"})", R"({"CMD":"AUTH","PWD":"***"})"},
        {R"({ "PWD" : "a\"b" , "CMD":"AUTH"})", R"({ "PWD" : "***" , "CMD":"AUTH"})"},
        {R"({"CMD":"AUTH","PWD":"cut short)", R"({"CMD":"AUTH","PWD":"***)"},
        {R"({"CMD":"AUTH","PWD":12345})", R"({"CMD":"AUTH","PWD":***})"},
        {R"({"CMD":"AUTH","P\u0057D":"escaped"})", R"({"CMD":"AUTH","P\u0057D":"***"})"},
        {R"({"CMD":"PWD"})", R"({"CMD":"PWD"})"},
        {R"({"CMD":"NOOP"})", R"({"CMD":"NOOP"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(mobgate::MaskStatPassword(c.in), c.out) << c.in;
}

// At the most talkative level the request and the received line are both written, the
// password masked in each, also when it comes a byte at a time.
TEST_F(StatPortTest, ThePasswordNeverReachesTheLog) {
    // The level is global to the logger, so it is saved here and put back once the reply has been
    // read. The check in between is an EXPECT, so a mismatch does not skip the restoring.
    const int oldLevel = sk::AdvancedLog();
    sk::SetAdvancedLog(2);
    Client client(port());
    const std::string request = "{\"CMD\":\"AUTH\",\"PWD\":\"p-wumb\"}\r\n";
    for (char ch : request) {
        client.Send(std::string(1, ch));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(client.ReadLine(), "{   \"CMD\" : \"AUTH\",   \"RES\" : \"0\"}");
    sk::SetAdvancedLog(oldLevel);
    bool in = false, traced = false;
    for (const auto& line : stat->Lines()) {
        // Searching for "wumb" rather than the whole password also catches a line that lost its
        // first characters.
        EXPECT_EQ(line.find("wumb"), std::string::npos) << line;
        in = in || line == "StatCommand IN: {\"CMD\":\"AUTH\",\"PWD\":\"***\"}";
        // Only the start of this line is compared, so text after the bracket is allowed; the IN
        // line must match in full.
        traced =
            traced || line.rfind("onReadable line complete [{\"CMD\":\"AUTH\",\"PWD\":\"***\"}]", 0) == 0;
    }
    // Without these two checks the test would also pass if nothing had been logged.
    EXPECT_TRUE(in);
    EXPECT_TRUE(traced);
}

}  // namespace
