// The drivers timer's passes over the connected drivers: a driver whose application sends
// no positions leaves his parking, and one whose photo control is due is reminded (PHOT).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/frame/lines.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// "hh:mm:ss dd.mm.yyyy " of a time the server keeps; empty for none.
std::string PhotoDate(std::int64_t secs) {
    if (secs == 0)
        return "";
    int y, mo, d, h, mi, s;
    dorvik::db::DateTime{secs}.ToCivil(y, mo, d, h, mi, s);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d %2.2d.%2.2d.%4.4d ", h, mi, s, d, mo, y);
    return buf;
}

}  // namespace

void DriverUpkeep::SendDriverPhotoState(DriverRecord& d) {
    const ZakazTypeRecord* type = rules_->FindZakazType(d.CarType);
    if (!type || type->PhotoNeedPhotoTime == 0)
        return;
    const std::int64_t now = NowSecs();
    // Within the interval after the last reminder a driver is not reminded again.
    auto throttled = [&] {
        return d.PhotoMsgTime != 0 && type->PhotoNeedWarningInterval >= now - d.PhotoMsgTime;
    };
    std::string text;
    if (d.DateAcceptPhoto == 0 && d.DateRejectPhoto != 0) {
        if (throttled())
            return;
        text = ReplyText(texts_, "VOVOREZ_PHOTO_REJECT") + " " + PhotoDate(d.DateRejectPhoto);
    } else if (d.DateRejectPhoto == 0 && d.DateAcceptPhoto != 0) {
        const std::int64_t due = std::llabs(now + type->PhotoNeedWarningTime - d.DateAcceptPhoto);
        if (due < static_cast<std::int64_t>(type->PhotoNeedPhotoTime) * 3600)
            return;
        if (throttled())
            return;
        // A photo sent within the hour waits for its review.
        if (d.TMP_DATE_LAST_PHOTO != 0 && now - d.TMP_DATE_LAST_PHOTO < 3600)
            return;
        text = ReplyText(texts_, "VOVOREZ_PHOTO_REQUIRES");
    } else if (d.DateAcceptPhoto == 0 && d.DateRejectPhoto == 0) {
        text = ReplyText(texts_, "VOVOREZ_PHOTO_REQUIRES");
    }
    if (text.empty())
        return;
    d.PhotoMsgTime = now;
    if (d.Socket == 0)
        return;
    port_.QueueLine(d.Socket, AttrLine("PHOT")
                                  .Add("MSG", text)
                                  .Add("DATEPHOTOACCEPT", PhotoDate(d.DateAcceptPhoto))
                                  .Add("NPT", type->PhotoNeedPhotoTime)
                                  .Text());
}

void DriverUpkeep::ProcessDriversNoGPS() {
    // Each pass is on while any order type has its own setting.
    auto anyType = [this](auto setting) REQUIRES_STATE_LOCK {
        const std::vector<ZakazTypeRecord>& types = rules_->OrderTypes();
        return std::any_of(types.begin(), types.end(),
                           [&](const ZakazTypeRecord& t) { return setting(t) > 0; });
    };
    const bool noGps = anyType([](const ZakazTypeRecord& t) { return t.ClearZoneNoGPS; });
    const bool photo = anyType([](const ZakazTypeRecord& t) { return t.PhotoNeedWarningTime; });
    if (!noGps && !photo)
        return;
    const std::int64_t now = NowSecs();
    auto clearSilent = [&](DriverRecord& d) REQUIRES_STATE_LOCK {
        const ZakazTypeRecord* type = rules_->FindZakazType(d.CarType);
        if (!type || type->ClearZoneNoGPS <= 0)
            return;
        if ((now - d.Position.Time) / 60 < type->ClearZoneNoGPS)
            return;
        std::string last;
        if (d.Position.Time != 0) {
            int y, mo, day, h, mi, sec;
            db::DateTime{d.Position.Time}.ToCivil(y, mo, day, h, mi, sec);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%2.2d.%2.2d.%4.4d %2.2d:%2.2d:%2.2d", day, mo, y, h, mi, sec);
            last = buf;
        }
        port_.Log("JAVA: ProcessDriversNoGPS DRIVER=" + std::to_string(d.UniKey) + " last GPS time=" + last,
                  1);
        // The next clearing of this driver comes a whole period later at the earliest.
        d.Position.Time = now;
        queues_.SetDriverQueueZone(0, d);
    };
    for (auto& d : drivers_) {
        if (d.Socket == 0)
            continue;
        if (noGps)
            clearSilent(d);
        // The reminder keeps its own pace (SendDriverPhotoState throttles it).
        if (photo)
            SendDriverPhotoState(d);
    }
}

}  // namespace mobgate
