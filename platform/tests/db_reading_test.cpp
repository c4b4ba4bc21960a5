// Calls that only read against another program's writer, and what a failure says about
// its statement: the layer above decides from it whether a queued write is at fault.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/schema.h"

using namespace dorvik;
using db::Value;

namespace {

// The operation codes of the tests' own procedure below.
enum ReadsCode : int {
    Write = 1,            // a write
    Read = 2,             // a read
    WrongMark = 3,        // marked as reading, yet it writes
    WriteReading = 4,     // a write that reads through a reading code on the way
    ReadThroughRead = 5,  // a read that reads through another reading code
};

void ReadsBody(db::ProcContext& p) {
    switch (p.R()) {
        case Write:
            p.db.exec("INSERT INTO TEST_READS (Txt) VALUES (?)", {p.in("@Txt")});
            return;
        case Read:
            p.setResult(p.db.query("SELECT COUNT(*) AS n FROM TEST_READS"));
            return;
        case WrongMark:  // marked as reading, yet it writes: the mark is wrong
            p.db.exec("INSERT INTO TEST_READS (Txt) VALUES (?)", {p.in("@Txt")});
            return;
        case WriteReading: {  // a write that reads through a reading code of its own on the way
            db::Call inner("P_TestReads");
            inner.set("@R", Read);
            db::Recordset rs = p.db.open(inner);
            p.db.exec("INSERT INTO TEST_READS (Txt) VALUES (?)", {Value(std::to_string(rs["n"].asInt()))});
            return;
        }
        case ReadThroughRead: {  // a read that reads through another reading code
            db::Call inner("P_TestReads");
            inner.set("@R", Read);
            p.setResult(p.db.open(inner));
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_TestReads",
     {{"@R", db::Type::Int}, {"@Txt", db::Type::Text}},
     ReadsBody,
     db::Codes{.reads = {Read, WrongMark, ReadThroughRead}, .writes = {Write, WriteReading}}}};

db::Call Reads(ReadsCode code, const std::string& txt = "") {
    db::Call c("P_TestReads");
    c.set("@R", code).set("@Txt", txt);
    return c;
}

class ReadingTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam(), true, true);
        c = tdb->connect();
        c->execScript(db::TranslateSchema("CREATE TABLE TEST_READS (UniKey @KEY, Txt TEXT);", c->backend()));
    }
    long long Rows() { return c->query("SELECT COUNT(*) AS n FROM TEST_READS")["n"].asInt(); }
    // A second program's connection whose statements give up after a second, so a call
    // that waited for a lock fails instead of passing late.
    std::unique_ptr<db::Connection> Impatient() {
        db::ConnectionDef def = tdb->def();
        def.commandTimeoutSec = 1;
        def.connectTimeoutSec = 1;
        return db::Connection::Open(def);
    }

    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(ReadingTest, AWrongReadingMarkFailsAndLeavesTheConnectionFitForWrites) {
    db::Call wrong = Reads(WrongMark, "must not land");
    EXPECT_THROW(c->execute(wrong), db::DbError);
    EXPECT_EQ(c->transactionDepth(), 0);
    EXPECT_EQ(Rows(), 0);

    // The connection writes again afterwards: the read-only state ended with the call.
    db::Call write = Reads(Write, "a");
    c->execute(write);
    db::Call read = Reads(Read);
    EXPECT_EQ(c->open(read)["n"].asInt(), 1);
    c->exec("INSERT INTO TEST_READS (Txt) VALUES ('plain')");
    EXPECT_EQ(Rows(), 2);

    // Inside a write, a reading call is a part of that write and does not end it; inside a
    // read, it is a part of that read.
    db::Call nested = Reads(WriteReading);
    c->execute(nested);
    EXPECT_EQ(c->query("SELECT Txt FROM TEST_READS ORDER BY UniKey DESC LIMIT 1")["Txt"].asText(), "2");
    db::Call readInRead = Reads(ReadThroughRead);
    EXPECT_EQ(c->open(readInRead)["n"].asInt(), 3);
    EXPECT_EQ(c->transactionDepth(), 0);
    c->exec("INSERT INTO TEST_READS (Txt) VALUES ('after')");
    EXPECT_EQ(Rows(), 4);
}

// Reading calls answer while another program holds a write transaction open, and see
// only what it committed; a write of the same program waits and gives up as busy. (The
// whole catalogue's reading codes are walked in the database tests.)
TEST_P(ReadingTest, ReadingCallsAnswerUnderAnotherProgramsWriteTransaction) {
    auto writer = tdb->connect();
    writer->begin();  // SQLite: BEGIN IMMEDIATE, the write lock held until the end of the test
    writer->exec("INSERT INTO TEST_READS (Txt) VALUES ('uncommitted')");

    auto reader = Impatient();
    for (ReadsCode code : {Read, ReadThroughRead}) {
        db::Call read = Reads(code);
        EXPECT_EQ(reader->open(read)["n"].asInt(), 0) << "@R=" << code;
    }
    EXPECT_EQ(reader->query("SELECT COUNT(*) AS n FROM TEST_READS")["n"].asInt(),
              0);  // not the uncommitted row

    // A write of the same program does wait, and gives up as busy, not as its own fault.
    db::Call write = Reads(Write, "waits");
    try {
        reader->execute(write);
        if (GetParam() == db::Backend::SQLite)
            ADD_FAILURE() << "the write passed another program's write lock";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.kind(), db::DbError::Kind::Busy) << e.what();
        EXPECT_EQ(reader->transactionDepth(), 0);
    }
    writer->commit();
    reader->execute(write);
    EXPECT_EQ(Rows(), GetParam() == db::Backend::SQLite ? 2 : 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadingTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

// A failure tells whether the statement was at fault or the server could not serve it.
TEST(PostgresFailureKindTest, StatementConnectionAndLockFailuresAreToldApart) {
    DORVIK_REQUIRE_BACKEND(db::Backend::PostgreSQL);
    test::TestDatabase tdb(db::Backend::PostgreSQL);
    auto admin = tdb.connect();
    admin->execScript("CREATE TABLE TEST_READS (UniKey SERIAL PRIMARY KEY, Txt TEXT)");

    struct Case {
        const char* what;
        db::DbError::Kind kind;
        std::function<void(db::Connection& victim)> run;
    } cases[] = {
        {"an unknown column", db::DbError::Kind::Statement,
         [](db::Connection& v) { v.query("SELECT nonsense FROM TEST_READS"); }},
        {"a unique key broken", db::DbError::Kind::Statement,
         [](db::Connection& v) {
             v.exec("INSERT INTO TEST_READS (UniKey, Txt) VALUES (1, 'a')");
             v.exec("INSERT INTO TEST_READS (UniKey, Txt) VALUES (1, 'b')");
         }},
        {"a lock another session holds", db::DbError::Kind::Busy,
         [&](db::Connection& v) {
             admin->begin();
             admin->exec("LOCK TABLE TEST_READS IN ACCESS EXCLUSIVE MODE");
             v.exec("SET lock_timeout = 200");
             struct End {
                 db::Connection& a;
                 ~End() { a.rollback(); }
             } end{*admin};
             v.query("SELECT COUNT(*) FROM TEST_READS");
         }},
        {"the session ended by the server", db::DbError::Kind::ConnectionLost,
         [&](db::Connection& v) {
             long long pid = v.query("SELECT pg_backend_pid() AS p")["p"].asInt();
             admin->query("SELECT pg_terminate_backend(?::int)", {Value(pid)});
             v.query("SELECT 1");
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        admin->exec("DELETE FROM TEST_READS");
        auto victim = tdb.connect();
        try {
            k.run(*victim);
            ADD_FAILURE() << "no error";
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.kind(), k.kind) << e.what();
            EXPECT_EQ(e.databaseUnavailable(), k.kind != db::DbError::Kind::Statement);
        }
    }
}

}  // namespace
