// Openers of the clients' finance cards for other screens (the order card, the phone card,
// the VIP list, the data module's look-ups).
#pragma once

#include <cstdint>

namespace dorvik::desktop {

// The VIP client card (key 0: a new client): the client's key after OK, else 0.
std::int32_t ShowVIPCard(std::int32_t vip, bool readOnly);
// The legal person card, opened on a legal person; true after OK.
bool ShowLegalPersonCard(std::int32_t legalPerson, bool readOnly);

// The client card (key 0: a new card): its key after OK, else 0.
std::int32_t ShowClientCard(std::int32_t card, bool readOnly);

}  // namespace dorvik::desktop
