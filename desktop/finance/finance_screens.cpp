/*
 * Binds the money screens' navigation actions to handlers on the main form. Registration only
 * passes lambdas to wire: a frame is built when its action fires, with the work panel as its
 * parent, and is handed to the form together with a call that loads it. Two actions open a window
 * instead, and one runs the month check directly.
 */
#include "desktop/finance/finance_screens.h"

#include <QDialog>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/finance/offers.h"

namespace dorvik::desktop {

namespace {

// A list screen of the work panel: the frame made on the panel, then its entry.
template <class F, class Init>
void Screen(TMainForm* m, const char* name, Init init) {
    // The lambda copies m and init, because both parameters are gone by the time the action runs;
    // the form itself has to outlive the wiring.
    m->wire(name, [m, init] {
        auto* f = new F(m->Panel2);
        m->ShowInWorkPanel(f, [f, init] { init(*f); });
    });
}

}  // namespace

void RegisterFinanceScreens(TMainForm& main) {
    TMainForm* m = &main;
    Screen<TFrameCashIn>(m, "CashIn", [](TFrameCashIn& f) { f.InitFrame(false); });
    Screen<TFrameBalanceSheet>(m, "ABalanceSheet", [](TFrameBalanceSheet& f) { f.InitFrame(); });
    Screen<TFramePiramide>(m, "Piramide", [](TFramePiramide& f) { f.InitFrame(); });
    Screen<TFrameFine>(m, "Fines", [](TFrameFine& f) { f.InitFrame(false); });
    Screen<TFrameZalogType>(m, "ZalogType", [](TFrameZalogType& f) { f.InitFrame(0, false); });
    Screen<TFrameQIWI>(m, "qiwi", [](TFrameQIWI& f) { f.InitFrame(); });
    Screen<TFrameQIWIProperties>(m, "QIWIProperties", [](TFrameQIWIProperties& f) { f.InitFrame(); });
    Screen<TFrameCashOut>(m, "CashOut", [](TFrameCashOut& f) { f.InitFrame(false, 0); });
    Screen<TFramePhoneOperator>(m, "PhoneOperator", [](TFramePhoneOperator& f) { f.InitFrame(false); });
    // The picker serves here as a plain window, so the chosen key is dropped.
    m->wire("CashInT", [] { PickCashInType(0); });
    m->wire("CashTypes", [m] {
        QDialog d(m);
        d.setWindowTitle(QStringLiteral("Типы и настройки касс"));
        auto* v = new QVBoxLayout(&d);
        auto* f = new TFrameCashTypes(&d);
        v->addWidget(f);
        d.resize(640, 400);
        f->InitFrame();
        UiService().exec(d);
    });
    m->wire("CheckClosePrevMonth", [m] { CheckClosePrevMonth(m); });
}

}  // namespace dorvik::desktop
