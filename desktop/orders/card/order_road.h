// The only road by which the desktop program writes an order: read one row, save the row
// with everything that belongs to it in one transaction, the soft lock, delete.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "desktop/orders/card/order_record.h"
#include "platform/db/fwd.h"

namespace dorvik::desktop {

// Whose road it is: the connection and the logged-in user.
struct TOrderRoad {
    db::Connection* conn = nullptr;
    std::int64_t userKey = 0;
};
// The data module's connection and user. The overloads without a road use it, and hand a
// failed lock or unlock, and a lost connection, to the data module's connection recovery.
TOrderRoad RoadFromDM();

// The order with its lists (fines, services, requirements, route) and its card fields
// (Card set: Discount, ActiveBalance, CardNumber, CardSum). The "as loaded" values are
// filled, so a save writes only what changed. Nothing when the order does not exist.
// Throws db::DbError.
std::optional<TZakazRecord> LoadZakaz(const TOrderRoad& road, std::int32_t orderKey);
std::optional<TZakazRecord> LoadZakaz(std::int32_t orderKey);

struct TSaveResult {
    bool ok = false;
    std::int32_t orderKey = 0;  // the new order's key after an insert
    QString error;              // why nothing was written
};

// Writes the row (insert when isNew, else update), the event dates that changed, the
// fines with the driver-removal fine, the services, the PIN code and contract, the route
// and the requirements in ONE transaction. On success an existing order's soft lock is
// released after the commit and rec.UniKey holds the key. On any error everything is
// rolled back, rec is left as it was and the reason is returned. An existing order
// locked by another user is not written.
TSaveResult SaveZakaz(const TOrderRoad& road, TZakazRecord& rec, bool isNew);
TSaveResult SaveZakaz(TZakazRecord& rec, bool isNew);

enum class TLockResult { Granted, Refused, Failed };
// Takes the order's soft lock for the user (granted again to its own holder).
TLockResult LockZakaz(const TOrderRoad& road, std::int32_t orderKey);
TLockResult LockZakaz(std::int32_t orderKey);
// Releases the order's lock when the user holds it; another user's lock stays. False
// after a database error.
bool UnlockZakaz(const TOrderRoad& road, std::int32_t orderKey);
bool UnlockZakaz(std::int32_t orderKey);

struct TDeleteResult {
    bool deleted = false;
    QString comment;  // the database's reason when it refused
};
TDeleteResult DeleteZakaz(const TOrderRoad& road, std::int32_t orderKey);
TDeleteResult DeleteZakaz(std::int32_t orderKey);

// The operator or radio dispatcher has seen the order (profile type 0/1: operator, 2:
// radio dispatcher; other types mark nothing). False after an error.
bool MarkOrderSeen(const TOrderRoad& road, std::int32_t orderKey, int userProfileType);

// Tests: runs before each write step of SaveZakaz with the step's name ("row", "events",
// "fines", "removal fine", "services", "pin", "route", "requirements"); throwing from it
// fails the save there. Empty to switch it off.
void SetOrderRoadFailureHook(std::function<void(std::string_view step)> hook);

}  // namespace dorvik::desktop
