/*
 * Connects three navigation actions to handlers that create a frame on Panel2 and pass it to
 * ShowInWorkPanel with a callback running its InitFrame; the phone list asks for its filter first.
 */
#include "desktop/phones/phone_screens.h"

#include "desktop/core/startup/main_form.h"
#include "desktop/phones/phone_list.h"
#include "desktop/phones/vip_list.h"
#include "desktop/phones/web_requests.h"

namespace dorvik::desktop {

void RegisterPhoneScreens(TMainForm& main) {
    // The handlers keep this pointer, so the form must outlive them.
    TMainForm* m = &main;
    m->wire("PhoneListAction", [m] {
        auto* f = new TFramePhoneList(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(true); });
    });
    m->wire("VIP", [m] {
        auto* f = new TFrameVIP(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->wire("WEBView", [m] {
        auto* f = new TFrameWEB(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
}

}  // namespace dorvik::desktop
