#include "desktop/telephony/call_line.h"

#include "desktop/core/data/dm.h"
#include "desktop/core/map/k_map.h"
#include "desktop/core/settings/local_settings.h"

namespace dorvik::desktop {

namespace {
// The journal state of a call that has just begun.
constexpr int kCallBegun = 12;
}  // namespace

long long WriteCallJournal(const QString& where, const TCallLine& line) {
    if (!DM() || !DM()->connected()) {
        LogLine(where + QStringLiteral(": database not connected") + QStringLiteral("выполнение"));
        return 0;
    }
    long long key = 0;
    DM()->Guard(where, [&] {
        db::Call c("P_SIPWorkPlaces");
        c.set("@R", 3).out("@UniKey").set("@Zakaz", db::Value()).set("@isInOut", line.IsOutgoing);
        c.set("@Phone", line.Phone.Phone.left(20).toStdString()).set("@InnerPhone", Local().SIPUserName.left(20).toStdString());
        c.set("@PhoneKey", line.Phone.PhoneKey ? db::Value(line.Phone.PhoneKey) : db::Value());
        c.set("@ChannelName", line.ChannelName.isEmpty() ? db::Value() : db::Value(line.ChannelName.toStdString()));
        c.set("@State", kCallBegun).set("@OrderSrc", line.OrderSrc ? db::Value(line.OrderSrc) : db::Value());
        DM()->conn().execute(c);
        key = c.get("@UniKey").asInt();
    });
    return key;
}

void LinkCallToOrder(long long journalKey, long long order) {
    db::Call c("P_SIPWorkPlaces");
    c.set("@R", 7).set("@UniKey", journalKey).set("@Zakaz", order);
    DM()->conn().execute(c);
}

// The caller's record as the phone card knows the number (a new number keeps only itself);
// the directory keeps numbers without brackets and dashes.
TPhoneRecord CallerRecord(const QString& number) {
    TPhoneRecord rec;
    rec.Phone = TDM::StripPhone(number).trimmed();
    if (DM() && DM()->connected() && !rec.Phone.isEmpty()) {
        DM()->Guard(QStringLiteral("TFrameIPphonePanel.CallerRecord"), [&] { DM()->FillPhoneRecord(&rec); });
    }
    return rec;
}

}  // namespace dorvik::desktop
