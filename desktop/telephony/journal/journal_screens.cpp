/*
 * Ties the names PhoneJournal and PhonePatterns to handlers that create a new frame on Panel2 and
 * show it in the work panel, with InitFrame passed along as a callback. The handlers keep the
 * window's pointer.
 */
#include "desktop/telephony/journal/journal_screens.h"

#include <QLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/telephony/journal/phone_journal.h"
#include "desktop/telephony/patterns/phone_patterns.h"

namespace dorvik::desktop {

void RegisterTelephonyJournalScreens(TMainForm& main) {
    TMainForm* m = &main;
    m->wire("PhoneJournal", [m] {
        auto* f = new TFramePhoneJournal(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->wire("PhonePatterns", [m] {
        auto* f = new TFramePhonePatterns(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
}

}  // namespace dorvik::desktop
