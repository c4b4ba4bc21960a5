// The car a driver picks from those linked to him (SCAR): refused, with a message, when
// another driver online drives it or holds its call sign; otherwise written to the database.
#pragma once

#include <string>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class CarCommands {
  public:
    explicit CarCommands(const ServerParts& parts)
        : lists_(parts.lists),
          drivers_(parts.drivers),
          texts_(parts.texts),
          notices_(parts.notices),
          port_(parts.port) {}

    bool CmdSCAR(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

  private:
    bool SetDriverCar(int car, DriverRecord& d) REQUIRES_STATE_LOCK;
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    const ReferenceLists& lists_ GUARDED_BY_STATE_LOCK;
    DriversList& drivers_ GUARDED_BY_STATE_LOCK;
    const ReplyTexts& texts_;
    DriverNotices& notices_;
    LinePort& port_;
};

}  // namespace mobgate
