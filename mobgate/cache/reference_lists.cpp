/*
 * Builds the reload steps that refresh small reference lists from the database, and answers
 * lookups on those lists from memory. A step's read fills a row buffer of its own; its apply, run
 * after a successful read, merges that buffer into the list. The merges differ in what identifies
 * an entry and in whether entries gone from the database are dropped. Applies capture `this`, so
 * the ReferenceLists object must outlive its steps and not move. Lookups and applies share the
 * lists without a lock, so they belong on one thread.
 */
#include "mobgate/cache/reference_lists.h"
#include "database/procedures/codes/P_DriverClientType.h"
#include "database/procedures/codes/P_DriverClientVersion.h"
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/codes/P_TimeToClient.h"

#include <algorithm>

#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

// Uses find because the map is const and a lookup must not add an entry; the caller gets its own
// copy of the text.
std::string ReplyText(const ReplyTexts& texts, const std::string& name) {
    auto it = texts.find(name);
    return it == texts.end() ? std::string() : it->second;
}

namespace db = dorvik::db;

// UniKey identifies an entry, so a row whose Version text changed updates its entry in place. A
// read that succeeds with no rows drops every entry, which leaves only the version named in the
// properties to be accepted.
ReloadStep ReferenceLists::GetDriverClientVersionListFromDatabaseStep() {
    return MakeReloadStep<std::vector<DriverClientVersionRecord>>(
        "GetDriverClientVersionListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<DriverClientVersionRecord>& rows) {
            db::Call call("P_DriverClientVersion");
            call.set("@R", proc::P_DriverClientVersion::List);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next()) {
                DriverClientVersionRecord r;
                r.UniKey = rs.value("UniKey").asInt32();
                r.Version = rs.value("Version").asText();
                r.isEnabled = rs.value("isEnabled").asBool();
                // Rows gather in the step's buffer, not in the list, so a read that fails halfway
                // leaves the list untouched.
                rows.push_back(std::move(r));
            }
        },
        [this](std::vector<DriverClientVersionRecord>& rows) {
            MergeMarkedRows(
                DriverClientVersionList, rows,
                [](const auto& a, const auto& b) { return a.UniKey == b.UniKey; },
                [](const auto& e) { return std::to_string(e.UniKey); }, "PROGRAM: DriverClientVersion ");
        });
}

ReloadStep ReferenceLists::GetDriverClientTypeListFromDatabaseStep() {
    return MakeReloadStep<std::vector<DriverClientTypeRecord>>(
        "GetDriverClientTypeListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<DriverClientTypeRecord>& rows) {
            db::Call call("P_DriverClientType");
            call.set("@R", proc::P_DriverClientType::List);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next()) {
                DriverClientTypeRecord r;
                r.UniKey = rs.value("UniKey").asInt32();
                r.ClientTypeName = rs.value("ClientTypeName").asText();
                r.isMobile = rs.value("isMobile").asBool();
                r.isEnabledDriver = rs.value("isEnabledDriver").asBool();
                rows.push_back(std::move(r));
            }
        },
        [this](std::vector<DriverClientTypeRecord>& rows) {
            // Nothing is erased here, unlike in the other lists: a type deleted from the table
            // keeps its last isEnabledDriver value in memory. Clearing the flag in the row takes
            // effect at the next apply, deleting the row does not.
            for (auto& r : rows) {
                bool found = false;
                for (auto& e : DriverClientTypeList) {
                    if (e.UniKey == r.UniKey) {
                        e = r;
                        found = true;
                    }
                }
                if (!found)
                    DriverClientTypeList.push_back(r);
            }
        });
}

ReloadStep ReferenceLists::GetCarTypeAnalogAddFromDataBaseStep() {
    return MakeReloadStep<std::vector<CarTypeAnalogPair>>(
        "GetCarTypeAnalogAddFromDataBase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<CarTypeAnalogPair>& rows) {
            // New pairs are appended in the order read, so ORDER BY fixes their place in the list.
            auto rs = c.query("SELECT CarTypeJava, CarType FROM CarTypeAnalogAdd ORDER BY UniKey");
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("CarTypeJava").asInt32(), rs.value("CarType").asInt32(), false});
        },
        [this](std::vector<CarTypeAnalogPair>& rows) {
            // Mark everything, unmark what the rows name, then erase what is still marked. With
            // (1,2) and (1,3) in the list and rows (1,3) and (2,5), (1,2) is erased, (1,3) keeps
            // its place and (2,5) is appended.
            for (auto& e : CarTypeAnalogAddList) e.ToDelete = true;
            for (auto& r : rows) {
                // The search covers pairs appended earlier in this loop too, so a pair repeated in
                // the rows is listed once. Appended rows arrive with ToDelete false and survive
                // the erase.
                auto it = std::find_if(CarTypeAnalogAddList.begin(), CarTypeAnalogAddList.end(),
                                       [&](const CarTypeAnalogPair& e) {
                                           return e.CarTypeJava == r.CarTypeJava && e.CarType == r.CarType;
                                       });
                if (it != CarTypeAnalogAddList.end())
                    it->ToDelete = false;
                else
                    CarTypeAnalogAddList.push_back(r);
            }
            std::erase_if(CarTypeAnalogAddList, [](const CarTypeAnalogPair& e) { return e.ToDelete; });
            sk::WriteLog("DATABASE: update transport type analog add success", 2);
        });
}

ReloadStep ReferenceLists::GetOrderExitTypeListFromDatabaseStep() {
    return MakeReloadStep<std::vector<OrderExitTypeRecord>>(
        "GetOrderExitTypeListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<OrderExitTypeRecord>& rows) {
            db::Call call("P_Rates");
            call.set("@R", proc::P_Rates::ExitTypes);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("ZakazExitType").asInt32(), rs.value("ZakazExitName").asText(),
                                rs.value("Rate").asInt32()});
        },
        [this](std::vector<OrderExitTypeRecord>& rows) {
            // Entries keep their places; a link removed is dropped with a log line, a new one is
            // appended.
            auto same = [](const OrderExitTypeRecord& a, const OrderExitTypeRecord& b) {
                // One exit type may belong to several tariffs, so the type alone is not a key. The
                // name is left out, so a renamed type still matches its old entry.
                return a.ZakazExitType == b.ZakazExitType && a.Rate == b.Rate;
            };
            // Built aside and swapped in at the end. With old entries (1, rate 10) and (2, rate
            // 10) and rows (2, rate 10) and (1, rate 20), the first is logged and dropped, the
            // second stays, and (1, rate 20) is appended.
            std::vector<OrderExitTypeRecord> next;
            for (const auto& old : OrderExitTypeList) {
                auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return same(r, old); });
                if (it == rows.end()) {
                    sk::WriteLog(
                        "PROGRAM: OrderExitTypeList " + std::to_string(old.ZakazExitType) + " deleted", 1);
                    continue;
                }
                // Takes the fresh row rather than the old entry, so a new name arrives while the
                // place is kept.
                next.push_back(*it);
            }
            // Checks against `next` as it grows, so a repeated row is added once.
            for (const auto& r : rows)
                if (std::none_of(next.begin(), next.end(), [&](const auto& n) { return same(n, r); }))
                    next.push_back(r);
            OrderExitTypeList.swap(next);
        });
}

bool ReferenceLists::GetOrderExitTypeListFromDatabase() {
    // Each call builds a new step, because the read appends to its buffer and relies on it
    // starting empty.
    return RunReloadStep(GetOrderExitTypeListFromDatabaseStep());
}

bool ReferenceLists::IsDriverClientVersionEnabled(const std::string& version,
                                                  const ServerProperties& props) const {
    // The first entry with this version text decides, even when it is disabled. The version in the
    // properties counts only when the list has no such entry: if 5.1 is listed as disabled, naming
    // 5.1 there does not enable it.
    for (const auto& e : DriverClientVersionList) {
        if (e.Version == version)
            return e.isEnabled;
    }
    return props.VOvorezVersion && version == props.VOvorezVersionStr;
}

// A type that is not in the list is refused, so every type is refused until the list has been
// loaded.
bool ReferenceLists::IsDriverClientTypeEnabled(int clientType) const {
    return std::any_of(
        DriverClientTypeList.begin(), DriverClientTypeList.end(),
        [&](const DriverClientTypeRecord& e) { return e.UniKey == clientType && e.isEnabledDriver; });
}

// The pair has a direction: an entry (3,7) answers true for circle 3 and car type 7, not for
// circle 7 and car type 3.
bool ReferenceLists::IsCarTypeAnalogAdd(int circle, int carType) const {
    return std::any_of(
        CarTypeAnalogAddList.begin(), CarTypeAnalogAddList.end(),
        [&](const CarTypeAnalogPair& e) { return e.CarTypeJava == circle && e.CarType == carType; });
}

}  // namespace mobgate

namespace mobgate {

// The value is its own key, so an edited row counts as a removal and an addition: changing 10 to
// 15 drops 10 with a log line and puts 15 at the end, not in the place of 10.
ReloadStep ReferenceLists::GetTimeToClienListFromDatabaseStep() {
    return MakeReloadStep<std::vector<TimeToClientRecord>>(
        "GetTimeToClienListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<TimeToClientRecord>& rows) {
            db::Call call("P_TimeToClient");
            call.set("@R", proc::P_TimeToClient::List);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("TimeToClient").asInt32(), false});
        },
        [this](std::vector<TimeToClientRecord>& rows) {
            MergeMarkedRows(
                TimeToClientList, rows,
                [](const auto& a, const auto& b) { return a.TimeToClient == b.TimeToClient; },
                [](const auto& e) { return std::to_string(e.TimeToClient); }, "PROGRAM: TimeToClient ");
        });
}

bool ReferenceLists::GetTimeToClienListFromDatabase() {
    return RunReloadStep(GetTimeToClienListFromDatabaseStep());
}

}  // namespace mobgate
