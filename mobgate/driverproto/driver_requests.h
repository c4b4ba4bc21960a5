// Lists a driver's application asks for and the server reads anew for each request: his
// rating items (RATS), the extra services of his current order (GETS) and the tariff
// groups of his order type (JTGO); and the ways his current order may end (SOET), from the
// cached list. Each answer is one line to the asking driver's connection; besides the
// database they read only the cached orders, tariffs and reference lists.
#pragma once

#include "mobgate/cache/drivers.h"
#include "mobgate/cache/order_rules.h"
#include "mobgate/cache/orders.h"
#include "mobgate/cache/reference_lists.h"
#include "mobgate/frame/line_port.h"

namespace mobgate {

class DriverRequestAnswers {
  public:
    // The cached orders and tariffs as the holder of the state lock reached them.
    DriverRequestAnswers(OrdersList& orders, const OrderRules& rules, const ReferenceLists& lists,
                         LinePort& port)
        : orders_(orders), rules_(rules), lists_(lists), port_(port) {}

    // False when the database could not be read or the driver has no connection.
    bool RatingS(const DriverRecord& d) const;
    void OtherServices(const DriverRecord& d) const;
    // The tariff groups read (sent only to a driver with a connection).
    int TaksaGroup(const DriverRecord& d) const;
    // The exit types of the current order's tariff (a count of none without one).
    void OrderExitTypes(const DriverRecord& d) const;

  private:
    OrdersList& orders_;
    const OrderRules& rules_;
    const ReferenceLists& lists_;
    LinePort& port_;
};

}  // namespace mobgate
