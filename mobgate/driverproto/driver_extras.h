// What the drivers' server does with the taximeter records, the price rows and the
// announcements it keeps: the loaders of the settings timer, the lines to drivers and the
// housekeeping passes of the drivers timer.
#pragma once

#include <string>
#include <vector>

#include "mobgate/cache/driver_extras.h"

namespace mobgate {

class DriverCommands;
struct DriverRecord;

// ---- taximeter ----
// Reloads the price rows; a pass that added, changed or removed one rebuilds the text of
// every cached tariff. False when the database could not be read (the lists stay).
bool GetGPXRateListFromDatabase(DriverCommands& s);
// Merges a loaded set of rows into the list; true when anything changed.
bool ApplyGPXRateRows(DriverCommands& s, const std::vector<GPXRateRecord>& rows);
// The GPXRATES text of one tariff from the list.
std::string FormatGPXRatesJSON(int rate, const std::vector<GPXRateRecord>& rows);
// The GPXG lines of an order's records held for the driver.
void SendTaximeterInfo(DriverCommands& s, int orderKey, DriverRecord& d);
// Forgets the taximeter records received more than an hour ago.
void PurgeOldTimedEntries(DriverCommands& s);

// ---- announcements ----
bool GetAdsListFromDatabase(DriverCommands& s);
// Merges the announcements of one pass; a new one is pushed as an ADSS line.
void ApplyAdsRows(DriverCommands& s, const std::vector<AdsRecord>& rows);
std::string FormatAdsItemJSON(const AdsRecord& a);
// The list text of the announcements in force for a car type.
std::string SendAdsList(const DriverCommands& s, int carType);
int SendAdsToDrivers(DriverCommands& s, const std::string& line, int carType);

// ---- previous orders ----
// The most orders one PREV reads.
constexpr int kPrevOrdersMax = 100;
// The whole PREV line; empty when the database could not be read.
std::string GetPrevOrdersListFromDatabase(int count, int driver);

// ---- housekeeping ----
// Takes a driver out of his parking when his application sent no position for longer than
// his order type allows (once per that period), and reminds connected drivers of their
// photo control; each pass runs while some order type has its own setting.
void ProcessDriversNoGPS(DriverCommands& s);

}  // namespace mobgate
