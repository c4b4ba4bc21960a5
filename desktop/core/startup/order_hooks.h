// The orders as the modules below them reach them: the phone directory and the cash lists
// open an order's card or a caller's orders; the tariffs and the geography pick from the
// orders' reference lists.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "desktop/core/data/address_record.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/core/startup/hook.h"
#include "platform/db/currency.h"

namespace dorvik::desktop {

struct OrderHooks {
    Hook<bool(TPhoneRecord phone, const QString& text, std::int32_t& newKey, int moduleType, std::int32_t pin,
              std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc, std::int32_t rate,
              const TAddressRecord* address, db::Currency price,
              const std::vector<TCarRequirement>* requirements)>
        AddNewZakaz{"AddNewZakaz"};
    Hook<bool(std::int32_t order, bool readOnly)> EditZakaz{"EditZakaz"};
    Hook<long long(const TPhoneRecord& phone, int viewType, int days, bool unfinishedOnly)> ShowOrdersOfPhone{
        "ShowOrdersOfPhone"};
    Hook<std::int32_t()> PickOrderSrc{"PickOrderSrc"};
    Hook<std::int32_t(std::int32_t preselect, bool onlyFailed)> PickZakazExitType{"PickZakazExitType"};
    Hook<std::int32_t(std::int32_t preselect)> PickZembaCity{"PickZembaCity"};
};

inline OrderHooks& OrdersHook() {
    static OrderHooks hooks;
    return hooks;
}

}  // namespace dorvik::desktop
