// The drivers' call signs (taxi numbers): who drives under one, and giving one to a driver.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/db/datetime.h"
#include "platform/db/fwd.h"

namespace dorvik::desktop {

// The driver under a call sign now; 0 for none.
std::int32_t FindDriverByTaxiNum(int taxiNum);
// Gives a driver a call sign (with a car, over a time); the database's answer, with its
// message when it is above 0.
int SetDriverTaxiNum(std::int32_t driver, std::int32_t key, const db::Value& car, const db::DateTime& from,
                     const db::Value& to, int taxiNum, QString& message);
// The call signs a driver holds, as one text.
QString GetDriverTaxiNums(std::int32_t driver);

}  // namespace dorvik::desktop
