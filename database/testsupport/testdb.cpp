#include "database/testsupport/testdb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "database/database.h"
#include "database/testsupport/line_client.h"

namespace dorvik::test {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

db::ConnectionDef PgDef(const std::string& database) {
    db::ConnectionDef d;
    d.provider = "PostgreSQL";
    d.dataSource = Env("DORVIK_TEST_PG_HOST") + ":" + Env("DORVIK_TEST_PG_PORT");
    d.catalog = database;
    d.user = Env("DORVIK_TEST_PG_USER");
    d.password = Env("DORVIK_TEST_PG_PASSWORD");
    d.connectTimeoutSec = 10;
    return d;
}

std::atomic<int> g_counter{0};

}  // namespace

bool PostgresAvailable() { return !Env("DORVIK_TEST_PG_HOST").empty(); }
bool PostgresRequired() { return !Env("DORVIK_TEST_REQUIRE_PG").empty(); }

std::vector<db::Backend> AllBackends() { return {db::Backend::SQLite, db::Backend::PostgreSQL}; }

std::string BackendName(db::Backend b) { return b == db::Backend::SQLite ? "SQLite" : "PostgreSQL"; }

TestDatabase::TestDatabase(db::Backend backend, bool schema, bool demo) {
    int n = ++g_counter;
    if (backend == db::Backend::SQLite) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dorvik-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        def_.provider = "SQLite";
        def_.dataSource = dir_ + "/dorvik.db";
        def_.createIfMissing = true;
    } else {
        pgName_ = "dorvik_t" + std::to_string(getpid()) + "_" + std::to_string(n);
        auto admin = db::Connection::Open(PgDef("postgres"));
        admin->execScript("CREATE DATABASE " + pgName_ + " TEMPLATE template0 ENCODING 'UTF8'");
        def_ = PgDef(pgName_);
    }
    auto c = db::Connection::Open(def_);
    def_.createIfMissing = false;
    if (schema) database::CreateOrUpgrade(*c);
    if (demo) database::LoadDemo(*c);
}

TestDatabase::~TestDatabase() {
    try {
        if (!pgName_.empty()) {
            auto admin = db::Connection::Open(PgDef("postgres"));
            admin->execScript("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
        }
    } catch (...) {
        // The server may be down in a reconnect test; the cluster is thrown away anyway.
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::unique_ptr<db::Connection> TestDatabase::connect() const { return db::Connection::Open(def_); }

namespace {

bool Bindable(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

int FreePortImpl() {
    // A port below the kernel's ephemeral range (32768 and up): between this check and the
    // server's own bind, an outgoing connection of another test running at the same time (a
    // database client, say) could otherwise be given the same port as its local end. Each
    // process walks its own stretch of the range, so two tests rarely try the same port.
    constexpr int kFirst = 20000, kCount = 12000;
    static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u};
    for (int tries = 0; tries < kCount; ++tries) {
        const int port = kFirst + static_cast<int>(next.fetch_add(1) % kCount);
        if (Bindable(port)) return port;
    }
    // Ask the kernel for a port nobody holds right now.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string AsPostgres(const std::string& cmd) {
    return geteuid() == 0 ? "runuser -u postgres -- " + cmd : cmd;
}

}  // namespace

int FreeLoopbackPort() { return FreePortImpl(); }

PrivatePostgres::PrivatePostgres(bool durable) : durable_(durable) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dorvik-pg-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    port_ = FreeLoopbackPort();
    if (geteuid() == 0) {
        std::string chown = "chown postgres \"" + dir_ + "\"";
        if (std::system(chown.c_str()) != 0) throw std::runtime_error("chown failed");
    }
    std::string pw = dir_ + "/pw";
    {
        FILE* f = std::fopen(pw.c_str(), "w");
        std::fputs("private_test\n", f);
        std::fclose(f);
    }
    if (geteuid() == 0) std::system(("chown postgres \"" + pw + "\"").c_str());
    std::string initdb = "\"" + Env("DORVIK_TEST_PG_BINDIR") + "/initdb\" -N -D \"" + dir_ +
                         "/data\" -U dorvik_test --pwfile=\"" + pw + "\" -A scram-sha-256 -E UTF8 --locale=C.UTF-8" +
                         " >\"" + dir_ + "/initdb.log\" 2>&1";
    if (std::system(AsPostgres(initdb).c_str()) != 0) throw std::runtime_error("initdb failed");
    start();
    db::ConnectionDef admin;
    admin.provider = "PostgreSQL";
    admin.dataSource = "127.0.0.1:" + std::to_string(port_);
    admin.catalog = "postgres";
    admin.user = "dorvik_test";
    admin.password = "private_test";
    admin.connectTimeoutSec = 5;
    db::Connection::Open(admin)->execScript("CREATE DATABASE dorvik TEMPLATE template0 ENCODING 'UTF8'");
    def_ = admin;
    def_.catalog = "dorvik";
    database::CreateOrUpgrade(*db::Connection::Open(def_));
}

PrivatePostgres::~PrivatePostgres() {
    try {
        pgctl("-m immediate stop");
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void PrivatePostgres::pgctl(const std::string& args) {
    std::string cmd = "\"" + Env("DORVIK_TEST_PG_BINDIR") + "/pg_ctl\" -D \"" + dir_ + "/data\" -w " + args +
                      " >/dev/null 2>&1";
    if (std::system(AsPostgres(cmd).c_str()) != 0) throw std::runtime_error("pg_ctl " + args + " failed");
}

void PrivatePostgres::stop() { pgctl("-m fast stop"); }

void PrivatePostgres::start() {
    pgctl("-l \"" + dir_ + "/server.log\" -o \"-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
          " -k " + dir_ + (durable_ ? "" : " -c fsync=off -c synchronous_commit=off") + "\" start");
}

}  // namespace dorvik::test
