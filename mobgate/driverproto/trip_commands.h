// The trip of a driver's order from the first state to the closing price: the states he
// sets (SETS), the price (SETP), the odometer (ODOM), the way the order is paid (HOUZ,
// KMZZ) and the time he promises to the client (SETT).
#pragma once

#include <string>
#include <vector>

#include "database/procedures/codes/P_Order_Change_OrderPlace.h"
#include "mobgate/server/protocol_host.h"

namespace mobgate {

class TripCommands {
  public:
    explicit TripCommands(const ServerParts& parts)
        : properties_(parts.properties),
          texts_(parts.texts),
          places_(parts.places),
          orders_(parts.orders),
          rules_(parts.rules),
          port_(parts.port),
          notices_(parts.notices),
          orderSteps_(parts.orderSteps) {}

    bool CmdSETS(sk::ConnId socket, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdSETP(sk::ConnId socket, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdODOM(sk::ConnId socket, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdHOUZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdKMZZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdSETT(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

  private:
    bool PaymentMode(DriverRecord& d, bool allowed,
                     proc::P_Order_Change_OrderPlace::Code mode) REQUIRES_STATE_LOCK;
    // The application's line with a mobile key is answered with it.
    void Confirm(sk::ConnId socket, const std::string& mk);
    void DriverLog(const DriverRecord& d, const std::string& text);
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    const ServerProperties& properties_ GUARDED_BY_STATE_LOCK;
    const ReplyTexts& texts_;
    const std::vector<ZakazPlaceRecord>& places_ GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<OrdersList>& orders_;
    MainWorkerOnly<OrderRules>& rules_;
    LinePort& port_;
    DriverNotices& notices_;
    OrderSteps& orderSteps_;
};

}  // namespace mobgate
