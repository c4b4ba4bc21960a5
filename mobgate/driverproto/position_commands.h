// What a driver's application reports about the driver himself: free or busy (SETF), GPS
// positions (GPSS, which also place him at his parking when the office lets positions do
// it), the pickup point of his order (GPSO), the receiver state (GPSD), the alarm button
// (ALER), messages to the dispatchers (MSGS) and the tariff group he chose (JTGS).
#pragma once

#include <string>
#include <vector>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class PositionCommands {
  public:
    explicit PositionCommands(const ServerParts& parts)
        : properties_(parts.properties),
          drivers_(parts.drivers),
          geo_(parts.geo),
          geoPoints_(parts.geoPoints),
          queues_(parts.queues),
          port_(parts.port) {}

    bool CmdSETF(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdGPSS(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdGPSO(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdGPSD(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdALER(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdMSGS(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdJTGS(sk::ConnId, DriverRecord* d, const std::string& line);

  private:
    const ServerProperties& properties_ GUARDED_BY_STATE_LOCK;
    DriversList& drivers_ GUARDED_BY_STATE_LOCK;
    const GeoLists& geo_ GUARDED_BY_STATE_LOCK;
    const std::vector<GeoPointRecord>& geoPoints_ GUARDED_BY_STATE_LOCK;
    QueueSteps& queues_;
    LinePort& port_;
};

}  // namespace mobgate
