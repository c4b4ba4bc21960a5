// The operation codes (@R) of P_PasswordFailures, shared by the procedure and its callers.
// The guesses at a secret that several services check (PASSWORD_FAILURES).
#pragma once

namespace dorvik::proc::P_PasswordFailures {

enum Code : int {
    LoggedIn = 1,  // the right password: the login's failures from the address go, the address is his
};

}  // namespace dorvik::proc::P_PasswordFailures

namespace proc = dorvik::proc;
