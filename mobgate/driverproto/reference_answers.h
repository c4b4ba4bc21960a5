// What the driver's application needs to know of the office's order states and choices:
// the states with their behaviour (ZAPL), which state may follow which (ZAVI) and the
// arrival times a driver may promise (TTCG); and the cars he may drive (CARS). Each is one
// line of list attributes to the asking driver's connection, built from the lists the
// caches keep (the transitions are read anew), so the answers need nothing else of the
// server.
#pragma once

#include <string>
#include <vector>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class ReferenceListAnswers {
  public:
    explicit ReferenceListAnswers(const ServerParts& parts)
        : places_(parts.places), lists_(parts.lists), port_(parts.port) {}

    bool CmdZAPL(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZAVI(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdTTCG(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdCARS(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

  private:
    // False when the driver has no connection (or, for the transitions, the database
    // could not be read): nothing was sent.
    bool ZakazPlaceList(const DriverRecord& d) const REQUIRES_STATE_LOCK;
    bool ZakazPlaceVisible(const DriverRecord& d) const;
    bool TimeToClient(const DriverRecord& d) const REQUIRES_STATE_LOCK;
    // The cars linked to the driver that are in use (logged even without a connection).
    void Cars(const DriverRecord& d) const REQUIRES_STATE_LOCK;

    const std::vector<ZakazPlaceRecord>& places_ GUARDED_BY_STATE_LOCK;
    const ReferenceLists& lists_ GUARDED_BY_STATE_LOCK;
    LinePort& port_;
};

}  // namespace mobgate
