/*
 * Runs reload steps either singly, read and applied at once, or as a batch of reads on a given
 * connection whose applies are left to the caller, guided by `done`.
 */
#include "mobgate/cache/reload_step.h"

#include "platform/db/error.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

bool RunReloadStep(const ReloadStep& step) {
    if (!sk::Sql().RunLoader(step.who, step.errorLine, step.read))
        return false;
    step.apply();
    return true;
}

void ReadReloadSteps(dorvik::db::Connection& c, const std::vector<ReloadStep>& steps,
                     std::vector<bool>& done) {
    // Sized before the first read, so when a lost connection throws, the failed step and those
    // after it stay false.
    done.assign(steps.size(), false);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        sk::WriteLog("SQL: ADO SQL CS CAPTURE " + steps[i].who, 2);
        try {
            steps[i].read(c);
            done[i] = true;
        } catch (const dorvik::db::DbError& e) {
            sk::WriteLog(steps[i].errorLine + e.what(), 0);
            if (e.connectionLost())
                throw;
        }
    }
}

}  // namespace mobgate
