// What the driver protocol, the layer above the server, reaches of it: the server's parts
// (its own objects, the same for its whole life, reached without a call by the holder of
// the state lock) and, as small interfaces, the steps of the sessions, the queues and the
// distribution a command starts (one call each). The server in turn reaches the protocol
// only through DriverLineHandler, so nothing below the protocol names it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "mobgate/cache/driver_extras.h"
#include "mobgate/cache/drivers.h"
#include "mobgate/cache/geo.h"
#include "mobgate/cache/order_rules.h"
#include "mobgate/cache/orders.h"
#include "mobgate/cache/reference_lists.h"
#include "mobgate/cache/server_properties.h"
#include "mobgate/distribution/driver_indexes.h"
#include "mobgate/distribution/steps.h"
#include "mobgate/frame/driver_port.h"
#include "mobgate/frame/driver_sessions.h"
#include "mobgate/frame/driver_side.h"
#include "mobgate/frame/line_port.h"
#include "mobgate/frame/main_worker.h"
#include "mobgate/frame/order_exchange.h"
#include "servicekit/password_guard.h"
#include "servicekit/socket_server.h"

namespace mobgate {

class PassengerSide;
class QueuedReads;

// What the server tells or writes down about a driver on its own, and a command as well.
class DriverNotices : public DriverMessaging {
  public:
    // The driver information line (INFO), then his queue line.
    virtual void SendDriverInfo(DriverRecord& d, bool withQueue = true) REQUIRES_STATE_LOCK = 0;
    virtual std::string FormatAppUpdateInfo(const DriverRecord& d) const REQUIRES_STATE_LOCK = 0;

  protected:
    ~DriverNotices() = default;
};

// The sessions a login opens and closes, and the sides the server shows them to.
class SessionSteps {
  public:
    virtual DriverRecord* FindSessionByLogin(const std::string& login,
                                             const std::string& password) REQUIRES_STATE_LOCK = 0;
    // The drivers have been read from the database since the start: until then no login can
    // match, through no fault of its own.
    virtual bool DriversRead() const = 0;
    // Gives the driver the connection (0: none), keeping the count of connected drivers.
    virtual void BindSession(DriverRecord& d, sk::ConnId socket) REQUIRES_STATE_LOCK = 0;
    virtual void SendToEndQueueOnDisconnect(DriverRecord& d) REQUIRES_STATE_LOCK = 0;
    virtual void RepaintMainWindow() = 0;
    // The passengers' side while it runs, else null.
    virtual PassengerSide* Passengers() const = 0;

  protected:
    ~SessionSteps() = default;
};

// The server's parts the commands read and write. The guarded ones are reached only by the
// holder of the state lock, as inside the server: the compiler's thread check sees to the
// references, MainWorkerOnly checks its holder on each reach as well.
struct ServerParts {
    LinePort& port;
    const ServerProperties& properties GUARDED_BY_STATE_LOCK;
    DriversList& drivers GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<DriverSessions>& sessions;
    const std::vector<ZakazPlaceRecord>& places GUARDED_BY_STATE_LOCK;
    const ReferenceLists& lists GUARDED_BY_STATE_LOCK;
    const ReplyTexts& texts;
    DriverExtras& extras GUARDED_BY_STATE_LOCK;
    const GeoLists& geo GUARDED_BY_STATE_LOCK;
    const std::vector<GeoPointRecord>& geoPoints GUARDED_BY_STATE_LOCK;
    MainWorkerOnly<OrdersList>& orders;
    MainWorkerOnly<OrderRules>& rules;
    MainWorkerOnly<DriverIndexes>& indexes;
    MainWorkerOnly<OrderExchange>& exchange;
    sk::PasswordGuard& authGuard;
    sk::PasswordGuard& pinGuard;
    // Null while the main worker thread does not run.
    QueuedReads* const& pinChecks;
    DriverNotices& notices;
    OrderSteps& orderSteps;
    QueueSteps& queues;
    SessionSteps& sessionSteps;
};

// What the server asks of the protocol above it: the drivers' lines, which its port hands
// over, and a passenger's order made out to a driver.
class DriverLineHandler : public DriverLines {
  public:
    virtual bool SendWebOrderOffer(WebOffer offer, int clientRating) REQUIRES_STATE_LOCK = 0;

  protected:
    ~DriverLineHandler() = default;
};

}  // namespace mobgate
