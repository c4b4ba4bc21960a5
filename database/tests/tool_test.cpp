// What the database tool tells someone who calls it for the first time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "database/database.h"
#include "database/testsupport/testdb.h"

namespace {

// Runs the database tool through the shell and checks its exit status and its words on both
// outputs. RunTool turns one run into a ToolRun; Check compares that with a row of a table, while
// the connection-file test compares for itself because it tries several commands on one file. The
// fixture prepares an SQLite file that has a login, so the tests start from a database that wants
// a password. Runs within a test share one stderr.txt in its folder and must follow one another.
struct ToolRun {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

ToolRun RunTool(const std::string& env, const std::string& args, const std::string& dir) {
    const std::string errFile = dir + "/stderr.txt";
    // env is put in front of the program's name as it stands, so it may hold assignments or a "cd
    // ... &&". Input comes from /dev/null, so a tool that asks for something meets the end of
    // input and does not wait.
    const std::string cmd = env + " " + DORVIK_DB_TOOL + " " + args + " </dev/null 2>'" + errFile + "'";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    // The status stays at -1, which differs from all the statuses the tables expect.
    if (!p)
        return r;
    std::array<char, 512> buf{};
    // Read to the end before pclose: a tool that filled the pipe would otherwise block, and pclose
    // would wait for it.
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int rc = ::pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (FILE* f = std::fopen(errFile.c_str(), "r")) {
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) r.err.append(buf.data(), n);
        std::fclose(f);
    }
    return r;
}

// The level a database the tool has just created stands at.
int NewestLevel() {
    // Takes the maximum, so the order of the files does not matter.
    int level = 0;
    for (const auto& f : dorvik::database::SchemaFiles()) level = std::max(level, f.level);
    return level;
}

class DatabaseToolTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "/dorvik-tool-texts-" + std::to_string(::getpid());
        std::filesystem::remove_all(dir);
        // Must exist before the first run, because the shell opens stderr.txt in it before it
        // starts the tool.
        std::filesystem::create_directories(dir);
        // A database file with a login, as every office's is once set up.
        file = dir + "/office.db";
        conn = " --provider SQLite --source '" + file + "'";
        ASSERT_EQ(RunTool("", "create" + conn, dir).status, 0);
        // The new password comes from the environment, since RunTool gives the tool no input to
        // read it from.
        ASSERT_EQ(RunTool("DORVIK_DB_NEW_PASSWORD=secret", "set-login admin" + conn, dir).status, 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir, file, conn;
};

struct Case {
    const char* what;
    std::string env, args;
    int status;
    std::string out, err;  // texts that must appear (empty: no check)
    std::string notErr;    // a text that must not appear on standard error
};

void Check(const Case& c, const std::string& dir) {
    SCOPED_TRACE(c.what);
    const ToolRun r = RunTool(c.env, c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    // An empty expected text is found at position 0, so it passes without a special case.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // Here the empty text needs the guard: find would return 0, which is not npos, and the check
    // would fail.
    if (!c.notErr.empty()) {
        EXPECT_EQ(r.err.find(c.notErr), std::string::npos) << r.err;
    }
}

TEST_F(DatabaseToolTexts, UsageAndHints) {
    // Usage is expected on standard output when it was asked for, and on standard error when the
    // command line was wrong.
    const std::string usage = "Usage: dorvik-db COMMAND";
    const std::string hint = "put its password in the environment variable DORVIK_DB_PASSWORD";
    // The rows tell three statuses apart: 2 for a command line that cannot be used, 1 for a
    // command that failed, 0 for success. The password hint belongs to a missing password; a wrong
    // password and a missing file must fail without it.
    const Case cases[] = {
        {"no arguments", "", "", 2, "", usage, ""},
        {"--help", "", "--help", 0, usage, "", "dorvik.db"},
        {"-h", "", "-h", 0, usage, "", "dorvik.db"},
        {"help after a command", "", "info --help" + conn, 0, usage, "", ""},
        {"an unknown command opens nothing", "", "infos" + conn, 2, "", "Unknown command infos\n" + usage,
         ""},
        {"no login at all", "", "info" + conn, 1, "", "name it with --user NAME and " + hint, ""},
        {"a login without its password", "", "info --user admin" + conn, 1, "", hint, "--user NAME"},
        {"every command gives the hint", "", "demo --user admin" + conn, 1, "", hint, ""},
        {"a wrong password is only refused", "DORVIK_DB_PASSWORD=wrong", "info --user admin" + conn, 1, "",
         "Login failed for user 'admin'", "DORVIK_DB_PASSWORD"},
        {"a missing file is no login matter", "", "info --provider SQLite --source '" + dir + "/none.db'", 1,
         "", "does not exist", "DORVIK_DB_PASSWORD"},
        {"the right password opens", "DORVIK_DB_PASSWORD=secret", "info --user admin" + conn, 0,
         "Schema level", "", ""},
        {"info prints the DBVER row, as its help says", "DORVIK_DB_PASSWORD=secret",
         "info --user admin" + conn, 0, "\nDBVER: " + std::to_string(NewestLevel()) + ", client version ", "",
         ""},
    };
    for (const Case& c : cases) Check(c, dir);
    // Asking for help never creates the default database in the working folder.
    EXPECT_FALSE(std::filesystem::exists("dorvik.db"));
}

// A connection file that names no database is refused with its reason; no command makes a
// database of the default name in the working folder instead.
TEST_F(DatabaseToolTexts, SpoiledConnectionFilesAreRefused) {
    // An empty folder to run in, apart from dir, which already holds files. A database made under
    // a default name would land here and be noticed.
    const std::string work = dir + "/work";
    std::filesystem::create_directories(work);
    // Writes the file and returns the argument that names it. It runs while the table is being
    // built, so the files are in place before the first command. Binary mode keeps the \r\n and
    // the control bytes as written.
    auto udl = [&](const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return " --udl '" + path + "'";
    };
    struct Spoiled {
        const char* what;
        std::string args;
        int status;
        std::string err;
    };
    // A Data Source that is empty or blank counts as no database, even beside an Initial Catalog.
    // The last row has no connection file at all, which is a wrong command line and so gives 2.
    const Spoiled cases[] = {
        {"an empty file", udl("empty.udl", ""), 1, "holds no connection text"},
        {"only the header",
         udl("header.udl", "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"), 1,
         "holds no connection text"},
        {"a missing file", " --udl '" + dir + "/none.udl'", 1, "Cannot read the connection file"},
        {"garbage", udl("garbage.udl", "\x7f\x45\x4c\x46 some bytes\x01\x02 that are no text\n"), 1,
         "names no database"},
        {"keys of no connection", udl("keys.udl", "[oledb]\nfoo=bar;baz=1\n"), 1, "names no database"},
        {"an empty Data Source",
         udl("nosource.udl", "[oledb]\nProvider=SQLite;Data Source=;Initial Catalog=dorvik\n"), 1,
         "names no database"},
        {"a blank Data Source", udl("blank.udl", "Provider=SQLite;Data Source=  ;\n"), 1,
         "names no database"},
        {"no source at all", " --provider SQLite", 2, "no database is named"},
    };
    for (const Spoiled& c : cases) {
        // Eight rows with three commands make 24 runs; the trace names both the row and the
        // command.
        for (const char* command : {"create", "info", "demo"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            // The tool starts in the empty folder, and && keeps it from starting at all if the cd
            // fails.
            const ToolRun r = RunTool("cd '" + work + "' &&", std::string(command) + c.args, dir);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_NE(r.err.find("dorvik-db: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            // This is what the GNU C++ runtime prints for an uncaught exception. The refusal must
            // be a handled error with its own message.
            EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("Schema:"), std::string::npos) << r.out;
            EXPECT_TRUE(std::filesystem::is_empty(work)) << "a database was made in the working folder";
        }
    }
    // A file that names the database still opens it.
    const ToolRun named = RunTool(
        "cd '" + work + "' &&",
        "create" + udl("named.udl", "[oledb]\r\nProvider=SQLite;Data Source=" + dir + "/named.db\r\n"), dir);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/named.db"));
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

TEST_F(DatabaseToolTexts, PostgreSQLHints) {
    // Stands before the getenv calls, which need their variables set: building a std::string from
    // a null pointer is undefined.
    DORVIK_REQUIRE_BACKEND(dorvik::db::Backend::PostgreSQL);
    const char* host = std::getenv("DORVIK_TEST_PG_HOST");
    const std::string user = std::getenv("DORVIK_TEST_PG_USER");
    const std::string server = std::string(" --provider PostgreSQL --source ") + host + ":" +
                               std::getenv("DORVIK_TEST_PG_PORT") + " --user " + user;
    const std::string password = std::string("DORVIK_DB_PASSWORD=") + std::getenv("DORVIK_TEST_PG_PASSWORD");
    const std::string hint = "put its password in the environment variable DORVIK_DB_PASSWORD";
    // The first row must give the hint before anything is said of the missing database. In the
    // second the password is there, so the hint must not appear, and the suggested createdb
    // command has to carry the login as owner.
    const Case cases[] = {
        {"a server login without its password", "", "info --database nosuch_dorvik" + server, 1, "", hint,
         ""},
        {"a database not made yet", password, "create --database nosuch_dorvik" + server, 1, "",
         "the database must exist before dorvik-db fills it; the server's administrator makes it:\n"
         "  sudo -u postgres createdb --owner " +
             user + " --encoding UTF8 nosuch_dorvik",
         "DORVIK_DB_PASSWORD"},
    };
    for (const Case& c : cases) Check(c, dir);
}

}  // namespace
