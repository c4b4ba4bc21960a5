// Announcements for drivers: kept from the settings pass, answered on ADSG, and pushed as
// ADSS to the connected drivers the first time the database gives one. Also the zone
// polygons (ZONR), the other ready text a driver asks for.
#include <string>
#include <unordered_map>

#include "database/procedures/codes/P_ADS.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// Neither quote may end a value of the single-quoted list nor the line's attribute.
std::string AdsText(std::string text, bool oneLine) {
    for (char& c : text)
        if (c == '"' || c == '\'')
            c = '^';
    // Line breaks are dropped, not replaced by a blank, so the words on both sides of a break
    // join.
    if (oneLine)
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::string AdsListText(const std::string& items) {
    return "{'CMD':'ADS','ADS':[" + items + "]}";
}

std::string FormatAdsItemJSON(const AdsRecord& a) {
    return "{'SN':'" + AdsText(a.ShortName, false) + "','AT':'" + AdsText(a.AdsText, true) + "','KEY':'" +
           std::to_string(a.AdsKey) + "'}";
}

}  // namespace

// Car type 0 addresses all drivers. The result counts the lines queued, so drivers without a
// connection are not in it.
int AnnouncementCommands::SendAdsToDrivers(const std::string& line, int carType) {
    int count = 0;
    for (auto& d : drivers_) {
        if (carType != 0 && carType != d.CarType)
            continue;
        if (d.Socket == 0)
            continue;
        port_.QueueLine(d.Socket, line);
        ++count;
    }
    return count;
}

std::string AnnouncementCommands::SendAdsList(int carType) const {
    // The end date is tested again at each request, since an announcement may run out between two
    // passes over the database and would still stand in the list.
    const std::int64_t now = NowSecs();
    std::string items;
    for (const auto& a : extras_.AdsList) {
        // One that ends exactly now is still in force.
        if (a.DateEnd != 0 && a.DateEnd < now)
            continue;
        if (a.CarType != 0 && a.CarType != carType)
            continue;
        if (!items.empty())
            items += ',';
        items += FormatAdsItemJSON(a);
    }
    // With nothing in force for this car type the driver still gets an answer, with an empty list:
    // {'CMD':'ADS','ADS':[]}.
    return AdsListText(items);
}

// Merges in three steps: clear the mark on what is kept, mark what the database gave again or
// anew, then drop what stayed unmarked. Empty rows therefore clear the whole list.
void AnnouncementCommands::ApplyAdsRows(const std::vector<AdsRecord>& rows) {
    auto& list = extras_.AdsList;
    // Maps a key to its position in the list. The positions hold because the list only grows until
    // the erase at the end; erasing earlier would shift them.
    std::unordered_map<int, std::size_t> at;
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].Seen = false;
        at.emplace(list[i].AdsKey, i);
    }
    for (const auto& r : rows) {
        auto it = at.find(r.AdsKey);
        if (it != at.end()) {
            // A changed announcement is taken silently: drivers see it on their next ADSG.
            list[it->second] = r;
            // Set after the copy, which overwrites the whole record, mark included; the other way
            // round the announcement could be erased below.
            list[it->second].Seen = true;
            continue;
        }
        // The push has the same form as the ADSG answer, a list, here of one item. Into an empty
        // list every distinct key counts as new and is pushed.
        SendAdsToDrivers(AttrLine("ADSS").Add("JSON", AdsListText(FormatAdsItemJSON(r))).Text(), r.CarType);
        // The size before push_back is the position the new record will take. Indexing it at once
        // makes a second row with the same key an update, not a second push.
        at.emplace(r.AdsKey, list.size());
        list.push_back(r);
        list.back().Seen = true;
    }
    std::erase_if(list, [](const AdsRecord& a) {
        if (a.Seen)
            return false;
        sk::WriteLog("PROGRAM: AdsList " + std::to_string(a.AdsKey) + " deleted", 1);
        return true;
    });
}

ReloadStep AnnouncementCommands::GetAdsListFromDatabaseStep() {
    // The first function only fills its own rows from the connection; the kept list is touched in
    // the second, which needs the state lock.
    return MakeReloadStep<std::vector<AdsRecord>>(
        "GetAdsListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<AdsRecord>& rows) {
            auto rs = c.open(db::Call("P_ADS").set("@R", proc::P_ADS::InForce).set("@AdsType", 1));
            for (rs.first(); !rs.eof(); rs.next()) {
                AdsRecord a;
                a.AdsKey = rs.value("AdsKey").asInt32();
                a.CarType = rs.value("CarType").asInt32();
                a.ShortName = rs.value("ShortName").asText();
                a.AdsText = rs.value("AdsText").asText();
                const auto end = rs.value("DateEnd").asOptionalDateTime();
                // A missing end date, or one before 1900, becomes 0, which SendAdsList reads as no
                // end.
                a.DateEnd = end && *end >= db::DateTime::FromCivil(1900, 1, 1) ? end->secs : 0;
                rows.push_back(std::move(a));
            }
        },
        [this](std::vector<AdsRecord>& rows) REQUIRES_STATE_LOCK { ApplyAdsRows(rows); });
}

// The driver is used without a null test, so the command must be reached only with a logged-in
// driver; the same holds for ZONR.
bool AnnouncementCommands::CmdADSG(sk::ConnId, DriverRecord* d, const std::string&) {
    port_.QueueLine(d->Socket, AttrLine("ADSG").Add("JSON", SendAdsList(d->CarType)).Text());
    port_.Log("JAVA: ADSG DRIVER=" + std::to_string(d->UniKey), 1);
    return true;
}

bool AnnouncementCommands::CmdZONR(sk::ConnId, DriverRecord* d, const std::string&) {
    // The text is sent as it stands, the same for every driver; LEN in the log is its size in
    // bytes.
    const std::string& json = geo_.ZoneRectListJSON;
    port_.QueueLine(d->Socket, AttrLine("ZONR").Add("JSON", json).Text());
    port_.Log("JAVA: ZONR DRIVER=" + std::to_string(d->UniKey) + " LEN=" + std::to_string(json.size()), 1);
    return true;
}

}  // namespace mobgate
