// k_depot.ini: each key's own default in a present file, the request body bound, and what a
// save writes, in its order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "depot/settings.h"

namespace {

namespace fs = std::filesystem;
using depot::DepotSettings;
using depot::SettingsTable;

// Each test gets its own fresh directory, so no k_depot.ini from another test or an earlier run
// can affect what it loads or saves.
class IniTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char pattern[] = "/tmp/depot-ini-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = (dir / "k_depot.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Read() const {
        // Copies the stream buffer unformatted, so blank lines and the final newline survive for
        // an exact comparison.
        std::ifstream f(path);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    fs::path dir;
    std::string path;
};

TEST_F(IniTest, KeysMissingFromAPresentFileTakeTheirDefaults) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(path) << "[MAIN]\nPort=4988\n[ADOServer]\nADOUserName=k_depot\n";
    DepotSettings s;
    ASSERT_TRUE(SettingsTable().Load(path, s));
    const struct {
        const char* key;
        // long long gives fields of different types one common column; 32 * 1024 * 1024 is
        // 33554432.
        long long got, want;
    } cases[] = {
        {"Port", s.Port, 4988},
        {"AdvancedLog", s.AdvancedLog, 0},
        {"SocketReadTimeout", s.SocketReadTimeout, 60},
        {"KeepAlive", s.KeepAlive, 1},
        {"NETEXCEPT", s.NETEXCEPT, 0},
        {"SO_RCVBUF", s.SoRcvBuf, 0},
        {"MaxRequestBodySize", s.MaxRequestBodySize, 32 * 1024 * 1024},
        {"UpdateServerPropertiesInterval", s.UpdateServerPropertiesInterval, 30},
        {"ADOConnectTimeout", s.ADOConnectTimeout, 30},
        {"ADOCommandRepeateCount", s.ADOCommandRepeateCount, 2},
        {"SaveQueueCount", s.SaveQueueCount, 2},
    };
    // Streaming the key names the failing row, since every row shares this one line.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.key;
    EXPECT_EQ(s.ADOUserName, "k_depot");
    EXPECT_EQ(s.ADOServer, "localhost");
    EXPECT_EQ(s.ADOProvider, "SQLite");
}

TEST_F(IniTest, ANegativeBodyBoundReadsAsNone) {
    std::ofstream(path) << "[MAIN]\nMaxRequestBodySize=-5\n";
    DepotSettings s;
    ASSERT_TRUE(SettingsTable().Load(path, s));
    // A present but negative value becomes 0; it does not fall back to the 32 MiB used when the
    // key is missing.
    EXPECT_EQ(s.MaxRequestBodySize, 0);
}

// A new file lists the keys as the save writes them: section MAIN first, then ADOServer.
TEST_F(IniTest, ANewFileListsItsKeysInTheOrderTheSaveWritesThem) {
    // Fields left unset here keep the struct's initial values, which differ from Load's defaults:
    // ADOConnectTimeout is saved as 20, but a file without it loads 30.
    DepotSettings s;
    s.Port = 4988;
    s.KeepAlive = true;
    s.MaxRequestBodySize = 1234;
    s.ADOServer = "srv";
    SettingsTable().Save(path, s);
    EXPECT_EQ(Read(), R"([MAIN]
Port=4988
AdvancedLog=0
NETEXCEPT=0
KeepAlive=1
SocketReadTimeout=0
SO_RCVBUF=0
SO_SNDBUF=0
MaxRequestBodySize=1234
AddressConnections=256

[ADOServer]
ADOServer=srv
ADOUserName=
ADOPassword=
ADOProvider=
ADODatabase=
ADOCommandTimeout=0
ADOConnectTimeout=20
ADOCommandRepeateCount=2
UpdateServerPropertiesInterval=0
SaveQueueCount=0
)");
}

}  // namespace
