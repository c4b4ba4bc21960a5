// Small reference tables the drivers' server answers from memory: allowed application
// versions and client types, the car types additionally offered a circle's orders and the
// exit types of the tariffs.
// Each list is refreshed by its loader on the settings timer; a failed pass leaves it as
// it was.
#pragma once

#include <string>
#include <vector>

#include "mobgate/distribution/server_properties.h"

namespace mobgate {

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

struct ReferenceLists {
    // Rows no longer listed are dropped, each with one log line.
    std::vector<DriverClientVersionRecord> DriverClientVersionList;
    // Rows deleted in the database stay until the server restarts.
    std::vector<DriverClientTypeRecord> DriverClientTypeList;
    std::vector<CarTypeAnalogPair> CarTypeAnalogAddList;
    // The exit types of every tariff, once per tariff they are linked to.
    std::vector<OrderExitTypeRecord> OrderExitTypeList;

    bool GetDriverClientVersionListFromDatabase();
    bool GetDriverClientTypeListFromDatabase();
    bool GetCarTypeAnalogAddFromDataBase();
    bool GetOrderExitTypeListFromDatabase();

    bool IsDriverClientVersionEnabled(const std::string& version, const ServerProperties& props) const;
    bool IsDriverClientTypeEnabled(int clientType) const;
    bool IsCarTypeAnalogAdd(int circle, int carType) const;
};

}  // namespace mobgate
