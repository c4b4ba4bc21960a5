// The main window's actions that open the order consoles and the radio console.
#include <QAction>
#include <QDate>
#include <QPointer>
#include <QTableView>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/orders/consoles/console_dm.h"
#include "desktop/orders/consoles/console_screens.h"
#include "desktop/orders/consoles/find_form.h"
#include "desktop/orders/consoles/radist_view.h"
#include "desktop/orders/states/zakaz_place.h"

namespace dorvik::desktop {

namespace {

// Connects the main window's actions to handlers that each build a new console, give it the
// filters of its view and put it into the work panel. The filters have to be set before the
// console is shown, because its first show initialises it. The day views share one rule for dates,
// from one local midnight to the next, and the search view takes its filters from a dialog.
db::DateTime Midnight(int daysFromToday) {
    const QDate d = QDate::currentDate().addDays(daysFromToday);
    return db::DateTime::FromCivil(d.year(), d.month(), d.day());
}

}  // namespace

void ShowConsole(TMainForm& w, TFormAdminView* console, const QString& caption) {
    console->setWindowTitle(caption);
    w.ShowInWorkPanel(console);
}

TFormAdminView* NewConsole(TMainForm& w, int viewType) {
    auto* c = new TFormAdminView(w.Panel2);
    c->viewType = viewType;
    c->remembersSort = true;
    // Views 0 and 5 share one remembered sort and view 1 has its own; views 2, 3 and 4 start
    // without one.
    if (viewType == 0 || viewType == 5)
        c->takeSort(TFormAdminView::AdminSort());
    if (viewType == 1)
        c->takeSort(TFormAdminView::OperatorSort());
    return c;
}

void RegisterConsoleScreens(TMainForm& w) {
    // The handlers run after this function has returned, so the window must outlive them.
    TMainForm* win = &w;
    w.wire("AdminView", [win] {
        TFormAdminView* c = NewConsole(*win, 0);
        c->autoRefresh = true;
        ShowConsole(*win, c, QStringLiteral("Консоль Администратора"));
    });
    w.wire("OperatorView", [win] {
        TFormAdminView* c = NewConsole(*win, 1);
        // -1 leaves the lock filter out of the list call, so locked orders are listed too; 0 asks
        // for unlocked orders only.
        c->lockFilter = Local().isShowLockedOrders ? -1 : 0;
        c->radistToOperator = Local().RadistToOperatorParam == 1;
        c->autoRefresh = true;
        ShowConsole(*win, c, QStringLiteral("Operator view"));
    });
    w.wire("RadistView", [win] {
        if (!Session().CheckRight(QStringLiteral("RadistView"), QStringLiteral("Visible")))
            return;
        auto* r = new TFormRadistView(win->Panel2);
        r->upSortState = TFormRadistView::RadistSort().state;
        r->upSortField = TFormRadistView::RadistSort().field;
        r->autoRefresh = true;
        win->ShowInWorkPanel(r);
        r->GridUp->setFocus();
    });
    w.wire("AllToday", [win] {
        TFormAdminView* c = NewConsole(*win, 2);
        c->date1 = Midnight(0);
        // The range ends at the next midnight. On 31 March that is 1 April 00:00, as addDays
        // carries over the month's end.
        c->date2 = Midnight(1);
        ShowConsole(*win, c, QStringLiteral("Консоль Все сегодня"));
    });
    w.wire("AllYestoday", [win] {
        TFormAdminView* c = NewConsole(*win, 3);
        c->date1 = Midnight(-1);
        c->date2 = Midnight(0);
        ShowConsole(*win, c, QStringLiteral("Консоль Все вчера"));
    });
    w.wire("AllFindByDate", [win] {
        TFormFind f(win);
        // Removes the phone mask set by the constructor.
        f.CLIENTTEL->SetEditMask(QString());
        // The look-ups are empty until this call, so it must come before the dialog runs.
        f.FormShow();
        if (UiService().exec(f) != QDialog::Accepted)
            return;
        TFormAdminView* c = NewConsole(*win, 4);
        // Copies the choices into the console, which therefore does not depend on the dialog after
        // this handler ends.
        f.FillConsole(*c);
        ShowConsole(*win, c, QStringLiteral("Найденные заказы"));
    });
    w.wire("ViewZembaOur", [win] {
        TFormAdminView* c = NewConsole(*win, 5);
        c->date1 = Midnight(0);
        c->date2 = Midnight(1);
        c->statesFilter = UnfinishedStatesFilter();
        // The text is appended to a condition, hence the leading AND. Rows whose ZembaKey is NULL
        // drop out as well, because NULL<>0 is not true in SQL.
        c->extraConditions = QStringLiteral(" AND isOwn=1 AND ZembaKey<>0");
        c->autoRefresh = true;
        ShowConsole(*win, c, QStringLiteral("Заказы исходящие на биржу"));
    });
}

}  // namespace dorvik::desktop
