// Records made before their card, so that the card's tabs can write under the new key while
// the card is open (a driver's deposits and call signs, a tariff's taximeter rows, a street's
// houses...). A cancelled card takes the record away with every row its tabs wrote.
#pragma once

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

enum class NewRecord { Driver, Car, Tariff, DriverTariffGroup, Street, ClientCard, VipClient, Employee };

// Deletes the record and every row its card's tabs write under it. Cash operations booked to
// it go as the journal deletes them (the balances they moved move back); phone numbers its
// card entered go when nothing else holds them; other records that name it stop naming it.
// False, and nothing done, when the record is missing or was saved already (kinds whose saved
// records the same code deletes otherwise tell a new one by what its create code left).
bool DropNewRecord(db::ProcContext& p, NewRecord kind, long long key);

}  // namespace dorvik::procedures
