// How the client of the driver's current order pays: a client card looked up by its number
// (CARD) and a prepaid PIN code applied to the order (SPIN), the PIN checked on the PIN
// checks' reader behind the PIN guard.
#pragma once

#include <string>

#include "mobgate/server/protocol_host.h"
#include "platform/db/fwd.h"

namespace mobgate {

class PaymentCommands {
  public:
    explicit PaymentCommands(const ServerParts& parts)
        : texts_(parts.texts),
          port_(parts.port),
          notices_(parts.notices),
          pinGuard_(parts.pinGuard),
          pinChecks_(parts.pinChecks) {}

    bool CmdCARD(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdSPIN(sk::ConnId socket, DriverRecord* d, const std::string& line);

  private:
    void SendCardInfo(const std::string& number, DriverRecord& d);
    // The reason the PIN was not taken, empty on success; throws when it could not be asked.
    static std::string SetOrderPIN(dorvik::db::Connection& c, const std::string& pin, int order);
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    const ReplyTexts& texts_;
    LinePort& port_;
    DriverNotices& notices_;
    sk::PasswordGuard& pinGuard_;
    // Null while the main worker thread does not run.
    QueuedReads* const& pinChecks_;
};

}  // namespace mobgate
