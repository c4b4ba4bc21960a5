// A database this build must not work on: one of a newer schema (by the files applied, or by
// the version row another tool wrote) and one without its settings row. The programs refuse
// it, and the database tool neither upgrades it nor says it did.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "database/database.h"
#include "database/testsupport/testdb.h"
#include "platform/db/schema.h"

namespace {

using namespace dorvik;

// Damages a complete database in one way per table row and checks that the library and the tool
// both refuse it. For a row, the test runs its SQL, takes the reason from db::SchemaProblem,
// closes its connection and runs the tool's create on the same database, expecting that reason on
// standard error. The first row does no damage and serves as the control: no problem, and a create
// that applies nothing.
struct Damage {
    const char* what;
    std::string sql;
    std::string said;  // part of the refusal; empty: no refusal
};

// Two of the fragments stop right before a number, so the test does not depend on which one is
// printed there. The last two rows expect the same words whether PROPERTIES is empty or gone.
const Damage kDamages[] = {
    {"a whole database of this build", "", ""},
    {"a newer level applied", "INSERT INTO SCHEMA_APPLIED (Level, Name) VALUES (999, '999_future.sql')",
     "the database's schema is newer than this program's: level 999"},
    {"a newer version row", "INSERT INTO DBVER (DBVER, ProductVersion) VALUES ('99.0.0.0', '99.0.0.0')",
     "the database's schema is newer than this program's: level "},
    {"a newer level in the version row",
     "INSERT INTO DBVER (DBVER, ProductVersion) VALUES ('999', '1.0.0.0')", ", DBVER 999; this program ("},
    {"no settings row", "DELETE FROM PROPERTIES", "but no settings row in PROPERTIES"},
    {"no settings table", "DROP TABLE PROPERTIES", "but no settings row in PROPERTIES"},
};

// Runs the database tool; its exit status and both outputs.
std::array<std::string, 2> RunTool(const std::string& env, const std::string& args, const std::string& dir,
                                   int& status) {
    // popen carries one stream, so standard error goes through a file and is read once the tool
    // has ended.
    const std::string errFile = dir + "/stderr.txt";
    FILE* p =
        ::popen((env + " " + DORVIK_DB_TOOL + " " + args + " </dev/null 2>'" + errFile + "'").c_str(), "r");
    std::array<std::string, 2> out;
    std::array<char, 512> buf{};
    for (std::size_t n; p && (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
        out[0].append(buf.data(), n);
    // If popen failed, the loop above read nothing and rc is -1, which WIFEXITED does not take for
    // a normal exit, so status becomes -1 too.
    const int rc = p ? ::pclose(p) : -1;
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (FILE* f = std::fopen(errFile.c_str(), "r")) {
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) out[1].append(buf.data(), n);
        std::fclose(f);
    }
    return out;
}

// Holds no database, because the test makes a new one for every kind of damage.
class SchemaRefusalTest : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override { DORVIK_REQUIRE_BACKEND(GetParam()); }
};

TEST_P(SchemaRefusalTest, ANewerOrBrokenDatabaseIsRefusedAndTheToolLeavesIt) {
    // The highest level among this build's files; the 999 in the table has to stay above it.
    const int known = db::HighestLevel(database::SchemaFiles());
    const std::string dir = ::testing::TempDir() + "/dorvik-schema-refusal-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        // A new database per row, so that one damage does not add to the next.
        test::TestDatabase database(GetParam(), true, false);
        auto c = database.connect();
        if (!d.sql.empty())
            c->exec(d.sql);
        const std::string problem = db::SchemaProblem(*c, known, database::ProductVersion());
        if (d.said.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(d.said), std::string::npos) << problem;
        }
        // Counted after the damage, because two of the rows insert into DBVER themselves.
        const long long versions = c->query("SELECT COUNT(*) AS n FROM DBVER")["n"].asInt();
        c.reset();

        const db::ConnectionDef& def = database.def();
        std::string args = "create --provider " + def.provider + " --source '" + def.dataSource + "'";
        if (!def.catalog.empty())
            args += " --database " + def.catalog;
        if (!def.user.empty())
            args += " --user " + def.user;
        int status = -1;
        // The password travels in the environment and the rest as arguments, with catalogue and
        // user added just for a definition that has them.
        const auto out = RunTool("DORVIK_DB_PASSWORD='" + def.password + "'", args, dir, status);
        if (d.said.empty()) {
            EXPECT_EQ(status, 0) << out[1];
            EXPECT_NE(out[0].find("0 file(s) applied"), std::string::npos) << out[0];
            // The control row ends here; what follows holds for refusals.
            continue;
        }
        EXPECT_EQ(status, 1) << out[0];
        // The whole text from SchemaProblem is looked for, not just the fragment, so the tool must
        // give the library's reason word for word.
        EXPECT_NE(out[1].find("dorvik-db: " + problem), std::string::npos) << out[1];
        EXPECT_EQ(out[0].find("file(s) applied"), std::string::npos) << out[0];
        // Nothing was written to it.
        auto after = database.connect();
        EXPECT_EQ(after->query("SELECT COUNT(*) AS n FROM DBVER")["n"].asInt(), versions);
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaRefusalTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
