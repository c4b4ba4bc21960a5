// Small reference tables the drivers' server answers from memory: allowed application
// versions and client types, the car types additionally offered a circle's orders and the
// exit types of the tariffs.
// Each list is refreshed by its loader on the settings timer; a failed pass leaves it as
// it was.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "mobgate/cache/orders.h"
#include "mobgate/cache/reload_step.h"
#include "mobgate/cache/server_properties.h"
#include "servicekit/logfile.h"

namespace mobgate {

// The office's texts of the replies by name (P_LngMessages); a name without one reads empty.
using ReplyTexts = std::unordered_map<std::string, std::string>;
std::string ReplyText(const ReplyTexts& texts, const std::string& name);

struct DriverClientVersionRecord {
    int UniKey = 0;
    std::string Version;
    bool isEnabled = false;
    bool Seen = false;
};

struct DriverClientTypeRecord {
    int UniKey = 0;
    std::string ClientTypeName;
    bool isEnabledDriver = false;
    bool isMobile = false;
};

struct CarTypeAnalogPair {
    int CarTypeJava = 0;
    int CarType = 0;
    bool ToDelete = false;
};

struct OrderExitTypeRecord {
    int ZakazExitType = 0;
    std::string ZakazExitName;
    int Rate = 0;
};

// An arrival-time choice offered to drivers (minutes to the client).
struct TimeToClientRecord {
    int TimeToClient = 0;
    bool Seen = false;
};

// The sweep of a list whose rows are marked as a pass meets them: every entry of a key a
// row names is overwritten in place, a new key goes to the end, and an entry no row named
// is dropped with one log line (the log text, then its key, then " deleted").
template <class Entry, class SameKey, class KeyText>
void MergeMarkedRows(std::vector<Entry>& list, const std::vector<Entry>& rows, SameKey same, KeyText keyText,
                     const std::string& logText) {
    for (auto& e : list) e.Seen = false;
    for (const auto& r : rows) {
        bool found = false;
        for (auto& e : list) {
            if (!same(e, r))
                continue;
            e = r;
            e.Seen = true;
            found = true;
        }
        if (!found) {
            list.push_back(r);
            list.back().Seen = true;
        }
    }
    for (auto it = list.begin(); it != list.end();) {
        if (it->Seen) {
            ++it;
            continue;
        }
        sk::WriteLog(logText + keyText(*it) + " deleted", 1);
        it = list.erase(it);
    }
}

// A driver may drive a car; a pair is listed once.
struct DriverCarLink {
    int Driver = 0;
    int Car = 0;
    bool Seen = false;
};

// A car of the service; a car written off (isJunk) is never offered to drivers.
struct CarRecord {
    int UniKey = 0;
    int TaxiNum = 0;
    int CarType = 0;
    int LegalPerson = 0;
    bool isJunk = false;
    std::string GOV_NUMBER;
    OrderDate DatePurchase;
    std::string GOV_NUMBER_Short;
    std::string OrgName;
    std::string ZAKAZ_TYPE;
    bool Seen = false;
};

struct ReferenceLists {
    // Rows no longer listed are dropped, each with one log line.
    std::vector<DriverClientVersionRecord> DriverClientVersionList;
    // Rows deleted in the database stay until the server restarts.
    std::vector<DriverClientTypeRecord> DriverClientTypeList;
    std::vector<CarTypeAnalogPair> CarTypeAnalogAddList;
    // The exit types of every tariff, once per tariff they are linked to.
    std::vector<OrderExitTypeRecord> OrderExitTypeList;

    // Each loader reads and applies at once; its step (...Step) reads apart from the
    // apply, for a pass read on a reader's connection (some lists have only the step).
    bool GetOrderExitTypeListFromDatabase();
    ReloadStep GetDriverClientVersionListFromDatabaseStep();
    ReloadStep GetDriverClientTypeListFromDatabaseStep();
    ReloadStep GetCarTypeAnalogAddFromDataBaseStep();
    ReloadStep GetOrderExitTypeListFromDatabaseStep();
    // Each value once, in the order it first arrived; a value gone from the table is
    // dropped with a log line.
    std::vector<TimeToClientRecord> TimeToClientList;
    bool GetTimeToClienListFromDatabase();
    ReloadStep GetTimeToClienListFromDatabaseStep();

    // The cars and which driver may drive which, in load order; rows gone from the
    // database are dropped with a log line.
    std::vector<DriverCarLink> DriverCarLinkList;
    std::vector<CarRecord> CarsList;
    bool GetDriverCarLinkListFromDatabase();
    bool GetCarsListFromDatabase();
    ReloadStep GetDriverCarLinkListFromDatabaseStep();
    ReloadStep GetCarsListFromDatabaseStep();
    const CarRecord* FindCar(int key) const;

    bool IsDriverClientVersionEnabled(const std::string& version, const ServerProperties& props) const;
    bool IsDriverClientTypeEnabled(int clientType) const;
    bool IsCarTypeAnalogAdd(int circle, int carType) const;
};

}  // namespace mobgate
