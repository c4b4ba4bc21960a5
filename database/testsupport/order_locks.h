// Order locks as workstations take them: by a program that keeps its card open, and by one
// killed with its card open, whose lock no session holds any more.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/db/connection.h"

namespace dorvik::test {

// The order's lock taken on the connection for the user, as the card takes it; true when
// granted. It lives as long as the connection's session (on the embedded database, the
// program).
inline bool LockOrder(db::Connection& c, long long order, long long user) {
    db::Call lock("LOCK_ROW");
    lock.set("@R", 1).set("@UNIKEY", order).set("@UNIKEY_USER", user);
    db::Recordset rs = c.open(lock);
    return !rs.empty() && rs["ret"].asInt() == 1;
}

// The same lock taken by a program that then ends without letting it go: a child process
// with its own connection, gone when this returns. (A server may list a session that
// closed for a moment after its program ended.)
inline void LockOrderInAProgramThatEnds(const db::ConnectionDef& def, long long order, long long user) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 1;
        try {
            code = LockOrder(*db::Connection::Open(def), order, user) ? 0 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program that ends took no lock";
}

}  // namespace dorvik::test
