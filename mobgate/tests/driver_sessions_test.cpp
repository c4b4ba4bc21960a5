// Finding a driver by his connection through the sessions' index, whatever the logins and
// the session changes did.
#include <gtest/gtest.h>

#include "mobgate/cache/drivers.h"
#include "mobgate/frame/driver_sessions.h"

namespace {

using mobgate::DriverRecord;
using mobgate::DriverSessions;
using mobgate::DriversList;

DriversList ThreeDrivers() {
    DriversList list;
    for (int key : {1, 2, 3}) {
        DriverRecord d;
        d.UniKey = key;
        list.push_back(d);
    }
    return list;
}

DriverRecord& Driver(DriversList& list, int key) {
    for (auto& d : list)
        if (d.UniKey == key)
            return d;
    throw std::logic_error("no driver");
}

// What a login does: the login names its driver, then binds him to the connection.
void Login(DriverSessions& sessions, DriverRecord& d, sk::ConnId socket) {
    sessions.Candidate(d);
    d.Socket = socket;
}

int KeyOf(DriverSessions& sessions, sk::ConnId socket) {
    DriverRecord* d = sessions.Find(socket);
    return d ? d->UniKey : 0;
}

TEST(DriverSessionsTest, TheIndexFollowsEverySessionChange) {
    DriversList list = ThreeDrivers();
    DriverSessions sessions(list);
    EXPECT_EQ(KeyOf(sessions, 0), 0);
    EXPECT_EQ(KeyOf(sessions, 10), 0);

    // Logins on two connections, the second answered before either line comes back.
    Login(sessions, Driver(list, 1), 10);
    Login(sessions, Driver(list, 2), 11);
    EXPECT_EQ(KeyOf(sessions, 10), 1);
    EXPECT_EQ(KeyOf(sessions, 11), 2);

    // Driver 1 logs in again on a new connection: the old one no longer names him.
    Driver(list, 1).Socket = 0;
    Login(sessions, Driver(list, 1), 12);
    EXPECT_EQ(KeyOf(sessions, 10), 0);
    EXPECT_EQ(KeyOf(sessions, 12), 1);

    // Another driver logs in on connection 11: the connection now names him.
    Driver(list, 2).Socket = 0;
    Login(sessions, Driver(list, 3), 11);
    EXPECT_EQ(KeyOf(sessions, 11), 3);

    // A session released by any code is not found any more, nor after its close.
    Driver(list, 3).Socket = 0;
    EXPECT_EQ(KeyOf(sessions, 11), 0);
    // A closed connection's entry goes with it.
    sessions.Forget(12);
    EXPECT_EQ(KeyOf(sessions, 12), 0);
    Driver(list, 1).Socket = 0;

    // A refused login leaves nothing behind.
    sessions.Candidate(Driver(list, 2));
    EXPECT_EQ(KeyOf(sessions, 13), 0);

    // The list re-sorted in place keeps its records where they are.
    Login(sessions, Driver(list, 2), 14);
    list.sort([](const DriverRecord& a, const DriverRecord& b) { return a.UniKey > b.UniKey; });
    EXPECT_EQ(KeyOf(sessions, 14), 2);
    sessions.Clear();
    list.clear();
    EXPECT_EQ(KeyOf(sessions, 14), 0);
}

}  // namespace
