// The driver's last orders (PREV), read from the database for each request, and the
// housekeeping pass that takes drivers without positions out of their parkings.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "database/procedures/codes/P_Orders_List.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/driver_requests.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// A text inside the apostrophe-quoted list: neither quote may end it.
std::string ListText(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '\'')
            c = '^';
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::string ShortDate(const db::Value& v) {
    if (v.isNull())
        return "";
    int y, mo, d, h, mi, s;
    v.asDateTime().ToCivil(y, mo, d, h, mi, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d", d, mo, y % 100, h, mi);
    return buf;
}

std::string Amount(const db::Value& v) {
    return v.isNull() ? "0" : sk::FloatToStr2(static_cast<float>(v.asDouble()));
}

// A flag as the application reads it: set is -1.
std::string Flag(const db::Value& v) {
    return v.asBool() ? "-1" : "0";
}

std::string Pair(const char* key, const std::string& value) {
    return std::string("'") + key + "':'" + value + "'";
}

}  // namespace

std::string GetPrevOrdersListFromDatabase(int count, int driver) {
    count = std::min(count, kPrevOrdersMax);
    std::string items;
    bool opened = false;
    sk::Sql().RunLoader("GetPrevOrdersListFromDatabase", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_Orders_List")
                             .set("@R", proc::P_Orders_List::OfDriver)
                             .set("@COUNT", count)
                             .set("@Driver", driver));
        opened = true;
        for (rs.first(); !rs.eof(); rs.next()) {
            if (!items.empty())
                items += ',';
            items += "{" + Pair("KEY", std::to_string(rs.value("UniKey").asInt())) + "," +
                     Pair("DB", ShortDate(rs.value("DateBegin"))) + "," +
                     Pair("DEBT", Amount(rs.value("Debt"))) + "," + Pair("PR", Amount(rs.value("Price"))) +
                     "," + Pair("RN", ListText(rs.value("RateName").asText())) + "," +
                     Pair("TN", ListText(rs.value("TaxiName").asText())) + "," +
                     Pair("TR", ListText(rs.value("Trace").asText())) + "," +
                     Pair("PD", Flag(rs.value("isPredv"))) + "," + Pair("CL", Flag(rs.value("isClearing"))) +
                     "," + Pair("ER", Flag(rs.value("IsError"))) + "}";
        }
    });
    // A failure while stepping through the rows still sends the rows read.
    if (!opened)
        return "";
    return AttrLine("PREV").Add("JSON", "{'CMD':'PREV','PREV':[" + items + "]}").Text();
}

bool DriverRequestAnswers::CmdPREV(sk::ConnId, DriverRecord* d, const std::string& line) {
    const int count = std::atoi(sk::GetAttrValue(line, "COUNT").c_str());
    if (count > 0) {
        // Nothing goes out when the database could not be read.
        std::string answer = GetPrevOrdersListFromDatabase(count, d->UniKey);
        if (!answer.empty())
            port_.QueueLine(d->Socket, std::move(answer));
    }
    port_.Log("JAVA: PREV DRIVER=" + std::to_string(d->UniKey), 1);
    return true;
}

void ProcessDriversNoGPS(DriverCommands& s) {
    // Each pass is on while any order type has its own setting.
    auto anyType = [&s](auto setting) {
        const std::vector<ZakazTypeRecord>& types = s.Rules().OrderTypes();
        return std::any_of(types.begin(), types.end(),
                           [&](const ZakazTypeRecord& t) { return setting(t) > 0; });
    };
    const bool noGps = anyType([](const ZakazTypeRecord& t) { return t.ClearZoneNoGPS; });
    const bool photo = anyType([](const ZakazTypeRecord& t) { return t.PhotoNeedWarningTime; });
    if (!noGps && !photo)
        return;
    const std::int64_t now = NowSecs();
    auto clearSilent = [&](DriverRecord& d) {
        const ZakazTypeRecord* type = s.Rules().FindZakazType(d.CarType);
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
        s.Log("JAVA: ProcessDriversNoGPS DRIVER=" + std::to_string(d.UniKey) + " last GPS time=" + last, 1);
        // The next clearing of this driver comes a whole period later at the earliest.
        d.Position.Time = now;
        s.Queues().SetDriverQueueZone(0, d);
    };
    for (auto& d : s.Drivers()) {
        if (d.Socket == 0)
            continue;
        if (noGps)
            clearSilent(d);
        // The reminder keeps its own pace (SendDriverPhotoState throttles it).
        if (photo)
            s.SendDriverPhotoState(d);
    }
}

}  // namespace mobgate
