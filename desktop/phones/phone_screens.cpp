#include "desktop/phones/phone_screens.h"

#include "desktop/core/startup/main_form.h"
#include "desktop/phones/phone_list.h"
#include "desktop/phones/vip_list.h"
#include "desktop/phones/web_requests.h"

namespace dorvik::desktop {

void RegisterPhoneScreens(TMainForm& main) {
    TMainForm* m = &main;
    m->WireAction(QStringLiteral("PhoneListAction"), QStringLiteral("Справочник телефонов"), QStringLiteral("TMainForm.PhoneList:"),
                  [m] {
                      auto* f = new TFramePhoneList(m->Panel2);
                      m->ShowInWorkPanel(f, [f] { f->InitFrame(true); });
                  });
    m->WireAction(QStringLiteral("VIP"), QStringLiteral("VIP клиенты"), QString(), [m] {
        auto* f = new TFrameVIP(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->WireAction(QStringLiteral("WEBView"), QStringLiteral("WEBView"), QString(), [m] {
        auto* f = new TFrameWEB(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
}

}  // namespace dorvik::desktop
