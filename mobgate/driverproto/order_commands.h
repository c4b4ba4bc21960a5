// What a driver's application does with orders: answers to offers (NEWZ, BUSY, ZAAC), the
// orders he holds told again (INFZ, ZAAA), taking orders from the lists (FREZ, ZPPZ),
// choosing his current order (ZAAZ) and giving an order back (RESZ).
#pragma once

#include <string>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class OrderCommands {
  public:
    explicit OrderCommands(const ServerParts& parts)
        : properties_(parts.properties),
          texts_(parts.texts),
          orders_(parts.orders),
          rules_(parts.rules),
          indexes_(parts.indexes),
          exchange_(parts.exchange),
          port_(parts.port),
          notices_(parts.notices),
          orderSteps_(parts.orderSteps),
          queues_(parts.queues) {}

    bool CmdINFZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdNEWZ(sk::ConnId socket, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZAAA(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdBUSY(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZAAC(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdRESZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdFREZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZPPZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZAAZ(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

  private:
    // The refusals that taking a free order and reserving a pre-order share; each command
    // logs them in its own words.
    struct TakeRefusalTexts {
        const char* balanceReason;
        const char* takenLog;
        const char* lockedLog;
    };

    // Takes an order from the list of free orders; true when the driver got it.
    bool SelectFreeZakaz(int key, DriverRecord& d) REQUIRES_STATE_LOCK;
    // Reserves a pre-order from the list of free pre-orders; true when the driver got it.
    bool SelectFreePredvZakaz(int key, DriverRecord& d) REQUIRES_STATE_LOCK;
    // True when the order may be taken.
    bool PassesSharedTakeChecks(DriverRecord& d, ZakazRecord& z, const TakeRefusalTexts& t);
    bool PassesPhotoAndCar(DriverRecord& d, const std::string& who, bool carInReplyForm) REQUIRES_STATE_LOCK;
    void AskTimeToClient(DriverRecord& d, const ZakazRecord& z);
    void DriverLog(const DriverRecord& d, const std::string& text);
    void TellDriver(const DriverRecord& d, const std::string& text);
    void ReplyToDriver(const DriverRecord& d, const std::string& text);
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    const ServerProperties& properties_ GUARDED_BY_STATE_LOCK;
    const ReplyTexts& texts_;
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
