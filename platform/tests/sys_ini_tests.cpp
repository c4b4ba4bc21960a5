// Ini files with the profile-string rules of Windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sys/ini_file.h"

namespace dorvik::sys {
namespace {

namespace fs = std::filesystem;

// Gives each test a new directory of its own and a path in it where no file exists yet. The file
// appears when a test calls Put or when an IniFile writes, so a test that starts without Put
// begins with a missing file.
class SysIni : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X letters in place, so it needs a writable buffer, and dir_ may
        // take the name only after the call.
        std::string tmpl = (fs::temp_directory_path() / "sys_ini_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "k_mobgate.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary: it closes at the end of the statement, so an IniFile made on the
    // next line finds the whole text. Earlier contents are replaced.
    void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    // Returns the raw bytes, line ends included, so tests can compare the exact layout and not
    // just parsed values.
    std::string Text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The mask drops the file type bits and keeps the permissions. st starts zeroed, so a missing
    // file gives 0, which matches none of the modes the tests expect.
    mode_t Mode() const {
        struct stat st {};
        ::stat(path_.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(SysIni, MissingFileGivesDefaults) {
    IniFile ini(path_);
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.GetString("ADOServer", "ADOServer", "localhost"), "localhost");
    EXPECT_EQ(ini.GetInt("ADOServer", "ADOConnectTimeout", 30), 30);
    EXPECT_TRUE(ini.GetFlag("MAIN", "KeepAlive", true));
    // The flag read just above came from the default; asking for it did not create the key.
    EXPECT_FALSE(ini.HasKey("MAIN", "KeepAlive"));
    EXPECT_EQ(ini.GetString("MAIN", "x", "trailing  "), "trailing");  // as Windows trims the default
}

TEST_F(SysIni, ReadsValuesByTheProfileRules) {
    // Blanks around names and values, a value with '=' in it, both kinds of quotes, a lone quote,
    // an empty value, a repeated key and a last line without an end: one case for each reading
    // rule checked below.
    Put("; k_mobgate settings\r\n"
        "[ADOServer]\r\n"
        "  ADOServer =  db.local:5432  \r\n"
        "ADOPassword=a=b c\r\n"
        "ADOProvider=\"SQLOLEDB.1\"\r\n"
        "Quoted=' inner '\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        "ADOServer=second wins never\r\n"
        "[MAIN]\r\n"
        "Port=6000\r\n"
        "locale=Russian");  // no line end at the end of the file
    IniFile ini(path_);
    EXPECT_TRUE(ini.Exists());
    // The first of two equal keys wins, and its value loses the blanks on both sides.
    EXPECT_EQ(ini.GetString("ADOServer", "ADOServer", ""), "db.local:5432");
    // The line splits at its first '='; later ones belong to the value.
    EXPECT_EQ(ini.GetString("ADOServer", "ADOPassword", ""), "a=b c");
    EXPECT_EQ(ini.GetString("ADOServer", "ADOProvider", ""), "SQLOLEDB.1");
    // Blanks are trimmed outside the quotes before the pair is removed, so those inside survive.
    EXPECT_EQ(ini.GetString("ADOServer", "Quoted", ""), " inner ");
    EXPECT_EQ(ini.GetString("ADOServer", "Half", ""), "\"open");
    // A key that is present but empty gives the empty text, not the default. GetInt differs: there
    // an empty value gives the default.
    EXPECT_EQ(ini.GetString("ADOServer", "Empty", "def"), "");
    EXPECT_EQ(ini.GetString("ADOServer", "Port", "none"), "none");  // keys belong to their section
    EXPECT_EQ(ini.GetInt("MAIN", "Port", 0), 6000);
    EXPECT_EQ(ini.GetString("MAIN", "locale", ""), "Russian");
}

TEST_F(SysIni, SectionsAndKeysMatchWithoutRegardToCase) {
    // The Cyrillic names show that case folding must cover more than ASCII letters.
    Put("[AdoServer]\nadousername=sa\n[Раздел]\nКлюч=значение\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.GetString("ADOSERVER", "ADOUserName", ""), "sa");
    EXPECT_EQ(ini.GetString("раздел", "КЛЮЧ", ""), "значение");
    // A write through another spelling updates the key in place.
    ASSERT_TRUE(ini.WriteString("ADOServer", "ADOUSERNAME", "dorvik"));
    // The file's own spelling of section and key stays; just the value after '=' is replaced.
    EXPECT_EQ(Text(), "[AdoServer]\nadousername=dorvik\n[Раздел]\nКлюч=значение\n");
}

// One line of the table: the raw text after '=' and what GetInt must return for it when the
// default is 99.
struct IntCase {
    const char* value;
    int expected;
};

TEST_F(SysIni, IntegersAsGetPrivateProfileInt) {
    // Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0.
    // Text without leading digits gives 0, not the default. 4294967295 is 2^32 - 1 and wraps to -1
    // in 32 bits.
    const IntCase cases[] = {
        {"42", 42},
        {"  -12", -12},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"0x10", 0},
        {"\"15\"", 15},
        {"", 99},
        {"4294967295", -1},
        {"-0", 0},
        {"2147483647", 2147483647},
    };
    std::string text = "[MAIN]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].value + "\n";
    Put(text);
    IniFile ini(path_);
    // 99 is expected for the empty value alone, so a default returned by mistake in another case
    // shows up.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.GetInt("MAIN", "k" + std::to_string(i), 99), cases[i].expected)
            << "value \"" << cases[i].value << "\"";
    EXPECT_EQ(ini.GetInt("MAIN", "missing", -5), -5);
    EXPECT_EQ(ini.GetInt("OTHER", "k0", 3), 3);
}

TEST_F(SysIni, FlagTwoReadsOnAndIsWrittenBackAsOne) {
    Put("[MAIN]\nAdvancedLog=2\nNETEXCEPT=0\nKeepAlive=abc\n");
    IniFile ini(path_);
    EXPECT_TRUE(ini.GetFlag("MAIN", "AdvancedLog", false));
    EXPECT_FALSE(ini.GetFlag("MAIN", "NETEXCEPT", true));
    EXPECT_FALSE(ini.GetFlag("MAIN", "KeepAlive", true));  // present, non-numeric: 0
    EXPECT_TRUE(ini.GetFlag("MAIN", "Missing", true));
    // Reading turns 2 into true and writing turns true into 1, so this round trip changes the
    // stored text.
    ASSERT_TRUE(ini.WriteFlag("MAIN", "AdvancedLog", ini.GetFlag("MAIN", "AdvancedLog", false)));
    ASSERT_TRUE(ini.WriteFlag("MAIN", "NETEXCEPT", false));
    EXPECT_EQ(Text(), "[MAIN]\nAdvancedLog=1\nNETEXCEPT=0\nKeepAlive=abc\n");
}

TEST_F(SysIni, WritesKeepCommentsOtherKeysAndSections) {
    // The input has CRLF line ends, a comment between keys and odd spacing, to show what a write
    // keeps and what it changes.
    Put("; written by hand\r\n"
        "[MAIN]\r\n"
        "Port=5000\r\n"
        "; the statistics port\r\n"
        "TCPStatPort=0\r\n"
        "locale=Russian\r\n"
        "\r\n"
        "[Custom]\r\n"
        "Other = kept as it is \r\n");
    {
        IniFile ini(path_);
        ASSERT_TRUE(ini.WriteInt("MAIN", "Port", 6000));
        // A new key goes after the section's last key, before the blank line that parts it from
        // the next section.
        ASSERT_TRUE(ini.WriteInt("MAIN", "NOOPINTERVAL", 30));              // new key of a section
        ASSERT_TRUE(ini.WriteString("ADOServer", "ADOPassword", "p=w d"));  // new section
        // Leading blanks are not stored: a read would trim them anyway.
        ASSERT_TRUE(ini.WriteString("ADOServer", "ADOServer", "  localhost"));
    }
    // Each line now ends in a bare LF, even those no write touched, while the blanks inside "Other
    // = kept as it is " remain.
    EXPECT_EQ(Text(),
              "; written by hand\n"
              "[MAIN]\n"
              "Port=6000\n"
              "; the statistics port\n"
              "TCPStatPort=0\n"
              "locale=Russian\n"
              "NOOPINTERVAL=30\n"
              "\n"
              "[Custom]\n"
              "Other = kept as it is \n"
              "\n"
              "[ADOServer]\n"
              "ADOPassword=p=w d\n"
              "ADOServer=localhost\n");
    // A second object has to parse the file from disk, so these values cannot come from the
    // writer's memory.
    IniFile again(path_);
    EXPECT_EQ(again.GetInt("MAIN", "Port", 0), 6000);
    EXPECT_EQ(again.GetString("ADOServer", "ADOPassword", ""), "p=w d");
    EXPECT_EQ(again.GetString("ADOServer", "ADOServer", ""), "localhost");
    EXPECT_EQ(again.GetString("Custom", "Other", ""), "kept as it is");
    EXPECT_EQ(again.GetString("MAIN", "locale", ""), "Russian");
}

TEST_F(SysIni, NewFileIsCreatedWithMode0600) {
    IniFile ini(path_);
    mode_t oldMask = ::umask(0);  // the mode does not come from the umask
    // The result is kept and checked after the umask is restored: the umask belongs to the whole
    // process, and a failing ASSERT would return before the restore.
    bool written = ini.WriteString("ADOServer", "ADOPassword", "secret");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(Mode(), 0600u);
    EXPECT_EQ(Text(), "[ADOServer]\nADOPassword=secret\n");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(SysIni, ExistingFileKeepsItsMode) {
    Put("[MAIN]\nPort=1\n");
    // 0640 differs from the 0600 of a new file, so a write that replaced the file without copying
    // its mode would be noticed.
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteInt("MAIN", "Port", 2));
    EXPECT_EQ(Mode(), 0640u);
    EXPECT_EQ(ini.GetInt("MAIN", "Port", 0), 2);
}

TEST_F(SysIni, SeesChangesMadeByOthers) {
    Put("[MAIN]\nPort=1\n");
    IniFile reader(path_);
    IniFile writer(path_);
    // This first read gives the reader a chance to remember 1; the read after the other object's
    // write must still give 2.
    EXPECT_EQ(reader.GetInt("MAIN", "Port", 0), 1);
    ASSERT_TRUE(writer.WriteInt("MAIN", "Port", 2));
    EXPECT_EQ(reader.GetInt("MAIN", "Port", 0), 2);
    ASSERT_TRUE(reader.WriteInt("MAIN", "SO_RCVBUF", 0));  // keeps the other writer's value
    EXPECT_EQ(Text(), "[MAIN]\nPort=2\nSO_RCVBUF=0\n");
    fs::remove(path_);
    EXPECT_EQ(reader.GetInt("MAIN", "Port", 9), 9);
}

TEST_F(SysIni, RefusesTextsThatWouldBreakTheFile) {
    IniFile ini(path_);
    EXPECT_FALSE(ini.WriteString("MAIN", "Key", "two\nlines"));
    // Written out, this line would read back as key "a" with the value "b=1".
    EXPECT_FALSE(ini.WriteString("MAIN", "a=b", "1"));
    // The bracket would end the section header early.
    EXPECT_FALSE(ini.WriteString("MA]IN", "Key", "1"));
    EXPECT_FALSE(ini.WriteString("", "Key", "1"));
    EXPECT_FALSE(ini.WriteString("MAIN", "", "1"));
    EXPECT_FALSE(ini.Exists());
    // A missing directory is not created; the write reports failure.
    EXPECT_FALSE(IniFile((dir_ / "no" / "such.ini").string()).WriteInt("MAIN", "Port", 1));
}

TEST_F(SysIni, ByteOrderMarkIsSkippedAndKept) {
    // The mark stands directly before '[', so a parser that did not skip it would miss the section
    // header.
    Put("\xEF\xBB\xBF[MAIN]\nPort=1\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.GetInt("MAIN", "Port", 0), 1);
    ASSERT_TRUE(ini.WriteInt("MAIN", "Port", 3));
    EXPECT_EQ(Text(), "\xEF\xBB\xBF[MAIN]\nPort=3\n");
}

}  // namespace
}  // namespace dorvik::sys
