// The photo server in this process, on both database backends, with curl and raw
// sockets as its clients: uploads and downloads, refusals, the shapes requests arrive in,
// and clients that misbehave.
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "database/procedures/codes/P_DriversPhoto.h"
#include "depot/tests/depot_test_support.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"

using namespace depot;
using namespace depot::testing;
using namespace dorvik;

namespace {

class ServerTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        database = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        conn = database->connect();
        server.Start(database->def(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { server.Stop(); }

    std::int64_t DriverKey(const std::string& login) {
        return conn->query("SELECT UniKey FROM DRIVERS WHERE JLogin = ?", {db::Value(login)})["UniKey"]
            .asInt();
    }
    std::int64_t KeyOf(const std::string& uploadReply) {
        const auto at = uploadReply.find("Upload success. Id=");
        return at == std::string::npos ? 0 : std::atoll(uploadReply.c_str() + at + 19);
    }
    std::int64_t PhotoCount() { return conn->query("SELECT COUNT(*) AS n FROM DriversPhoto")["n"].asInt(); }
    // The server again with a send buffer far smaller than a 3 MB photo it is given, so a
    // reply is still going out when the client does something; the operator's GET of it.
    std::string StreamedPhoto(const char* folder, unsigned seed, std::string& photo) {
        server.Stop();
        server.Start(database->def(), folder, [](DepotSettings& s) { s.SoSndBuf = 16 * 1024; });
        db::Call reg("P_DriversPhoto");
        reg.set("@R", proc::P_DriversPhoto::Register)
            .set("@Path", std::string("2024/05/") + folder + "/")
            .set("@Driver", 0);
        const std::int64_t key = conn->open(reg)["RESULT"].asInt();
        photo = RandomBytes(3 * 1024 * 1024, seed);
        WriteFile(server.dir / "data/2024/05" / folder / (std::to_string(key) + ".jpg"), photo);
        return ServerFixture::Get("/GetPicture?KEY=" + std::to_string(key), "operator:photo");
    }
    // A multipart upload of one part.
    std::string Upload(const std::string& credentials, const std::string& bytes,
                       const std::string& type = "image/jpeg", const std::string& partName = "IMAGE") {
        const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"" + partName +
                                 "\"; filename=\"p.jpg\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes +
                                 "\r\n--XyZ--\r\n";
        return "POST /PutPicture HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + Base64(credentials) +
               "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    std::string Today() {
        int y, m, d, hh, mm, ss;
        db::Now().ToCivil(y, m, d, hh, mm, ss);
        char t[16];
        std::snprintf(t, sizeof t, "%04d/%02d/%02d", y, m, d);
        return t;
    }

    std::unique_ptr<test::TestDatabase> database;
    std::unique_ptr<db::Connection> conn;
    ServerFixture server;
};

TEST_P(ServerTest, ADriversUploadLandsInTodaysFolderAndTheOperatorFetchesItsExactBytes) {
    for (const std::size_t size : {std::size_t{200 * 1024}, std::size_t{5 * 1024 * 1024}}) {
        SCOPED_TRACE(size);
        const fs::path photo = server.dir / "x.jpg";
        WriteFile(photo, RandomBytes(size, static_cast<unsigned>(size)));
        // -v shows the interim reply curl waits for before it sends a large body.
        const CurlResult up = Curl("-v -u ivanov:1111 -F \"IMAGE=@" + photo.string() + ";type=image/jpeg\" " +
                                       server.base + "/PutPicture",
                                   true);
        ASSERT_EQ(up.code, 0) << up.out;
        if (size > 1024 * 1024) {
            EXPECT_NE(up.out.find("HTTP/1.1 100 Continue"), std::string::npos) << up.out;
        }
        const std::int64_t key = KeyOf(up.out);
        ASSERT_GT(key, 0) << up.out;
        EXPECT_NE(up.out.find("<html><head><title>Demo server/title></head><body><h1>Upload success. Id=" +
                              std::to_string(key) + " </h1></body></html>"),
                  std::string::npos);

        const fs::path stored = server.dir / "data" / Today() / (std::to_string(key) + ".jpg");
        EXPECT_EQ(ReadFile(stored), ReadFile(photo));
        db::Recordset row = conn->query(
            "SELECT Driver, CreateDatePhoto, Path FROM DriversPhoto WHERE UniKeyPhoto = ?", {db::Value(key)});
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row["Driver"].asInt(), DriverKey("ivanov"));
        EXPECT_EQ(row["Path"].asText(), Today() + "/" + std::to_string(key) + ".jpg");
        EXPECT_LE(std::llabs(row["CreateDatePhoto"].asDateTime().secs - db::Now().secs), 60);

        const fs::path back = server.dir / "back.jpg";
        const CurlResult down = Curl("-D - -o " + back.string() + " -u operator:photo \"" + server.base +
                                     "/GetPicture?KEY=" + std::to_string(key) + "\"");
        ASSERT_EQ(down.code, 0);
        EXPECT_EQ(down.out.rfind("HTTP/1.1 200 Ok\r\n", 0), 0u) << down.out;
        EXPECT_NE(down.out.find("Content-Type: image/jpeg\r\n"), std::string::npos);
        EXPECT_NE(down.out.find("Content-length: " + std::to_string(size) + "\r\n"), std::string::npos);
        EXPECT_EQ(ReadFile(back), ReadFile(photo));
    }
    // No temporary file is left beside the photos.
    for (auto& e : fs::recursive_directory_iterator(server.dir / "data"))
        EXPECT_EQ(e.path().filename().string().rfind(".upload", 0), std::string::npos) << e.path();
}

TEST_P(ServerTest, RepliesOfRefusedAndUnknownRequests) {
    const std::int64_t ivanov = DriverKey("ivanov");
    const std::int64_t petrov = DriverKey("petrov");
    // One photo of each driver, files in place.
    std::int64_t ivanovPhoto = 0, petrovPhoto = 0;
    for (auto [driver, key] : {std::pair{ivanov, &ivanovPhoto}, std::pair{petrov, &petrovPhoto}}) {
        db::Call c("P_DriversPhoto");
        c.set("@R", proc::P_DriversPhoto::Register).set("@Path", "2024\\05\\03\\").set("@Driver", driver);
        *key = conn->open(c)["RESULT"].asInt();
        WriteFile(server.dir / "data/2024/05/03" / (std::to_string(*key) + ".jpg"),
                  "photo " + std::to_string(driver));
    }
    // A row written elsewhere with backslashes between the parts.
    conn->exec("UPDATE DriversPhoto SET Path = ? WHERE UniKeyPhoto = ?",
               {db::Value("2024\\05\\03\\" + std::to_string(ivanovPhoto) + ".jpg"), db::Value(ivanovPhoto)});
    // A login whose password holds a colon, and one that cannot name a folder.
    conn->exec("UPDATE DRIVERS SET JPassword = 'b:c' WHERE JLogin = 'smirnov'");
    conn->exec("UPDATE DRIVERS SET JLogin = 'a' WHERE JLogin = 'smirnov'");
    conn->exec("INSERT INTO DRIVERS (JLogin, JPassword) VALUES ('../up', 'pw')");
    // Rows whose paths lead out of the photo folder, to a file that is there.
    WriteFile(server.dir / "outside.jpg", "not a photo");
    std::vector<std::string> escapes;
    for (const char* path : {"..\\outside.jpg", "2024/../../outside.jpg", "/etc/hostname"}) {
        db::Call c("P_DriversPhoto");
        c.set("@R", proc::P_DriversPhoto::Register).set("@Path", "2024\\05\\03\\").set("@Driver", 0);
        const std::int64_t key = conn->open(c)["RESULT"].asInt();
        conn->exec("UPDATE DriversPhoto SET Path = ? WHERE UniKeyPhoto = ?",
                   {db::Value(path), db::Value(key)});
        escapes.push_back(std::to_string(key));
    }

    const std::string ok = "HTTP/1.1 200 Ok\r\n";
    const std::string ivanovKey = std::to_string(ivanovPhoto);
    std::string percentKey;  // every digit as %3d
    for (char digit : ivanovKey) percentKey += std::string("%3") + digit;
    const struct {
        const char* what;
        std::string request;
        std::string expected;  // the whole reply, or its first line
    } cases[] = {
        {"no credentials", ServerFixture::Get("/GetPicture?KEY=" + ivanovKey), AuthRequiredReply()},
        {"wrong password", ServerFixture::Get("/GetPicture?KEY=" + ivanovKey, "ivanov:1112"),
         AuthRequiredReply()},
        {"wrong operator password", ServerFixture::Get("/GetPicture?KEY=" + ivanovKey, "operator:x"),
         AuthRequiredReply()},
        {"dismissed driver", ServerFixture::Get("/GetPicture?KEY=" + ivanovKey, "kuznetsov:4444"),
         AuthRequiredReply()},
        {"upload without credentials", Upload("", "x"), AuthRequiredReply()},
        {"KEY=0", ServerFixture::Get("/GetPicture?KEY=0", "operator:photo"), NotFoundReply()},
        {"no KEY", ServerFixture::Get("/GetPicture", "operator:photo"), NotFoundReply()},
        {"unknown key", ServerFixture::Get("/GetPicture?KEY=999999", "operator:photo"), NotFoundReply()},
        {"small letters", ServerFixture::Get("/getpicture?KEY=" + ivanovKey, "operator:photo"),
         NotFoundReply()},
        {"another driver's photo", ServerFixture::Get("/GetPicture?KEY=" + ivanovKey, "petrov:2222"),
         NotFoundReply()},
        {"unknown path", ServerFixture::Get("/etc/passwd", "operator:photo"), NotFoundReply()},
        {"no request line", "Host: x\r\n\r\n", NotFoundReply()},
        {"root without root_object.html", ServerFixture::Get("/"), NotFoundReply()},
        {"own photo, stored with backslashes",
         ServerFixture::Get("/GetPicture?KEY=" + ivanovKey, "ivanov:1111"), ok},
        {"operator, any photo",
         ServerFixture::Get("/GetPicture?KEY=" + std::to_string(petrovPhoto), "operator:photo"), ok},
        {"password with a colon", ServerFixture::Get("/GetPicture?KEY=" + ivanovKey, "a:b:c"),
         NotFoundReply()},
        {"part of another type", Upload("ivanov:1111", "x", "text/plain"), NotFoundReply()},
        {"part of another name", Upload("ivanov:1111", "x", "image/jpeg", "PHOTO"), NotFoundReply()},
        {"login that names no folder", Upload("../up:pw", "x"), NotFoundReply()},
        {"image/pjpeg", Upload("ivanov:1111", "pj"), ok},
        {"percent-encoded key",
         ServerFixture::Get("/GetPicture?KEY=" + percentKey + "&NOTE=a+b", "operator:photo"), ok},
        {"operator upload", Upload("operator:photo", "op"), ok},
        {"stored path up from the folder",
         ServerFixture::Get("/GetPicture?KEY=" + escapes[0], "operator:photo"), NotFoundReply()},
        {"stored path up from a subfolder",
         ServerFixture::Get("/GetPicture?KEY=" + escapes[1], "operator:photo"), NotFoundReply()},
        {"stored absolute path", ServerFixture::Get("/GetPicture?KEY=" + escapes[2], "operator:photo"),
         NotFoundReply()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reply = server.Exchange(c.request);
        if (c.expected == ok)
            EXPECT_EQ(reply.rfind(ok, 0), 0u) << reply;
        else
            EXPECT_EQ(reply, c.expected);
    }
    const std::string own =
        server.Exchange(ServerFixture::Get("/GetPicture?KEY=" + ivanovKey, "ivanov:1111"));
    // The operator's upload belongs to no driver.
    EXPECT_EQ(
        conn->query("SELECT Driver FROM DriversPhoto ORDER BY UniKeyPhoto DESC LIMIT 1")["Driver"].asInt(),
        0);
    const std::string mine = "photo " + std::to_string(ivanov);
    ASSERT_GT(own.size(), mine.size());
    EXPECT_EQ(own.substr(own.size() - mine.size()), mine);

    // With the socket traces on as well, the credentials still never reach the log (the
    // table above used up this second's share of traced lines from this address).
    sk::ResetLimitedLog();
    sk::SetAdvancedLog(2);
    server.Exchange(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo"));
    // The trace is written once the reply is on its way.
    EXPECT_TRUE(WaitFor(
        [&] {
            return server.Log().find("onReadable line complete [GET /GetPicture?KEY=0") != std::string::npos;
        },
        5000));
    sk::SetAdvancedLog(1);
    const std::string log = server.Log();
    EXPECT_NE(log.find("Recv String: Authorization: ***"), std::string::npos);
    for (const char* secret : {"ivanov:1111", "operator:photo", "a:b:c"})
        EXPECT_EQ(log.find(Base64(secret)), std::string::npos) << secret;

    WriteFile(server.dir / "root_object.html", std::string("<p>root</p>\0tail", 16));
    EXPECT_EQ(server.Exchange(ServerFixture::Get("/")),
              ok + "Connection: close\r\nCache-Control: no-store, no-cache, must-revalidate, max-age=0\r\n"
                   "Content-Type: text/html; charset=windows-1251\r\nContent-length: 11\r\n\r\n<p>root</p>");
}

// A stranger guessing a driver's password through the photo server: only the first
// Authorization line of a request is looked at, and failures are counted per login and
// address with a growing lock, so a right guess after the limit gets nothing while the
// owner at his own address is served.
TEST_P(ServerTest, PasswordGuessesAreBoundedPerLoginAndAddressAndTheOwnerIsServed) {
    auto now = std::make_shared<std::atomic<std::int64_t>>(db::Now().secs);
    db::SetClock([now] { return db::DateTime{now->load()}; });
    struct ClockBack {
        ~ClockBack() { db::SetClock(nullptr); }
    } clockBack;
    db::Call reg("P_DriversPhoto");
    reg.set("@R", proc::P_DriversPhoto::Register)
        .set("@Path", "2024\\05\\04\\")
        .set("@Driver", DriverKey("ivanov"));
    const std::string key = std::to_string(conn->open(reg)["RESULT"].asInt());
    WriteFile(server.dir / "data/2024/05/04" / (key + ".jpg"), "ivanov's photo");
    const std::string target = "/GetPicture?KEY=" + key, ok = "HTTP/1.1 200 Ok\r\n";
    auto get = [&](const std::string& credentials, const char* from) {
        return server.Exchange(ServerFixture::Get(target, credentials), from);
    };

    std::string many = "GET " + target + " HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 1000; ++i)
        many += "Authorization: Basic " + Base64("ivanov:g" + std::to_string(i)) + "\r\n";
    many += "Authorization: Basic " + Base64("ivanov:1111") + "\r\n\r\n";
    EXPECT_EQ(server.Exchange(many, "127.0.0.2"), AuthRequiredReply()) << "the right password came last";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(get("ivanov:x" + std::to_string(i), "127.0.0.2"), AuthRequiredReply());
    EXPECT_EQ(get("ivanov:1111", "127.0.0.2"), AuthRequiredReply()) << "locked: the right guess is not tried";
    EXPECT_EQ(get("ivanov:1111", "127.0.0.1").rfind(ok, 0), 0u) << "the owner at his own address";
    const std::string upload = server.Exchange(Upload("ivanov:1111", "new photo"));
    EXPECT_GT(KeyOf(upload), 0) << upload;

    // The lock grows: one guess after the first minute locks for two.
    *now += 61;
    EXPECT_EQ(get("ivanov:x4", "127.0.0.2"), AuthRequiredReply());
    *now += 61;
    EXPECT_EQ(get("ivanov:1111", "127.0.0.2"), AuthRequiredReply());
    *now += 60;
    EXPECT_EQ(get("ivanov:1111", "127.0.0.2").rfind(ok, 0), 0u);

    // One address across logins, the operator's included.
    for (int i = 0; i < 20; ++i) get("nobody" + std::to_string(i) + ":x", "127.0.0.3");
    EXPECT_EQ(get("operator:photo", "127.0.0.3"), AuthRequiredReply());
    EXPECT_EQ(get("operator:photo", "127.0.0.1").rfind(ok, 0), 0u);
}

// Strangers flooding the photo server with requests: each is a handful of traced lines,
// written a few a second for each address and kind, then counted; photos are served after.
TEST_P(ServerTest, AFlooderLeavesAFewLogLinesASecondAndTheCountOfTheRest) {
    sk::ResetLimitedLog();  // counts of earlier tests' lines from these addresses are theirs
    const std::size_t before = server.Log().size();
    std::vector<std::thread> flooders;
    for (const char* from : {"127.0.0.2", "127.0.0.3"})
        flooders.emplace_back([&, from] {
            for (int i = 0; i < 400; ++i) server.Exchange("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", from);
        });
    for (auto& t : flooders) t.join();
    long long leftOut = 0;
    std::map<std::string, int> disconnects;  // per second
    auto count = [&] {
        const std::string log = server.Log().substr(before);
        leftOut = 0;
        disconnects.clear();
        for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = log.substr(at, end - at);
            if (line.size() < 20)
                continue;
            const std::string text = line.substr(20);
            if (text == "ProcessQuery == -1. Disconnect")
                ++disconnects[line.substr(0, 19)];
            else if (text.rfind("ProcessQuery == -1. Disconnect from 127.0.0.2: ", 0) == 0 ||
                     text.rfind("ProcessQuery == -1. Disconnect from 127.0.0.3: ", 0) == 0)
                leftOut += std::stoll(text.substr(text.rfind(": ") + 2));
        }
        long long written = 0;
        for (const auto& [stamp, n] : disconnects) written += n;
        return written + leftOut;
    };
    EXPECT_TRUE(WaitFor([&] { return count() == 800; }, 5000))
        << "every line is written or counted: " << leftOut << " left out, " << disconnects.size()
        << " seconds";
    EXPECT_GT(leftOut, 400);
    for (const auto& [stamp, n] : disconnects) EXPECT_LE(n, 2 * (sk::kLimitedPerAddress + 1)) << stamp;
    // Nine traced lines a request unbounded; far fewer written.
    EXPECT_LT(server.Log().size() - before, 800u * 9 * 40 / 4);
    EXPECT_EQ(server.Exchange(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo")), NotFoundReply());
}

// The photo lookup is kept prepared on the server's database connection: whatever
// happens to the row, the table or the connection after it was first run, a GET serves
// what the database says now.
TEST_P(ServerTest, APhotoIsLookedUpAnewWhateverChangedInTheDatabaseSinceTheLastGet) {
    db::Call reg("P_DriversPhoto");
    reg.set("@R", proc::P_DriversPhoto::Register).set("@Path", "2024/05/03/").set("@Driver", 0);
    const std::int64_t key = conn->open(reg)["RESULT"].asInt();
    const std::string get = ServerFixture::Get("/GetPicture?KEY=" + std::to_string(key), "operator:photo");
    auto body = [&] {
        const std::string reply = server.Exchange(get);
        const auto end = reply.find("\r\n\r\n");
        return reply.rfind("HTTP/1.1 200 Ok\r\n", 0) == 0 && end != std::string::npos ? reply.substr(end + 4)
                                                                                      : "no photo: " + reply;
    };
    WriteFile(server.dir / "data/2024/05/03" / (std::to_string(key) + ".jpg"), "first");
    WriteFile(server.dir / "data/2024/06/01/other.jpg", "second");
    ASSERT_EQ(body(), "first");

    // The row now names another file.
    conn->exec("UPDATE DriversPhoto SET Path = '2024/06/01/other.jpg' WHERE UniKeyPhoto = ?",
               {db::Value(key)});
    EXPECT_EQ(body(), "second");

    // The table changed under the kept statement; on PostgreSQL so that the kept plan's
    // columns no longer fit.
    if (GetParam() == db::Backend::PostgreSQL)
        conn->exec("ALTER TABLE DriversPhoto ALTER COLUMN Path TYPE TEXT");
    else
        conn->exec("ALTER TABLE DriversPhoto ADD COLUMN Note TEXT");
    EXPECT_EQ(body(), "second");

    // The server's connection is lost (a PostgreSQL server ends its sessions; the
    // embedded database's connection is dropped) and the row is deleted meanwhile.
    if (GetParam() == db::Backend::PostgreSQL)
        conn->query(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    else
        sk::Sql().SqlDisconnect(sk::Sql().SqlMainConnection());
    conn->exec("UPDATE DriversPhoto SET Path = ? WHERE UniKeyPhoto = ?",
               {db::Value("2024/05/03/" + std::to_string(key) + ".jpg"), db::Value(key)});
    // The GET that finds the connection broken answers as for an unknown key; the next one
    // connects and prepares anew.
    std::string afterLoss = body();
    if (afterLoss != "first")
        afterLoss = body();
    EXPECT_EQ(afterLoss, "first") << server.Log();
    conn->exec("DELETE FROM DriversPhoto WHERE UniKeyPhoto = ?", {db::Value(key)});
    EXPECT_EQ(server.Exchange(get), NotFoundReply());
}

TEST_P(ServerTest, RequestsInAwkwardShapesAreTakenWhole) {
    const std::string photo = RandomBytes(70000);
    const std::int64_t before = PhotoCount();

    // Every byte of the head in a write of its own, the body in small pieces.
    {
        const std::string request = Upload("ivanov:1111", photo);
        RawClient c(server.port);
        const std::size_t head = request.find("\r\n\r\n") + 4;
        for (std::size_t i = 0; i < head; ++i) {
            c.Send(request.substr(i, 1));
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::size_t i = head; i < request.size(); i += 1000) {
            EXPECT_EQ(c.ReadSome(0), "") << "answered before the body was whole";
            c.Send(request.substr(i, 1000));
        }
        const std::string reply = c.ReadAll();
        ASSERT_GT(KeyOf(reply), 0) << reply;
        EXPECT_EQ(ReadFile(server.dir / "data" / Today() / (std::to_string(KeyOf(reply)) + ".jpg")), photo);
    }
    // Lower-case header names and a quoted boundary among other parameters.
    {
        std::string request = Upload("ivanov:1111", photo);
        for (const char* from :
             {"Authorization:", "Content-Type: multipart", "Content-Length:", "Content-Disposition:"}) {
            std::string lower = from;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
            const auto at = request.find(from);
            request.replace(at, lower.size(), lower);
        }
        const auto b = request.find("boundary=XyZ");
        request.replace(b, 12, "charset=utf-8; boundary=\"XyZ\"");
        const std::string reply = server.Exchange(request);
        ASSERT_GT(KeyOf(reply), 0) << reply;
        EXPECT_EQ(ReadFile(server.dir / "data" / Today() / (std::to_string(KeyOf(reply)) + ".jpg")), photo);
    }
    // Two requests on one connection: one answer, then the close.
    {
        RawClient c(server.port);
        c.Send(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo") + Upload("ivanov:1111", photo));
        EXPECT_EQ(c.ReadAll(), NotFoundReply());
        EXPECT_TRUE(c.closed());
    }
    EXPECT_EQ(PhotoCount(), before + 2);
}

TEST_P(ServerTest, OversizedAndRefusedBodiesAreAnsweredBeforeTheyAreSent) {
    const std::string tooLarge = "HTTP/1.1 413 Request Entity Too Large\r\n";
    for (const char* length : {"-1", "33554433", "99999999999999999999"}) {
        SCOPED_TRACE(length);
        RawClient c(server.port);
        c.Send(std::string("POST /PutPicture HTTP/1.1\r\nAuthorization: Basic ") + Base64("ivanov:1111") +
               "\r\nContent-Length: " + length + "\r\n\r\n");
        const std::string reply = c.ReadAll();
        EXPECT_EQ(reply.rfind(tooLarge, 0), 0u) << reply;
        EXPECT_TRUE(c.closed());
    }
    // The client that waits for leave to send: a refusal comes at once, leave otherwise.
    {
        RawClient c(server.port);
        c.Send("POST /PutPicture HTTP/1.1\r\nContent-Length: 1000000\r\nExpect: 100-continue\r\n\r\n");
        EXPECT_EQ(c.ReadAll(), AuthRequiredReply());
    }
    {
        RawClient c(server.port);
        c.Send("POST /PutPicture HTTP/1.1\r\nAuthorization: Basic " + Base64("ivanov:1111") +
               "\r\nContent-Length: 1000000\r\nExpect: 100-continue\r\n\r\n");
        EXPECT_TRUE(WaitFor([&] { return c.ReadSome(20) == "HTTP/1.1 100 Continue\r\n\r\n"; }, 5000))
            << c.ReadSome(0);
        EXPECT_FALSE(c.closed());
    }
    // Headers without end.
    {
        RawClient c(server.port);
        const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
        c.Send("GET / HTTP/1.1\r\n");
        for (int i = 0; i < 70; ++i) c.Send(line);
        c.ReadAll();
        EXPECT_TRUE(c.closed());
    }
}

// A stranger's large upload is refused as soon as its head is in, before a byte of its body
// is read: the server's memory does not hold it. Uploads that log in share a bound on the
// bodies read at once, and one refused for it is told to come back.
TEST_P(ServerTest, LargeUploadsAreRefusedBeforeTheirBodiesAreRead) {
    server.Stop();
    server.Start(database->def(), "bodies", [](DepotSettings& s) { s.MaxRequestBodySize = 1024 * 1024; });
    const std::string head =
        "POST /PutPicture HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
        "boundary=XyZ\r\nContent-Length: 1048576\r\n";
    for (const char* credentials : {"", "ivanov:wrong"}) {
        SCOPED_TRACE(credentials);
        RawClient c(server.port);
        c.Send(head + (*credentials ? "Authorization: Basic " + Base64(credentials) + "\r\n" : "") + "\r\n");
        // Nothing of the body was sent: the answer comes all the same.
        EXPECT_EQ(c.ReadAll(), AuthRequiredReply());
    }
    // Four bodies of the largest size are read at once; a fifth waits for its turn.
    std::vector<std::unique_ptr<RawClient>> uploads;
    for (int i = 0; i < 4; ++i) {
        uploads.push_back(std::make_unique<RawClient>(server.port));
        uploads.back()->Send(head + "Authorization: Basic " + Base64("ivanov:1111") + "\r\n\r\n");
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            RawClient fifth(server.port);
            fifth.Send(head + "Authorization: Basic " + Base64("ivanov:1111") + "\r\n\r\n");
            return fifth.ReadAll(2000).rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0;
        },
        20000));
    for (auto& u : uploads) EXPECT_FALSE(u->closed());
    // One ends: its room is free again.
    uploads.front().reset();
    EXPECT_TRUE(WaitFor([&] { return KeyOf(server.Exchange(Upload("ivanov:1111", "a photo"))) > 0; }, 10000));
}

TEST_P(ServerTest, AChangedOperatorPasswordIsAcceptedAfterTheNextReload) {
    conn->exec("UPDATE PROPERTIES SET PasswordFileServer = 'changed'");
    const std::string request = ServerFixture::Get("/GetPicture?KEY=0", "operator:changed");
    // Two reloads later (guessing meanwhile would lock the login).
    auto reloads = [&] {
        const std::string log = server.Log();
        std::size_t n = 0;
        for (auto at = log.find("DATABASE: properties update success from DB"); at != std::string::npos;
             at = log.find("DATABASE: properties update success from DB", at + 1))
            ++n;
        return n;
    };
    const std::size_t before = reloads();
    EXPECT_TRUE(WaitFor([&] { return reloads() >= before + 2; }, 5000));
    EXPECT_EQ(server.Exchange(request), NotFoundReply());
    EXPECT_EQ(server.Exchange(ServerFixture::Get("/GetPicture?KEY=0", "operator:photo")),
              AuthRequiredReply());
}

TEST_P(ServerTest, NoPhotoRowIsLeftWithoutItsFile) {
    // The next key's file name is taken by a folder: the file cannot get its name.
    const std::int64_t before = PhotoCount();
    const std::int64_t next =
        conn->query("SELECT COALESCE(MAX(UniKeyPhoto), 0) + 1 AS k FROM DriversPhoto")["k"].asInt();
    fs::create_directories(server.dir / "data" / Today() / (std::to_string(next) + ".jpg"));
    EXPECT_EQ(server.Exchange(Upload("ivanov:1111", "bytes")), NotFoundReply());
    EXPECT_EQ(PhotoCount(), before);
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(server.dir / "data" / Today())) files += e.is_regular_file();
    EXPECT_EQ(files, 0u);
}

// A client that ends its side right after the request still gets the whole reply, byte
// for byte, and then the end of the connection; so does one that ends it while the reply
// is on its way.
TEST_P(ServerTest, AClientThatEndsItsSideAfterTheRequestGetsTheWholeReply) {
    std::string photo;
    const std::string get = StreamedPhoto("04", 11, photo);
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        RawClient c(server.port, 16 * 1024);
        c.Send(get);
        if (attempt % 2 == 0) {
            c.EndSending();
        } else {
            c.ReadSome(200);
            c.EndSending();
        }
        const std::string reply = c.ReadAll(20000);
        EXPECT_TRUE(c.closed());
        ASSERT_GT(reply.size(), photo.size());
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 Ok\r\n", 0), 0u);
        EXPECT_TRUE(reply.compare(reply.size() - photo.size(), photo.size(), photo) == 0)
            << reply.size() - (reply.find("\r\n\r\n") + 4) << " of " << photo.size() << " bytes";
    }
    EXPECT_TRUE(WaitFor([] { return WebServer().ClientCount() == 0; }, 5000));
}

TEST_P(ServerTest, AClientThatGoesAwayWhileItsPhotoIsSentLeavesTheServerServing) {
    // The client ends its side after the request, then goes away with the reply unread:
    // the photo's next piece meets a socket the client has reset, which must end that
    // connection and nothing else (the system's broken-pipe signal would end the process).
    std::string photo;
    const std::string get = StreamedPhoto("05", 12, photo);
    for (int attempt = 0; attempt < 5; ++attempt) {
        RawClient c(server.port, 16 * 1024);
        c.Send(get);
        c.EndSending();
        ASSERT_EQ(c.ReadSome(2000).rfind("HTTP/1.1 200 Ok\r\n", 0), 0u);
        c.Abandon();
    }
    EXPECT_TRUE(WaitFor([] { return WebServer().ClientCount() == 0; }, 5000));
    const std::string whole = server.Exchange(get);
    ASSERT_GT(whole.size(), photo.size());
    EXPECT_EQ(whole.substr(whole.size() - photo.size()), photo);
}

TEST_P(ServerTest, MisbehavingClientsDoNotStallTheOthers) {
    db::Call reg("P_DriversPhoto");
    reg.set("@R", proc::P_DriversPhoto::Register).set("@Path", "2024/05/03/").set("@Driver", 0);
    const std::int64_t key = conn->open(reg)["RESULT"].asInt();
    const std::string photo = RandomBytes(5 * 1024 * 1024);
    WriteFile(server.dir / "data/2024/05/03" / (std::to_string(key) + ".jpg"), photo);
    const std::string get = ServerFixture::Get("/GetPicture?KEY=" + std::to_string(key), "operator:photo");

    // One reader that never reads its 5 MB, one that says nothing at all.
    RawClient stuck(server.port, 4096);
    stuck.Send(get);
    RawClient silent(server.port);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string whole = server.Exchange(get);
    ASSERT_GT(whole.size(), photo.size());
    EXPECT_EQ(whole.substr(whole.size() - photo.size()), photo);

    // Two thousand connections opened and dropped at once.
    {
        struct rlimit rl {};
        ::getrlimit(RLIMIT_NOFILE, &rl);
        if (rl.rlim_cur < 8192 && rl.rlim_max > rl.rlim_cur) {
            rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 8192);
            ::setrlimit(RLIMIT_NOFILE, &rl);
        }
        ASSERT_GE(rl.rlim_cur, 4200u) << "too few descriptors for this test";
        std::vector<std::unique_ptr<RawClient>> crowd;
        for (int i = 0; i < 2000; ++i) crowd.push_back(std::make_unique<RawClient>(server.port));
        for (int i = 0; i < 2000; i += 2) crowd[static_cast<std::size_t>(i)]->Send("GET /Get");
    }
    // Another address is served while the crowd's dropped connections are still being taken
    // off; their own address is refused until the server has seen them go, then served again.
    const std::string notFound = ServerFixture::Get("/GetPicture?KEY=0", "operator:photo");
    EXPECT_EQ(server.Exchange(notFound, "127.0.0.2"), NotFoundReply());
    EXPECT_TRUE(WaitFor([] { return WebServer().ClientCount() <= 2; }));
    EXPECT_EQ(server.Exchange(notFound), NotFoundReply());

    // The idle time-out closes the silent one (and the stuck one, which reads nothing).
    WebServer().SetIdleTimeoutSeconds(1);
    silent.ReadAll(5000);
    EXPECT_TRUE(silent.closed());
    EXPECT_TRUE(WaitFor([] { return WebServer().ClientCount() == 0; }, 5000));
    EXPECT_NE(server.Log().find("PROGRAM: Socket  Delete start_timeout_read"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

// The database goes away under the server and comes back.
TEST(DatabaseOutageTest, UploadsAreRefusedWhileTheDatabaseIsDownAndWorkAfterItsRestart) {
    if (!test::PostgresAvailable()) {
        if (test::PostgresRequired())
            FAIL() << "PostgreSQL test server missing";
        GTEST_SKIP() << "no PostgreSQL test server (run scripts/test)";
    }
    test::PrivatePostgres pg;
    {
        auto c = db::Connection::Open(pg.def());
        c->exec("INSERT INTO DRIVERS (JLogin, JPassword) VALUES ('ivanov', '1111')");
    }
    ServerFixture server;
    server.Start(pg.def(), "outage");
    const std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"IMAGE\"\r\nContent-Type: "
        "image/jpeg\r\n\r\njpeg\r\n--B--\r\n";
    const std::string put = "POST /PutPicture HTTP/1.1\r\nAuthorization: Basic " + Base64("ivanov:1111") +
                            "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_NE(server.Exchange(put).find("Upload success. Id="), std::string::npos);
    EXPECT_TRUE(DatabaseLampOn());

    pg.stop();
    EXPECT_EQ(server.Exchange(put), AuthRequiredReply());
    EXPECT_FALSE(DatabaseLampOn());

    pg.start();
    EXPECT_TRUE(WaitFor([&] { return server.Exchange(put).find("Upload success. Id=") != std::string::npos; },
                        10000));
    EXPECT_TRUE(DatabaseLampOn());
    server.Stop();
}

}  // namespace
