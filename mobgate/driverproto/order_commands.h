// What a driver's application does with orders: answers to offers (NEWZ, BUSY, ZAAC), the
// orders he holds told again (INFZ, ZAAA), taking orders from the lists (FREZ, ZPPZ),
// choosing his current order (ZAAZ), giving an order back (RESZ), and the trip from the
// first state to the closing price (SETS, SETP, ODOM, HOUZ, KMZZ, SETT).
#pragma once

#include <string>
#include <vector>

#include "database/procedures/codes/P_Order_Change_OrderPlace.h"
#include "mobgate/frame/protocol_host.h"

namespace mobgate {

class OrderCommands {
  public:
    explicit OrderCommands(const ServerParts& parts)
        : properties_(parts.properties),
          texts_(parts.texts),
          places_(parts.places),
          orders_(parts.orders),
          rules_(parts.rules),
          indexes_(parts.indexes),
          exchange_(parts.exchange),
          port_(parts.port),
          notices_(parts.notices),
          orderSteps_(parts.orderSteps),
          queues_(parts.queues) {}

    bool CmdINFZ(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdNEWZ(sk::ConnId socket, DriverRecord* d, const std::string& line);
    bool CmdZAAA(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdBUSY(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdZAAC(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdRESZ(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdFREZ(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdZPPZ(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdZAAZ(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdSETS(sk::ConnId socket, DriverRecord* d, const std::string& line);
    bool CmdSETP(sk::ConnId socket, DriverRecord* d, const std::string& line);
    bool CmdODOM(sk::ConnId socket, DriverRecord* d, const std::string& line);
    bool CmdHOUZ(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdKMZZ(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdSETT(sk::ConnId, DriverRecord* d, const std::string& line);

  private:
    // The refusals that taking a free order and reserving a pre-order share; each command
    // logs them in its own words.
    struct TakeRefusalTexts {
        const char* balanceReason;
        const char* takenLog;
        const char* lockedLog;
    };

    // Takes an order from the list of free orders; true when the driver got it.
    bool SelectFreeZakaz(int key, DriverRecord& d);
    // Reserves a pre-order from the list of free pre-orders; true when the driver got it.
    bool SelectFreePredvZakaz(int key, DriverRecord& d);
    // True when the order may be taken.
    bool PassesSharedTakeChecks(DriverRecord& d, ZakazRecord& z, const TakeRefusalTexts& t);
    bool PassesPhotoAndCar(DriverRecord& d, const std::string& who, bool carInReplyForm);
    bool PaymentMode(DriverRecord& d, bool allowed, proc::P_Order_Change_OrderPlace::Code mode);
    void AskTimeToClient(DriverRecord& d, const ZakazRecord& z);
    void Confirm(sk::ConnId socket, const std::string& mk);
    void DriverLog(const DriverRecord& d, const std::string& text);
    void TellDriver(const DriverRecord& d, const std::string& text);
    void ReplyToDriver(const DriverRecord& d, const std::string& text);
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    const ServerProperties& properties_;
    const ReplyTexts& texts_;
    const std::vector<ZakazPlaceRecord>& places_;
    MainWorkerOnly<OrdersList>& orders_;
    MainWorkerOnly<OrderRules>& rules_;
    MainWorkerOnly<DriverIndexes>& indexes_;
    MainWorkerOnly<OrderExchange>& exchange_;
    LinePort& port_;
    DriverNotices& notices_;
    OrderSteps& orderSteps_;
    QueueSteps& queues_;
};

}  // namespace mobgate
