// The orders a driver may take himself: the free orders (FREE) and the free pre-orders he
// may reserve (ZPPP). Each answer is the admission of the request, then one line listing
// them, built from the cached orders, tariffs, circles and reference lists alone; the line
// builders are apart so they can be asked without a database.
#pragma once

#include <string>

#include "mobgate/driverproto/commands.h"

namespace mobgate {

class FreeOrderLists {
  public:
    // The parts as the holder of the state lock reaches them.
    FreeOrderLists(const ServerProperties& properties, const ReplyTexts& texts, const ReferenceLists& lists,
                   OrdersList& orders, const OrderRules& rules, OrderExchange& exchange, LinePort& port,
                   DriverNotices& notices, OrderSteps& orderSteps)
        : properties_(properties),
          texts_(texts),
          lists_(lists),
          orders_(orders),
          rules_(rules),
          exchange_(exchange),
          port_(port),
          notices_(notices),
          orderSteps_(orderSteps) {}
    // The lists as the commands reach them.
    static FreeOrderLists Of(DriverCommands& s) {
        return FreeOrderLists(s.Properties(), s.Texts(), s.Lists(), s.Orders(), s.Rules(), s.Exchange(),
                              s.Port(), s.Notices(), s.OrderSide());
    }

    bool SendFreeZakazList(DriverRecord& d);
    bool SendFreePredvZakaz(DriverRecord& d);
    std::string FreeZakazListLine(const DriverRecord& d, bool clearingOnly, int& count);
    std::string FreePredvZakazLine(const DriverRecord& d, bool clearingOnly, int& count);

  private:
    std::string Text(const std::string& name) const { return ReplyText(texts_, name); }

    const ServerProperties& properties_;
    const ReplyTexts& texts_;
    const ReferenceLists& lists_;
    OrdersList& orders_;
    const OrderRules& rules_;
    OrderExchange& exchange_;
    LinePort& port_;
    DriverNotices& notices_;
    OrderSteps& orderSteps_;
};

}  // namespace mobgate
