/*
 * Prepares calls of the drivers' procedure and judges a driver's record without changing it:
 * whether its balance lets him pass and what key he sorts by.
 */
#include "mobgate/cache/drivers.h"
#include "mobgate/cache/server_properties.h"
#include "platform/db/call.h"

namespace mobgate {

dorvik::db::Call DriversActions(proc::P_Drivers_Actions::Code r) {
    dorvik::db::Call c("P_Drivers_Actions");
    c.set("@R", r);
    return c;
}

bool CheckDriverBalance(const DriverRecord& d) {
    switch (d.ControlBalance) {
        case BalanceControl::None:
            return true;
        case BalanceControl::Pledge:
            return d.ActiveBalance >= -d.ZALOGSUMMA;
        case BalanceControl::Limit:
            return d.ActiveBalance >= -d.ControlBalanceSum;
        default:
            return false;
    }
}

// Balance and rating are negated, so an ascending sort puts the highest first; the cast drops
// fractions, so balances 150.75 and 150.20 both give -150 and tie.
int GetDriverSortValue(const DriverRecord& d, int jDistribution) {
    switch (jDistribution) {
        case DriverSort::Queue:
            return d.Queue;
        case DriverSort::FewestRecentOrders:
            return d.ZakazCount;
        case DriverSort::Balance:
            return -static_cast<int>(d.ActiveBalance);
        case DriverSort::Rating:
        case DriverSort::RatingThenQueue:
            return -d.RatingFinal;
        default:
            return 0;
    }
}

}  // namespace mobgate
