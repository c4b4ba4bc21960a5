// The same calls against both backends: what a procedure or query gives must not depend
// on where the office keeps its database.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "database/testsupport/testdb.h"
#include "platform/db/backends.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/schema.h"

using namespace dorvik;
using db::Value;

namespace {

// The operation codes of the tests' own procedure below.
enum EchoCode : int {
    Store = 1,          // the text and values stored, the new key and row given back
    StoreThenFail = 2,  // a row written, then the call refused
    NoSuchCode = 99,    // a code the procedure does not know
};

// A procedure of the tests' own: stores a text and a few typed values, gives the new key
// and the stored row back.
void EchoBody(db::ProcContext& p) {
    switch (p.R()) {
        case Store: {
            // RETURNING hands the new key back from the INSERT itself, so no second query has to
            // guess which row was added.
            db::Recordset rs = p.db.query(
                "INSERT INTO TEST_ECHO (Txt, Num, Money, Stamp) VALUES (?, ?, ?, ?) RETURNING UniKey",
                {p.in("@Text"), p.in("@Num"), p.in("@Money"), p.in("@Stamp")});
            p.setOut("@UniKey", rs["UniKey"]);
            p.setOut("@ret", Value(1));
            // The row is read back by its key, so the caller compares what the database stored and
            // not the values it sent.
            p.setResult(p.db.query("SELECT * FROM TEST_ECHO WHERE UniKey = ?", {rs["UniKey"]}));
            return;
        }
        case StoreThenFail:
            // The row has to be written before the throw: the tests then look whether the failed
            // call took it back.
            p.db.exec("INSERT INTO TEST_ECHO (Txt) VALUES (?)", {p.in("@Text")});
            throw db::DbError("refused after writing");
        default:
            p.unknownCode();
    }
}

// A static object, so the procedure is registered before main runs any test. The declared names
// are what a call may set: @Txet, which is not among them, is refused. Both codes that insert are
// listed under writes.
const db::RegisterProcedure reg{{"P_TestEcho",
                                 {{"@R", db::Type::Int},
                                  {"@Text", db::Type::Text},
                                  {"@Num", db::Type::Int},
                                  {"@Money", db::Type::Currency},
                                  {"@Stamp", db::Type::DateTime},
                                  {"@UniKey", db::Type::Int, db::Direction::Out},
                                  {"@ret", db::Type::Int, db::Direction::Out}},
                                 EchoBody,
                                 db::Codes{.writes = {Store, StoreThenFail}}}};

// The words with @ are placeholders for column types, not parameters, so the text goes through
// TranslateSchema for the backend in use before it is run.
const char* kEchoTable =
    "CREATE TABLE TEST_ECHO (UniKey @KEY, Txt TEXT, Num BIGINT, Money @MONEY, Stamp @DATETIME, "
    "Flag @BIT, Ratio @FLOAT, Data @BLOB);";

// Each test gets a test database of its own with an empty TEST_ECHO, so the row counts and keys in
// the tests start from nothing.
class BackendTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        c = tdb->connect();
        c->execScript(db::TranslateSchema(kEchoTable, c->backend()));
    }
    // Declared before the connection: members are destroyed in reverse order, so the connection
    // goes first and the database it uses after it.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(BackendTest, UndeclaredParameterFailsWithAClearMessage) {
    db::Call call("P_TestEcho");
    call.set("@R", Store).set("@Txet", "typo");
    // Caught by hand instead of with EXPECT_THROW because the exact message is compared too.
    try {
        c->execute(call);
        FAIL() << "the call ran";
    } catch (const db::DbError& e) {
        EXPECT_STREQ(e.what(), "@Txet is not a parameter for procedure P_TestEcho.");
    }
    // The code was Store, so a body that had run would have left a row; zero shows that the
    // misspelt name stopped the call without a trace.
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM TEST_ECHO")["n"].asInt(), 0);

    db::Call missing("P_NoSuchThing");
    EXPECT_THROW(c->execute(missing), db::DbError);
    db::Call badCode("P_TestEcho");
    // The procedure exists here and the parameter is declared; the refusal has to come from the
    // default branch of EchoBody.
    badCode.set("@R", NoSuchCode);
    EXPECT_THROW(c->execute(badCode), db::DbError);
}

TEST_P(BackendTest, OutputParametersComeBack) {
    db::Call call("P_TestEcho");
    call.set("@R", Store).set("@Text", "a").out("@UniKey");
    db::Recordset rs = c->open(call);
    EXPECT_GT(call.get("@UniKey").asInt(), 0);
    EXPECT_EQ(call.get("@ret").asInt(), 1);  // declared output, not named by the caller
    ASSERT_FALSE(rs.empty());
    // The column is UniKey in the table and is asked for in lower case: column names are found
    // without regard to case.
    EXPECT_EQ(rs["unikey"].asInt(), call.get("@UniKey").asInt());

    db::Call second("P_TestEcho");
    second.set("@R", Store).set("@Text", "b");
    c->execute(second);
    // Nothing else inserts between the two calls, so the second key is the first plus one.
    EXPECT_EQ(second.get("@UniKey").asInt(), call.get("@UniKey").asInt() + 1);
}

TEST_P(BackendTest, TextsRoundTripUnchanged) {
    // Each text aims at another way to spoil a value: quotes that end a literal, backslashes and
    // placeholder look-alikes, Cyrillic, an empty text that must not fail to compare as empty,
    // control characters, and characters of three and four bytes in UTF-8.
    const std::string texts[] = {
        "it's a \"quoted\" text; DROP TABLE TEST_ECHO; --",
        "back\\slash \\' \\\\ and ? and $1 and %s",
        "Улица Ленина, д. 5 «Ёлка» №7",
        "",
        "tab\tnew\r\nline",
        "emoji 🚕 and 中文",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        db::Call call("P_TestEcho");
        call.set("@R", Store).set("@Text", t);
        db::Recordset rs = c->open(call);
        EXPECT_EQ(rs["Txt"].asText(), t);
        // Read a second time with a plain query, which also passes the output parameter on as an
        // argument.
        EXPECT_EQ(
            c->query("SELECT Txt FROM TEST_ECHO WHERE UniKey = ?", {call.get("@UniKey")})["Txt"].asText(), t);
    }
    // One row for each entry of texts, so the number changes with the list. It also shows that the
    // DROP TABLE in the first text was stored and not run.
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM TEST_ECHO")["n"].asInt(), 6);
}

TEST_P(BackendTest, TypedValuesRoundTrip) {
    // Currency counts ten-thousandths: 1234567 is 123.4567, which uses all four decimals.
    // 2147483647 is the largest signed 32-bit number.
    db::DateTime stamp = db::DateTime::FromCivil(2026, 12, 14, 23, 59, 58);
    db::Call call("P_TestEcho");
    call.set("@R", Store)
        .set("@Text", "x")
        .set("@Num", 2147483647)
        .set("@Money", db::Currency{1234567})
        .set("@Stamp", stamp);
    db::Recordset rs = c->open(call);
    EXPECT_EQ(rs["Num"].asInt(), 2147483647);
    EXPECT_EQ(rs["Money"].asCurrency(), db::Currency{1234567});
    // Equal values are not enough: the column must also come back as money, and Stamp below as a
    // date, whatever type the backend keeps them in.
    EXPECT_EQ(rs["Money"].type(), db::Type::Currency);
    EXPECT_EQ(rs["Stamp"].asDateTime(), stamp);
    EXPECT_EQ(rs["Stamp"].type(), db::Type::DateTime);

    // The blob's length of 3 is given because its first byte is zero, where a plain C string would
    // end. 0.125 is exact in binary, and 9000000000 does not fit into 32 bits.
    c->exec("INSERT INTO TEST_ECHO (Flag, Ratio, Data, Num) VALUES (?, ?, ?, ?)",
            {Value(true), Value(0.125), Value(db::Blob{std::string("\0\x01\xff", 3)}), Value(9000000000LL)});
    // The row stored through the procedure has no Data, so the condition leaves just the second
    // row.
    db::Recordset r2 = c->query("SELECT Flag, Ratio, Data, Num FROM TEST_ECHO WHERE Data IS NOT NULL");
    EXPECT_TRUE(r2["Flag"].asBool());
    EXPECT_DOUBLE_EQ(r2["Ratio"].asDouble(), 0.125);
    EXPECT_EQ(r2["Data"].asBlob().bytes, std::string("\0\x01\xff", 3));
    EXPECT_EQ(r2["Num"].asInt(), 9000000000LL);
}

TEST_P(BackendTest, NullColumnsFollowTheReadingRules) {
    c->exec("INSERT INTO TEST_ECHO (Txt) VALUES (NULL)");
    db::Recordset rs = c->query("SELECT Txt, Num, Money, Stamp, Flag, Ratio, Data FROM TEST_ECHO");
    // A NULL reads as 0, empty text or false whatever the column's type; isNull is what tells it
    // from a stored zero or empty text.
    for (const char* col : {"Txt", "Num", "Money", "Stamp", "Flag", "Ratio", "Data"}) {
        SCOPED_TRACE(col);
        EXPECT_TRUE(rs[col].isNull());
        EXPECT_EQ(rs[col].asInt(), 0);
        EXPECT_EQ(rs[col].asText(), "");
        EXPECT_FALSE(rs[col].asBool());
    }
}

TEST_P(BackendTest, AFailingProcedureLeavesNoWrites) {
    db::Call call("P_TestEcho");
    call.set("@R", StoreThenFail).set("@Text", "half done");
    EXPECT_THROW(c->execute(call), db::DbError);
    // StoreThenFail inserts before it throws, so a count of zero means that the insert was rolled
    // back.
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM TEST_ECHO")["n"].asInt(), 0);
    // The connection is still usable afterwards.
    db::Call ok("P_TestEcho");
    ok.set("@R", Store).set("@Text", "fine");
    c->execute(ok);
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM TEST_ECHO")["n"].asInt(), 1);
}

TEST_P(BackendTest, CyrillicMatchesWithoutRegardToCase) {
    for (const char* t : {"Улица ЛЕНИНА", "ёлочная", "Main Street"})
        c->exec("INSERT INTO TEST_ECHO (Txt) VALUES (?)", {Value(t)});
    struct Case {
        const char* pattern;
        long long count;
    };
    // Text and pattern both go through ulower, so either side may hold the capitals: ЁЛОЧ% finds
    // ёлочная, and %ленина% finds ЛЕНИНА. No stored text has a ж, so the last pattern must find
    // nothing.
    for (const Case& k : {Case{"%ленина%", 1}, Case{"ЁЛОЧ%", 1}, Case{"%STREET", 1},
                          Case{"%улица ленина%", 1}, Case{"%ж%", 0}}) {
        SCOPED_TRACE(k.pattern);
        EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM TEST_ECHO WHERE ulower(Txt) LIKE ulower(?)",
                           {Value(k.pattern)})["n"]
                      .asInt(),
                  k.count);
    }
}

TEST_P(BackendTest, SchemaIsAppliedOnceAndRecordedInDbver) {
    const int level = db::SchemaLevel(*c);
    EXPECT_GE(level, 1);
    db::Recordset ver = c->query("SELECT * FROM DBVER ORDER BY LASTUPDATE");
    // A new test database already carries the schema, recorded as a single row.
    ASSERT_EQ(ver.recordCount(), 1u);
    ver.last();
    EXPECT_EQ(ver["DBVER"].asInt32(), level);
    EXPECT_FALSE(ver["ProductVersion"].asText().empty());

    // A file already applied is not run again, and a run with nothing to do adds no row.
    db::SchemaFile again{1, "001_again.sql", "CREATE TABLE SHOULD_NOT_EXIST (x INTEGER);"};
    // The result is the number of files applied. Level 1 is already recorded, so the file is
    // skipped, whatever its name or text.
    EXPECT_EQ(db::ApplySchema(*c, {again}, "9.9.9"), 0);
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM DBVER")["n"].asInt(), 1);

    // Files written side by side: a lower level that arrives later is still applied.
    db::SchemaFile high{9000, "9000_high.sql", "CREATE TABLE HIGH_LEVEL (x INTEGER);"};
    db::SchemaFile low{8000, "8000_low.sql", "CREATE TABLE LOW_LEVEL (x INTEGER);"};
    EXPECT_EQ(db::ApplySchema(*c, {high}, "9.9.9"), 1);
    // 9000 is skipped as done and 8000 is run, which gives 1. A check against the highest level
    // alone would have passed over 8000 for good.
    EXPECT_EQ(db::ApplySchema(*c, {high, low}, "9.9.9"), 1);
    // The level is the highest one applied, not the latest: 8000 came after 9000 and does not
    // lower it.
    EXPECT_EQ(db::SchemaLevel(*c), 9000);
    EXPECT_NO_THROW(c->query("SELECT x FROM LOW_LEVEL"));
    // Runs this close together can share a LASTUPDATE, so the key decides which row is last.
    ver = c->query("SELECT * FROM DBVER ORDER BY LASTUPDATE, UniKey");
    ver.last();
    EXPECT_EQ(ver["DBVER"].asText(), "9000");
    EXPECT_EQ(ver["ProductVersion"].asText(), "9.9.9");

    // A failing file names itself and leaves nothing behind.
    db::SchemaFile broken{9001, "9001_broken.sql",
                          "CREATE TABLE HALF (x INTEGER); CREATE TABLE HALF (x INTEGER);"};
    // The first CREATE TABLE succeeds and the second fails on the same name, so the file breaks
    // with half its work done. HALF must be gone afterwards and the level still 9000.
    try {
        db::ApplySchema(*c, {broken}, "9.9.9");
        FAIL() << "a broken file was applied";
    } catch (const db::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("9001_broken.sql"), std::string::npos);
    }
    EXPECT_EQ(db::SchemaLevel(*c), 9000);
    EXPECT_THROW(c->query("SELECT x FROM HALF"), db::DbError);
}

TEST_P(BackendTest, TwoConnectionsWriteConcurrently) {
    // Each thread opens its own connection. An error that leaves the worker is caught nowhere in
    // the thread and ends the whole test program, so a write that meets the other connection's
    // lock has to wait and not fail.
    auto worker = [this](int from) {
        auto own = tdb->connect();
        for (int i = 0; i < 100; ++i) {
            db::Call call("P_TestEcho");
            call.set("@R", Store).set("@Num", from + i);
            own->execute(call);
        }
    };
    std::thread a(worker, 0), b(worker, 1000);
    a.join();
    b.join();
    // The ranges 0 to 99 and 1000 to 1099 do not overlap, so 200 different numbers mean that no
    // write was lost.
    EXPECT_EQ(c->query("SELECT COUNT(DISTINCT Num) AS n FROM TEST_ECHO")["n"].asInt(), 200);
}

TEST_P(BackendTest, WrongPasswordIsRefusedAtOpen) {
    db::ConnectionDef def = tdb->def();
    // The SQLite database is given a login here first; for another backend def keeps the user it
    // came with, and only the refusals below are checked.
    if (GetParam() == db::Backend::SQLite) {
        db::SqliteSetLogin(*c, "operator", "right pass");
        def.user = "operator";
        def.password = "right pass";
        EXPECT_NO_THROW(db::Connection::Open(def));
        def.user = "OPERATOR";  // logins, like a server's, ignore case
        EXPECT_NO_THROW(db::Connection::Open(def));
    }
    // The user name is still a good one, so it is the password alone that must cause the refusal.
    def.password = "wrong";
    EXPECT_THROW(db::Connection::Open(def), db::DbError);
    def.user = "nobody";
    EXPECT_THROW(db::Connection::Open(def), db::DbError);
}

// Stores the amounts into TEST_ECHO.Money in one transaction, a few hundred rows a statement.
void StoreAmounts(db::Connection& c, const std::vector<db::Currency>& amounts) {
    db::Transaction tx(c);
    // Every row binds one parameter, and databases limit how many a statement may have, so the
    // rows go in packs.
    constexpr std::size_t kPack = 500;
    for (std::size_t at = 0; at < amounts.size(); at += kPack) {
        // The last pack takes what is left: 1200 amounts go as 500, 500 and 200. An empty list
        // runs no INSERT.
        const std::size_t n = std::min(kPack, amounts.size() - at);
        std::string sql = "INSERT INTO TEST_ECHO (Money) VALUES ";
        std::vector<Value> args;
        for (std::size_t i = 0; i < n; ++i) {
            sql += i ? ", (?)" : "(?)";
            args.emplace_back(amounts[at + i]);
        }
        c.exec(sql, args);
    }
    tx.commit();
}

TEST_P(BackendTest, MoneySumsAreExact) {
    // Ten thousand payments of 0.10: binary fractions would miss 1000.00.
    StoreAmounts(*c, std::vector<db::Currency>(10000, db::Currency{1000}));
    db::Recordset rs = c->query("SELECT SUM(Money) AS s, COUNT(*) AS n FROM TEST_ECHO");
    // Currency{1000} is 0.10, so the sum is 10000000 ten-thousandths, or 1000.00.
    EXPECT_EQ(rs["s"].asCurrency(), db::Currency{1000 * 10000});
    // A balance exactly at its limit is at the limit, not a hair below it.
    const Value limit(db::Currency{1000 * 10000});
    // The comparison is made inside the database, against a bound amount. The two checks belong
    // together: a sum slightly too low fails this one, a sum slightly too high fails the next.
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM (SELECT SUM(Money) AS s FROM TEST_ECHO) T WHERE s >= ?",
                       {limit})["n"]
                  .asInt(),
              1);
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM (SELECT SUM(Money) AS s FROM TEST_ECHO) T WHERE s > ?",
                       {limit})["n"]
                  .asInt(),
              0);
}

TEST_P(BackendTest, TwoHundredThousandMixedAmountsSumExactly) {
    // Kopecks to millions, both signs, from a fixed generator so a failure repeats.
    std::vector<db::Currency> amounts;
    // Kept in integers, in the ten-thousandths Currency uses. An amount is below about 10^11 of
    // them, so 200000 add up to some 2 * 10^16 at most, well within 64 bits.
    std::int64_t want = 0;
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i) {
        // A xorshift step. A state of zero would stay zero for ever, so the start value must not
        // be zero.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const std::int64_t scale[] = {100, 10000, 1000000, 100000000, 1000000000};
        // Separate parts of x choose the scale and the amount, so small and large sums mix. The
        // largest possible is 999 + 999999999 kopecks, a little over ten million roubles.
        std::int64_t kopecks =
            static_cast<std::int64_t>(x % 1000) + static_cast<std::int64_t>((x >> 10) % scale[(x >> 40) % 5]);
        // The top four bits give 0 to 15, of which 0, 3, 6, 9, 12 and 15 divide by 3: about six
        // amounts in sixteen are negative.
        if ((x >> 60) % 3 == 0)
            kopecks = -kopecks;
        // One kopeck is 100 ten-thousandths.
        amounts.push_back(db::Currency{kopecks * 100});
        want += kopecks * 100;
    }
    StoreAmounts(*c, amounts);
    EXPECT_EQ(c->query("SELECT SUM(Money) AS s FROM TEST_ECHO")["s"].asCurrency(), db::Currency{want});
    // A sum of integers stays an integer; a sum of plain floats keeps its decimals.
    EXPECT_EQ(c->query("SELECT SUM(Num) AS s FROM (SELECT 2 AS Num UNION ALL SELECT 3) T")["s"].type(),
              db::Type::Int);
    // The sum 1.123457 has more decimals than money keeps; rounded to four it would be 1.1235 and
    // miss the tolerance.
    EXPECT_NEAR(c->query("SELECT SUM(R) AS s FROM (SELECT CAST(0.123456 AS DOUBLE PRECISION) AS R UNION ALL "
                         "SELECT CAST(1.000001 AS DOUBLE PRECISION)) T")["s"]
                    .asDouble(),
                1.123457, 1e-12);
    // In SQL a sum over no rows is NULL, not zero, and exact money sums must keep to that.
    EXPECT_TRUE(c->query("SELECT SUM(Money) AS s FROM TEST_ECHO WHERE 1 = 0")["s"].isNull());
}

// Runs every BackendTest once for each backend listed. The names become part of the test names, so
// googletest needs them unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, BackendTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

TEST(SqliteOpenTest, AMissingFileIsNotCreatedByAnOrdinaryOpen) {
    db::ConnectionDef def;
    def.provider = "SQLite";
    def.dataSource = ::testing::TempDir() + "/dorvik-no-such-file.db";
    // A file left by an earlier run would let the open succeed.
    std::remove(def.dataSource.c_str());
    EXPECT_THROW(db::Connection::Open(def), db::DbError);
    // SQLite's plain open call creates a missing database, so the refusal alone is not enough: no
    // empty file may be left either.
    EXPECT_NE(access(def.dataSource.c_str(), F_OK), 0);
}

TEST(PostgresOpenTest, AnUnreachableServerFailsAndAPendingConnectCanBeCancelled) {
    db::ConnectionDef def;
    def.provider = "PostgreSQL";
    def.dataSource = "127.0.0.1:1";  // nothing listens there
    def.connectTimeoutSec = 2;
    EXPECT_THROW(db::Connection::Open(def), db::DbError);

    // A listener that never answers keeps the connect pending until it is cancelled.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind takes any free one; getsockname then tells which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nobody calls accept, yet the kernel completes the TCP connection from the queue. The client
    // therefore gets through and waits for a server reply that does not come.
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    def.dataSource = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // Twice the 30 seconds allowed below, so a connect that merely timed out cannot pass for a
    // cancelled one.
    def.connectTimeoutSec = 60;
    std::atomic<bool> cancelled{false};
    std::thread stopper([&] {
        // Gives Open time to be waiting already when the flag changes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelled = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(db::Connection::Open(def, [&] { return cancelled.load(); }), db::DbError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Between the thread's start and this join stand EXPECT checks, not ASSERT: leaving the test
    // early would destroy a joinable std::thread, which ends the process.
    stopper.join();
    ::close(fd);
}

}  // namespace

namespace {

TEST(ProcContextTest, SelectOrderKeepsTheCallersSortOrAddsTheListsOwn) {
    test::TestDatabase tdb(db::Backend::SQLite, false);
    auto c = tdb.connect();
    struct Case {
        const char* given;
        const char* expected;
    };
    // The given text is the tail of a WHERE clause. An ORDER BY in it, in capitals or not, leaves
    // it unchanged; without one the list's own order is added at the end, also when the text is
    // empty.
    const Case cases[] = {
        {"", " ORDER BY S.StreetName"},
        {" AND S.isEnabled=1", " AND S.isEnabled=1 ORDER BY S.StreetName"},
        {" AND S.isEnabled=1 ORDER BY S.UniKey DESC", " AND S.isEnabled=1 ORDER BY S.UniKey DESC"},
        {" and s.isEnabled=1 order by s.UniKey", " and s.isEnabled=1 order by s.UniKey"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.given);
        std::vector<db::CallParam> params{{"@SelectOrder", Value(k.given), db::Direction::InOut}};
        std::string name = "P_Test";
        db::ProcContext ctx(*c, name, params);
        EXPECT_EQ(ctx.selectOrder("S.StreetName"), k.expected);
    }
}

}  // namespace
