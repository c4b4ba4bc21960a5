// A passenger's order made out to a driver: offered to him (PASC) and kept until he answers
// or the confirmation time runs out; his answer goes to the passengers' side.
#pragma once

#include <string>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class PassengerOffers {
  public:
    explicit PassengerOffers(const ServerParts& parts)
        : properties_(parts.properties),
          indexes_(parts.indexes),
          rules_(parts.rules),
          sessionSteps_(parts.sessionSteps),
          port_(parts.port) {}

    bool CmdPASC(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    // False when the driver cannot be offered it (none of the office's confirmation time, no
    // connection, or an offer of this passenger's pending with him).
    bool SendWebOrderOffer(WebOffer offer, int clientRating) REQUIRES_STATE_LOCK;

  private:
    const ServerProperties& properties_ GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<DriverIndexes>& indexes_;
    MainWorkerOnly<OrderRules>& rules_;
    SessionSteps& sessionSteps_;
    LinePort& port_;
};

}  // namespace mobgate
