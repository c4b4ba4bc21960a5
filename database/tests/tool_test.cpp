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

struct ToolRun {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

ToolRun RunTool(const std::string& env, const std::string& args, const std::string& dir) {
    const std::string errFile = dir + "/stderr.txt";
    const std::string cmd = env + " " + DORVIK_DB_TOOL + " " + args + " </dev/null 2>'" + errFile + "'";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 512> buf{};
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
    int level = 0;
    for (const auto& f : dorvik::database::SchemaFiles()) level = std::max(level, f.level);
    return level;
}

class DatabaseToolTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "/dorvik-tool-texts-" + std::to_string(::getpid());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // A database file with a login, as every office's is once set up.
        file = dir + "/office.db";
        conn = " --provider SQLite --source '" + file + "'";
        ASSERT_EQ(RunTool("", "create" + conn, dir).status, 0);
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
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (!c.notErr.empty()) {
        EXPECT_EQ(r.err.find(c.notErr), std::string::npos) << r.err;
    }
}

TEST_F(DatabaseToolTexts, UsageAndHints) {
    const std::string usage = "Usage: dorvik-db COMMAND";
    const std::string hint = "put its password in the environment variable DORVIK_DB_PASSWORD";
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

TEST_F(DatabaseToolTexts, PostgreSQLHints) {
    DORVIK_REQUIRE_BACKEND(dorvik::db::Backend::PostgreSQL);
    const char* host = std::getenv("DORVIK_TEST_PG_HOST");
    const std::string user = std::getenv("DORVIK_TEST_PG_USER");
    const std::string server = std::string(" --provider PostgreSQL --source ") + host + ":" +
                               std::getenv("DORVIK_TEST_PG_PORT") + " --user " + user;
    const std::string password = std::string("DORVIK_DB_PASSWORD=") + std::getenv("DORVIK_TEST_PG_PASSWORD");
    const std::string hint = "put its password in the environment variable DORVIK_DB_PASSWORD";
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
