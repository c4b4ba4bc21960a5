// The stored procedures and the database tool on both backends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "database/database.h"
#include "database/procedures/codes/P_AddrTool.h"
#include "database/procedures/codes/P_HOUSE.h"
#include "database/procedures/codes/P_LngMessages.h"
#include "database/procedures/codes/Street_up.h"
#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

using namespace dorvik;
using db::Value;

namespace {

// Checks the message, street and house procedures and the settings row on a real database, then
// drives the command-line tool as a child process on SQLite files. The two parameterised fixtures
// build a TestDatabase and a connection in SetUp; their tests write through a procedure or plain
// SQL and read back through another operation or a query. The upgrade test applies the schema in
// two passes, and the desktop's rows have to go in between them. The tool test has no fixture: it
// works in a folder of its own, and its steps rely on the file as the earlier ones left it.
class ProcedureTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        c = tdb->connect();
    }
    // An empty language or name is left out of the call, so the procedure sees an unset parameter
    // and not an empty string. The text is tested with isNull instead, because an empty text is
    // something a caller may want to save.
    db::Recordset Lng(int r, const std::string& lng = "", const std::string& name = "",
                      const Value& text = Value()) {
        db::Call call("P_LngMessages");
        call.set("@R", r);
        if (!lng.empty())
            call.set("@LngKey", lng);
        if (!name.empty())
            call.set("@MessageName", name);
        if (!text.isNull())
            call.set("@MessageText", text);
        return c->open(call);
    }
    // Declared before the connection, so it is destroyed after it: members go in reverse order,
    // and the connection must close before its database is taken away.
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(ProcedureTest, MessageTextsPerLanguage) {
    // The saves give three cases: TEST_IS_BAN has both languages, TEST_ONLY_ENGLISH has one, and
    // TEST_EMPTY_NAME has an empty text. The quotes and the semicolon must come back unchanged.
    Lng(proc::P_LngMessages::Save, "en", "TEST_IS_BAN", Value("You are banned"));
    Lng(proc::P_LngMessages::Save, "ru", "TEST_IS_BAN", Value("Вы заблокированы"));
    Lng(proc::P_LngMessages::Save, "en", "TEST_ONLY_ENGLISH", Value("only \"english\"; here"));
    // A new name starts with an empty text.
    Lng(proc::P_LngMessages::Save, "ru", "TEST_EMPTY_NAME", Value(""));

    // Writing again replaces the text of that language only.
    Lng(proc::P_LngMessages::Save, "ru", "TEST_IS_BAN", Value("Вы заблокированы диспетчером"));

    // TEST_ONLY_ENGLISH is expected here although it has no Russian text: the language passed in
    // does not filter the names.
    db::Recordset names = Lng(proc::P_LngMessages::Names, "ru");
    std::vector<std::string> got;
    // The schema brings the server's own texts; look only at this test's names.
    for (; !names.eof(); names.next()) {
        std::string n = names["MessageName"].asText();
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        if (n.rfind("TEST_", 0) == 0)
            got.push_back(n);
    }
    // The order counts too: the names come back sorted, while they were saved as IS_BAN,
    // ONLY_ENGLISH, EMPTY_NAME.
    EXPECT_EQ(got, (std::vector<std::string>{"TEST_EMPTY_NAME", "TEST_IS_BAN", "TEST_ONLY_ENGLISH"}));

    // Three saves were made under this name, two of them Russian, so two rows prove that the
    // second Russian save replaced the first. The rows come as en, then ru, which is why one
    // next() reaches the Russian text.
    db::Recordset texts = Lng(proc::P_LngMessages::Texts, "", "TEST_IS_BAN");
    ASSERT_EQ(texts.recordCount(), 2u);
    EXPECT_EQ(texts["LngKey"].asText(), "en");
    texts.next();
    EXPECT_EQ(texts["MessageText"].asText(), "Вы заблокированы диспетчером");

    // The server's set: the Russian text where there is one, another language otherwise.
    db::Recordset server = Lng(proc::P_LngMessages::List);
    std::map<std::string, std::string> byName;
    for (; !server.eof(); server.next())
        byName[server["MessageName"].asText()] = server["MessageText"].asText();
    EXPECT_EQ(byName["TEST_IS_BAN"], "Вы заблокированы диспетчером");
    EXPECT_EQ(byName["TEST_ONLY_ENGLISH"], "only \"english\"; here");
    // count() does not insert, whereas operator[] would create the key and hide a missing row.
    EXPECT_EQ(byName.count("TEST_EMPTY_NAME"), 1u);
}

TEST_P(ProcedureTest, MessageWritesAreChecked) {
    // No such language, no name, no such operation.
    EXPECT_THROW(Lng(proc::P_LngMessages::Save, "xx", "NAME", Value("text")), db::DbError);
    // Lng drops the empty name, so this is a call without @MessageName.
    EXPECT_THROW(Lng(proc::P_LngMessages::Save, "ru", "", Value("text")), db::DbError);
    EXPECT_THROW(Lng(77), db::DbError);
    // The refused save for language xx used this name; a row here would mean that the write came
    // before the check.
    EXPECT_EQ(Lng(proc::P_LngMessages::Texts, "", "NAME").recordCount(), 0u);
}

TEST_P(ProcedureTest, TheSettingsRowIsThereWithItsReferenceValues) {
    // The left join keeps the settings row even when its currency matches no measure, so a missing
    // currency shows up in the last check and not as an empty result.
    db::Recordset rs = c->query(
        "SELECT PP.*, MM.MeasureName AS NationalCurrencyStr FROM PROPERTIES PP "
        "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency LIMIT 1");
    ASSERT_FALSE(rs.empty());
    EXPECT_EQ(rs["VOvorezPortRes"].asInt(), 4999);
    EXPECT_EQ(rs["JPortPhotoServer"].asInt(), 4988);
    EXPECT_EQ(rs["JSaveGPSPeriod"].asInt(), 10);
    EXPECT_TRUE(rs["JAutoMsgGetDrv"].asBool());
    EXPECT_FALSE(rs["JJournalLogin"].asBool());
    EXPECT_EQ(rs["NationalCurrencyStr"].asText(), "руб.");
}

// Makes one instance of the tests per backend; the lambda puts the backend's name in the test's
// name in place of an index.
INSTANTIATE_TEST_SUITE_P(Backends, ProcedureTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

// An office whose desktop already keeps streets and houses upgrades to the geography
// names: the desktop's rows and the address utility's must meet in one table each.
class GeographyUpgradeTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        // The second argument is false here because the test body builds the schema itself, in two
        // passes.
        tdb = std::make_unique<test::TestDatabase>(GetParam(), false);
        c = tdb->connect();
    }
    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;
};

TEST_P(GeographyUpgradeTest, EarlierStreetsAndHousesAreReadAndExtendedUnderTheNewNames) {
    // Stopping below level 700 leaves the tables with the names the desktop used, such as
    // StreetName in Streets, which the inserts below depend on.
    std::vector<db::SchemaFile> earlier;
    for (const db::SchemaFile& f : database::SchemaFiles())
        if (f.level < 700)
            earlier.push_back(f);
    db::ApplySchema(*c, earlier, "test");
    c->exec("INSERT INTO GeoRegion (UniKey, RegionName) VALUES (7, 'Заречье')");
    c->exec(
        "INSERT INTO Streets (StreetName, GeoRegion, Patterns, Parity, alternative_name) "
        "VALUES ('Ленина ул.', 7, '1-9', 1, 'улица Ленина')");
    // Selecting from Streets picks up the key the database gave the street. There is one street,
    // so one house goes in.
    c->exec(
        "INSERT INTO HOUSE (Street, HOUSE, ZONE, lat, lon) SELECT UniKey, '5', 3, 55.1, 37.2 FROM Streets");
    // The full list includes the files applied above, so this pass has to add the later ones and
    // keep the rows already there.
    db::ApplySchema(*c, database::SchemaFiles(), "test");

    db::Recordset streets = c->open(db::Call("Street_up").set("@R", proc::Street_up::List));
    ASSERT_EQ(streets.recordCount(), 1u);
    // The same row under the new names: StreetName is read as NAME_STREET, and region key 7 comes
    // back as the region's name.
    EXPECT_EQ(streets["NAME_STREET"].asText(), "Ленина ул.");
    EXPECT_EQ(streets["NameGeoRegion"].asText(), "Заречье");
    EXPECT_EQ(streets["Patterns"].asText(), "1-9");
    EXPECT_EQ(streets["alternative_name"].asText(), "улица Ленина");
    const Value street(streets["UniKey"].asInt());

    // RES tells whether a row was added: 0 for house 5, which the desktop's insert already made,
    // and 1 for house 7.
    auto addHouse = [&](const char* house) {
        return c
            ->open(db::Call("P_AddrTool")
                       .set("@R", proc::P_AddrTool::AddHouse)
                       .set("@Street", street)
                       .set("@House", house))["RES"]
            .asInt();
    };
    EXPECT_EQ(addHouse("5"), 0) << "the desktop's house is the utility's house";
    EXPECT_EQ(addHouse("7"), 1);

    // The street is given as text in another letter case than the stored 'Ленина ул.', so the
    // match must ignore case for Cyrillic letters as well as for ASCII.
    auto houseOf = [&](const char* house) {
        return c->open(db::Call("P_HOUSE")
                           .set("@R", proc::P_HOUSE::Find)
                           .set("@HOUSE", house)
                           .set("@StreetString", "ленина УЛ."));
    };
    db::Recordset five = houseOf("5");
    ASSERT_FALSE(five.empty());
    // Zone 3 and the latitude were written by the desktop's insert alone, so they show that this
    // is the old row and not a second house 5.
    EXPECT_EQ(five["ZONE"].asInt(), 3);
    EXPECT_DOUBLE_EQ(five["lat"].asDouble(), 55.1);
    db::Recordset seven = houseOf("7");
    ASSERT_FALSE(seven.empty()) << "a house the utility adds is one the desktop finds";
    // The utility gave no zone or coordinates for house 7; they read as zero.
    EXPECT_EQ(seven["ZONE"].asInt(), 0);
    EXPECT_EQ(seven["lat"].asDouble(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Backends, GeographyUpgradeTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

// Gives the exit status, or -1 when the command did not exit normally, for instance when a signal
// ended it. -1 lies outside the range of exit statuses, so it cannot pass for success.
int RunCommand(const std::string& cmd) {
    int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(DatabaseToolTest, CreatesUpgradesAndProtectsAnSqliteFile) {
    // The process id keeps test runs going on at the same time apart. Clearing the folder first
    // matters because the first checks need office.db to be absent.
    std::string dir = ::testing::TempDir() + "/dorvik-tool-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string tool = DORVIK_DB_TOOL;
    const std::string file = dir + "/office.db";
    const std::string conn = " --provider SQLite --source '" + file + "'";

    EXPECT_NE(RunCommand(tool + " info" + conn), 0);  // no database yet, and info does not create one
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(RunCommand(tool + " create" + conn), 0);
    ASSERT_EQ(RunCommand(tool + " create" + conn), 0);  // an upgrade with nothing to do

    db::ConnectionDef def;
    def.provider = "SQLite";
    def.dataSource = file;
    auto c = db::Connection::Open(def);
    EXPECT_EQ(database::SchemaLevelOf(*c), database::SchemaFiles().back().level);
    // Still one version row after two creates: the second run added none.
    EXPECT_EQ(c->query("SELECT COUNT(*) AS n FROM DBVER")["n"].asInt(), 1);
    // Closed before the tool, a separate process, changes the file.
    c.reset();

    // Once a login exists the file refuses an open without the right password.
    ASSERT_EQ(RunCommand("echo 'pa ss' | " + tool + " set-login dispatcher" + conn), 0);
    EXPECT_THROW(db::Connection::Open(def), db::DbError);
    def.user = "dispatcher";
    // The password reached the tool through echo, with a space inside and a newline behind it.
    // Opening with this text works if the space was kept and the newline dropped.
    def.password = "pa ss";
    EXPECT_NO_THROW(db::Connection::Open(def));
    EXPECT_NE(RunCommand("DORVIK_DB_PASSWORD=wrong " + tool + " info" + conn + " --user dispatcher"), 0);
    EXPECT_EQ(RunCommand("DORVIK_DB_PASSWORD='pa ss' " + tool + " info" + conn + " --user dispatcher"), 0);

    // The demo office comes with its employees' logins.
    const std::string demoFile = dir + "/demo.db";
    ASSERT_EQ(RunCommand(tool + " create --demo --provider SQLite --source '" + demoFile + "'"), 0);
    db::ConnectionDef demo;
    demo.provider = "SQLite";
    demo.dataSource = demoFile;
    EXPECT_THROW(db::Connection::Open(demo), db::DbError);
    demo.user = "operator";
    demo.password = "operator";
    auto oc = db::Connection::Open(demo);
    EXPECT_GT(oc->query("SELECT COUNT(*) AS n FROM DEMO_APPLIED")["n"].asInt(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
