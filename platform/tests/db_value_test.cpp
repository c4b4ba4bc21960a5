/*
 * Checks the in-memory side of the database layer: how values convert, how dates are parsed, how a
 * recordset finds columns and rows, how a call is written to the log, and how connection texts are
 * read. No connection is opened, and the tests share no state, so they can run in any order.
 * Values go into a Recordset or Call by hand and come back through the same accessors that callers
 * use. A filled recordset is put on a row with first() before its columns are read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <type_traits>

#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "platform/db/names.h"
#include "platform/db/recordset.h"
#include "platform/db/same_value.h"
#include "platform/db/value.h"

using namespace dorvik::db;

// Reading a null does not throw, so a 0 from asInt() may be a stored zero or a null. A caller that
// must tell them apart asks isNull(), or asOptionalDateTime() for dates.
TEST(ValueTest, NullReadsAsTheEmptyValueOfEachType) {
    Value v;
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.asInt(), 0);
    EXPECT_EQ(v.asDouble(), 0.0);
    EXPECT_FALSE(v.asBool());
    EXPECT_EQ(v.asText(), "");
    EXPECT_EQ(v.asCurrency(), Currency{0});
    EXPECT_EQ(v.asDateTime(), DateTime{});
    EXPECT_FALSE(v.asOptionalDateTime().has_value());
    EXPECT_EQ(v.asBlob().bytes, "");
}

TEST(ValueTest, ConversionsBetweenTypes) {
    struct Case {
        Value v;
        long long i;
        double d;
        bool b;
        std::string text;
    };
    // Currency counts ten-thousandths: 125000 is 12.5. Halves round away from zero, so 2.5 gives 3
    // and 12.5 gives 13, where rounding to even would give 2 and 12. Text "true" is true as a bool
    // yet 0 as a number, so asBool() on text cannot be just asInt() != 0.
    const Case cases[] = {
        {Value(42), 42, 42.0, true, "42"},
        {Value(0), 0, 0.0, false, "0"},
        {Value(-7), -7, -7.0, true, "-7"},
        {Value(2.5), 3, 2.5, true, "2.5"},  // rounds to nearest
        {Value("12"), 12, 12.0, true, "12"},
        {Value("3,75"), 4, 3.75, true, "3,75"},  // a comma is a decimal point
        {Value("abc"), 0, 0.0, false, "abc"},
        {Value("true"), 0, 0.0, true, "true"},
        {Value(true), 1, 1.0, true, "1"},
        {Value(Currency{125000}), 13, 12.5, true, "12.5"},
        {Value(Currency{-30001}), -3, -3.0001, true, "-3.0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.v.asInt(), c.i);
        EXPECT_DOUBLE_EQ(c.v.asDouble(), c.d);
        EXPECT_EQ(c.v.asBool(), c.b);
        EXPECT_EQ(c.v.asText(), c.text);
    }
}

TEST(ValueTest, DateTimeCivilRoundTripAndParsing) {
    DateTime d = DateTime::FromCivil(2026, 12, 14, 23, 59, 59);
    EXPECT_EQ(d.ToString(), "2026-12-14 23:59:59");
    EXPECT_EQ(DateTime::Parse("2026-12-14 23:59:59"), d);
    // A fraction and a zone offset are accepted and dropped: "+03" does not shift the hour, so the
    // result is still 23:59:59.
    EXPECT_EQ(DateTime::Parse("2026-12-14T23:59:59.123"), d);
    EXPECT_EQ(DateTime::Parse("2026-12-14 23:59:59+03"), d);
    EXPECT_EQ(DateTime::Parse("2024-02-29"), DateTime::FromCivil(2024, 2, 29));
    EXPECT_EQ(DateTime::FromCivil(1899, 12, 30).ToString(), "1899-12-30 00:00:00");
    // The databases' own shape is read digit by digit and any other the general way: the
    // two must agree at their border.
    const struct {
        const char* text;
        // No value means the text must be refused. An offset may follow a bare date, but a
        // fraction needs seconds before it. Second 60 is accepted and must equal whatever
        // FromCivil makes of 60, while hour 24 is refused.
        std::optional<DateTime> when;
    } shapes[] = {
        {"2026-12-14T23:59:59Z", d},
        {"2026-12-14 23:59:59-05", d},
        {"2026-12-14 23:59:59.", d},
        {"2026-12-14 7:05:09", DateTime::FromCivil(2026, 12, 14, 7, 5, 9)},
        {"2026-12-14 07:05", DateTime::FromCivil(2026, 12, 14, 7, 5, 0)},
        {"2026-12-14+03", DateTime::FromCivil(2026, 12, 14)},
        {"2026-12-14 23:59:60", DateTime::FromCivil(2026, 12, 14, 23, 59, 60)},
        {"2026-12-14 23:59:591", std::nullopt},
        {"2026-12-14 23:59.5", std::nullopt},
        {"2026-12-14.5", std::nullopt},
        {"2026-12-14 23:5x:59", std::nullopt},
        {"2026-12-14 24:00:00", std::nullopt},
        {"2026-00-14 10:00:00", std::nullopt},
        {"2026-12-32", std::nullopt},
    };
    for (const auto& shape : shapes) EXPECT_EQ(DateTime::Parse(shape.text), shape.when) << shape.text;
    for (const char* bad : {"", "yesterday", "2026-13-01", "2026-12-14 25:00", "2026-12-14x"}) {
        EXPECT_FALSE(DateTime::Parse(bad).has_value()) << bad;
    }
    EXPECT_EQ(Value("2026-01-02 03:04:05").asDateTime(), DateTime::FromCivil(2026, 1, 2, 3, 4, 5));
}

// Two nulls count as the same here, unlike in SQL, but a null differs from 0 even though asInt()
// reads both as 0. Currency{50000} is 5.0000 and so equals the integer 5.
TEST(ValueTest, SameValueComparesNumbersAcrossTypes) {
    EXPECT_TRUE(SameValue(Value(5), Value(5.0)));
    EXPECT_TRUE(SameValue(Value(5), Value(Currency{50000})));
    EXPECT_FALSE(SameValue(Value(5), Value(6)));
    EXPECT_TRUE(SameValue(Value(), Value()));
    EXPECT_FALSE(SameValue(Value(), Value(0)));
    EXPECT_TRUE(SameValue(Value("x"), Value("x")));
}

TEST(RecordsetTest, ColumnsAreFoundWithoutRegardToCase) {
    Recordset rs({"UniKey", "MessageName"});
    rs.addRow({Value(1), Value("A")});
    rs.addRow({Value(2), Value("B")});
    rs.first();
    EXPECT_EQ(rs["unikey"].asInt(), 1);
    EXPECT_EQ(rs["MESSAGENAME"].asText(), "A");
    // The index operator throws on an unknown column, while value() answers null, for callers to
    // whom the column is optional.
    EXPECT_THROW(rs["Missing"], DbError);
    EXPECT_TRUE(rs.value("Missing").isNull());
}

// A loader asks the columns of each row in its own order; the search for one starts where the
// last was found, which must change nothing of what is found, in whatever order they are asked.
TEST(RecordsetTest, ColumnsAskedInAnyOrderAreFoundAndARepeatedNameFindsItsFirst) {
    Recordset rs({"A", "B", "C", "D"});
    rs.addRow({Value(1), Value(2), Value(3), Value(4)});
    rs.first();
    for (const char* order : {"abcd", "dcba", "cadb", "bbdd", "dadada"}) {
        // The row holds 1 to 4 under A to D, so the letter gives the expected value: 'c' - 'a' + 1
        // is 3.
        for (const char* c = order; *c; ++c) EXPECT_EQ(rs[std::string(1, *c)].asInt(), *c - 'a' + 1) << order;
    }
    EXPECT_EQ(rs.columnIndex("E"), -1);
    // A search that found nothing must not spoil the starting place of the next one.
    EXPECT_EQ(rs["d"].asInt(), 4);

    // A join's two keys under one name: the first is the one read, asked before or after
    // the other columns.
    Recordset join({"UniKey", "Name", "unikey"});
    join.addRow({Value(1), Value("x"), Value(2)});
    join.first();
    for (const char* c : {"Name", "UniKey", "UNIKEY", "Name", "unikey"}) {
        // Reading "Name" moves the starting place past the first key. A search that simply went on
        // from there would meet the third column, "unikey", and return 2 instead of 1.
        if (SameName(c, "UniKey")) {
            EXPECT_EQ(join[c].asInt(), 1) << c;
        }
    }
    EXPECT_EQ(join.columnIndex("unikey"), 0);

    // A std::vector that grows copies its elements when their move may throw, so losing noexcept
    // here would make it copy whole recordsets.
    static_assert(std::is_nothrow_move_constructible_v<Recordset>);
    // A copy searches as its original does.
    Recordset copy = rs;
    copy.first();
    EXPECT_EQ(copy["b"].asInt(), 2);
    EXPECT_EQ(copy["a"].asInt(), 1);
}

TEST(RecordsetTest, CursorMovesAndLocate) {
    Recordset rs({"UniKey"});
    for (int i = 1; i <= 3; ++i) rs.addRow({Value(i * 10)});
    rs.first();
    int seen = 0;
    for (; !rs.eof(); rs.next()) seen += rs["UniKey"].asInt32();
    EXPECT_EQ(seen, 60);
    EXPECT_THROW(rs["UniKey"], DbError);  // past the last row
    rs.last();
    EXPECT_EQ(rs["UniKey"].asInt(), 30);
    // The cursor stands on the last row, 30, and 20 lies before it, so locate() must not search
    // only forward from the cursor.
    EXPECT_TRUE(rs.locate("unikey", Value(20)));
    EXPECT_EQ(rs["UniKey"].asInt(), 20);
    EXPECT_FALSE(rs.locate("unikey", Value(99)));
    EXPECT_EQ(rs["UniKey"].asInt(), 20);  // stays put
    Recordset empty({"UniKey"});
    EXPECT_TRUE(empty.eof());
}

// Two operation codes of the procedure the log text names; which ones does not matter.
enum LoggedCode : int { StateCode = 23, OtherCode = 24 };

TEST(CallTest, LogTextBindsValuesAndHidesPasswords) {
    Call c("P_Drivers_Actions");
    c.set("@R", StateCode).set("Zakaz", 5).set("@Text", "it's; \\ \"x\"").set("@Empty", Value());
    c.set("@Password", "secret").out("@UniKey");
    // Parameters appear in the order they were set. A single quote is doubled as in SQL, while
    // backslashes and double quotes stay as they are.
    EXPECT_EQ(c.text(),
              "EXEC [dbo].[P_Drivers_Actions] @R=23, @Zakaz=5, @Text='it''s; \\ \"x\"', @Empty=NULL, "
              "@Password='***', @UniKey=NULL OUTPUT");
    c.set("r", OtherCode);  // same parameter, any spelling
    EXPECT_EQ(c.get("@R").asInt(), 24);
    // Setting "r" replaced the value of "@R" instead of adding a seventh parameter.
    EXPECT_EQ(c.params().size(), 6u);

    // What pays or logs in like a password is hidden too; keys and promotion numbers are not.
    Call codes("P_X");
    codes.set("@PIN", "1234")
        .set("@Code", "1234-5678")
        .set("@Word1", "493817")
        .set("@CardNumber", "7712345")
        .set("@JPassword", "x")
        .set("@WEBPwd", "y")
        .set("@Card", 12)
        .set("@PROMOCODE", 3)
        .set("@Word2", Value());
    // A null prints as NULL, without stars. @PROMOCODE stays readable although it ends like the
    // hidden @Code.
    EXPECT_EQ(codes.text(),
              "EXEC [dbo].[P_X] @PIN='***', @Code='***', @Word1='***', @CardNumber='***', @JPassword='***', "
              "@WEBPwd='***', @Card=12, @PROMOCODE=3, @Word2=NULL");
}

TEST(ConnectionDefTest, ParsesConnectionTexts) {
    auto d = ConnectionDef::Parse(
        "Provider=PostgreSQL;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=dorvik;"
        "Data Source=db.local:5433");
    EXPECT_EQ(d.provider, "PostgreSQL");
    EXPECT_EQ(d.user, "sa");
    EXPECT_EQ(d.catalog, "dorvik");
    EXPECT_EQ(d.dataSource, "db.local:5433");
    EXPECT_EQ(d.backend(), Backend::PostgreSQL);
    // text() leaves out the password together with its key.
    EXPECT_EQ(d.text().find("Password"), std::string::npos);

    // Quotes keep a semicolon inside a value; without them the password would end at "a".
    auto q = ConnectionDef::Parse("Provider=SQLite;Password='a;b';Data Source=\"/var/lib/dorvik/x.db\"");
    EXPECT_EQ(q.password, "a;b");
    EXPECT_EQ(q.sqlitePath(), "/var/lib/dorvik/x.db");

    auto local = ConnectionDef::Parse("Provider=sqlite;Data Source=localhost;Initial Catalog=office");
    // With localhost as the source, the file name comes from the catalog: "office" becomes
    // "office.db". The provider's case does not matter.
    EXPECT_EQ(local.sqlitePath(), "office.db");
    EXPECT_THROW(ConnectionDef::Parse("Provider=SQLOLEDB.1;Data Source=x").backend(), DbError);
}

TEST(ConnectionDefTest, ReadsUtf16UdlFiles) {
    std::string path = ::testing::TempDir() + "/dorvik_test.udl";
    std::u16string text =
        u"[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
        u"Provider=SQLite;Data Source=/tmp/база.db\r\n";
    std::ofstream f(path, std::ios::binary);
    // FF FE is the byte order mark of little-endian UTF-16, so each unit below goes out low byte
    // first: U+0431 becomes 31 04.
    f.put(static_cast<char>(0xFF));
    f.put(static_cast<char>(0xFE));
    for (char16_t ch : text) {
        f.put(static_cast<char>(ch & 0xFF));
        f.put(static_cast<char>(ch >> 8));
    }
    // Closing flushes the buffered bytes; read earlier, the file could be empty or cut short.
    f.close();
    auto d = ConnectionDef::FromUdlFile(path);
    EXPECT_EQ(d.provider, "SQLite");
    EXPECT_EQ(d.dataSource, "/tmp/база.db");
    EXPECT_THROW(ConnectionDef::FromUdlFile(path + ".missing"), DbError);
}
