// Openers of the clients' finance cards.
#include "desktop/finance/offers.h"

#include "desktop/core/base/ui.h"
#include "desktop/finance/clients/cards.h"
#include "desktop/finance/clients/discounts.h"
#include "desktop/finance/clients/legal_persons.h"

namespace dorvik::desktop {

std::int32_t ShowCardDialog(std::int32_t card, bool readOnly) {
    TFormAddCard d;
    d.LoadCard(card, readOnly);
    // A key still 0 after loading means there is no card to show; the caller gets 0, as after
    // Cancel.
    if (d.card == 0)
        return 0;
    return UiService().exec(d) == QDialog::Accepted ? static_cast<std::int32_t>(d.card) : 0;
}

std::int32_t ShowVIPCard(std::int32_t vip, bool readOnly) {
    TFormAddVIP d;
    d.isReadOnly = readOnly;
    // With key 0 this asks the database for a new client and puts its key in d.vip, which stays 0
    // only if no row came back. isReadOnly is read later, in showEvent.
    d.LoadVIP(vip);
    if (d.vip == 0)
        return 0;
    return UiService().exec(d) == QDialog::Accepted ? static_cast<std::int32_t>(d.vip) : 0;
}

bool ShowLegalPersonCard(std::int32_t legalPerson, bool readOnly) {
    if (legalPerson == 0)
        return false;
    TFormAddLegalPerson d;
    d.isReadOnly = readOnly;
    d.LoadLegalPerson(legalPerson);
    return UiService().exec(d) == QDialog::Accepted;
}

}  // namespace dorvik::desktop
