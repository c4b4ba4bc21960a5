// The clients' finance as the modules below it reach it (the phone card's discounts and VIP
// client, the geography's legal persons).
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/startup/hook.h"

class QWidget;

namespace dorvik::desktop {

struct FinanceHooks {
    Hook<std::int32_t(const QString& condition, bool ownOnly, std::int32_t preselect)> PickLegalPerson{
        "PickLegalPerson"};
    Hook<std::int32_t(std::int32_t vip, bool readOnly)> ShowVIPCard{"ShowVIPCard"};
    // The discounts of a directory number in the phone card's tab, made once per tab.
    Hook<void(QWidget* tab, std::int32_t phoneKey, bool readOnly)> PhoneDiscountsTab{"PhoneDiscountsTab"};
};

inline FinanceHooks& FinanceHook() {
    static FinanceHooks hooks;
    return hooks;
}

}  // namespace dorvik::desktop
