// Throw-away databases for the tests, on either backend. PostgreSQL tests use the server
// that scripts/test starts on loopback (DORVIK_TEST_PG_* variables); without it they are
// skipped, unless DORVIK_TEST_REQUIRE_PG is set, when they fail.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace dorvik::test {

bool PostgresAvailable();
bool PostgresRequired();

class TestDatabase {
  public:
    // A new empty database; `schema` applies the schema files, `demo` the demo city too,
    // `demoLogins` the demo office's logins beside it as database::CreateDemoLogins makes them.
    TestDatabase(db::Backend backend, bool schema = true, bool demo = false, bool demoLogins = false);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    db::Backend backend() const { return def_.backend(); }
    const db::ConnectionDef& def() const { return def_; }
    std::unique_ptr<db::Connection> connect() const;

  private:
    db::ConnectionDef def_;
    std::string dir_;     // SQLite: temporary folder
    std::string pgName_;  // PostgreSQL: database name
};

// A PostgreSQL server of one test's own (a fresh cluster on a free loopback port), for
// tests that stop and start the server while other tests use the shared one.
class PrivatePostgres {
  public:
    // durable: fsync and synchronous_commit on, as an office runs it (benchmarks); the tests'
    // servers run without them.
    explicit PrivatePostgres(bool durable = false);
    ~PrivatePostgres();
    void stop();
    void start();
    // A definition for a database created on it with the schema applied.
    const db::ConnectionDef& def() const { return def_; }

  private:
    void pgctl(const std::string& args);
    std::string dir_;
    int port_ = 0;
    bool durable_ = false;
    db::ConnectionDef def_;
};

// For INSTANTIATE_TEST_SUITE_P: both backends, named "SQLite" and "PostgreSQL".
std::vector<db::Backend> AllBackends();
std::string BackendName(db::Backend b);

// In a fixture's SetUp: skips (or fails, when required) a PostgreSQL case without a server.
#define DORVIK_REQUIRE_BACKEND(b)                                                               \
    do {                                                                                        \
        if ((b) == ::dorvik::db::Backend::PostgreSQL && !::dorvik::test::PostgresAvailable()) { \
            if (::dorvik::test::PostgresRequired())                                             \
                FAIL() << "PostgreSQL test server missing";                                     \
            GTEST_SKIP() << "no PostgreSQL test server (run scripts/test)";                     \
        }                                                                                       \
    } while (0)

}  // namespace dorvik::test
