// k_mobgate.ini: built-in values without a file, per-key defaults in a file, and what a
// save writes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "mobgate/frame/settings.h"
#include "platform/sys/ini_file.h"

namespace fs = std::filesystem;
using mobgate::IniSettings;

namespace {

// Tests of the ini settings, each on a directory of its own under the system's temporary one.
// SetUp only builds the path of the ini file, so the file is missing until a test calls Write or
// Save. Load is then checked through the struct's fields, and Save through the file itself, as raw
// text or with the plain ini reader.
class IniTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps apart runs going on at the same time, the test's name the tests
        // within one run.
        dir = fs::temp_directory_path() / ("mobgate-ini-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        path = (dir / "k_mobgate.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next Load opens it. Earlier content is replaced.
    void Write(const std::string& text) { std::ofstream(path) << text; }
    std::string Read() {
        std::ifstream f(path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string path;
};

TEST_F(IniTest, MissingFileKeepsTheBuiltInStartValues) {
    IniSettings s = IniSettings::BuiltIn();
    s.Port = 4999;  // whatever the caller held stays
    EXPECT_FALSE(mobgate::SettingsTable().Load(path, s));
    EXPECT_EQ(s.Port, 4999);
    // A second, unchanged copy, because these are the values of a program without a file. Some
    // differ from the per-key defaults of the next test: ADOConnectTimeout is 20 here and 30
    // there, SaveQueueCount 0 and 2.
    IniSettings b = IniSettings::BuiltIn();
    EXPECT_EQ(b.ADOConnectTimeout, 20);
    EXPECT_EQ(b.ADOCommandRepeateCount, 2);
    EXPECT_EQ(b.AdvancedLog, 1);
    EXPECT_TRUE(b.KeepAlive);
    EXPECT_EQ(b.SaveQueueCount, 0);
    EXPECT_EQ(b.NOOPINTERVAL, 0);
    EXPECT_EQ(b.UpdateDriversTimeInterval, 0);
    EXPECT_TRUE(b.ADOServer.empty());
    EXPECT_TRUE(b.TCPStatPassword.empty());
}

// Starting from the built-in values shows that Load overwrites the fields whose keys are absent:
// NOOPINTERVAL goes from 0 to 30 though the file never names it.
TEST_F(IniTest, KeysMissingFromAPresentFileTakeTheirDefaults) {
    Write("[MAIN]\nPort=5050\nNETEXCEPT=2\n[ADOServer]\nADOServer=db.example\n");
    IniSettings s = IniSettings::BuiltIn();
    ASSERT_TRUE(mobgate::SettingsTable().Load(path, s));
    // Flags and numbers are widened to one type so that a single loop compares them; the key only
    // labels a failure.
    struct Case {
        const char* key;
        long long got, want;
    } cases[] = {
        {"Port", s.Port, 5050},
        {"NETEXCEPT (any non-zero is on)", s.NETEXCEPT, 1},
        {"GetNewZakazTimeInterval", s.GetNewZakazTimeInterval, 5},
        {"UpdateDriversTimeInterval", s.UpdateDriversTimeInterval, 60},
        {"StatusDriversTimeInterval", s.StatusDriversTimeInterval, 5},
        {"DriverMessagesTimeInterval", s.DriverMessagesTimeInterval, 1},
        {"UpdateServerPropertiesInterval", s.UpdateServerPropertiesInterval, 30},
        {"ADOCommandTimeout", s.ADOCommandTimeout, 0},
        {"ADOConnectTimeout", s.ADOConnectTimeout, 30},
        {"ADOCommandRepeateCount", s.ADOCommandRepeateCount, 2},
        {"SaveQueueCount", s.SaveQueueCount, 2},
        {"SQLReconnectTime", s.SQLReconnectTime, 0},
        {"SaveQueueLimit", s.SaveQueueLimit, 100000},
        {"AdvancedLog", s.AdvancedLog, 0},
        {"SocketReadTimeout", s.SocketReadTimeout, 60},
        {"NOOPINTERVALCOUNT", s.NOOPINTERVALCOUNT, 0},
        {"NOOPINTERVAL", s.NOOPINTERVAL, 30},
        {"KeepAlive", s.KeepAlive, 1},
        {"SO_RCVBUF", s.SoRcvBuf, 0},
        {"SO_SNDBUF", s.SoSndBuf, 0},
        {"TCPStatPort", s.TCPStatPort, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.key;
    EXPECT_EQ(s.ADOServer, "db.example");
    EXPECT_EQ(s.ADOProvider, "SQLite");
    EXPECT_EQ(s.ADODatabase, "dorvik");
    EXPECT_EQ(s.ADOUserName, "");
    EXPECT_EQ(s.TCPStatPassword, "p-wumb");
    EXPECT_EQ(s.locale, "Russian");
}

TEST_F(IniTest, SaveWritesEveryKeyButLocaleWithFlagsAsOneOrZero) {
    // The second value has an equals sign of its own: only the first one on the line divides key
    // from value, and the rest must survive the load and the save.
    Write("[MAIN]\nlocale=ru_RU.UTF-8\nTCPStatPassword=secret=1\n");
    IniSettings s;
    ASSERT_TRUE(mobgate::SettingsTable().Load(path, s));
    s.NETEXCEPT = true;
    s.KeepAlive = false;
    // A level, not a flag: 2 must be written as 2, while a flag is written as 1 or 0.
    s.AdvancedLog = 2;
    s.Port = 4999;
    s.ADOProvider = "PostgreSQL";
    // Changed only in memory. The file must still say ru_RU.UTF-8 after the save, which shows that
    // Save leaves this key alone.
    s.locale = "C";
    mobgate::SettingsTable().Save(path, s);

    // Read with the plain ini reader, because Load would fill a key that Save forgot with its
    // default and hide the gap.
    dorvik::sys::IniFile ini(path);
    EXPECT_EQ(ini.GetString("MAIN", "NETEXCEPT"), "1");
    EXPECT_EQ(ini.GetString("MAIN", "KeepAlive"), "0");
    EXPECT_EQ(ini.GetString("MAIN", "AdvancedLog"), "2");
    EXPECT_EQ(ini.GetString("MAIN", "Port"), "4999");
    EXPECT_EQ(ini.GetString("MAIN", "TCPStatPassword"), "secret=1");
    EXPECT_EQ(ini.GetString("MAIN", "locale"), "ru_RU.UTF-8");
    EXPECT_EQ(ini.GetString("ADOServer", "ADOProvider"), "PostgreSQL");
    for (const char* key :
         {"ADOServer", "ADOUserName", "ADOPassword", "ADODatabase", "ADOCommandTimeout", "ADOConnectTimeout",
          "ADOCommandRepeateCount", "GetNewZakazTimeInterval", "UpdateDriversTimeInterval",
          "StatusDriversTimeInterval", "UpdateServerPropertiesInterval", "DriverMessagesTimeInterval",
          "SaveQueueCount", "SQLReconnectTime", "SaveQueueLimit"})
        EXPECT_TRUE(ini.HasKey("ADOServer", key)) << key;
    for (const char* key :
         {"SocketReadTimeout", "NOOPINTERVAL", "NOOPINTERVALCOUNT", "SO_RCVBUF", "SO_SNDBUF", "TCPStatPort"})
        EXPECT_TRUE(ini.HasKey("MAIN", key)) << key;

    IniSettings back;
    ASSERT_TRUE(mobgate::SettingsTable().Load(path, back));
    EXPECT_TRUE(back.NETEXCEPT);
    EXPECT_FALSE(back.KeepAlive);
    EXPECT_EQ(back.ADOProvider, "PostgreSQL");
}

TEST_F(IniTest, ANewFileFromAMissingOneHoldsAllKeysAndAPathWithoutDotIsLeftAlone) {
    mobgate::SettingsTable().Save(path, IniSettings::BuiltIn());
    IniSettings s = IniSettings::BuiltIn();
    ASSERT_TRUE(mobgate::SettingsTable().Load(path, s));
    // The written 1 wins over the per-key default 0, which applies only to a key the file lacks.
    EXPECT_EQ(s.AdvancedLog, 1);
    EXPECT_EQ(s.SaveQueueCount, 0);  // written, so not the per-key default 2
    EXPECT_EQ(s.locale, "Russian");  // never written: the default

    // Neither this file name nor the directory name made by the fixture has a dot, and Save then
    // creates nothing.
    const std::string noDot = (dir / "k_mobgate").string();
    mobgate::SettingsTable().Save(noDot, IniSettings::BuiltIn());
    EXPECT_FALSE(fs::exists(noDot));
}

}  // namespace

namespace {

// The file holds the database password: after a save only its owner can read it, also
// when it was made by hand readable by everyone.
TEST_F(IniTest, ASaveLeavesTheFileReadableByItsOwnerOnly) {
    const fs::path path = dir / "k_mobgate.ini";
    for (bool existedWide : {false, true}) {
        SCOPED_TRACE(existedWide ? "existing file of mode 0644" : "new file");
        // The second pass must not inherit the file of the first, whose mode is already narrow.
        // Removing a missing file is no error.
        fs::remove(path);
        if (existedWide) {
            std::ofstream(path) << "[ADOServer]\nADOPassword=old\n";
            // Set explicitly, since the mode of a newly made file depends on the process's umask.
            fs::permissions(path, fs::perms(0644));
        }
        IniSettings s = IniSettings::BuiltIn();
        s.ADOPassword = "s3cret";
        mobgate::SettingsTable().Save(path.string(), s);
        // The mask keeps the nine read, write and execute bits, which must come to 0600.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // Loading again shows that the new password replaced the old one and that the owner can
        // still read the file.
        IniSettings back;
        ASSERT_TRUE(mobgate::SettingsTable().Load(path.string(), back));
        EXPECT_EQ(back.ADOPassword, "s3cret");
    }
}

}  // namespace

namespace {

// A new file lists the keys as the save writes them: section MAIN first, then ADOServer.
TEST_F(IniTest, ANewFileListsItsKeysInTheOrderTheSaveWritesThem) {
    IniSettings s = IniSettings::BuiltIn();
    s.Port = 4999;
    s.ADOServer = "srv";
    s.ADOPassword = "pw";
    mobgate::SettingsTable().Save(path, s);
    // The whole text is compared, so a key added, dropped or moved in the settings table fails
    // here until this list follows. Empty strings still get their line, a blank line parts the
    // sections, and locale is absent because Save never writes it.
    EXPECT_EQ(Read(), R"([MAIN]
Port=4999
AdvancedLog=1
NETEXCEPT=0
KeepAlive=1
NOOPINTERVAL=0
NOOPINTERVALCOUNT=0
SocketReadTimeout=0
SO_RCVBUF=0
SO_SNDBUF=0
TCPStatPort=0
AddressConnections=1000
WebPriceThreads=8
WebPriceQueue=256
TCPStatPassword=

[ADOServer]
ADOServer=srv
ADOUserName=
ADOPassword=pw
ADOProvider=
ADODatabase=
ADOCommandTimeout=0
ADOConnectTimeout=20
ADOCommandRepeateCount=2
GetNewZakazTimeInterval=0
UpdateDriversTimeInterval=0
StatusDriversTimeInterval=0
UpdateServerPropertiesInterval=0
DriverMessagesTimeInterval=0
SaveQueueCount=0
SQLReconnectTime=0
SaveQueueLimit=100000
)");
}

}  // namespace
