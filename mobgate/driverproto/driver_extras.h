// What the drivers' server does with the taximeter records, the price rows and the
// announcements it keeps: the loaders of the settings timer, the lines to drivers and the
// housekeeping passes of the drivers timer.
#pragma once

#include <string>
#include <vector>

#include "mobgate/cache/driver_extras.h"
#include "mobgate/cache/reload_step.h"
#include "mobgate/server/protocol_host.h"

namespace mobgate {

// The taximeter of the drivers' application: its records of finished stretches (GPXS), the
// records the database holds for an order (GPXG) and the price rows of the current order's
// tariff (GPXR), kept as one ready text per tariff.
class TaximeterCommands {
  public:
    explicit TaximeterCommands(const ServerParts& parts)
        : extras_(parts.extras), orders_(parts.orders), rules_(parts.rules), port_(parts.port) {}

    bool CmdGPXS(sk::ConnId socket, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdGPXG(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdGPXR(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

    // Reloads the price rows, read apart from its apply (which needs the state lock); a pass
    // that added, changed or removed one rebuilds the text of every cached tariff.
    ReloadStep GetGPXRateListFromDatabaseStep() REQUIRES_STATE_LOCK;
    // Forgets the taximeter records received more than an hour ago.
    void PurgeOldTimedEntries() REQUIRES_STATE_LOCK;

  private:
    // Merges a loaded set of rows into the list; true when anything changed.
    bool ApplyGPXRateRows(const std::vector<GPXRateRecord>& rows) REQUIRES_STATE_LOCK;
    // The GPXG lines of an order's records held for the driver.
    void SendTaximeterInfo(int orderKey, DriverRecord& d);
    // Whether the driver may speak of the order's taximeter.
    bool HoldsOrder(const DriverRecord& d, int orderKey) REQUIRES_STATE_LOCK;

    DriverExtras& extras_ GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<OrdersList>& orders_;
    MainWorkerOnly<OrderRules>& rules_;
    LinePort& port_;
};

// Announcements for drivers: kept from the settings pass, answered on ADSG, and pushed as
// ADSS to the connected drivers the first time the database gives one. Also the zone
// polygons (ZONR), the other ready text a driver asks for.
class AnnouncementCommands {
  public:
    explicit AnnouncementCommands(const ServerParts& parts)
        : extras_(parts.extras), drivers_(parts.drivers), geo_(parts.geo), port_(parts.port) {}

    bool CmdADSG(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZONR(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

    ReloadStep GetAdsListFromDatabaseStep() REQUIRES_STATE_LOCK;

  private:
    // Merges the announcements of one pass; a new one is pushed as an ADSS line.
    void ApplyAdsRows(const std::vector<AdsRecord>& rows) REQUIRES_STATE_LOCK;
    // The list text of the announcements in force for a car type.
    std::string SendAdsList(int carType) const REQUIRES_STATE_LOCK;
    int SendAdsToDrivers(const std::string& line, int carType) REQUIRES_STATE_LOCK;

    DriverExtras& extras_ GUARDED_BY_STATE_LOCK;
    DriversList& drivers_ GUARDED_BY_STATE_LOCK;
    const GeoLists& geo_ GUARDED_BY_STATE_LOCK;
    LinePort& port_;
};

// The drivers timer's passes over the connected drivers: their parking taken when their
// application sends no positions, and the reminder of their photo control.
class DriverUpkeep {
  public:
    explicit DriverUpkeep(const ServerParts& parts)
        : drivers_(parts.drivers),
          rules_(parts.rules),
          queues_(parts.queues),
          texts_(parts.texts),
          port_(parts.port) {}

    // Takes a driver out of his parking when his application sent no position for longer
    // than his order type allows (once per that period), and reminds connected drivers of
    // their photo control; each pass runs while some order type has its own setting.
    void ProcessDriversNoGPS() REQUIRES_STATE_LOCK;
    // The reminder of the photo control (PHOT), when one is due.
    void SendDriverPhotoState(DriverRecord& d) REQUIRES_STATE_LOCK;

  private:
    DriversList& drivers_ GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<OrderRules>& rules_;
    QueueSteps& queues_;
    const ReplyTexts& texts_;
    LinePort& port_;
};

}  // namespace mobgate
