#include "mobgate/cache/drivers.h"

namespace mobgate {

dorvik::db::Call DriversActions(proc::P_Drivers_Actions::Code r) {
    dorvik::db::Call c("P_Drivers_Actions");
    c.set("@R", r);
    return c;
}

bool CheckDriverBalance(const DriverRecord& d) {
    switch (d.ControlBalance) {
        case 0:
            return true;
        case 1:
            return d.ActiveBalance >= -d.ZALOGSUMMA;
        case 2:
            return d.ActiveBalance >= -d.ControlBalanceSum;
        default:
            return false;
    }
}

int GetDriverSortValue(const DriverRecord& d, int jDistribution) {
    switch (jDistribution) {
        case 0:
            return d.Queue;
        case 1:
            return d.ZakazCount;
        case 2:
            return -static_cast<int>(d.ActiveBalance);
        case 3:
        case 4:
            return -d.RatingFinal;
        default:
            return 0;
    }
}

}  // namespace mobgate
