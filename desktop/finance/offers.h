// What the clients' finance offers the modules above it: the cards of clients and cash
// operations, the pickers of its reference lists, and the frames other modules' cards embed
// (a driver's cash operations and deposit types, a client's discounts, a legal person's
// contracts).
#pragma once

#include <QString>
#include <cstdint>

#include "desktop/core/data/fine_record.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/finance/cash/cash_record.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/finance/clients/discounts.h"
#include "desktop/finance/clients/legal_persons.h"

class QWidget;

namespace dorvik::desktop {

struct TFine;

// The VIP client card (key 0: a new client): the client's key after OK, else 0.
std::int32_t ShowVIPCard(std::int32_t vip, bool readOnly);
// The legal person card, opened on a legal person; true after OK.
bool ShowLegalPersonCard(std::int32_t legalPerson, bool readOnly);
// The client card (key 0: a new card): its key after OK, else 0.
std::int32_t ShowCardDialog(std::int32_t card, bool readOnly);
// The cash operation card on two records (the second is the linked operation): the first
// stored operation's key with both records copied back after OK, 0 after Cancel.
std::int32_t ShowCashInDialog(TCashIn& first, TCashIn& second);
// The discounts of a directory number in the phone card's tab, made once per tab.
void PhoneDiscountsTab(QWidget* tab, std::int32_t phoneKey, bool readOnly);

// Pickers: the key chosen with OK, else 0.
// A legal person under a condition, the office's own ones only when asked.
std::int32_t PickLegalPerson(const QString& condition, bool ownOnly, std::int32_t preselect);
std::int32_t PickContract(std::int32_t legalPerson);
std::int32_t PickCashInType(std::int32_t kind);
// A fine: its type, name and price in `fine`, cleared when none was chosen.
void PickFine(TFine& fine);

}  // namespace dorvik::desktop
