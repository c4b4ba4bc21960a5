// What the distribution offers the commands of the drivers' protocol above it, and what it
// asks of the server in return, as small interfaces: one call each, none per driver of a
// loop over the fleet.
#pragma once

#include <string>

#include "mobgate/cache/drivers.h"

namespace mobgate {

// A message to a driver now (false: he has no session) or when the message queue is next
// sent, and a line of the drivers' journal (written only where the office keeps that kind).
class DriverMessaging {
  public:
    virtual bool SendDriverMessage(int driver, const std::string& text, bool isReplyForm, bool isManual,
                                   const std::string& date) = 0;
    virtual void QueueDriverMessage(const std::string& message, int messageKey, int driver, bool isReplyForm,
                                    bool isManual, const std::string& date) = 0;
    virtual void WriteDriverJournal(int type, int driver, int order) REQUIRES_STATE_LOCK = 0;

  protected:
    ~DriverMessaging() = default;
};

// Whether a driver's photo lets him take orders, as the photo control of his car type asks:
// the number is what the drivers' log lines tell.
enum class PhotoCheck : int {
    Passed = 0,     // no control, or a photo accepted within its period
    Unchecked = 1,  // no car type, or a photo sent and not yet accepted
    Rejected = 2,   // the last photo was rejected
    Expired = 3,    // the accepted photo is older than the period
};

// The distribution's steps a command about orders starts: the driver's orders told again,
// an order taken from the others, and the checks his taking of an order rests on.
class OrderSteps {
  public:
    virtual bool SendDriverZakazInfo(DriverRecord& d) REQUIRES_STATE_LOCK = 0;
    virtual bool SendDistributionZakazList(DriverRecord& d) REQUIRES_STATE_LOCK = 0;
    virtual void WithdrawZakazFromDrivers(int orderKey, int exceptDriver, const std::string& message,
                                          bool queueMessage, bool messageFlag, bool freeFund, int kind) = 0;
    virtual bool CheckDriverCanGetZakaz(DriverRecord& d, bool sendReason) REQUIRES_STATE_LOCK = 0;
    virtual PhotoCheck CheckDriverPhotoAccept(const DriverRecord& d) const REQUIRES_STATE_LOCK = 0;
    virtual bool CheckPredvReservationLimit(const DriverRecord& d, int& count) REQUIRES_STATE_LOCK = 0;

  protected:
    ~OrderSteps() = default;
};

// The queues and parkings a command moves a driver in or asks about.
class QueueSteps {
  public:
    virtual bool SetDriverQueueZone(int place, DriverRecord& d) REQUIRES_STATE_LOCK = 0;
    virtual bool SendZonesInfo(bool countsOnly, DriverRecord& d) REQUIRES_STATE_LOCK = 0;
    virtual void SendZoneDriverList(const std::string& placeText, DriverRecord& d) REQUIRES_STATE_LOCK = 0;
    virtual void SortDriverList() REQUIRES_STATE_LOCK = 0;

  protected:
    ~QueueSteps() = default;
};

}  // namespace mobgate
