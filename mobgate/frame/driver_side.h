// What the passengers' side asks of the drivers' server: its settings, tariffs, cached
// orders and drivers, and the few things it has done for a passenger (a message or a line to
// a driver, an offer). The server answers it on the main worker thread only.
#pragma once

#include <string>
#include <vector>

#include "mobgate/cache/drivers.h"
#include "mobgate/cache/orders.h"
#include "mobgate/cache/server_properties.h"
#include "mobgate/frame/main_worker.h"
#include "servicekit/socket_server.h"

namespace mobgate {

class QueuedReads;

// The answer to a PIN check while failed ones keep the checks locked, or too many wait.
inline constexpr char kPinChecksLocked[] = "Слишком много проверок PIN кода, попробуйте позже";

class DriverSide {
  public:
    // The settings row and the tariffs as last loaded.
    virtual const ServerProperties& OfficeSettings() const REQUIRES_STATE_LOCK = 0;
    virtual const std::vector<RateRecord>& Rates() const REQUIRES_STATE_LOCK = 0;
    virtual const DriversList& AllDrivers() const REQUIRES_STATE_LOCK = 0;
    // The cached order and driver with the key; null when there is none.
    virtual const ZakazRecord* CachedOrder(int key) REQUIRES_STATE_LOCK = 0;
    virtual DriverRecord* CachedDriver(int key) REQUIRES_STATE_LOCK = 0;
    // The order state with the number; null when the states hold none.
    virtual const ZakazPlaceRecord* OrderState(int place) const REQUIRES_STATE_LOCK = 0;
    // A reply text of the drivers' protocol by its name.
    virtual std::string ReplyText(const std::string& name) const REQUIRES_STATE_LOCK = 0;
    // The reader of the PINs checked aside; null while the main worker does not run.
    virtual QueuedReads* PinReader() REQUIRES_STATE_LOCK = 0;
    // A message the driver keeps until he has read it (a reply form).
    virtual void QueueMessageToDriver(const std::string& message, int driver) REQUIRES_STATE_LOCK = 0;
    // A line to a driver's connection, and what is queued sent now rather than with the
    // next tick of the drivers' port.
    virtual void LineToDriver(sk::ConnId socket, std::string text) REQUIRES_STATE_LOCK = 0;
    virtual void SendQueuedToDrivers() REQUIRES_STATE_LOCK = 0;
    // May the driver get orders at all; when not he is told why.
    virtual bool MayGetOrders(DriverRecord& driver) REQUIRES_STATE_LOCK = 0;
    // A passenger chose the driver: offered to him; false when it was not.
    virtual bool OfferWebOrder(WebOffer offer, int clientRating) REQUIRES_STATE_LOCK = 0;

  protected:
    ~DriverSide() = default;
};

// The drivers' server as the passengers' side holds it: reached by the main worker only.
using DriverSideRef = MainWorkerOnly<DriverSide&>;

}  // namespace mobgate
