// The photo server run as a program beside the drivers' server, on one database.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/testsupport/line_client.h"
#include "database/testsupport/testdb.h"
#include "depot/tests/depot_test_support.h"
#include "servicekit/tests/service_process.h"

using namespace depot::testing;
using namespace dorvik;

namespace {

using sk::testing::Eventually;
using sk::testing::ServiceProcess;
namespace fs = std::filesystem;

// The two programs, each in a folder of its own, on one database.
class BesideTheDriversServer : public ::testing::Test {
  protected:
    BesideTheDriversServer()
        : database(db::Backend::SQLite, true, true),
          photos("depot-beside-" + std::to_string(::getpid()), {K_DEPOT_PATH}),
          drivers("mobgate-beside-" + std::to_string(::getpid()), {K_MOBGATE_PATH}),
          photoPort(test::FreeLoopbackPort()),
          driverPort(test::FreeLoopbackPort()) {
        const std::string ado = "[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
                                "\nSaveQueueCount=1\n";
        photos.Ini(ado + "[MAIN]\nPort=" + std::to_string(photoPort) + "\nAdvancedLog=0\n");
        drivers.Ini(ado + "[MAIN]\nPort=" + std::to_string(driverPort) + "\nAdvancedLog=0\nlocale=C\n");
    }

    // The photo server's first reply line to a request with the login and password.
    std::string Photo(const std::string& login, const std::string& password) {
        RawClient c(photoPort);
        c.Send(ServerFixture::Get("/GetPicture?KEY=0", login + ":" + password));
        const std::string reply = c.ReadAll();
        return reply.substr(0, reply.find("\r\n"));
    }
    // The drivers' server's answer to a login.
    std::string Driver(const std::string& login, const std::string& password) {
        test::LineClient c(driverPort);
        if (c.ReadLine() != "+OK JAVA server ready")
            return "";
        c.Line("AUTH JLogin=\"" + login + "\" JPassword=\"" + password + "\"");
        return c.ReadLine();
    }

    test::TestDatabase database;
    ServiceProcess photos, drivers;
    const int photoPort, driverPort;
};

// Five wrong passwords of one login from one address lock it, wherever they were typed:
// a guess on the photo server is counted by the drivers' server, and back.
TEST_F(BesideTheDriversServer, AGuessOnThePhotoServerIsCountedByTheDriversServerAndBack) {
    photos.Run();
    drivers.Run();
    const std::string allowed = "HTTP/1.1 404 Not Found", refused = "HTTP/1.0 401 Authorization Required";
    ASSERT_TRUE(Eventually([&] { return Photo("kozlov", "none") == refused; }, 30000)) << photos.Log();
    // The drivers' server counts no failure before it has read the drivers: a banned one's
    // right password tells that it has.
    ASSERT_TRUE(Eventually(
        [&] { return Driver("sidorov", "3333").find("жалобы клиентов") != std::string::npos; }, 30000))
        << drivers.Log();
    const std::string ok = "AUTH ret=\"OK\"";

    // Three guesses on the drivers' port and one on the photo server; the fifth, on the
    // drivers' port again, locks the login there only if it counted the photo server's.
    for (int i = 0; i < 3; ++i) EXPECT_NE(Driver("petrov", "guess" + std::to_string(i)), ok);
    EXPECT_EQ(Photo("petrov", "guess3"), refused);
    EXPECT_NE(Driver("petrov", "guess4"), ok);
    EXPECT_NE(Driver("petrov", "2222"), ok) << "locked on the drivers' port";
    // The other service takes what the others counted once a second (whole seconds of the
    // clock both read): a right password is looked at again only past that.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Photo("petrov", "2222"), refused) << "locked on the photo server";

    // And back: three on the photo server, one on the drivers' port, the fifth on the photo
    // server.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Photo("ivanov", "guess" + std::to_string(i)), refused);
    EXPECT_NE(Driver("ivanov", "guess3"), ok);
    EXPECT_EQ(Photo("ivanov", "guess4"), refused);
    EXPECT_EQ(Photo("ivanov", "1111"), refused) << "locked on the photo server";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_NE(Driver("ivanov", "1111"), ok) << "locked on the drivers' port";

    // A driver nobody guessed is served by both.
    EXPECT_EQ(Photo("sidorov", "3333"), allowed);
    ASSERT_TRUE(photos.Terminate(15000));
    ASSERT_TRUE(drivers.Terminate(15000));
}

// A photo's upload request of a driver, its body `bytes` long.
std::string Upload(const std::string& credentials, const std::string& bytes) {
    const std::string boundary = "----guardstop";
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"IMAGE\"; filename=\"x.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n" +
                             bytes + "\r\n--" + boundary + "--\r\n";
    return "POST /PutPicture HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + Base64(credentials) +
           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The key of the photo an upload's reply tells; 0 when it tells none.
long long KeyOf(const std::string& reply) {
    const std::string mark = "Upload success. Id=";
    const std::size_t at = reply.find(mark);
    return at == std::string::npos ? 0 : std::atoll(reply.c_str() + at + mark.size());
}

// SIGTERM while drivers' uploads are under way and the settings row is read every second:
// the photo server ends by itself every time, no thread of its own outlives the stop, and
// every photo whose upload it answered is in the database.
TEST(PhotoServerStops, RepeatedSigtermsUnderLoadEndCleanlyWithEveryConfirmedUpload) {
    test::TestDatabase database(db::Backend::SQLite, true, true);
    ServiceProcess photos("depot-stops-" + std::to_string(::getpid()), {K_DEPOT_PATH});
    const int port = test::FreeLoopbackPort();
    photos.Ini("[ADOServer]\nADOProvider=SQLite\nADOServer=" + database.def().dataSource +
               "\nSaveQueueCount=2\nUpdateServerPropertiesInterval=1\n[MAIN]\nPort=" + std::to_string(port) +
               "\nAdvancedLog=0\n");
    const std::string photo = RandomBytes(64 * 1024);
    std::vector<long long> confirmed;
    constexpr int kStops = 50;
    for (int stop = 0; stop < kStops; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        photos.Run();
        long long first = 0;
        ASSERT_TRUE(Eventually(
            [&] {
                RawClient c(port);
                c.Send(Upload("ivanov:1111", photo));
                first = KeyOf(c.ReadAll(5000));
                return first > 0;
            },
            15000))
            << photos.Log();
        confirmed.push_back(first);
        for (int i = 0; i < 2; ++i) {
            RawClient c(port);
            c.Send(Upload(i == 0 ? "petrov:2222" : "ivanov:1111", photo));
            const long long key = KeyOf(c.ReadAll(5000));
            ASSERT_GT(key, 0);
            confirmed.push_back(key);
        }
        // Uploads the stop meets half sent, and one whose reply is not awaited.
        std::vector<std::unique_ptr<RawClient>> pending;
        for (int i = 0; i < 3; ++i) {
            pending.push_back(std::make_unique<RawClient>(port));
            const std::string request = Upload("petrov:2222", photo);
            pending.back()->Send(i == 0 ? request : request.substr(0, request.size() / 2));
        }
        ::kill(photos.pid, SIGTERM);
        const int status = photos.WaitExit(30000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status << photos.Stderr() << photos.Log();
        ASSERT_EQ(photos.CrashFiles(), std::vector<std::string>{}) << photos.Log();
        ASSERT_EQ(photos.Log().find("still running"), std::string::npos) << photos.Log();
    }
    auto c = database.connect();
    for (long long key : confirmed)
        EXPECT_EQ(
            c->query("SELECT COUNT(*) AS n FROM DriversPhoto WHERE UniKeyPhoto = ?", {db::Value(key)})["n"]
                .asInt(),
            1)
            << key;
}

}  // namespace
