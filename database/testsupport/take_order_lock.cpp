// Takes an order's lock as a workstation's card does and ends without letting it go: the
// program whose lock no session holds any more, for the tests. It is started afresh rather
// than forked from a test program, whose other threads may hold a lock (the database
// library's, the allocator's) that a forked copy would wait on forever.
//
//   take_order_lock PROVIDER DATA_SOURCE CATALOG USER ORDER OPERATOR
//
// with the password in DORVIK_LOCK_PASSWORD, out of the process list. Ends with 0 when the
// lock was granted, 2 when it was refused, 1 when it could not be asked for (why, on
// standard error).
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "database/testsupport/order_locks.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: take_order_lock PROVIDER DATA_SOURCE CATALOG USER ORDER OPERATOR\n";
        return 1;
    }
    try {
        dorvik::db::ConnectionDef def;
        def.provider = argv[1];
        def.dataSource = argv[2];
        def.catalog = argv[3];
        def.user = argv[4];
        if (const char* password = std::getenv("DORVIK_LOCK_PASSWORD"))
            def.password = password;
        const long long order = std::stoll(argv[5]);
        const long long user = std::stoll(argv[6]);
        return dorvik::test::LockOrder(*dorvik::db::Connection::Open(def), order, user) ? 0 : 2;
    } catch (const std::exception& e) {
        std::cerr << "take_order_lock: " << e.what() << "\n";
    }
    return 1;
}
