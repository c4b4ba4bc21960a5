// The embedded database's locks are the process's: a descriptor of the file closed
// anywhere else drops them, and another program may then delete the journal under the
// connection. The layer notices that before its next statement and opens again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "database/testsupport/sqlite_peer.h"
#include "database/testsupport/testdb.h"
#include "platform/db/connection.h"
#include "platform/db/database_files.h"
#include "platform/db/error.h"

using namespace dorvik;
using test::FileInode;
using test::LocksHeld;

namespace {

// What a file dialog guessing a type does: open the file, read a little, close it.
void SniffAndClose(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    char head[16];
    EXPECT_GE(::read(fd, head, sizeof head), 0);
    ::close(fd);
}

class DbLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(test::kSqlitePeer);
        db::SetDatabaseLog([this](const std::string& line) {
            std::lock_guard<std::mutex> g(logLock_);
            log_.push_back(line);
        });
        c_ = base_.connect();
        c_->execScript("CREATE TABLE T (Who TEXT)");
        path_ = base_.def().sqlitePath();
    }
    void TearDown() override { db::SetDatabaseLog(nullptr); }

    std::vector<std::string> log() {
        std::lock_guard<std::mutex> g(logLock_);
        return log_;
    }
    std::string rows(db::Connection& c) {
        std::string out;
        db::Recordset rs = c.query("SELECT Who FROM T ORDER BY rowid");
        for (rs.first(); !rs.eof(); rs.next()) out += rs["Who"].asText() + "\n";
        return out;
    }

    test::TestDatabase base_{db::Backend::SQLite, false};
    std::unique_ptr<db::Connection> c_;
    std::string path_;
    std::mutex logLock_;
    std::vector<std::string> log_;
};

TEST_F(DbLockTest, LocksDroppedByAForeignCloseAreTakenAgainAndSaidOnce) {
    c_->exec("INSERT INTO T VALUES ('program')");
    ASSERT_GT(LocksHeld(path_), 0);
    ASSERT_GT(LocksHeld(path_ + "-shm"), 0);

    for (const char* suffix : {"", "-wal", "-shm"}) SniffAndClose(path_ + suffix);
    ASSERT_EQ(LocksHeld(path_), 0) << "closing another descriptor drops SQLite's locks";
    ASSERT_EQ(LocksHeld(path_ + "-shm"), 0);

    EXPECT_EQ(rows(*c_), "program\n");
    EXPECT_GT(LocksHeld(path_), 0);
    EXPECT_GT(LocksHeld(path_ + "-shm"), 0);
    c_->exec("INSERT INTO T VALUES ('program again')");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NE(log()[0].find("locks"), std::string::npos) << log()[0];

    // Held again, the locks keep the journal: another program's close cannot delete it,
    // and each side sees the other's writes.
    const ino_t wal = FileInode(path_ + "-wal");
    EXPECT_EQ(test::SqlitePeer(path_, "INSERT INTO T VALUES ('peer'); SELECT Who FROM T ORDER BY rowid;"),
              "program\nprogram again\npeer\n");
    EXPECT_EQ(FileInode(path_ + "-wal"), wal);
    EXPECT_EQ(rows(*c_), "program\nprogram again\npeer\n");
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(DbLockTest, AJournalDeletedByAnotherProgramIsLeftForTheFilesNewOne) {
    c_->exec("INSERT INTO T VALUES ('program')");
    const ino_t wal = FileInode(path_ + "-wal");
    SniffAndClose(path_);
    // Without the program's locks, the other program is the last user of the file: its
    // close checkpoints and deletes the journal and its shared memory.
    EXPECT_EQ(test::SqlitePeer(path_, "INSERT INTO T VALUES ('peer');"), "");
    EXPECT_NE(FileInode(path_ + "-wal"), wal);

    EXPECT_EQ(rows(*c_), "program\npeer\n");
    c_->exec("INSERT INTO T VALUES ('program after')");
    EXPECT_EQ(test::SqlitePeer(path_, "SELECT Who FROM T ORDER BY rowid;"), "program\npeer\nprogram after\n");
    EXPECT_EQ(log().size(), 1u);
    EXPECT_GT(LocksHeld(path_), 0);
}

TEST_F(DbLockTest, AJournalReplacedUnderTheConnectionIsNoticed) {
    c_->exec("INSERT INTO T VALUES ('program')");
    c_->query("PRAGMA wal_checkpoint(TRUNCATE)");
    // Someone removes the journal files while the program holds them; another program then
    // makes new ones and writes there.
    ASSERT_EQ(::unlink((path_ + "-wal").c_str()), 0);
    ASSERT_EQ(::unlink((path_ + "-shm").c_str()), 0);
    EXPECT_EQ(test::SqlitePeer(path_,
                               "PRAGMA journal_mode; INSERT INTO T VALUES ('peer'); SELECT count(*) FROM T;"),
              "wal\n2\n");

    EXPECT_EQ(rows(*c_), "program\npeer\n");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NE(log()[0].find("-wal was deleted or replaced"), std::string::npos) << log()[0];
    c_->exec("INSERT INTO T VALUES ('program after')");
    EXPECT_EQ(test::SqlitePeer(path_, "SELECT count(*) FROM T;"), "3\n");
}

TEST_F(DbLockTest, EveryConnectionOfTheProcessStartsAfreshOnce) {
    // The services hold a connection per worker thread: SQLite keeps the locks of all of
    // them in one record per file, so they must all let go before one opens again.
    auto worker = base_.connect();
    std::thread([&] { worker->exec("INSERT INTO T VALUES ('worker')"); }).join();
    SniffAndClose(path_);
    SniffAndClose(path_ + "-shm");
    ASSERT_EQ(LocksHeld(path_), 0);

    EXPECT_EQ(rows(*c_), "worker\n");
    EXPECT_GT(LocksHeld(path_), 0);
    EXPECT_GT(LocksHeld(path_ + "-shm"), 0);
    std::thread([&] { worker->exec("INSERT INTO T VALUES ('worker again')"); }).join();
    EXPECT_TRUE(worker->isOpen());
    EXPECT_EQ(test::SqlitePeer(path_, "SELECT Who FROM T ORDER BY rowid;"), "worker\nworker again\n");
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(DbLockTest, NoConnectionOpensAgainBesideOneStillInATransactionFromBeforeTheLoss) {
    // SQLite keeps one record of the file's locks per process: a connection opened while
    // one from before the loss is still open would take that record, which believes the
    // lost locks held, and keep it after the old one has gone. So the others wait for the
    // transaction to end, and give up after their busy time as a lost connection.
    db::ConnectionDef quick = base_.def();
    quick.commandTimeoutSec = 1;
    auto reader = db::Connection::Open(quick);
    auto other = db::Connection::Open(quick);
    c_->exec("INSERT INTO T VALUES ('program')");
    reader->exec("BEGIN");
    EXPECT_EQ(rows(*reader), "program\n");
    SniffAndClose(path_);
    ASSERT_EQ(LocksHeld(path_), 0);

    try {
        rows(*other);
        ADD_FAILURE() << "opened beside a connection from before the loss";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.kind(), db::DbError::Kind::ConnectionLost) << e.what();
    }
    reader->exec("COMMIT");

    EXPECT_EQ(rows(*other), "program\n");
    EXPECT_GT(LocksHeld(path_), 0);
    EXPECT_GT(LocksHeld(path_ + "-shm"), 0);
    const ino_t wal = FileInode(path_ + "-wal");
    EXPECT_EQ(test::SqlitePeer(path_, "INSERT INTO T VALUES ('peer');"), "");
    EXPECT_EQ(FileInode(path_ + "-wal"), wal);
    EXPECT_EQ(rows(*reader), "program\npeer\n");
    EXPECT_EQ(rows(*c_), "program\npeer\n");
    EXPECT_EQ(log().size(), 1u) << ::testing::PrintToString(log());
}

TEST_F(DbLockTest, TheDatabasesFilesAreKnownWithoutOpeningThem) {
    c_->exec("INSERT INTO T VALUES ('program')");
    EXPECT_TRUE(db::IsOpenDatabaseFile(path_));
    EXPECT_TRUE(db::IsOpenDatabaseFile(path_ + "-wal"));
    EXPECT_TRUE(db::IsOpenDatabaseFile(path_ + "-shm"));
    const std::string link = path_ + ".link";
    ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
    EXPECT_TRUE(db::IsOpenDatabaseFile(link));
    const std::string other = path_ + ".copy";
    std::ofstream(other) << "x";
    EXPECT_FALSE(db::IsOpenDatabaseFile(other));
    EXPECT_FALSE(db::IsOpenDatabaseFile(path_ + ".missing"));
    EXPECT_GT(LocksHeld(path_), 0) << "asking opens nothing";
    ::unlink(link.c_str());
    ::unlink(other.c_str());
}

// A writer is given a name as the user typed it: relative to the working folder, through
// links (dangling ones, whose target the write would create), or of a companion SQLite has
// not made (yet, or any more). Each of them is the database's.
TEST_F(DbLockTest, ANameOfTheDatabaseIsKnownHoweverItIsWritten) {
    c_->exec("INSERT INTO T VALUES ('program')");
    const std::filesystem::path db(path_);
    const std::filesystem::path folder = db.parent_path();
    const std::string base = db.filename().string();
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::current_path(folder / "sub");
    const std::string dangling = (folder / "to-journal").string();
    ASSERT_EQ(::symlink((path_ + "-journal").c_str(), dangling.c_str()), 0);
    const std::string folderLink = (folder / "same").string();
    ASSERT_EQ(::symlink(folder.c_str(), folderLink.c_str()), 0);
    const struct {
        std::string name;
        bool database;
    } cases[] = {
        {"../" + base, true},
        {"./../" + base + "-wal", true},
        {"../sub/../" + base + "-journal", true},
        {dangling, true},
        {folderLink + "/" + base + "-journal", true},
        {folderLink + "/" + base, true},
        {"../" + base + ".sql", false},
        {base, false},
        {"../other.db-journal", false},
    };
    for (const auto& c : cases) EXPECT_EQ(db::IsOpenDatabaseFile(c.name), c.database) << c.name;
    std::filesystem::current_path(was);
    ::unlink(dangling.c_str());
    ::unlink(folderLink.c_str());
    std::filesystem::remove(folder / "sub");
    EXPECT_FALSE(std::filesystem::exists(path_ + "-journal")) << "asking makes nothing";
}

}  // namespace
