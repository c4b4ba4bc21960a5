// What the orders offer the modules above them (the modules below reach the same through the
// core's order hooks, which this module fills in).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "desktop/core/data/address_record.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/orders/card/order_road.h"
#include "platform/db/currency.h"

class QTimer;
class QWidget;

namespace dorvik::desktop {

// The card for a new order; true when it was saved (newKey holds its key).
bool AddNewZakaz(TPhoneRecord phone, const QString& text, std::int32_t& newKey, int moduleType,
                 std::int32_t pin, std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc,
                 std::int32_t rate, const TAddressRecord* address, db::Currency price,
                 const std::vector<TCarRequirement>* requirements);
// The card on an order under its soft lock (read-only over another user's lock when the
// office allows it); true when the order was saved.
bool EditZakaz(std::int32_t orderKey, bool readOnly);
// The orders of a phone in a console docked in the frame host: the chosen order's key on
// OK, 0 when none was chosen (or the record has no number nor key), -1 when there is
// nothing to list.
long long ShowOrdersOfPhone(const TPhoneRecord& phone, int viewType, int days, bool unfinishedOnly);

// Pickers: the key (for the time to the client, the minutes) chosen with OK, else 0.
std::int32_t PickOrderSrc();
std::int32_t PickZakazExitType(std::int32_t preselect, bool onlyFailed);
std::int32_t PickTimeToClient();
std::int32_t PickZembaCity(std::int32_t preselect);

// Soft locks of the other subjects an operator answers (true: the lock is the caller's).
bool LockSMS(const TOrderRoad& road, std::int32_t smsKey);
void UnlockSMS(const TOrderRoad& road, std::int32_t smsKey);
bool LockWebRequest(const TOrderRoad& road, std::int32_t requestKey);
void UnlockWebRequest(const TOrderRoad& road, std::int32_t requestKey);
bool LockDriverPhoto(const TOrderRoad& road, std::int32_t reviewKey);
void UnlockDriverPhoto(const TOrderRoad& road, std::int32_t reviewKey);

namespace console {

// Stops a console's poll timer (and, when asked, the drivers queue's and the
// announcements' timers of the main window) while an order card is open; afterwards the
// poll follows the console's setting and the others run again.
class CardPause {
  public:
    CardPause(QTimer* poll, bool pollOn, QWidget* anyWidget, bool mainTimers);
    ~CardPause();

  private:
    QTimer* poll_;
    bool pollOn_;
    std::vector<QTimer*> others_;
};

}  // namespace console

}  // namespace dorvik::desktop
