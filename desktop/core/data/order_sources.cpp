/*
 * Answers questions about order sources and taxi services, mostly by scanning the reference lists
 * that Refs() holds. The scans work on the list by reference and leave its cursor where they stop,
 * so they must not be called from inside a loop over the same list. Only the lookup by calling
 * line goes to the database, through a stored procedure.
 */
#include "desktop/core/data/order_sources.h"

#include "database/procedures/codes/P_PhoneOperators.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The text `field` of the row of reference list `list` whose key is `key`, "---" when none is.
QString NameOfKey(const char* list, const char* field, std::int32_t key) {
    db::Recordset& rs = Refs().ref(list);
    for (rs.first(); !rs.eof(); rs.next())
        if (rs["UniKey"].asInt() == key)
            return Q(rs[field].asText());
    return QStringLiteral("---");
}

}  // namespace

// The channel name must match exactly, including case, and the first enabled match in list order
// wins. A list that is not open gives 0, just as an unknown channel does.
std::int32_t FindOrderSrcByChannel(const QString& channel) {
    if (channel.isEmpty() || !Refs().refOpen("OrderSrc"))
        return 0;
    db::Recordset& src = Refs().ref("OrderSrc");
    for (src.first(); !src.eof(); src.next())
        if (Q(src["ChannelName"].asText()) == channel && src["isEnabled"].asBool())
            return src["UniKey"].asInt32();
    return 0;
}

QString GetOrderSrcName(std::int32_t key) {
    return NameOfKey("OrderSrc", "SrcName", key);
}

QString GetTaxiServiceName(std::int32_t key) {
    return NameOfKey("LPSrc", "TaxiName", key);
}

std::int32_t GetOrderSrcLPSrc(std::int32_t key) {
    db::Recordset& src = Refs().ref("OrderSrc");
    for (src.first(); !src.eof(); src.next())
        if (src["UniKey"].asInt() == key)
            return src["LPSrc"].asInt32();
    // The key was not found, so the scan restarts from the top and takes the first row whose
    // service is enabled. A row found by its key is returned above without that test.
    for (src.first(); !src.eof(); src.next())
        if (src["LPSrcisEnabled"].asBool())
            return src["LPSrc"].asInt32();
    return 0;
}

bool GetOrderSrcByPhone(const QString& line, std::int32_t& orderSrc, std::int32_t& geoRegion) {
    if (line.isEmpty())
        return false;
    LogLine(QStringLiteral("DM.GetOrderSrcByPhone:") + QStringLiteral("выполнение") + line);
    db::Call call("P_PhoneOperators");
    call.set("@R", proc::P_PhoneOperators::Recognise)
        .set("@PhoneMask", line.toStdString())
        .out("@OrderSrc")
        .out("@GeoRegion");
    DbLink().conn().execute(call);
    orderSrc = call.get("@OrderSrc").asInt32();
    geoRegion = call.get("@GeoRegion").asInt32();
    // True means only that the procedure ran; the caller must look at the two keys to learn what
    // it found.
    return true;
}

}  // namespace dorvik::desktop
