// k_textgate.ini: the built-in values without a file, each key's own default when it is
// missing, and what the settings window writes back.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "textgate/engine/settings.h"

namespace textgate::testing {
namespace {

namespace fs = std::filesystem;

// Checks the settings table by loading and saving a real ini file in a fresh temporary directory
// that is removed after each test. Load fills a TextgateSettings from the file and tells by its
// result whether there was one; Save writes the file that a later Load, a stat or a plain text
// read then examines. Two sets of defaults are kept apart here: the values a new TextgateSettings
// holds, and those a key takes when the file exists but lacks it.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/textgate-ini.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a string literal.
        dir_ = ::mkdtemp(tmpl);
        path_ = dir_ + "/k_textgate.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_, path_;
};

TEST_F(SettingsTest, WithoutAFileTheBuiltInValuesStay) {
    TextgateSettings s;
    // The result is false and the struct keeps its initial values, so a connect timeout of 20 here
    // against 30 in the next test is intended.
    EXPECT_FALSE(SettingsTable().Load(path_, s));
    EXPECT_EQ(s.ADOServer, "");
    EXPECT_EQ(s.GetNewSMSTimeInterval, 0);
    EXPECT_EQ(s.SMSinQueue, 0);
    EXPECT_EQ(s.ADOConnectTimeout, 20);
    EXPECT_EQ(s.ADOCommandRepeateCount, 2);
    EXPECT_EQ(s.SaveQueueCount, 0);
}

TEST_F(SettingsTest, MissingKeysTakeTheirOwnDefaults) {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before Load opens it.
    std::ofstream(path_) << "[ADOServer]\nADOServer=/var/dorvik.db\nSMSinQueue=9\n[MAIN]\nNETEXCEPT=1\n";
    TextgateSettings s;
    ASSERT_TRUE(SettingsTable().Load(path_, s));
    EXPECT_EQ(s.ADOServer, "/var/dorvik.db");
    EXPECT_EQ(s.SMSinQueue, 9);
    EXPECT_EQ(s.ADOProvider, "SQLite");
    EXPECT_EQ(s.ADODatabase, "dorvik");
    EXPECT_EQ(s.GetNewSMSTimeInterval, 10);
    EXPECT_EQ(s.ADOConnectTimeout, 30);
    EXPECT_EQ(s.ADOCommandRepeateCount, 2);
    EXPECT_EQ(s.SaveQueueCount, 2);
    EXPECT_EQ(s.AdvancedLog, 0);
    EXPECT_TRUE(s.NETEXCEPT);
}

TEST_F(SettingsTest, SavedSettingsReadBackAndOnlyTheOwnerReadsThem) {
    TextgateSettings s;
    s.ADOServer = "db.example:5432";
    s.ADOProvider = "PostgreSQL";
    s.ADODatabase = "taxi";
    s.ADOUserName = "k_textgate";
    s.ADOPassword = "s3cret";
    s.GetNewSMSTimeInterval = 15;
    s.SMSinQueue = 3;
    s.ADOCommandTimeout = 7;
    s.ADOConnectTimeout = 11;
    s.ADOCommandRepeateCount = 4;
    s.SaveQueueCount = 1;
    s.AdvancedLog = 5;  // written as the check box it is
    s.NETEXCEPT = true;
    SettingsTable().Save(path_, s);
    TextgateSettings r;
    ASSERT_TRUE(SettingsTable().Load(path_, r));
    EXPECT_EQ(r.ADOServer, s.ADOServer);
    EXPECT_EQ(r.ADOProvider, s.ADOProvider);
    EXPECT_EQ(r.ADODatabase, s.ADODatabase);
    EXPECT_EQ(r.ADOUserName, s.ADOUserName);
    EXPECT_EQ(r.ADOPassword, s.ADOPassword);
    EXPECT_EQ(r.GetNewSMSTimeInterval, 15);
    EXPECT_EQ(r.SMSinQueue, 3);
    EXPECT_EQ(r.ADOCommandTimeout, 7);
    EXPECT_EQ(r.ADOConnectTimeout, 11);
    EXPECT_EQ(r.ADOCommandRepeateCount, 4);
    EXPECT_EQ(r.SaveQueueCount, 1);
    // The 5 saved above comes back as 1: any level above 1 is lost in a save.
    EXPECT_EQ(r.AdvancedLog, 1);
    EXPECT_TRUE(r.NETEXCEPT);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which must be
    // read and write for the owner alone because the file holds the password.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A new file lists the keys as the save writes them: all but NETEXCEPT in ADOServer.
TEST_F(SettingsTest, ANewFileListsItsKeysInTheOrderTheSaveWritesThem) {
    TextgateSettings s;
    s.ADOServer = "srv";
    s.SMSinQueue = 3;
    s.AdvancedLog = 2;
    s.NETEXCEPT = true;
    SettingsTable().Save(path_, s);
    std::ifstream f(path_);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The comparison is exact, so key order, empty values, the blank line between sections and the
    // final newline all count.
    EXPECT_EQ(text, R"([ADOServer]
AdvancedLog=1
ADOServer=srv
ADOUserName=
ADOPassword=
ADOProvider=
ADODatabase=
SMSinQueue=3
GetNewSMSTimeInterval=0
ADOCommandTimeout=0
ADOConnectTimeout=20
ADOCommandRepeateCount=2
SaveQueueCount=0

[MAIN]
NETEXCEPT=1
)");
}

}  // namespace
}  // namespace textgate::testing
