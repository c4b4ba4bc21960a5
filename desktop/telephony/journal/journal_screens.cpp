#include "desktop/telephony/journal/journal_screens.h"

#include <QLayout>

#include "desktop/core/data/ui.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/lists/order_lists.h"
#include "desktop/telephony/journal/phone_journal.h"
#include "desktop/telephony/patterns/phone_patterns.h"
#include "desktop/telephony/recorder/sp_dialogs.h"

namespace dorvik::desktop {

std::function<void(QWidget*, long long, bool)>& TFormAddZakaz::CallsTabFrame() {
    static std::function<void(QWidget*, long long, bool)> dock;
    return dock;
}

void RegisterTelephonyJournalScreens(TMainForm& main) {
    TMainForm* m = &main;
    m->WireAction(QStringLiteral("PhoneJournal"), QStringLiteral("Журнал звонков"), QString(), [m] {
        auto* f = new TFramePhoneJournal(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->WireAction(QStringLiteral("PhonePatterns"), QStringLiteral("Правила изменения телефонных номеров"), QString(), [m] {
        auto* f = new TFramePhonePatterns(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    // The order card's calls tab: that order's calls and robot tasks.
    TFormAddZakaz::CallsTabFrame() = [](QWidget* tab, long long order, bool readOnly) {
        auto* f = tab->findChild<TFramePhoneJournal*>();
        if (!f) {
            f = new TFramePhoneJournal(tab);
            tab->layout()->addWidget(f);
        }
        f->readOnly = readOnly;
        f->InitFrame(order);
    };
    TFormAddOrderSrc::ChannelPicker() = [m](QString& channel) {
        TFormSelectSpRecordChannel dialog(m);
        dialog.Load(channel);
        if (UiService().exec(dialog) != QDialog::Accepted) return false;
        channel = dialog.Result();
        return true;
    };
}

}  // namespace dorvik::desktop
