/*
 * Claims an order for a driver in one conditional UPDATE, so the checks and the write happen
 * together and the row count tells whether the claim succeeded.
 */
#include "database/procedures/order_takes.h"
#include "database/procedures/codes/ZakazPlace.h"

#include <string>

#include "database/procedures/soft_locks.h"

namespace dorvik::procedures {

std::int64_t GiveOrderToDriver(db::ProcContext& p, const db::Value& order, const db::Value& driver,
                               TakeKind kind) {
    // MAX yields a row even when no driver matches, so the call sign becomes 0, not NULL.
    const std::string callSign = "(SELECT COALESCE(MAX(D.TaxiNum), 0) FROM DRIVERS D WHERE D.UniKey = ?)";
    const std::string free =
        " AND ZAKAZPLACE <> " + InSql(proc::ZakazPlace::Closed) + " AND NOT " + HeldLockSql(p, "base");
    // Repeating a reservation changes 0 rows, even for the same driver.
    if (kind == TakeKind::Reservation)
        return p.db.exec("UPDATE base SET Driver = ?, TAXINUM = " + callSign +
                             " WHERE UniKey = ? AND Driver IS NULL" + free,
                         {driver, driver, order});
    // Also accepts an order this driver already reserved; a repeated take keeps the first
    // DateBegin.
    return p.db.exec("UPDATE base SET Driver = ?, TAXINUM = " + callSign +
                         ", ZAKAZPLACE = " + InSql(proc::ZakazPlace::ToClient) +
                         ", DateBegin = COALESCE(DateBegin, ?) "
                         "WHERE UniKey = ? AND (Driver IS NULL OR Driver = ?)" +
                         free,
                     {driver, driver, db::Value(p.now()), order, driver});
}

}  // namespace dorvik::procedures
