// After each drivers refresh every driver who waits for orders without one is told why he
// gets none, for as long as the reason lasts: one message a run, for the first reason.
#include "mobgate/distribution/order_distribution.h"
#include "platform/db/connection.h"
#include "servicekit/helpers.h"

namespace mobgate {

void OrderDistribution::CheckDriversState() {
    const std::string cannot = GetLngMessage("VOVOREZ_DRIVER_CANNOT_GET_ORDER");
    const dorvik::db::DateTime now = dorvik::db::Now();
    for (auto& d : p_.drivers) {
        if (d.Socket == 0 || d.ActiveZakaz != 0)
            continue;
        // The reply form (NEWR) or the message form (MSGS).
        auto reply = [&](const std::string& why) {
            p_.messages.SendDriverMessage(d.UniKey, cannot + why, true, false, "");
        };
        auto message = [&](const std::string& why) {
            p_.messages.SendDriverMessage(d.UniKey, cannot + why, false, false, "");
        };
        if (!CheckDriverBalance(d)) {
            reply(GetLngMessage("VOVOREZ_DRIVER_BALANCE") + " " + sk::FloatToStr2(d.ActiveBalance) +
                  p_.properties.NationalCurrencyStr);
            continue;
        }
        if (!d.isFree) {
            // Busy by his own choice: nothing to tell him.
            if (!d.isSelfBusy)
                reply(GetLngMessage("VOVOREZ_DRIVER_SET_FREE"));
            continue;
        }
        if (d.isBan) {
            reply(GetLngMessage("VOVOREZ_DRIVER_IS_BAN") + GetLngMessage("VOVOREZ_REASON") + ": " +
                  d.BanReason);
            continue;
        }
        switch (CheckDriverPhotoAccept(d)) {
            case PhotoCheck::Passed:
                break;
            case PhotoCheck::Rejected:
                message(GetLngMessage("VOVOREZ_PHOTO_REJECT"));
                continue;
            case PhotoCheck::Expired:
                message(GetLngMessage("VOVOREZ_PHOTO_REQUIRES"));
                continue;
            case PhotoCheck::Unchecked:
                continue;
        }
        if (d.v_date_end_valid && now >= d.v_date_end)
            reply(GetLngMessage("VOVOREZ_DRIVER_IS_OVERDUE"));
    }
}

}  // namespace mobgate
