// The parkings a driver's application shows (ZONE, ZOND, ZONP) and the driver's move to
// another one by hand (SETZ): the server's queue steps and the settings that allow the move.
#pragma once

#include <string>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class QueueCommands {
  public:
    explicit QueueCommands(const ServerParts& parts) : properties_(parts.properties), queues_(parts.queues) {}

    bool CmdZONE(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZOND(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZONP(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdSETZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

  private:
    const ServerProperties& properties_ GUARDED_BY_STATE_LOCK;
    QueueSteps& queues_;
};

}  // namespace mobgate
