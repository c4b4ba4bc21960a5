// Whether a driver may get orders at all, and the checks a driver's taking of an order
// rests on: photo control and the limit of reserved pre-orders.
#include <cmath>

#include "mobgate/distribution/order_distribution.h"
#include "platform/db/connection.h"

namespace mobgate {

// The checks run in a fixed order and the first that fails ends the method, so a driver hears at
// most one reason even when several hold. A message goes out only with sendReason set. An unknown
// car type, a reached order limit, a self-chosen busy state and an unchecked photo refuse without
// a word in either case.
bool OrderDistribution::CheckDriverCanGetZakaz(DriverRecord& d, bool sendReason) {
    if (d.Socket == 0)
        return false;
    const std::string cannot = GetLngMessage("VOVOREZ_DRIVER_CANNOT_GET_ORDER");
    auto tell = [&](const std::string& text, bool reply) REQUIRES_STATE_LOCK {
        if (sendReason)
            p_.messages.SendDriverMessage(d.UniKey, text, reply, false, "");
        return false;
    };
    if (!CheckDriverBalance(d))
        return tell(cannot + GetLngMessage("VOVOREZ_DRIVER_GET_ORDER_BALANCE"), true);
    const ZakazTypeRecord* t = Rules().FindZakazType(d.CarType);
    if (!t)
        return false;
    // A driver with an order may get another while his count is below LimitOrders: with a limit of
    // 2 and one order counted, 2 <= 1 is false and the checks go on; with two he is refused.
    if (d.ActiveZakaz != 0 && t->LimitOrders <= Indexes().CountDriverActiveZakaz(d))
        return false;
    // Not being free refuses only a driver without an order; one who holds an order was already
    // judged by the limit above.
    if (!d.isFree && d.ActiveZakaz == 0)
        return d.isSelfBusy ? false : tell(cannot + GetLngMessage("VOVOREZ_DRIVER_SET_FREE"), true);
    if (d.isBan)
        return tell(cannot + GetLngMessage("VOVOREZ_DRIVER_IS_BAN"), true);
    if (d.v_date_end_valid && dorvik::db::Now() >= d.v_date_end)
        return tell(cannot + GetLngMessage("VOVOREZ_DRIVER_IS_OVERDUE"), true);
    switch (CheckDriverPhotoAccept(d)) {
        case PhotoCheck::Passed:
            break;
        case PhotoCheck::Rejected:
            return tell(cannot + GetLngMessage("VOVOREZ_PHOTO_REJECT"), false);
        case PhotoCheck::Expired:
            return tell(cannot + GetLngMessage("VOVOREZ_PHOTO_REQUIRES"), false);
        case PhotoCheck::Unchecked:
            return false;
    }
    if (d.Car == 0)
        return tell(GetLngMessage("VOVOREZ_DRIVER_CAR_NOT_ASSIGN"), false);
    return true;
}

PhotoCheck OrderDistribution::CheckDriverPhotoAccept(const DriverRecord& d) const {
    const ZakazTypeRecord* t = Rules().FindZakazType(d.CarType);
    if (!t)
        return PhotoCheck::Unchecked;
    if (t->PhotoNeedPhotoTime == 0)
        return PhotoCheck::Passed;
    const std::int64_t accepted = d.DateAcceptPhoto, rejected = d.DateRejectPhoto;
    // A rejection date alone means Rejected. Both dates set, or neither, fall to the next test and
    // give Unchecked.
    if (accepted == 0 && rejected != 0)
        return PhotoCheck::Rejected;
    if (rejected != 0 || accepted == 0)
        return PhotoCheck::Unchecked;
    // The dates are in seconds and the period in hours: a period of 24 gives 86400, and an age of
    // exactly 86400 is already Expired. Because of fabs, an acceptance date ahead of the clock is
    // measured by its distance too.
    const double age = std::fabs(static_cast<double>(NowSecs() - accepted));
    return age >= static_cast<double>(t->PhotoNeedPhotoTime) * 3600 ? PhotoCheck::Expired
                                                                    : PhotoCheck::Passed;
}

bool OrderDistribution::CheckPredvReservationLimit(const DriverRecord& d, int& count) {
    // Reset before the car type is looked up, so the caller reads 0, not an old value, when the
    // type is unknown.
    count = 0;
    const ZakazTypeRecord* t = Rules().FindZakazType(d.CarType);
    if (!t)
        return false;
    OrdersList& orders = Orders();
    for (auto it = orders.begin(); it != orders.end(); ++it)
        if (it->Driver == d.UniKey && it->isPredv)
            ++count;
    // The limit itself refuses: with LimitPredv 2, one reserved pre-order passes and two do not;
    // with 0 no driver passes.
    return count < t->LimitPredv;
}

}  // namespace mobgate
