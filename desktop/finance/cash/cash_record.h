// The record of one cash operation, as the cash operation card takes and gives it.
#pragma once

#include <cstdint>

#include "platform/db/value.h"

namespace dorvik::desktop {

// One cash operation handed to and from the cash operation card; the card always takes two,
// the operation and a second one linked to it.
struct TCashIn {
    bool IsAllowed = false;   // read from the second record: the second operation may be entered
    std::int32_t UniKey = 0;  // the operation to change, 0 for a new one
    bool IsReadOnly = false;
    db::Value ContrAgentType;  // 0 legal person, 1 employee, 2 driver, 3 client card; NULL counts as 0
    bool LockContrAgent = false;
    std::int32_t Driver = 0;
    std::int32_t UserPerson = 0;
    std::int32_t Contract = 0;
    std::int32_t LegalPerson = 0;
    std::int32_t Card = 0;
    bool LockCash = false;
    std::int32_t CashType = 0;
    std::int32_t TypeOf = 0;
};

}  // namespace dorvik::desktop
