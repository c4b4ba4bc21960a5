// Facts a driver adds to an order and what he asks of the office: a reason for his order
// (MSGH), the answers to a reserved pre-order's reminder (PREI, PREG), extra services (OSDE,
// OSSE), a client card (CAIN, CADE), an order where he stands (DCOE) and calls by the voice
// robot or an operator (JSPR, RDTO).
#pragma once

#include <string>

#include "database/procedures/codes/P_OtherServicesDriver.h"
#include "mobgate/server/protocol_host.h"

namespace mobgate {

class OrderFactCommands {
  public:
    explicit OrderFactCommands(const ServerParts& parts)
        : orders_(parts.orders),
          rules_(parts.rules),
          texts_(parts.texts),
          port_(parts.port),
          notices_(parts.notices),
          orderSteps_(parts.orderSteps) {}

    bool CmdMSGH(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdPREI(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdPREG(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdOSDE(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdOSSE(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdCAIN(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdCADE(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdDCOE(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdJSPR(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdRDTO(sk::ConnId, DriverRecord* d, const std::string& line);

  private:
    // A service of the current order changed by the driver (2 off, 3 on).
    bool OtherService(DriverRecord* d, const std::string& line,
                      proc::P_OtherServicesDriver::Code code) REQUIRES_STATE_LOCK;
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    MainWorkerOnly<OrdersList>& orders_;
    MainWorkerOnly<OrderRules>& rules_;
    const ReplyTexts& texts_;
    LinePort& port_;
    DriverNotices& notices_;
    OrderSteps& orderSteps_;
};

}  // namespace mobgate
