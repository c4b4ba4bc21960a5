// The finance module: cash desks and operations, clients' cards, legal persons and contracts, with the cards
// and pickers they offer the others.
#pragma once

namespace dorvik::desktop {

void InstallFinanceModule();

}  // namespace dorvik::desktop
