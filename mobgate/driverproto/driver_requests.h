// Lists a driver's application asks for and the server reads anew for each request: his
// rating items (RATS), the extra services of his current order (GETS), the tariff groups
// of his order type (JTGO) and his last orders (PREV); and the ways his current order may
// end (SOET), from the cached list. Each answer is one line to the asking driver's
// connection; besides the database they read only the cached orders, tariffs and reference
// lists.
#pragma once

#include <string>

#include "mobgate/server/protocol_host.h"

namespace mobgate {

class DriverRequestAnswers {
  public:
    explicit DriverRequestAnswers(const ServerParts& parts)
        : orders_(parts.orders), rules_(parts.rules), lists_(parts.lists), port_(parts.port) {}

    bool CmdRATS(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdGETS(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdJTGO(sk::ConnId, DriverRecord* d, const std::string& line);
    bool CmdSOET(sk::ConnId, DriverRecord* d, const std::string& line) REQUIRES_STATE_LOCK;
    bool CmdPREV(sk::ConnId, DriverRecord* d, const std::string& line);

  private:
    // False when the database could not be read or the driver has no connection.
    bool RatingS(const DriverRecord& d) const;
    void OtherServices(const DriverRecord& d) const REQUIRES_STATE_LOCK;
    // The tariff groups read (sent only to a driver with a connection).
    int TaksaGroup(const DriverRecord& d) const;
    // The exit types of the current order's tariff (a count of none without one).
    void OrderExitTypes(const DriverRecord& d) const REQUIRES_STATE_LOCK;

    MainWorkerOnly<OrdersList>& orders_;
    MainWorkerOnly<OrderRules>& rules_;
    const ReferenceLists& lists_ GUARDED_BY_STATE_LOCK;
    LinePort& port_;
};

}  // namespace mobgate
