// The services' database layer against both backends: queued writes, retries, order,
// reconnects and the execution lock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "database/testsupport/line_client.h"
#include "database/testsupport/sqlite_peer.h"
#include "database/testsupport/testdb.h"
#include "platform/db/backends.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"
#include "platform/db/schema.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"
#include "servicekit/tests/sql_settings.h"

using namespace dorvik;
using db::Value;

namespace {

std::atomic<int> g_failingAttempts{0};
// Set: the next StoreOnSecondTry fails once.
std::atomic<bool> g_failNextOnce{false};
// Set: the database has no room for a StoreWhenRoom.
std::atomic<bool> g_databaseFull{false};

// The operation codes of the tests' own procedures below.
enum QueueCode : int {
    Store = 1,             // a row stored
    AlwaysFails = 2,       // a write that always fails
    StoreOnSecondTry = 3,  // a row stored, refused the first time while g_failNextOnce is set
    StoreWhenRoom = 4,     // a row stored; while g_databaseFull is set the database is full
};

// A database out of room, as each backend says it: SQLite's file may not grow (a big row
// needs new pages), PostgreSQL's server answers "disk full".
void FillUp(db::ProcContext& p) {
    if (p.db.backend() == db::Backend::SQLite) {
        const long long pages = p.db.query("PRAGMA page_count")["page_count"].asInt();
        p.db.query("PRAGMA max_page_count = " + std::to_string(pages));
        p.db.exec("INSERT INTO TEST_QUEUE (Seq, Txt) VALUES (-1, ?)", {Value(std::string(256 * 1024, 'x'))});
    } else {
        p.db.exec(
            "DO $$ BEGIN RAISE EXCEPTION 'could not extend file: No space left on device' USING "
            "ERRCODE = 'disk_full'; END $$");
    }
}
enum CountCode : int {
    Count = 1,  // the rows stored
};

void QueueBody(db::ProcContext& p) {
    switch (p.R()) {
        case Store:
            p.db.exec("INSERT INTO TEST_QUEUE (Seq, Txt) VALUES (?, ?)", {p.in("@Seq"), p.in("@Txt")});
            return;
        case AlwaysFails:
            ++g_failingAttempts;
            throw db::DbError("this write always fails");
        case StoreOnSecondTry:
            if (g_failNextOnce.exchange(false))
                throw db::DbError("this write fails once");
            p.db.exec("INSERT INTO TEST_QUEUE (Seq, Txt) VALUES (?, ?)", {p.in("@Seq"), p.in("@Txt")});
            return;
        case StoreWhenRoom:
            if (g_databaseFull) {
                FillUp(p);
                return;
            }
            if (p.db.backend() == db::Backend::SQLite)
                p.db.query("PRAGMA max_page_count = 1073741823");
            p.db.exec("INSERT INTO TEST_QUEUE (Seq, Txt) VALUES (?, ?)", {p.in("@Seq"), p.in("@Txt")});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_TestQueue",
                                 {{"@R", db::Type::Int}, {"@Seq", db::Type::Int}, {"@Txt", db::Type::Text}},
                                 QueueBody,
                                 db::Codes{.writes = {Store, AlwaysFails, StoreOnSecondTry, StoreWhenRoom}}}};

sk::SqlSettings SettingsFor(const db::ConnectionDef& def, int workers, int repeat) {
    sk::SqlSettings s = sk::testing::SqlSettingsFor(def);
    s.connectTimeout = 30;
    s.saveQueueCount = workers;
    s.repeatCount = repeat;
    return s;
}

db::Call Insert(int seq, const std::string& txt = "", QueueCode code = Store) {
    db::Call c("P_TestQueue");
    c.set("@R", code).set("@Seq", seq).set("@Txt", txt);
    return c;
}

std::vector<long long> Range(int from, int to) {
    std::vector<long long> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

template <class F>
bool WaitUntil(F cond, int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The Seq column of TEST_QUEUE in the order the rows were written.
std::vector<long long> Seqs(db::Connection& c) {
    std::vector<long long> seqs;
    for (db::Recordset rs = c.query("SELECT Seq FROM TEST_QUEUE ORDER BY UniKey"); !rs.eof(); rs.next())
        seqs.push_back(rs["Seq"].asInt());
    return seqs;
}

class AdoLayerTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        check = tdb->connect();
        check->execScript(db::TranslateSchema("CREATE TABLE TEST_QUEUE (UniKey @KEY, Seq INTEGER, Txt TEXT);",
                                              check->backend()));
        logDir = ::testing::TempDir() + "/ado-log-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(logDir);
        sk::GlobalLog().Open(logDir + "/k_test.log");
        sk::SetAdvancedLog(1);
        layer = std::make_unique<sk::SqlLayer>();
        layer->SetShutdownEvent(&shutdown);
    }
    void TearDown() override {
        if (layer)
            layer->SqlDone();
        sk::GlobalLog().Close();
        std::filesystem::remove_all(logDir);
    }
    // Another program holds the lock the queued writes need until ReleaseWriteLock.
    void HoldWriteLock() {
        if (GetParam() == db::Backend::SQLite) {
            check->execScript("BEGIN EXCLUSIVE;");
        } else {
            check->begin();
            check->exec("LOCK TABLE TEST_QUEUE IN EXCLUSIVE MODE");
        }
    }
    void ReleaseWriteLock() {
        if (GetParam() == db::Backend::SQLite)
            check->execScript("COMMIT;");
        else
            check->commit();
    }
    long long Count(const std::string& where = "") {
        return check->query("SELECT COUNT(*) AS n FROM TEST_QUEUE " + where)["n"].asInt();
    }
    std::string Log() { return ReadFile(sk::GlobalLog().CurrentPath()); }

    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> check;
    std::unique_ptr<sk::SqlLayer> layer;
    sys::Event shutdown{sys::ResetMode::kManual};
    std::string logDir;
};

TEST_P(AdoLayerTest, QueuedWritesLandInQueueOrderWithSeveralWorkers) {
    layer->SetSettings(SettingsFor(tdb->def(), 4, 2));
    ASSERT_TRUE(layer->SqlInit());
    const int n = 300;
    for (int i = 0; i < n; ++i) layer->SendCommandToDataBase(Insert(i));
    ASSERT_TRUE(WaitUntil([&] { return Count() == n; }));
    db::Recordset rs = check->query("SELECT Seq FROM TEST_QUEUE ORDER BY UniKey");
    int expected = 0;
    for (; !rs.eof(); rs.next()) ASSERT_EQ(rs["Seq"].asInt(), expected++);
    // A batch's lines are logged after its commit, so the rows can be seen before them.
    EXPECT_TRUE(WaitUntil([&] { return layer->QueueCount() == 0u; }));
    // Each write is logged as its call text, values bound, at level 1.
    EXPECT_TRUE(WaitUntil([&] {
        return Log().find("): EXEC [dbo].[P_TestQueue] @R=1, @Seq=7, @Txt=''") != std::string::npos;
    }));
}

TEST_P(AdoLayerTest, AFailingWriteIsTriedRepeatCountPlusOneTimesThenDroppedWithALogLine) {
    struct Case {
        int repeat;
        int attempts;
    };
    for (Case k : {Case{2, 3}, Case{0, 1}}) {
        SCOPED_TRACE(k.repeat);
        g_failingAttempts = 0;
        sk::SetAdvancedLog(0);
        layer->SetSettings(SettingsFor(tdb->def(), 2, k.repeat));
        ASSERT_TRUE(layer->SqlInit());
        db::Call bad("P_TestQueue");
        bad.set("@R", AlwaysFails).set("@Txt", "doomed");
        layer->SendCommandToDataBase(bad);
        layer->SendCommandToDataBase(Insert(1));  // the write behind it still goes
        ASSERT_TRUE(WaitUntil([&] { return Count() == 1; }));
        EXPECT_EQ(g_failingAttempts.load(), k.attempts);
        EXPECT_NE(Log().find("SQL: command dropped after " + std::to_string(k.attempts) +
                             " attempts: EXEC [dbo].[P_TestQueue] @R=2, @Txt='doomed'"),
                  std::string::npos);
        layer->SqlDone();
        check->exec("DELETE FROM TEST_QUEUE");
    }
}

TEST_P(AdoLayerTest, WithoutWorkersWritesStayQueuedUntilARestartWithWorkers) {
    layer->SetSettings(SettingsFor(tdb->def(), 0, 2));
    ASSERT_TRUE(layer->SqlInit());
    layer->SendCommandToDataBase(Insert(1));
    layer->SendCommandToDataBase(Insert(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(layer->QueueCount(), 2u);
    // A restart inside the process keeps the queue for the new workers.
    layer->SqlDone();
    layer->SetSettings(SettingsFor(tdb->def(), 1, 2));
    ASSERT_TRUE(layer->SqlInit());
    EXPECT_TRUE(WaitUntil([&] { return Count() == 2; }));
}

TEST_P(AdoLayerTest, MainSlotQueriesAndTheLockTrace) {
    sk::SetAdvancedLog(2);
    layer->SetSettings(SettingsFor(tdb->def(), 1, 2));
    ASSERT_TRUE(layer->SqlInit());
    check->exec("INSERT INTO TEST_QUEUE (Seq) VALUES (5), (9)");
    EXPECT_EQ(layer->ADOGetIntValue("SELECT Seq FROM TEST_QUEUE ORDER BY Seq", "seq"), 9);  // the last row
    EXPECT_EQ(layer->ADOGetIntValue("SELECT Seq FROM TEST_QUEUE WHERE Seq > ?", "Seq", {Value(100)}), 0);
    EXPECT_EQ(layer->ADOGetIntValue("SELECT nonsense FROM nowhere", "x"), 0);
    EXPECT_NE(Log().find("SQL error command: SELECT nonsense FROM nowhere"), std::string::npos);

    sk::SqlConnectionSlot* main = layer->SqlMainConnection();
    ASSERT_TRUE(layer->SqlLock(main, "holder", &shutdown));
    std::atomic<bool> got{false};
    std::thread other([&] {
        got = layer->SqlLock(main, "GetServerPropertiesFromDataBase", &shutdown);
        if (got)
            layer->SqlUnlock(main);
    });
    ASSERT_TRUE(WaitUntil([&] {
        return Log().find("SQL: ADO SQL CS BUSY GetServerPropertiesFromDataBase") != std::string::npos;
    }));
    layer->SqlUnlock(main);
    other.join();
    EXPECT_TRUE(got);
    EXPECT_NE(Log().find("SQL: ADO SQL CS CAPTURE GetServerPropertiesFromDataBase"), std::string::npos);

    // A stop while waiting gives up without the lock.
    ASSERT_TRUE(layer->SqlLock(main, "holder", &shutdown));
    std::thread stopper([&] { EXPECT_FALSE(layer->SqlLock(main, "waiter", &shutdown)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    shutdown.Set();
    stopper.join();
    layer->SqlUnlock(main);
}

TEST_P(AdoLayerTest, PasswordsNeverReachTheLog) {
    auto s = SettingsFor(tdb->def(), 1, 2);
    s.password = "Sup3rSecret!";
    std::string role = "svc_" + std::to_string(::getpid());
    if (GetParam() == db::Backend::SQLite) {
        db::SqliteSetLogin(*check, "svc", s.password);
        s.user = "svc";
    } else {
        check->execScript("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role +
                          " LOGIN PASSWORD 'Sup3rSecret!'; GRANT ALL ON ALL TABLES IN SCHEMA public TO " +
                          role + "; GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + role);
        s.user = role;
    }
    layer->SetSettings(s);
    ASSERT_TRUE(layer->SqlInit());
    layer->SendCommandToDataBase(Insert(1));
    ASSERT_TRUE(WaitUntil([&] { return Count() == 1; }));
    EXPECT_NE(Log().find("SQL: Options to connect to SQL Server:Provider="), std::string::npos);
    EXPECT_EQ(Log().find("Sup3rSecret!"), std::string::npos);
    layer->SqlDone();
    if (GetParam() == db::Backend::PostgreSQL) {
        check->execScript("REASSIGN OWNED BY " + role + " TO CURRENT_USER; DROP OWNED BY " + role +
                          "; DROP ROLE " + role);
    }
}

TEST_P(AdoLayerTest, WorkersReconnectOnScheduleAndTheMainSlotDoesNot) {
    auto s = SettingsFor(tdb->def(), 1, 2);
    s.reconnectTime = 1;
    layer->SetSettings(s);
    // The worker's timer first wakes soon after the start here (ten seconds after it in a
    // service), then every 500 ms.
    layer->SetWorkerTimerStart(300);
    ASSERT_TRUE(layer->SqlInit());
    layer->SendCommandToDataBase(Insert(1));
    ASSERT_TRUE(WaitUntil([&] { return Count() == 1; }));
    EXPECT_EQ(layer->ADOGetIntValue("SELECT COUNT(*) AS n FROM TEST_QUEUE", "n"), 1);
    ASSERT_TRUE(WaitUntil(
        [&] { return Log().find("PROGRAM: scheduled reconnect to the SQL server") != std::string::npos; }));
    EXPECT_TRUE(layer->SqlIsConnected(layer->SqlMainConnection()));
    layer->SendCommandToDataBase(Insert(2));
    EXPECT_TRUE(WaitUntil([&] { return Count() == 2; }));
}

TEST_P(AdoLayerTest, LocksLostToAForeignCloseAreTakenAgainByEveryWorker) {
    // A service on the embedded database whose process closed a descriptor of the file
    // outside SQLite (what a file dialog's type guess does): the main slot and the workers
    // take their locks again before they go on, and the log says so once.
    if (GetParam() != db::Backend::SQLite)
        GTEST_SKIP() << "a server's locks are its own";
    ASSERT_FALSE(test::kSqlitePeer);
    layer->SetSettings(SettingsFor(tdb->def(), 2, 2));
    ASSERT_TRUE(layer->SqlInit());
    layer->SendCommandToDataBase(Insert(1));
    ASSERT_TRUE(WaitUntil([&] { return Count() == 1; }));
    const std::string path = tdb->def().sqlitePath();
    for (const char* suffix : {"", "-shm"}) ::close(::open((path + suffix).c_str(), O_RDONLY | O_CLOEXEC));

    // The next call finds the loss (or a worker still connecting found it first) and every
    // connection opens again, so another program that comes then is not the file's only
    // user: it neither rebuilds the shared memory the workers map nor deletes the journal.
    EXPECT_EQ(layer->ADOGetIntValue("SELECT COUNT(*) AS n FROM TEST_QUEUE", "n"), 1);
    EXPECT_GT(test::LocksHeld(path), 0);
    EXPECT_GT(test::LocksHeld(path + "-shm"), 0);
    EXPECT_EQ(test::SqlitePeer(path, "INSERT INTO TEST_QUEUE (Seq) VALUES (100);"), "");
    EXPECT_EQ(layer->ADOGetIntValue("SELECT COUNT(*) AS n FROM TEST_QUEUE WHERE Seq = 100", "n"), 1);
    for (int i = 2; i <= 5; ++i) layer->SendCommandToDataBase(Insert(i));
    ASSERT_TRUE(WaitUntil([&] { return Count() == 6; }));
    EXPECT_EQ(test::SqlitePeer(path, "SELECT COUNT(*) FROM TEST_QUEUE;"), "6\n");
    EXPECT_TRUE(test::DeletedUnderUs(path).empty());
    EXPECT_EQ(Occurrences(Log(), "SQL: SQLite: "), 1u) << Log();
    EXPECT_NE(Log().find("; the connection is reopened"), std::string::npos);
}

TEST_P(AdoLayerTest, AFullQueueRefusesNewWritesAndKeepsTheQueuedOnes) {
    auto s = SettingsFor(tdb->def(), 0, 2);
    s.queueLimit = 3;
    layer->SetSettings(s);
    ASSERT_TRUE(layer->SqlInit());
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(layer->SendCommandToDataBase(Insert(i)), i <= 3) << i;
    EXPECT_EQ(layer->QueueCount(), 3u);
    EXPECT_NE(Log().find("SQL: queue full (3), command refused: EXEC [dbo].[P_TestQueue] @R=1, @Seq=5"),
              std::string::npos);

    layer->SqlDone();
    layer->SetSettings(SettingsFor(tdb->def(), 2, 2));
    ASSERT_TRUE(layer->SqlInit());
    ASSERT_TRUE(WaitUntil([&] { return layer->QueueCount() == 0; }));
    EXPECT_EQ(Seqs(*check), (std::vector<long long>{1, 2, 3}));
}

// The writes waiting when the workers start go in one transaction, a savepoint each. One the
// database refuses costs no other: the transaction is rolled back, the writes before it go
// again without it, and it is tried alone, each try counted as ADOCommandRepeateCount counts
// them; a write that goes through on its second try keeps its place.
TEST_P(AdoLayerTest, ARefusedWriteInABatchCostsNoOtherAndIsTriedAsCounted) {
    g_failingAttempts = 0;
    g_failNextOnce = true;
    for (int i = 0; i < 10; ++i) layer->SendCommandToDataBase(Insert(i));
    layer->SendCommandToDataBase(Insert(10, "", StoreOnSecondTry));
    for (int i = 11; i < 20; ++i) layer->SendCommandToDataBase(Insert(i));
    db::Call bad("P_TestQueue");
    bad.set("@R", AlwaysFails).set("@Txt", "doomed");
    layer->SendCommandToDataBase(bad);
    for (int i = 20; i < 30; ++i) layer->SendCommandToDataBase(Insert(i));
    layer->SetSettings(SettingsFor(tdb->def(), 2, 2));
    ASSERT_TRUE(layer->SqlInit());

    ASSERT_TRUE(WaitUntil([&] { return layer->QueueCount() == 0; }));
    EXPECT_EQ(Seqs(*check), Range(0, 29));
    EXPECT_EQ(g_failingAttempts.load(), 3);
    EXPECT_EQ(Occurrences(Log(),
                          "SQL: command dropped after 3 attempts: EXEC [dbo].[P_TestQueue] @R=2, "
                          "@Txt='doomed'"),
              1u);
    EXPECT_EQ(Occurrences(Log(), "this write fails once"), 1u);
    // Every write's line, the batch's as well as the lone one's.
    EXPECT_EQ(Occurrences(Log(), "SQL: query success ("), 30u);
}

// Another program holds the lock the writes need, or the database has no room, for several
// times as long as a statement may wait: the writes wait and go again, none counted against
// its tries (none may fail here), without filling the log, and all land in order after.
TEST_P(AdoLayerTest, WritesWaitOutAHeldLockOrAFullDatabaseAndLandInOrder) {
    struct Case {
        const char* what;
        std::function<void()> begin, end;
        const char* error;  // what the log shows meanwhile
    };
    const bool sqlite = GetParam() == db::Backend::SQLite;
    const Case cases[] = {
        {"a lock held by another program", [&] { HoldWriteLock(); }, [&] { ReleaseWriteLock(); },
         sqlite ? "database is locked" : "lock timeout"},
        {"a database with no room", [] { g_databaseFull = true; }, [] { g_databaseFull = false; },
         sqlite ? "database or disk is full" : "No space left on device"},
    };
    // The hold outlasts the statement time-out below several times over; an office's lasts
    // longer, which changes nothing but the number of tries.
    constexpr auto kHold = std::chrono::milliseconds(3500);
    auto s = SettingsFor(tdb->def(), 2, 0);
    s.connectTimeout = 1;
    layer->SetSettings(s);
    layer->SetWorkerTimerStart(100);
    ASSERT_TRUE(layer->SqlInit());
    int seq = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::size_t before = Occurrences(Log(), k.error);
        k.begin();
        const auto start = std::chrono::steady_clock::now();
        const int first = seq;
        for (int i = 0; i < 20; ++i) layer->SendCommandToDataBase(Insert(seq++, "", StoreWhenRoom));
        while (std::chrono::steady_clock::now() - start < kHold)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::size_t met = Occurrences(Log(), k.error) - before;
        EXPECT_GE(met, 2u);   // met, and met again
        EXPECT_LE(met, 16u);  // a try every half second at most, not a loop
        EXPECT_EQ(layer->QueueCount(), 20u);
        k.end();
        ASSERT_TRUE(WaitUntil([&] { return layer->QueueCount() == 0; }));
        EXPECT_EQ(Seqs(*check), Range(0, seq - 1)) << "from " << first;
    }
    EXPECT_EQ(Log().find("SQL: command dropped"), std::string::npos);
}

// A stop gives the workers a bounded time to write what is queued: what they can land in it
// lands, and what another program's lock holds back is told in the log.
TEST_P(AdoLayerTest, AStopWaitsForTheQueueAndTellsWhatItLeaves) {
    auto s = SettingsFor(tdb->def(), 1, 2);
    s.connectTimeout = 1;
    layer->SetSettings(s);
    layer->SetStopWait(20000);
    ASSERT_TRUE(layer->SqlInit());
    for (int i = 0; i < 2000; ++i) layer->SendCommandToDataBase(Insert(i));
    shutdown.Set();
    layer->SqlDone();
    EXPECT_EQ(Count(), 2000);
    EXPECT_EQ(Log().find("SQL: the stop leaves"), std::string::npos);

    shutdown.Reset();
    layer->SetStopWait(1500);
    ASSERT_TRUE(layer->SqlInit());
    layer->SendCommandToDataBase(Insert(-1));
    ASSERT_TRUE(WaitUntil([&] { return Count() == 2001; }));
    HoldWriteLock();
    for (int i = 0; i < 5; ++i) layer->SendCommandToDataBase(Insert(3000 + i));
    const auto start = std::chrono::steady_clock::now();
    shutdown.Set();
    layer->SqlDone();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_NE(Log().find("SQL: the stop leaves 5 queued writes unwritten"), std::string::npos);
    ReleaseWriteLock();
    EXPECT_EQ(Count(), 2001);
}

// While writes wait the day log tells, once a period (a minute in a service), how many wait
// and how many landed since its last line.
TEST_P(AdoLayerTest, WhileWritesWaitTheLogTellsHowManyWaitAndHowManyLanded) {
    auto s = SettingsFor(tdb->def(), 2, 0);
    s.connectTimeout = 1;
    layer->SetSettings(s);
    layer->SetWorkerTimerStart(50);
    layer->SetDepthLinePeriod(300);
    ASSERT_TRUE(layer->SqlInit());
    for (int i = 0; i < 4; ++i) layer->SendCommandToDataBase(Insert(i));
    ASSERT_TRUE(WaitUntil([&] { return Count() == 4; }));
    HoldWriteLock();
    for (int i = 0; i < 7; ++i) layer->SendCommandToDataBase(Insert(10 + i));
    ASSERT_TRUE(WaitUntil([&] {
        return Log().find("SQL: queue: 7 writes waiting, 0 landed in the last minute") != std::string::npos;
    }));
    ReleaseWriteLock();
    ASSERT_TRUE(WaitUntil([&] { return layer->QueueCount() == 0; }));
    EXPECT_EQ(Log().find("SQL: queue: 0 writes"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, AdoLayerTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

// The database goes away under running workers whose connections are open, and comes back:
// a dead connection is no fault of the write at the head of the queue, so nothing is
// dropped, nothing is doubled and the order holds; a statement the database refuses is
// still dropped after its tries.
TEST(AdoOutageTest, PostgresStoppedAndStartedAgainLosesNoQueuedWrite) {
    DORVIK_REQUIRE_BACKEND(db::Backend::PostgreSQL);
    test::PrivatePostgres pg;
    {
        auto c = db::Connection::Open(pg.def());
        c->execScript(db::TranslateSchema("CREATE TABLE TEST_QUEUE (UniKey @KEY, Seq INTEGER, Txt TEXT);",
                                          db::Backend::PostgreSQL));
    }
    auto rows = [&]() -> std::vector<long long> {
        try {
            return Seqs(*db::Connection::Open(pg.def()));
        } catch (const db::DbError&) {
            return {};
        }
    };
    const std::string logDir = ::testing::TempDir() + "/ado-outage-" + std::to_string(::getpid());
    std::filesystem::create_directories(logDir);

    for (int workers : {2, 3}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        db::Connection::Open(pg.def())->exec("DELETE FROM TEST_QUEUE");
        g_failingAttempts = 0;
        sk::GlobalLog().Open(logDir + "/k_test" + std::to_string(workers) + ".log");
        sk::SetAdvancedLog(0);
        auto log = [] { return ReadFile(sk::GlobalLog().CurrentPath()); };
        sys::Event shutdown{sys::ResetMode::kManual};
        sk::SqlLayer layer;
        layer.SetShutdownEvent(&shutdown);
        layer.SetSettings(SettingsFor(pg.def(), workers, 2));
        // The workers retry a lost server on their timer's ticks; the first comes soon here.
        layer.SetWorkerTimerStart(300);
        ASSERT_TRUE(layer.SqlInit());
        // Every worker wakes on a queued write and opens its connection.
        layer.SendCommandToDataBase(Insert(0));
        ASSERT_TRUE(WaitUntil([&] { return rows().size() == 1; }));
        ASSERT_TRUE(WaitUntil([&] {
            return Occurrences(log(), "SQL: Connection to SQL server successfully!") ==
                   static_cast<std::size_t>(workers);
        }));
        EXPECT_EQ(layer.ADOGetIntValue("SELECT COUNT(*) AS n FROM TEST_QUEUE", "n"), 1);

        pg.stop();
        for (int i = 1; i <= 5; ++i) layer.SendCommandToDataBase(Insert(i));
        db::Call bad("P_TestQueue");
        bad.set("@R", AlwaysFails).set("@Txt", "refused");
        layer.SendCommandToDataBase(bad);
        layer.SendCommandToDataBase(Insert(6));
        // The head write meets every worker's dead connection, more often than its tries
        // allow, and the workers then find the server refusing them.
        ASSERT_TRUE(WaitUntil([&] {
            std::string l = log();
            return Occurrences(l, "SQL ExecSQLCommand error: EXEC [dbo].[P_TestQueue] @R=1, @Seq=1") >=
                       static_cast<std::size_t>(workers) &&
                   Occurrences(l, "SQL: Connection Problem: ") >= static_cast<std::size_t>(workers);
        }));
        // The main slot's first query after the outage fails and drops its connection.
        EXPECT_EQ(layer.ADOGetIntValue("SELECT COUNT(*) AS n FROM TEST_QUEUE", "n"), 0);
        EXPECT_FALSE(layer.SqlIsConnected(layer.SqlMainConnection()));
        EXPECT_EQ(layer.QueueCount(), 7u);
        pg.start();

        ASSERT_TRUE(WaitUntil([&] { return layer.QueueCount() == 0; }, 60));
        EXPECT_EQ(rows(), (std::vector<long long>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(g_failingAttempts.load(), 3);
        EXPECT_NE(log().find(
                      "SQL: command dropped after 3 attempts: EXEC [dbo].[P_TestQueue] @R=2, @Txt='refused'"),
                  std::string::npos);
        EXPECT_EQ(Occurrences(log(), "SQL: command dropped"), 1u);
        // The next one reconnects.
        EXPECT_TRUE(WaitUntil(
            [&] { return layer.ADOGetIntValue("SELECT COUNT(*) AS n FROM TEST_QUEUE", "n") == 7; }));
        layer.SqlDone();
        sk::GlobalLog().Close();
    }
    std::filesystem::remove_all(logDir);
}

// A TCP relay between the layer and the test server that can cut a connection right after
// passing on a statement, before the server's answer comes back: the statement has run, the
// client cannot know.
class CuttingRelay {
  public:
    explicit CuttingRelay(int upstreamPort) : upstream_(upstreamPort) {
        const test::LoopbackListener l = test::ListenOnLoopback(16);
        if (l.fd < 0)
            throw std::runtime_error("relay: no port");
        listen_ = l.fd;
        port_ = l.port;
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~CuttingRelay() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : pipes_) t.join();
        ::close(listen_);
    }
    int port() const { return port_; }
    // The next connection that sends `text` is cut once it has passed it on.
    void CutAfter(const std::string& text) {
        std::lock_guard<std::mutex> g(lock_);
        needle_ = text;
    }
    int cuts() const { return cuts_; }

  private:
    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0)
                continue;
            int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(upstream_));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            pipes_.emplace_back([this, client, server] { Pipe(client, server); });
        }
    }
    void Pipe(int client, int server) {
        char buf[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            if (p[0].revents) {
                ssize_t n = ::read(client, buf, sizeof buf);
                if (n <= 0 || ::write(server, buf, static_cast<std::size_t>(n)) != n)
                    break;
                bool cut = false;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    if (!needle_.empty() &&
                        std::string(buf, static_cast<std::size_t>(n)).find(needle_) != std::string::npos) {
                        needle_.clear();
                        cut = true;
                    }
                }
                if (cut) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server runs it
                    ++cuts_;
                    break;
                }
            }
            if (p[1].revents) {
                ssize_t n = ::read(server, buf, sizeof buf);
                if (n <= 0 || ::write(client, buf, static_cast<std::size_t>(n)) != n)
                    break;
            }
        }
        ::close(client);
        ::close(server);
    }

    int upstream_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> cuts_{0};
    std::mutex lock_;
    std::string needle_;
    std::thread acceptor_;
    std::list<std::thread> pipes_;  // touched by the acceptor only until the destructor joins it
};

// The connection breaks after the server has committed a queued write but before its answer
// arrives: the worker asks the server what became of that transaction instead of running
// the write a second time.
TEST(AdoOutageTest, AWriteWhoseCommitAnswerWasLostIsNotRunTwice) {
    DORVIK_REQUIRE_BACKEND(db::Backend::PostgreSQL);
    test::TestDatabase tdb(db::Backend::PostgreSQL);
    auto check = tdb.connect();
    check->execScript(db::TranslateSchema("CREATE TABLE TEST_QUEUE (UniKey @KEY, Seq INTEGER, Txt TEXT);",
                                          db::Backend::PostgreSQL));
    const std::string logDir = ::testing::TempDir() + "/ado-commit-" + std::to_string(::getpid());
    std::filesystem::create_directories(logDir);
    sk::GlobalLog().Open(logDir + "/k_test.log");
    sk::SetAdvancedLog(0);

    CuttingRelay relay(std::atoi(std::getenv("DORVIK_TEST_PG_PORT")));
    db::ConnectionDef viaRelay = tdb.def();
    viaRelay.dataSource = "127.0.0.1:" + std::to_string(relay.port());
    sys::Event shutdown{sys::ResetMode::kManual};
    sk::SqlLayer layer;
    layer.SetShutdownEvent(&shutdown);
    layer.SetSettings(SettingsFor(viaRelay, 2, 2));
    ASSERT_TRUE(layer.SqlInit());

    relay.CutAfter("COMMIT");
    layer.SendCommandToDataBase(Insert(1));
    layer.SendCommandToDataBase(Insert(2));
    ASSERT_TRUE(WaitUntil([&] { return layer.QueueCount() == 0; }));
    EXPECT_EQ(relay.cuts(), 1);
    EXPECT_EQ(Seqs(*check), (std::vector<long long>{1, 2}));
    EXPECT_NE(
        ReadFile(sk::GlobalLog().CurrentPath())
            .find("SQL: committed before the connection was lost: EXEC [dbo].[P_TestQueue] @R=1, @Seq=1"),
        std::string::npos);
    layer.SqlDone();
    sk::GlobalLog().Close();
    std::filesystem::remove_all(logDir);
}

// A program whose main connection serves the peers' answers makes it again, once lost, on a
// thread of its own: while the database's server keeps a connect waiting, every read of the
// main slot fails at once instead of holding its caller, and once a connect is through the
// reads find the connection.
TEST(AdoOutageTest, ALostMainConnectionIsMadeAgainAsideWhileTheReadsFailAtOnce) {
    DORVIK_REQUIRE_BACKEND(db::Backend::PostgreSQL);
    test::TestDatabase tdb(db::Backend::PostgreSQL);
    const std::string logDir = ::testing::TempDir() + "/ado-aside-" + std::to_string(::getpid());
    std::filesystem::create_directories(logDir);
    sk::GlobalLog().Open(logDir + "/k_test.log");
    sk::SetAdvancedLog(0);
    // Takes connects and never answers them: a connect to it waits out its 30 s.
    test::LoopbackListener silent = test::ListenOnLoopback(16);
    ASSERT_GE(silent.fd, 0);
    db::ConnectionDef viaSilent = tdb.def();
    viaSilent.dataSource = "127.0.0.1:" + std::to_string(silent.port);

    sys::Event shutdown{sys::ResetMode::kManual};
    sk::SqlLayer layer;
    layer.SetShutdownEvent(&shutdown);
    layer.SetMainConnectAside(true);
    layer.SetSettings(SettingsFor(tdb.def(), 1, 2));
    ASSERT_TRUE(layer.SqlInit());
    const std::string seven = "SELECT 7 AS n";
    EXPECT_EQ(layer.ADOGetIntValue(seven, "n"), 7) << "the first connect is made where it is asked";

    layer.SetSettings(SettingsFor(viaSilent, 1, 2));
    layer.SqlDisconnect(layer.SqlMainConnection());
    for (int i = 0; i < 3; ++i) {
        auto read = std::async(std::launch::async, [&] { return layer.ADOGetIntValue(seven, "n"); });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "held by the connect";
        EXPECT_EQ(read.get(), 0);
    }
    bool ran = false;
    EXPECT_FALSE(layer.RunLoader("test", "SQL: ", [&](db::Connection&) { ran = true; }));
    EXPECT_FALSE(ran);
    pollfd waiting{silent.fd, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 10000), 1) << "one connect waits at the silent server";

    // The server answers again: the silent one hangs up, and the next read asks anew.
    layer.SetSettings(SettingsFor(tdb.def(), 1, 2));
    ::close(silent.fd);
    EXPECT_TRUE(WaitUntil([&] { return layer.ADOGetIntValue(seven, "n") == 7; }));
    layer.SqlDone();
    sk::GlobalLog().Close();
    std::filesystem::remove_all(logDir);
}

void ReadCountBody(db::ProcContext& p) {
    p.setResult(p.db.query("SELECT COUNT(*) AS n FROM TEST_QUEUE"));
}

const db::RegisterProcedure readReg{
    {"P_TestQueueCount", {{"@R", db::Type::Int}}, ReadCountBody, db::Codes{.reads = {Count}}}};

// A SQLite database whose write lock another program (the holder) takes, and a layer of
// three workers whose statements wait a second for a lock.
class AdoSqliteLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        holder->execScript(
            "CREATE TABLE TEST_QUEUE (UniKey INTEGER PRIMARY KEY AUTOINCREMENT, Seq INTEGER, Txt TEXT);");
        logDir = ::testing::TempDir() + "/ado-lock-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(logDir);
        sk::GlobalLog().Open(logDir + "/k_test.log");
        sk::SetAdvancedLog(0);
        layer.SetShutdownEvent(&shutdown);
    }
    void TearDown() override {
        layer.SqlDone();
        sk::GlobalLog().Close();
        std::filesystem::remove_all(logDir);
    }
    // `repeat`: the tries a failed write has after its first.
    void Start(int repeat) {
        auto s = SettingsFor(tdb.def(), 3, repeat);
        s.connectTimeout = 1;  // a statement waits a second for the lock
        layer.SetSettings(s);
        ASSERT_TRUE(layer.SqlInit());
    }
    static std::string log() { return ReadFile(sk::GlobalLog().CurrentPath()); }

    test::TestDatabase tdb{db::Backend::SQLite};
    std::unique_ptr<db::Connection> holder = tdb.connect();
    std::string logDir;
    sys::Event shutdown{sys::ResetMode::kManual};
    sk::SqlLayer layer;
};

// Another program holds the SQLite file's write lock for longer than a statement may wait:
// the main slot's reads go on meanwhile, and the queued writes wait without using up their
// tries, then land once each and in order.
TEST_F(AdoSqliteLockTest, ReadsGoOnAndWritesWaitWhileAnotherProgramHoldsTheWriteLock) {
    Start(0);  // no second try: a lock wait that counted would drop

    holder->execScript("BEGIN EXCLUSIVE; INSERT INTO TEST_QUEUE (Seq, Txt) VALUES (-1, 'held');");
    for (int i = 1; i <= 4; ++i) layer.SendCommandToDataBase(Insert(i));
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(log(), "database is locked") >= 2; }));

    // Held all along: a read that waited for the lock would fail after its second.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(layer.ADOGetIntValue("SELECT COUNT(*) AS n FROM TEST_QUEUE", "n"), 0);
        long long n = -1;
        EXPECT_TRUE(layer.RunLoader("GetCountFromDatabase", "SQL: ", [&](db::Connection& c) {
            db::Call call("P_TestQueueCount");
            call.set("@R", Count);
            n = c.open(call)["n"].asInt();
        }));
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(layer.QueueCount(), 4u);
    EXPECT_TRUE(layer.SqlIsConnected(layer.SqlMainConnection()));

    holder->execScript("COMMIT;");
    ASSERT_TRUE(WaitUntil([&] { return layer.QueueCount() == 0; }));
    EXPECT_EQ(Seqs(*holder), (std::vector<long long>{-1, 1, 2, 3, 4}));
    EXPECT_EQ(log().find("SQL: command dropped"), std::string::npos);
}

// The CPU time, in clock ticks, the process's threads of this name have used so far.
long long ThreadsCpuTicks(const std::string& name) {
    long long ticks = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name)
            continue;
        std::ifstream stat(task.path() / "stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), {});
        // After the name in parentheses: state, then fields 4..13, then utime and stime.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 13; ++i) rest >> field;
        long long utime = 0, stime = 0;
        rest >> utime >> stime;
        ticks += utime + stime;
    }
    return ticks;
}

// While one worker waits for a write lock another program holds, the writes queued behind
// it wait too, and so do the other workers: asleep, not going round their loop for as long
// as the lock is held, on the cores the program's other threads need.
TEST_F(AdoSqliteLockTest, WorkersSleepWhileTheWriteAtTheHeadWaitsForTheLock) {
    Start(5);

    holder->execScript("BEGIN EXCLUSIVE; INSERT INTO TEST_QUEUE (Seq, Txt) VALUES (-1, 'held');");
    layer.SendCommandToDataBase(Insert(1));
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(log(), "database is locked") >= 1; }));
    // Writes queued behind it, each waking the workers.
    const long long before = ThreadsCpuTicks("sql-worker");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 2; i <= 4; ++i) layer.SendCommandToDataBase(Insert(i));
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(log(), "database is locked") >= 3; }));
    const double wallTicks = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                             static_cast<double>(::sysconf(_SC_CLK_TCK));
    const long long used = ThreadsCpuTicks("sql-worker") - before;
    // Two idle workers going round would take two cores' worth; asleep they take nothing.
    EXPECT_LT(static_cast<double>(used), 0.25 * wallTicks) << used << " ticks in " << wallTicks;

    holder->execScript("COMMIT;");
    ASSERT_TRUE(WaitUntil([&] { return layer.QueueCount() == 0; }));
    EXPECT_EQ(Seqs(*holder), (std::vector<long long>{-1, 1, 2, 3, 4}));
}

}  // namespace
