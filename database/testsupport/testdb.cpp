#include "database/testsupport/testdb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "database/database.h"
#include "database/testsupport/line_client.h"
#include "platform/db/error.h"
#include "platform/db/recordset.h"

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

std::string MakeTempDir(const std::string& pattern) {
    std::string tmpl = (std::filesystem::temp_directory_path() / pattern).string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

std::string AsPostgres(const std::string& cmd) {
    return geteuid() == 0 ? "runuser -u postgres -- " + cmd : cmd;
}

void ChownToPostgres(const std::string& path) {
    if (geteuid() != 0)
        return;
    if (std::system(("chown postgres \"" + path + "\"").c_str()) != 0)
        throw std::runtime_error("chown failed");
}

// --- Templates ------------------------------------------------------------------------
//
// Applying the schema (and the demo city) costs seconds on PostgreSQL and most of a
// second on SQLite, and a private PostgreSQL server's initdb many seconds more, so each is
// made once and copied into every test's database: a file copy on SQLite, CREATE DATABASE
// ... TEMPLATE on the shared PostgreSQL server, a copy of the data folder for a private
// server. Every test runs in a process of its own, so the templates are shared between
// processes: named by what went into them, made under a lock and put in place whole.
// The demo city stamps rows with the time of its loading ("today", "now"), so a demo
// template serves for a minute only; the others for ten minutes, so that those a rebuilt
// test program no longer takes (its key changed) are soon removed; none outlives its day.
// The demo office's logins are made with the demo's template, not in every test: each is a
// slow password hash, and on PostgreSQL a role statement and grants on every table.
enum class Template { Schema, Demo, DemoLogins, Cluster };

constexpr std::int64_t kDemoLifeSec = 60;
constexpr std::int64_t kLifeSec = 600;
// A template past its life is removed by the next maker once this much older, so that a
// copy begun just before the end of its life is not cut short.
constexpr std::int64_t kGraceSec = 60;

const char* KindName(Template kind) {
    switch (kind) {
        case Template::Schema:
            return "schema";
        case Template::Demo:
            return "demo";
        case Template::DemoLogins:
            return "logins";
        case Template::Cluster:
            return "cluster";
    }
    return "";
}

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int LocalDay(std::int64_t unixTime) {
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

std::int64_t LifeOf(const std::string& kind) {
    return kind == KindName(Template::Demo) || kind == KindName(Template::DemoLogins) ? kDemoLifeSec
                                                                                      : kLifeSec;
}

bool Usable(const std::string& kind, std::int64_t madeAt, std::int64_t now) {
    return now >= madeAt && LocalDay(madeAt) == LocalDay(now) && now - madeAt < LifeOf(kind);
}

// A template's name ends in "<kind><sep><unix time>"; false for other names.
bool ParseName(const std::string& name, char sep, std::string& kind, std::int64_t& madeAt) {
    const auto last = name.rfind(sep);
    if (last == std::string::npos || last + 1 == name.size())
        return false;
    const std::string digits = name.substr(last + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto before = name.rfind(sep, last - 1);
    if (before == std::string::npos)
        return false;
    kind = name.substr(before + 1, last - before - 1);
    madeAt = std::atoll(digits.c_str());
    return true;
}

bool Stale(const std::string& name, char sep, std::int64_t now) {
    std::string kind;
    std::int64_t madeAt = 0;
    // (A clock set back makes every template stale at once: they are remade.)
    return ParseName(name, sep, kind, madeAt) && !Usable(kind, madeAt, now) &&
           (now < madeAt || now - madeAt >= LifeOf(kind) + kGraceSec || LocalDay(madeAt) != LocalDay(now));
}

// What a template is made of: the schema and demo texts and the product version (written
// to DBVER), and the test program itself, whose code applies them: a program rebuilt with
// a changed schema loader never takes a template the old one made.
const std::string& ContentKey() {
    static const std::string key = [] {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        auto mix = [&h](std::string_view s) {
            for (unsigned char ch : s) {
                h ^= ch;
                h *= 1099511628211ull;
            }
            h ^= 0xff;
            h *= 1099511628211ull;
        };
        for (const auto* files : {&database::SchemaFiles(), &database::DemoFiles()}) {
            for (const auto& f : *files) {
                mix(std::to_string(f.level));
                mix(f.name);
                mix(f.sql);
            }
        }
        mix(database::ProductVersion());
        std::error_code ec;
        const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
        mix(exe.string());
        mix(std::to_string(std::filesystem::file_size(exe, ec)));
        mix(std::to_string(std::filesystem::last_write_time(exe, ec).time_since_epoch().count()));
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return std::string(buf);
    }();
    return key;
}

// A demo template is made every minute, the schema's every ten: a demo one starts from a copy
// of the schema's (written by the same code), which leaves it the demo to load, about half
// of the work.
bool FromSchema(Template kind) {
    return kind == Template::Demo || kind == Template::DemoLogins;
}

void Fill(const db::ConnectionDef& def, Template kind) {
    auto c = db::Connection::Open(def);
    database::CreateOrUpgrade(*c);  // nothing to do on a copy of the schema's template
    if (kind == Template::Demo || kind == Template::DemoLogins)
        database::LoadDemo(*c);
    // On PostgreSQL the roles belong to the server and stay; the grants on the tables come
    // with every copy, the grants on the database itself do not (see CopyDatabaseGrants).
    if (kind == Template::DemoLogins)
        database::CreateDemoLogins(*c);
}

// Templates kept as files or folders: <temp>/dorvik-test-templates/<key>-<kind>-<unix time>.
// `copy` takes a template's path and reports whether it could copy it (a template may be
// removed as stale in between); `make` fills a new template at the path given.
void FromFolderTemplate(Template kind, const std::function<void(const std::string&)>& make,
                        const std::function<bool(const std::string&)>& copy) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "dorvik-test-templates";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string prefix = ContentKey() + "-" + KindName(kind) + "-";

    auto newest = [&]() -> std::string {
        const std::int64_t now = UnixNow();
        std::string best, kindName;
        std::int64_t bestAt = -1, at = 0;
        std::error_code dirError;
        for (const auto& entry : fs::directory_iterator(folder, dirError)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0 || !ParseName(name, '-', kindName, at))
                continue;
            if (Usable(kindName, at, now) && at > bestAt) {
                bestAt = at;
                best = entry.path().string();
            }
        }
        return best;
    };

    std::string found = newest();
    if (!found.empty() && copy(found))
        return;

    // One maker at a time per template; the others wait and take its result.
    const std::string lockPath = (folder / (prefix + "lock")).string();
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0)
        throw std::runtime_error("cannot open " + lockPath);
    ::flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    found = newest();
    if (!found.empty() && copy(found))
        return;

    const std::int64_t madeAt = UnixNow();
    const fs::path made = folder / (prefix + std::to_string(madeAt));
    const fs::path work = folder / ("." + prefix + std::to_string(::getpid()));
    fs::remove_all(work, ec);
    make(work.string());
    fs::rename(work, made);
    const std::int64_t now = UnixNow();
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // A maker's work in progress starts with a dot; one left by a test that died is
        // removed by its age.
        struct stat st {};
        const bool stale = name[0] == '.'
                               ? ::stat(entry.path().c_str(), &st) == 0 && now - st.st_mtime > kLifeSec
                               : Stale(name, '-', now);
        if (stale)
            fs::remove_all(entry.path(), ec);
    }
    if (!copy(made.string()))
        throw std::runtime_error("cannot copy the test template " + made.string());
}

void CopySqliteTemplate(Template kind, const std::string& target) {
    FromFolderTemplate(
        kind,
        [kind](const std::string& path) {
            db::ConnectionDef def;
            def.provider = "SQLite";
            def.dataSource = path;
            def.createIfMissing = true;
            if (FromSchema(kind))
                CopySqliteTemplate(Template::Schema, path);
            Fill(def, kind);  // the connection closes here, leaving the whole database in the file
        },
        [&target](const std::string& path) {
            std::error_code ec;
            return std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing,
                                              ec);
        });
}

// The test server's maintenance database, in one session per test process: each new session
// costs the server a process of its own, and a test made and dropped its database in three. A
// session the server has ended (a test restarted it) is opened anew. Never closed: a test
// database held by a static object is dropped at the process's end as well. One per thread, as
// a session serves one at a time.
db::Connection& Maintenance() {
    thread_local db::Connection* session = nullptr;
    if (session) {
        try {
            session->query("SELECT 1 AS alive");
            return *session;
        } catch (const db::DbError&) {
            delete session;
            session = nullptr;
        }
    }
    session = db::Connection::Open(PgDef("postgres")).release();
    return *session;
}

// PostgreSQL: databases named dorvik_tpl_<key>_<kind>_<unix time> on the test server. The
// name of the template copied. `lockHeld`: `admin` holds another template's makers' lock.
std::string CopyPostgresTemplate(Template kind, const std::string& target, db::Connection& admin,
                                 bool lockHeld = false) {
    const std::string prefix = std::string("dorvik_tpl_") + ContentKey() + "_" + KindName(kind) + "_";
    // A template is taken only once its maker has marked it whole: between the statements
    // that fill it no session holds it, and a copy made then would be half a database.
    auto names = [&](bool wholeOnly = true) {
        std::vector<std::string> out;
        db::Recordset rs = admin.query(wholeOnly ? "SELECT datname FROM pg_database WHERE datistemplate"
                                                 : "SELECT datname FROM pg_database");
        for (rs.first(); !rs.eof(); rs.next()) out.push_back(rs["datname"].asText());
        return out;
    };
    auto newest = [&]() -> std::string {
        const std::int64_t now = UnixNow();
        std::string best, kindName;
        std::int64_t bestAt = -1, at = 0;
        for (const auto& name : names()) {
            if (name.rfind(prefix, 0) != 0 || !ParseName(name, '_', kindName, at))
                continue;
            if (Usable(kindName, at, now) && at > bestAt) {
                bestAt = at;
                best = name;
            }
        }
        return best;
    };
    std::string lastError, copied;
    // `own`: in a session of its own. A file copy of the small template is quicker than
    // writing it block by block through the WAL, the default since PostgreSQL 15.
    auto copy = [&](const std::string& from, bool own = true) {
        try {
            const std::string create =
                "CREATE DATABASE " + target + " TEMPLATE " + from + " STRATEGY FILE_COPY";
            if (own)
                db::Connection::Open(PgDef("postgres"))->execScript(create);
            else
                admin.execScript(create);
            copied = from;
            return true;
        } catch (const std::exception& e) {
            // Dropped as stale in between, or its maker's session has not left it yet.
            lastError += std::string(lastError.empty() ? "" : "; ") + e.what();
            return false;
        }
    };

    // Most tests find their template made: the copy goes in the maintenance session, one
    // session less for each test. Once the makers' lock is taken, copies go in sessions of
    // their own: a refused copy may leave its session unusable, and the one holding the lock
    // must stay.
    std::string found = newest();
    if (!found.empty() && copy(found, lockHeld))
        return copied;
    if (!admin.isOpen())
        throw std::runtime_error("the test server's session ended in a copy: " + lastError);

    // One maker at a time per template, across the processes using this server.
    const std::string lockKey = std::to_string(std::hash<std::string>{}(prefix)&0x7fffffffffffffffull);
    admin.execScript("SELECT pg_advisory_lock(" + lockKey + ")");
    struct Unlock {
        db::Connection& c;
        std::string key;
        ~Unlock() {
            try {
                c.execScript("SELECT pg_advisory_unlock(" + key + ")");
            } catch (...) {
            }
        }
    } unlock{admin, lockKey};
    found = newest();
    if (!found.empty() && copy(found))
        return copied;

    const std::string made = prefix + std::to_string(UnixNow());
    if (FromSchema(kind))
        CopyPostgresTemplate(Template::Schema, made, admin, true);
    else
        admin.execScript("CREATE DATABASE " + made + " TEMPLATE template0 ENCODING 'UTF8'");
    Fill(PgDef(made), kind);
    admin.execScript("ALTER DATABASE " + made + " IS_TEMPLATE true");
    const std::int64_t now = UnixNow();
    for (const auto& name : names(false)) {
        if (name.rfind("dorvik_tpl_", 0) != 0 || !Stale(name, '_', now))
            continue;
        try {
            admin.execScript("ALTER DATABASE " + name + " IS_TEMPLATE false");
            admin.execScript("DROP DATABASE IF EXISTS " + name);
        } catch (const db::DbError&) {
            // Being copied right now: a later maker drops it.
        }
    }
    // CREATE DATABASE refuses while the filling session is still leaving the template, or
    // while another process's copy holds it: a few more tries, a little apart, cover a busy
    // machine.
    for (int attempt = 0; !copy(made); ++attempt) {
        if (attempt == 20)
            throw std::runtime_error("cannot copy the test template " + made + ": " + lastError);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
    }
    return copied;
}

// CREATE DATABASE gives the copy the default rights on the database itself, not the
// template's: the connect rights a template's logins were given are given again, in one
// statement (every statement is a round trip to a server as busy as the tests make it).
// Both names are ours (letters, digits and underscores); regrole's text is the role's name
// quoted where it needs to be.
void CopyDatabaseGrants(db::Connection& admin, const std::string& from, const std::string& to) {
    admin.execScript(
        "DO $grants$ DECLARE r text; BEGIN "
        "FOR r IN SELECT a.grantee::regrole::text FROM pg_database d, aclexplode(d.datacl) a "
        "WHERE d.datname = '" +
        from +
        "' AND a.privilege_type = 'CONNECT' AND a.grantee <> 0 AND a.grantee <> d.datdba LOOP "
        "EXECUTE 'GRANT CONNECT ON DATABASE " +
        to + " TO ' || r; END LOOP; END $grants$");
}

}  // namespace

bool PostgresAvailable() {
    return !Env("DORVIK_TEST_PG_HOST").empty();
}
bool PostgresRequired() {
    return !Env("DORVIK_TEST_REQUIRE_PG").empty();
}

std::vector<db::Backend> AllBackends() {
    return {db::Backend::SQLite, db::Backend::PostgreSQL};
}

std::string BackendName(db::Backend b) {
    return b == db::Backend::SQLite ? "SQLite" : "PostgreSQL";
}

TestDatabase::TestDatabase(db::Backend backend, bool schema, bool demo, bool demoLogins) {
    int n = ++g_counter;
    const Template kind = demoLogins ? Template::DemoLogins : demo ? Template::Demo : Template::Schema;
    if (backend == db::Backend::SQLite) {
        dir_ = MakeTempDir("dorvik-test-XXXXXX");
        def_.provider = "SQLite";
        def_.dataSource = dir_ + "/dorvik.db";
        if (schema) {
            CopySqliteTemplate(kind, def_.dataSource);
        } else {
            def_.createIfMissing = true;
            db::Connection::Open(def_);
            def_.createIfMissing = false;
        }
    } else {
        pgName_ = "dorvik_t" + std::to_string(getpid()) + "_" + std::to_string(n);
        def_ = PgDef(pgName_);
        // A database of this name is a leftover of a test process that died with the same
        // process number: ours is a new one.
        db::Connection& admin = Maintenance();
        admin.execScript("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
        if (schema) {
            const std::string from = CopyPostgresTemplate(kind, pgName_, admin);
            if (kind == Template::DemoLogins)
                CopyDatabaseGrants(admin, from, pgName_);
        } else
            admin.execScript("CREATE DATABASE " + pgName_ + " TEMPLATE template0 ENCODING 'UTF8'");
    }
}

TestDatabase::~TestDatabase() {
    try {
        if (!pgName_.empty())
            Maintenance().execScript("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (...) {
        // The server may be down in a reconnect test; the cluster is thrown away anyway.
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::unique_ptr<db::Connection> TestDatabase::connect() const {
    return db::Connection::Open(def_);
}

namespace {

bool Bindable(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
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
        if (Bindable(port))
            return port;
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

const char kPrivatePassword[] = "private_test";

db::ConnectionDef PrivateDef(int port, const std::string& database) {
    db::ConnectionDef d;
    d.provider = "PostgreSQL";
    d.dataSource = "127.0.0.1:" + std::to_string(port);
    d.catalog = database;
    d.user = "dorvik_test";
    d.password = kPrivatePassword;
    d.connectTimeoutSec = 5;
    return d;
}

std::string PgCtl(const std::string& dataDir, const std::string& args) {
    return AsPostgres("\"" + Env("DORVIK_TEST_PG_BINDIR") + "/pg_ctl\" -D \"" + dataDir + "\" -w " + args +
                      " >/dev/null 2>&1");
}

// The tests' servers run as the shared one does (scripts/pg-test-cluster): no fsync and no
// autovacuum; a durable one as an office's does.
std::string StartArgs(const std::string& folder, int port, bool durable) {
    return "-l \"" + folder + "/server.log\" -o \"-c listen_addresses=127.0.0.1 -p " + std::to_string(port) +
           " -k " + folder + (durable ? "" : " -c fsync=off -c synchronous_commit=off -c autovacuum=off") +
           "\" start";
}

// A stopped server's folder (data/ inside) with the database "dorvik" and the schema.
void MakePrivateCluster(const std::string& folder) {
    std::filesystem::create_directories(folder);
    ChownToPostgres(folder);
    const std::string pw = folder + "/pw";
    {
        FILE* f = std::fopen(pw.c_str(), "w");
        if (!f)
            throw std::runtime_error("cannot write " + pw);
        std::fprintf(f, "%s\n", kPrivatePassword);
        std::fclose(f);
    }
    ChownToPostgres(pw);
    const std::string data = folder + "/data";
    const std::string initdb =
        "\"" + Env("DORVIK_TEST_PG_BINDIR") + "/initdb\" -N -D \"" + data + "\" -U dorvik_test --pwfile=\"" +
        pw + "\" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >\"" + folder + "/initdb.log\" 2>&1";
    if (std::system(AsPostgres(initdb).c_str()) != 0)
        throw std::runtime_error("initdb failed");
    const int port = FreePortImpl();
    if (std::system(PgCtl(data, StartArgs(folder, port, false)).c_str()) != 0) {
        throw std::runtime_error("pg_ctl start failed");
    }
    try {
        db::Connection::Open(PrivateDef(port, "postgres"))
            ->execScript("CREATE DATABASE dorvik TEMPLATE template0 ENCODING 'UTF8'");
        database::CreateOrUpgrade(*db::Connection::Open(PrivateDef(port, "dorvik")));
    } catch (...) {
        std::system(PgCtl(data, "-m immediate stop").c_str());
        throw;
    }
    if (std::system(PgCtl(data, "-m fast stop").c_str()) != 0)
        throw std::runtime_error("pg_ctl stop failed");
}

}  // namespace

int FreeLoopbackPort() {
    return FreePortImpl();
}

PrivatePostgres::PrivatePostgres(bool durable) : durable_(durable) {
    dir_ = MakeTempDir("dorvik-pg-XXXXXX");
    ChownToPostgres(dir_);
    port_ = FreeLoopbackPort();
    const std::string data = dir_ + "/data";
    FromFolderTemplate(Template::Cluster, MakePrivateCluster, [&data](const std::string& path) {
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
        // cp keeps the owner, the server's own user when the tests run as root.
        return std::system(("cp -a \"" + path + "/data\" \"" + data + "\"").c_str()) == 0;
    });
    start();
    def_ = PrivateDef(port_, "dorvik");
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
    if (std::system(PgCtl(dir_ + "/data", args).c_str()) != 0)
        throw std::runtime_error("pg_ctl " + args + " failed");
}

void PrivatePostgres::stop() {
    pgctl("-m fast stop");
}

void PrivatePostgres::start() {
    pgctl(StartArgs(dir_, port_, durable_));
}

}  // namespace dorvik::test
