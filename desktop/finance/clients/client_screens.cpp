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
    m->WireAction(QStringLiteral("ALegalPerson"), QStringLiteral("Организации (контрагенты)"), QString(), [m] {
        auto* f = new TFrameLegalPerson(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->WireAction(QStringLiteral("Acts"), QStringLiteral("Акты выполненных работ/услуг"), QString(), [m] {
        auto* f = new TFrameActs(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->WireAction(QStringLiteral("Cards"), QStringLiteral("Карты клиентов"), QString(), [m] {
        auto* f = new TFrameCards(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(false, 0); });
    });
    m->WireAction(QStringLiteral("Discounts"), QStringLiteral("Скидки клиентам"), QString(), [m] {
        auto* f = new TFrameDiscount(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->WireAction(QStringLiteral("PINHistory"), QStringLiteral("Журнал PIN кодов"), QString(), [m] {
        auto* f = new TFramePINHistory(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
}

}  // namespace dorvik::desktop
