#pragma once

namespace dorvik::desktop {

class TMainForm;

// The navigation actions of the money screens: the journal, types and desks, the balance
// sheet with its month check, deposits, fines, payment terminals, outgoing payments with
// the carriers and the referral scheme.
void RegisterFinanceScreens(TMainForm& main);

}  // namespace dorvik::desktop
