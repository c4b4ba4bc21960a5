// Order locks as workstations take them: by a program that keeps its card open, and by one
// killed with its card open, whose lock no session holds any more.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/procedures/codes/LOCK_ROW.h"
#include "database/testsupport/children.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"

namespace dorvik::test {

// The order's lock taken on the connection for the user, as the card takes it; true when
// granted. It lives as long as the connection's session (on the embedded database, the
// program).
inline bool LockOrder(db::Connection& c, long long order, long long user) {
    db::Call lock("LOCK_ROW");
    lock.set("@R", proc::LOCK_ROW::Lock).set("@UNIKEY", order).set("@UNIKEY_USER", user);
    db::Recordset rs = c.open(lock);
    return !rs.empty() && rs["ret"].asInt() == 1;
}

// The same lock taken by a program that then ends without letting it go: another program
// with its own connection (and session, and process id), gone when this returns. (A server
// may list a session that closed for a moment after its program ended.) The program is
// started afresh, never forked from this one: a forked copy of a program with threads may
// wait forever on a lock another thread held at the fork.
inline void LockOrderInAProgramThatEnds(const db::ConnectionDef& def, long long order, long long user) {
    std::vector<std::string> args{
        DORVIK_ORDER_LOCK_PROGRAM, def.provider,        def.dataSource, def.catalog, def.user,
        std::to_string(order),     std::to_string(user)};
    std::vector<std::string> env = ChildEnvironment({"DORVIK_LOCK_PASSWORD=" + def.password});
    const std::vector<char*> argv = ExecList(args), envp = ExecList(env);
    pid_t child = -1;
    const int rc = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data());
    ASSERT_EQ(rc, 0) << "could not start " << argv[0] << ": " << std::strerror(rc);
    // Taking a lock is a moment's work; two minutes cover a machine under the heaviest load.
    const std::optional<int> status = WaitForChild(child, std::chrono::minutes(2));
    ASSERT_TRUE(status) << "the program that takes the lock did not end within two minutes, and was killed";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program that ends took no lock";
}

}  // namespace dorvik::test
