// One guard for a secret that several services check: the drivers' port and the photo
// server (two processes, each with its own connection) count every guess at a driver's
// password in the same rows of the database.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "servicekit/password_guard.h"

namespace {

using namespace dorvik;
using sk::PasswordGuard;

// A service's runner on its own connection; `up` false plays a database it cannot reach.
struct Service {
    std::unique_ptr<db::Connection> connection;
    bool up = true;
    PasswordGuard guard;

    explicit Service(const test::TestDatabase& tdb) : connection(tdb.connect()) {
        auto run = [this](const std::function<void(db::Connection&)>& work) {
            if (!up)
                return false;
            try {
                work(*connection);
                return true;
            } catch (const db::DbError&) {
                return false;
            }
        };
        // The write queue played by running the write at once.
        auto queue = [this](db::Call call) {
            if (up)
                connection->execute(call);
        };
        guard.ShareThrough(sk::kDriverPasswordGuard, run, queue);
    }
};

class SharedPasswordGuard : public ::testing::TestWithParam<db::Backend> {
  protected:
    void SetUp() override {
        DORVIK_REQUIRE_BACKEND(GetParam());
        tdb = std::make_unique<test::TestDatabase>(GetParam());
        port = std::make_unique<Service>(*tdb);
        photos = std::make_unique<Service>(*tdb);
    }
    long long Rows() {
        return tdb->connect()->query("SELECT COUNT(*) AS n FROM PASSWORD_FAILURES")["n"].asInt();
    }

    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<Service> port, photos;
    const std::int64_t now = 1'000'000;
};

// The services' limits lock a login from one address at its fifth failure, wherever the
// five were heard: the service that heard the fifth knows at once, the other within a
// second (it reads what the others changed once a second, so no login waits for a query).
TEST_P(SharedPasswordGuard, AGuessHeardByOneServiceIsCountedByTheOtherAndBack) {
    const std::string from = "198.51.100.7";
    struct Case {
        const char* what;
        std::string login;
        std::vector<Service*> heardBy;  // the five failures, in order
    };
    const Case cases[] = {
        {"photo server first", "petrov", {photos.get(), photos.get(), port.get(), port.get(), photos.get()}},
        {"drivers' port first", "ivanov", {port.get(), port.get(), port.get(), port.get(), photos.get()}},
        {"by turns", "sidorov", {photos.get(), port.get(), photos.get(), port.get(), port.get()}},
    };
    std::int64_t t = now;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t += 100;
        for (std::size_t i = 0; i + 1 < c.heardBy.size(); ++i) {
            c.heardBy[i]->guard.Failed(c.login, from, t);
            EXPECT_EQ(port->guard.LockedFor(c.login, from, t), 0);
            EXPECT_EQ(photos->guard.LockedFor(c.login, from, t), 0);
        }
        c.heardBy.back()->guard.Failed(c.login, from, t);
        EXPECT_EQ(c.heardBy.back()->guard.LockedFor(c.login, from, t), 60) << "the service that heard it";
        EXPECT_EQ(port->guard.LockedFor(c.login, from, t + 1), 59);
        EXPECT_EQ(photos->guard.LockedFor(c.login, from, t + 1), 59);
        // Another address, and another login, are not touched.
        EXPECT_EQ(photos->guard.LockedFor(c.login, "203.0.113.5", t + 1), 0);
        EXPECT_EQ(port->guard.LockedFor("kozlov", from, t + 1), 0);
    }
    // The lock over, the right password on one service forgets the slips for both.
    port->guard.Succeeded("petrov", from, now + 200);
    photos->guard.Failed("petrov", from, now + 201);
    EXPECT_EQ(port->guard.LockedFor("petrov", from, now + 202), 0);
    EXPECT_EQ(photos->guard.LockedFor("petrov", from, now + 202), 0);
}

// The owner's addresses that one service saw him log in from are spared by the other when
// a crowd locks his login.
TEST_P(SharedPasswordGuard, TheOwnersAddressesAreSharedToo) {
    const std::string home = "10.0.0.1";
    port->guard.Succeeded("petrov", home, now);
    for (int a = 0; a < 10; ++a) photos->guard.Failed("petrov", "192.0.2." + std::to_string(a + 1), now);
    EXPECT_GT(port->guard.LockedFor("petrov", "198.51.100.9", now), 0) << "a new address";
    EXPECT_EQ(photos->guard.LockedFor("petrov", home, now), 0) << "his own address";
    EXPECT_EQ(port->guard.LockedFor("petrov", home, now), 0) << "his own address";
}

// A restart forgets nothing the database holds; a database out of reach leaves each
// service counting by itself, and what it counted meanwhile still locks there.
TEST_P(SharedPasswordGuard, ARestartKeepsTheCountsAndAnOutageCountsInTheProcess) {
    const std::string from = "198.51.100.7";
    for (int i = 0; i < 5; ++i) photos->guard.Failed("petrov", from, now);
    photos = std::make_unique<Service>(*tdb);
    photos->guard.Clear();
    EXPECT_EQ(photos->guard.LockedFor("petrov", from, now), 60);

    port->up = false;
    for (int i = 0; i < 5; ++i) port->guard.Failed("ivanov", from, now);
    EXPECT_EQ(port->guard.LockedFor("ivanov", from, now), 60);
    EXPECT_EQ(photos->guard.LockedFor("ivanov", from, now), 0);
}

// Logins of any length and bytes are counted apart from each other, and the table keeps
// no row once its failures are forgotten.
TEST_P(SharedPasswordGuard, AnyLoginIsCountedAndForgottenRowsGo) {
    const std::string from = "198.51.100.7";
    const std::string longLogin(5000, 'x'), otherLong = std::string(4999, 'x') + "y";
    const std::string bytes = "\xff\xfe\x80 login";
    for (const std::string& login : {longLogin, bytes})
        for (int i = 0; i < 5; ++i) photos->guard.Failed(login, from, now);
    EXPECT_GT(port->guard.LockedFor(longLogin, from, now), 0);
    EXPECT_GT(port->guard.LockedFor(bytes, from, now), 0);
    EXPECT_EQ(port->guard.LockedFor(otherLong, from, now), 0);
    EXPECT_GT(Rows(), 0);
    // A day and more later one failure elsewhere sweeps the forgotten rows away.
    const std::int64_t later = now + 2 * 86400;
    port->guard.Failed("kozlov", "203.0.113.5", later);
    EXPECT_EQ(Rows(), 3) << "the new failure's address, login and pair";
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedPasswordGuard, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
