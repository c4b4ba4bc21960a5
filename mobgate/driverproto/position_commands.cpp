// What a driver's application reports about the driver himself: free or busy, GPS
// positions (which also place him at his parking when the office lets positions do it),
// the pickup point of his order, the receiver state, the alarm button, messages to the
// dispatchers and the tariff group he chose.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "database/procedures/codes/P_DriverTaksaGroupLink.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_HOUSE.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/position_commands.h"
#include "mobgate/frame/lines.h"
#include "platform/db/backends.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace {

// A coordinate as the application sends it: a decimal comma reads as a point, an empty
// text as 0. What is no finite number, or lies beyond the degrees a coordinate can have,
// is no position and reads as 0, so it never lands in the record or the database.
double Coordinate(std::string text, double limit) {
    sk::ReplaceAll(text, ",", ".");
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    if (text[start] == '+')
        ++start;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    (void)end;
    if (ec != std::errc() || !std::isfinite(value) || std::fabs(value) > limit)
        return 0;
    return value;
}

// Altitude has no range of its own; only a finite number counts.
constexpr double kAnyAltitude = 1e7;

}  // namespace

int IntAttr(const std::string& line, const char* key) {
    return std::atoi(sk::GetAttrValue(line, key).c_str());
}

bool IsUtf8(const std::string& text) {
    return dorvik::db::IsValidUtf8(text);
}

std::string FromDriverText(int clientType, const std::string& text) {
    // Applications of client type 5 write UTF-8, the others Windows Cyrillic; a type 5
    // text that is no UTF-8 was written in Cyrillic all the same.
    if (clientType != 5 || !IsUtf8(text))
        return sk::Cp1251ToUtf8(text);
    return text;
}

std::string DriverColumnText(int clientType, const std::string& text, std::size_t columnChars) {
    std::string utf8 = FromDriverText(clientType, text);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A character starts at every byte that is no UTF-8 continuation byte (10xxxxxx).
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            continue;
        if (chars++ == columnChars) {
            utf8.resize(i);
            break;
        }
    }
    return utf8;
}

bool PositionCommands::CmdSETF(sk::ConnId, DriverRecord* d, const std::string& line) {
    if (!properties_.JSetFree)
        return true;
    const std::string isFree = sk::GetAttrValue(line, "isFree");
    const int flag = isFree.empty() ? 1 : std::atoi(isFree.c_str());
    // Without isManual the application set nothing by hand.
    SendCommand(DriversActions(proc::P_Drivers_Actions::SetFree)
                    .set("@isFree", flag)
                    .set("@Driver", d->UniKey)
                    .set("@isManual", IntAttr(line, "isManual")));
    port_.Log("JAVA: DRIVER=" + std::to_string(d->UniKey) + " SETF=" + isFree, 1);
    if (flag == 0)
        d->isSelfBusy = true;
    return true;
}

bool PositionCommands::CmdGPSS(sk::ConnId, DriverRecord* d, const std::string& line) {
    const double lat = Coordinate(sk::GetAttrValue(line, "lat"), 90);
    const double lon = Coordinate(sk::GetAttrValue(line, "lon"), 180);
    const double alt = Coordinate(sk::GetAttrValue(line, "alt"), kAnyAltitude);
    const std::int64_t now = NowSecs();
    // A receiver without a fix says nothing about where the driver stands: he keeps his
    // parking rather than being moved by a position of 0.
    if (properties_.GPSAutoSetZone && lat != 0 && lon != 0)
        queues_.SetDriverQueueZone(geo_.FindGeoPointByPosition(geoPoints_, properties_.JGPSAutoAlign,
                                                               properties_.JParkType, lat, lon),
                                   *d);
    GpsPoint& pos = d->Position;
    if (lat == pos.Lat && lon == pos.Lon) {
        if (lat != 0 && lon != 0)
            pos.Time = now;
        return true;
    }
    if (properties_.JGPSSaveToBD)
        SendCommand(DriversActions(proc::P_Drivers_Actions::Position)
                        .set("@time", dorvik::db::Now())
                        .set("@lat", lat)
                        .set("@Driver", d->UniKey)
                        .set("@lon", lon)
                        .set("@alt", alt));
    d->PrevPosition = pos;
    pos = GpsPoint{lat, lon, alt, now};
    return true;
}

bool PositionCommands::CmdGPSO(sk::ConnId, DriverRecord* d, const std::string& line) {
    if (d->ActiveZakaz == 0)
        return true;
    const double lat = Coordinate(sk::GetAttrValue(line, "lat"), 90);
    const double lon = Coordinate(sk::GetAttrValue(line, "lon"), 180);
    if (lat != 0 && lon != 0)
        SendCommand(dorvik::db::Call("P_HOUSE")
                        .set("@R", proc::P_HOUSE::PickupPosition)
                        .set("@lat", lat)
                        .set("@UniKey", d->ActiveZakaz)
                        .set("@lon", lon));
    return true;
}

bool PositionCommands::CmdGPSD(sk::ConnId, DriverRecord* d, const std::string& line) {
    port_.Log("JAVA: GPSD DRIVER=" + std::to_string(d->UniKey) + " " + sk::GetAttrValue(line, "STATE") +
                  " AVAILABLE=" + sk::GetAttrValue(line, "AV"),
              1);
    return true;
}

bool PositionCommands::CmdALER(sk::ConnId, DriverRecord* d, const std::string&) {
    SendCommand(DriversActions(proc::P_Drivers_Actions::Alarm).set("@Driver", d->UniKey));
    port_.Log("JAVA: ALERT DRIVER=" + std::to_string(d->UniKey), 1);
    const int mode = properties_.JSendAlert;
    if (mode < AlertTo::AllDrivers || mode > AlertTo::GeoRegion)
        return true;
    const std::string alert = AttrLine("ALER")
                                  .Add("CS", d->TaxiNum)
                                  .Add("LAT", sk::FloatToStr6(d->Position.Lat))
                                  .Add("LON", sk::FloatToStr6(d->Position.Lon))
                                  .Text();
    for (const auto& o : drivers_) {
        if (o.UniKey == d->UniKey || o.Socket == 0)
            continue;
        if ((mode == AlertTo::Zone && o.Zone != d->Zone) ||
            (mode == AlertTo::GeoRegion && o.GeoRegion != d->GeoRegion))
            continue;
        port_.QueueLine(o.Socket, alert);
    }
    return true;
}

bool PositionCommands::CmdMSGS(sk::ConnId, DriverRecord* d, const std::string& line) {
    std::string message =
        DriverColumnText(d->ClientType, sk::GetAttrValue(line, "Message"), kDriverMessageChars);
    if (message.empty())
        return true;
    sk::ReplaceAll(message, "'", "-");
    sk::ReplaceAll(message, "\"", "-");
    SendCommand(DriversActions(proc::P_Drivers_Actions::DriverMessage)
                    .set("@Message", message)
                    .set("@Driver", d->UniKey));
    return true;
}

bool PositionCommands::CmdJTGS(sk::ConnId, DriverRecord* d, const std::string& line) {
    const int key = IntAttr(line, "KEY");
    if (key > 0)
        SendCommand(dorvik::db::Call("P_DriverTaksaGroupLink")
                        .set("@R", proc::P_DriverTaksaGroupLink::Choose)
                        .set("@DriverTaksaGroupKey", key)
                        .set("@Driver", d->UniKey));
    return true;
}

}  // namespace mobgate
