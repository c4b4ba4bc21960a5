/*
 * Ties the names of navigation actions to the screens they open. Each handler builds a new frame
 * on Panel2 and hands it to ShowInWorkPanel together with the call that initialises it, so
 * InitFrame is not called here directly. The handlers keep a pointer to the main form, which must
 * outlive them.
 */
#include "desktop/finance/clients/client_screens.h"

#include "desktop/core/startup/main_form.h"
#include "desktop/finance/clients/acts.h"
#include "desktop/finance/clients/cards.h"
#include "desktop/finance/clients/discounts.h"
#include "desktop/finance/clients/legal_persons.h"
#include "desktop/finance/clients/pin_packs.h"

namespace dorvik::desktop {

void RegisterClientFinanceScreens(TMainForm& main) {
    TMainForm* m = &main;
    m->wire("ALegalPerson", [m] {
        auto* f = new TFrameLegalPerson(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->wire("Acts", [m] {
        auto* f = new TFrameActs(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->wire("Cards", [m] {
        auto* f = new TFrameCards(m->Panel2);
        // Opened for editing, with 0 in place of a VIP client's key.
        m->ShowInWorkPanel(f, [f] { f->InitFrame(false, 0); });
    });
    m->wire("Discounts", [m] {
        auto* f = new TFrameDiscount(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->wire("PINHistory", [m] {
        auto* f = new TFramePINHistory(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
}

}  // namespace dorvik::desktop
