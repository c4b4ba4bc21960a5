/*
 * Looks a client's card up through P_Cards and turns the row it gives into a key, the stored
 * number and the card's terms.
 */
#include "desktop/core/data/client_cards.h"
#include "database/procedures/codes/P_Cards.h"

#include "desktop/core/data/connection.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

std::int32_t FindCard(QString& cardNumber, std::int32_t cardKey, TCardInfo& info) {
    db::Call call("P_Cards");
    call.set("@R", proc::P_Cards::ByNumber)
        .set("@CardNumber", cardNumber.toStdString())
        .set("@UniKey", cardKey ? db::Value(cardKey) : db::Value());
    db::Recordset rs = DbLink().conn().open(call);
    // A miss leaves cardNumber and info as the caller had them, so only the returned key tells
    // whether they describe a card.
    if (rs.empty())
        return 0;
    cardNumber = Q(rs["CardNumber"].asText());
    info.ActiveBalance = rs["ActiveBalance"].asCurrency();
    info.Discount = rs["Discount"].asDouble();
    info.isEnabled = rs["isEnabled"].asBool();
    info.isHasCash = rs["isHasCash"].asBool();
    return rs["UniKey"].asInt32();
}

}  // namespace dorvik::desktop
