/*
 * Takes an order card to the client's phone card or to the web request behind the order. The typed
 * number is stripped and looked up, and the result selects the edit or the add card; a web request
 * is found by its order's key. A failed lookup opens nothing.
 */
#include "desktop/phones/order_card_links.h"

#include "database/procedures/codes/P_WEB.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/phones/offers.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

bool OpenPhoneCardOf(TPhoneRecord& phone, const QString& typed, bool readOnly) {
    const QString number = StripPhone(typed);
    if (number.isEmpty())
        return false;
    phone.Phone = number;
    phone.PhoneKey = 0;
    phone.isReadOnly = readOnly;
    // Drops the owner left from an earlier use of the record, so that AddPhoneCard does not bind
    // this number to it.
    phone.OwnerKind.clear();
    bool known = false;
    if (!DbLink().Guard(QStringLiteral("Base DM.CheckPhoneNumber"), [&] { known = FillPhoneRecord(&phone); }))
        return false;
    return known ? EditPhoneCard(phone) : AddPhoneCard(phone);
}

void ShowWebSource(QWidget* /*owner*/, int moduleType, long long orderKey, bool readOnly) {
    if (moduleType != 3 || orderKey <= 0)
        return;
    long long request = 0;
    DbLink().Guard(QStringLiteral("Base DM.CheckPhoneNumber"), [&] {
        db::Recordset rs =
            DbLink().conn().open(db::Call("P_WEB").set("@R", proc::P_WEB::OfOrder).set("@Zakaz", orderKey));
        if (!rs.empty())
            request = rs["UniKey"].asInt();
    });
    // Still 0 when the order has no request or the query failed.
    if (request != 0)
        OpenWebRequest(static_cast<std::int32_t>(request), readOnly);
}

}  // namespace dorvik::desktop
