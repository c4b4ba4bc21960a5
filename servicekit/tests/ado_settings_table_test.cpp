// A service's ini file kept through its table of keys: what a load takes from a present,
// a sparse and a missing file, and what a save writes, in which order and with which mode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "servicekit/settings_table.h"

namespace {

namespace fs = std::filesystem;

// Saves, loads and checks a settings struct through one table that ties ini keys to its members.
// Table() builds that table on its first call and the tests share it, while the values live in the
// Settings object each test passes in. The fixture gives every test a fresh folder and a path in
// it where no file exists yet, so a test decides itself whether Load, Save or Check meets a file.
// What a save wrote is read back as raw bytes and compared as text, so key order and blank lines
// count.
struct Settings : sk::DatabaseSettings {
    int Port = 0;
    bool KeepAlive = false;
    int AdvancedLog = 0;
    std::string locale;
};

using K = sk::IniKeys<Settings>;

const sk::IniTable<Settings>& Table() {
    static const sk::IniTable<Settings> table(
        {{K::Number("MAIN", "Port", &Settings::Port, 4999).Within(0, sk::kMaxPort),
          K::Flag("MAIN", "KeepAlive", &Settings::KeepAlive, true),
          K::Check("MAIN", "AdvancedLog", &Settings::AdvancedLog, 0),
          K::ReadOnly(K::Text("MAIN", "locale", &Settings::locale, "C"))},
         sk::ConnectionKeys<Settings>("localhost"),
         sk::CommandKeys<Settings>()},
        "Save to ini file.");
    return table;
}

class SettingsTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/settings-table-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        dir = ::mkdtemp(pattern);
        path = (dir / "k_test.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Read() const {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string path;
};

TEST_F(SettingsTableTest, ANewFileHoldsTheWrittenKeysInTheTablesOrder) {
    Settings s;
    s.Port = 7000;
    s.KeepAlive = true;
    s.AdvancedLog = 5;         // the check box it is: 1
    s.locale = "ru_RU.UTF-8";  // never written
    s.ADOServer = "db.example";
    s.ADOPassword = "s3cret";
    s.ADOProvider = "PostgreSQL";
    s.ADODatabase = "taxi";
    Table().Save(path, s);
    // Empty values are written too, as ADOUserName shows. The keys not set above carry the
    // struct's initial values, so ADOConnectTimeout is 20 here and not the 30 a load would fill
    // in.
    EXPECT_EQ(Read(),
              "[MAIN]\nPort=7000\nKeepAlive=1\nAdvancedLog=1\n\n"
              "[ADOServer]\nADOServer=db.example\nADOUserName=\nADOPassword=s3cret\nADOProvider=PostgreSQL\n"
              "ADODatabase=taxi\nADOCommandTimeout=0\nADOConnectTimeout=20\nADOCommandRepeateCount=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the database password";
}

TEST_F(SettingsTableTest, LoadTakesEachKeysOwnDefaultAndNothingWithoutAFile) {
    Settings untouched;
    untouched.Port = 12;
    // Without a file Load returns false and leaves the struct alone: Port stays 12 and does not
    // become the table's 4999.
    EXPECT_FALSE(Table().Load(path, untouched));
    EXPECT_EQ(untouched.Port, 12);
    EXPECT_EQ(untouched.ADOConnectTimeout, 20) << "the built-in value stays";

    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // before Load opens it.
    std::ofstream(path) << "[MAIN]\nKeepAlive=2\nlocale=ru_RU.UTF-8\n[ADOServer]\nADOUserName=k_test\n";
    Settings s;
    ASSERT_TRUE(Table().Load(path, s));
    EXPECT_EQ(s.Port, 4999);
    EXPECT_TRUE(s.KeepAlive) << "any non-zero value is on";
    EXPECT_EQ(s.locale, "ru_RU.UTF-8");
    EXPECT_EQ(s.ADOServer, "localhost");
    EXPECT_EQ(s.ADOUserName, "k_test");
    EXPECT_EQ(s.ADOProvider, "SQLite");
    EXPECT_EQ(s.ADODatabase, "dorvik");
    // The file exists but lacks this key, so the table's 30 replaces the 20 the struct began with.
    EXPECT_EQ(s.ADOConnectTimeout, 30);
    EXPECT_EQ(s.ADOCommandRepeateCount, 2);
}

TEST_F(SettingsTableTest, ASaveNarrowsAWideFileAndAPathWithoutADotIsNoIniFile) {
    std::ofstream(path) << "; by hand\n[MAIN]\nlocale=C\n";
    ::chmod(path.c_str(), 0644);
    Table().Save(path, Settings{});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The
    // hand-written comment and the read-only locale keep their places, and the missing Port is
    // added after them in the same section.
    EXPECT_EQ(Read().rfind("; by hand\n[MAIN]\nlocale=C\nPort=0\n", 0), 0u) << Read();

    const fs::path noDot = dir / "k_test";
    Table().Save(noDot.string(), Settings{});
    EXPECT_FALSE(fs::exists(noDot));
}

// Every number key the file holds is checked: whole numbers only, within the key's range;
// a key the file lacks takes its default, and no file at all gives nothing to tell.
TEST_F(SettingsTableTest, TheCheckNamesEveryKeyThatDoesNotFitWithWhatItMustBe) {
    struct Case {
        const char* text;
        bool fits;
    };
    // Blanks around a number and a plus sign are accepted. 91536 is 65536 + 26000, so a check made
    // after cutting it to 16 bits would wrongly see 26000 and pass it; the twenty nines do not fit
    // in 64 bits either.
    const Case cases[] = {{"4999", true},  {" 42 ", true},   {"+5", true},   {"0", true},
                          {"65535", true}, {"91536", false}, {"-1", false},  {"abc", false},
                          {"", false},     {"12abc", false}, {"4.5", false}, {"99999999999999999999", false}};
    for (const Case& c : cases) {
        std::ofstream(path) << "[MAIN]\nPort=" << c.text << "\n";
        const std::vector<std::string> problems = Table().Check(path);
        if (c.fits) {
            EXPECT_TRUE(problems.empty()) << c.text;
            continue;
        }
        // Must stop the test on a wrong count, since problems[0] is read next.
        ASSERT_EQ(problems.size(), 1u) << c.text;
        EXPECT_EQ(problems[0], std::string("Port=") + c.text + " (section MAIN of " + path +
                                   ") must be a whole number from 0 to 65535");
    }
    // Flags are checked as numbers too, so "yes" is reported, while AdvancedLog=1 fits and adds
    // nothing to the two problems expected.
    std::ofstream(path) << "[MAIN]\nKeepAlive=yes\nAdvancedLog=1\n[ADOServer]\nADOConnectTimeout=999999\n";
    const std::vector<std::string> problems = Table().Check(path);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind("KeepAlive=yes (section MAIN of ", 0), 0u) << problems[0];
    EXPECT_NE(problems[1].find("ADOConnectTimeout=999999 (section ADOServer of "), std::string::npos);
    EXPECT_NE(problems[1].find(") must be a whole number from 0 to 86400"), std::string::npos);
    fs::remove(path);
    EXPECT_TRUE(Table().Check(path).empty());
}

}  // namespace
