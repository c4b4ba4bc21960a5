// The orders a driver may take himself: the free orders (FREE) and the free pre-orders he
// may reserve (ZPPP). Each answer is the admission of the request, then one line listing
// them, built from the cached orders, tariffs, circles and reference lists alone; the line
// builders are apart so they can be asked without a database.
#pragma once

#include <string>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class FreeOrderLists {
  public:
    explicit FreeOrderLists(const ServerParts& parts)
        : properties_(parts.properties),
          texts_(parts.texts),
          lists_(parts.lists),
          orders_(parts.orders),
          rules_(parts.rules),
          exchange_(parts.exchange),
          port_(parts.port),
          notices_(parts.notices),
          orderSteps_(parts.orderSteps) {}

    bool CmdFREE(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdZPPP(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;

    bool SendFreeZakazList(DriverRecord& d) REQUIRES_STATE_LOCK;
    std::string FreeZakazListLine(const DriverRecord& d, bool clearingOnly, int& count) REQUIRES_STATE_LOCK;
    std::string FreePredvZakazLine(const DriverRecord& d, bool clearingOnly, int& count) REQUIRES_STATE_LOCK;

  private:
    bool SendFreePredvZakaz(DriverRecord& d) REQUIRES_STATE_LOCK;
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    const ServerProperties& properties_ GUARDED_BY_STATE_LOCK;
    const ReplyTexts& texts_;
    const ReferenceLists& lists_ GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<OrdersList>& orders_;
    MainWorkerOnly<OrderRules>& rules_;
    MainWorkerOnly<OrderExchange>& exchange_;
    LinePort& port_;
    DriverNotices& notices_;
    OrderSteps& orderSteps_;
};

}  // namespace mobgate
