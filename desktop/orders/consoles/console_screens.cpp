// The main window's actions that open the order consoles and the radio console.
#include <QAction>
#include <QDate>
#include <QPointer>
#include <QTableView>

#include "desktop/core/data/dm.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/orders/consoles/console_screens.h"
#include "desktop/orders/consoles/find_form.h"
#include "desktop/orders/consoles/radist_view.h"
#include "desktop/orders/states/zakaz_place.h"

namespace dorvik::desktop {

namespace {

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
    if (viewType == 0 || viewType == 5) c->takeSort(TFormAdminView::AdminSort());
    if (viewType == 1) c->takeSort(TFormAdminView::OperatorSort());
    return c;
}

void RegisterConsoleScreens(TMainForm& w) {
    TMainForm* win = &w;
    w.WireAction(QStringLiteral("AdminView"), QStringLiteral("Администратор"), QStringLiteral("TMainForm.AdminView:"),
                 [win] {
                     TFormAdminView* c = NewConsole(*win, 0);
                     c->autoRefresh = true;
                     ShowConsole(*win, c, QStringLiteral("Консоль Администратора"));
                 });
    w.WireAction(QStringLiteral("OperatorView"), QStringLiteral("Оператор"), QStringLiteral("TMainForm.OperatorView:"),
                 [win] {
                     TFormAdminView* c = NewConsole(*win, 1);
                     c->lockFilter = Local().isShowLockedOrders ? -1 : 0;
                     c->radistToOperator = Local().RadistToOperatorParam == 1;
                     c->autoRefresh = true;
                     ShowConsole(*win, c, QStringLiteral("Operator view"));
                 });
    QAction* radist = w.WireAction(QStringLiteral("RadistView"), QStringLiteral("Радист"),
                                   QStringLiteral("TMainForm.RadistView:"), [win] {
                                       if (!DM()->CheckRight(QStringLiteral("RadistView"), QStringLiteral("Visible")))
                                           return;
                                       auto* r = new TFormRadistView(win->Panel2);
                                       r->upSortState = TFormRadistView::RadistSort().state;
                                       r->upSortField = TFormRadistView::RadistSort().field;
                                       r->autoRefresh = true;
                                       win->ShowInWorkPanel(r);
                                       r->GridUp->setFocus();
                                   });
    if (radist->shortcut().isEmpty()) radist->setShortcut(QKeySequence(Qt::Key_F1));
    w.WireAction(QStringLiteral("AllToday"), QStringLiteral("Все сегодня"), QStringLiteral("TMainForm.AllToday:"), [win] {
        TFormAdminView* c = NewConsole(*win, 2);
        c->date1 = Midnight(0);
        c->date2 = Midnight(1);
        ShowConsole(*win, c, QStringLiteral("Консоль Все сегодня"));
    });
    w.WireAction(QStringLiteral("AllYestoday"), QStringLiteral("Все вчера"), QStringLiteral("TMainForm.AllYestoday:"),
                 [win] {
                     TFormAdminView* c = NewConsole(*win, 3);
                     c->date1 = Midnight(-1);
                     c->date2 = Midnight(0);
                     ShowConsole(*win, c, QStringLiteral("Консоль Все вчера"));
                 });
    w.WireAction(QStringLiteral("AllFindByDate"), QStringLiteral("Поиск по дате"),
                 QStringLiteral("TMainForm.AllFindByDate:"), [win] {
                     TFormFind f(win);
                     f.CLIENTTEL->SetEditMask(QString());
                     f.FormShow();
                     if (UiService().exec(f) != QDialog::Accepted) return;
                     TFormAdminView* c = NewConsole(*win, 4);
                     f.FillConsole(*c);
                     ShowConsole(*win, c, QStringLiteral("Найденные заказы"));
                 });
    w.WireAction(QStringLiteral("ViewZembaOur"), QStringLiteral("Заказы исходящие"),
                 QStringLiteral("TMainForm.ViewZembaOur:"), [win] {
                     TFormAdminView* c = NewConsole(*win, 5);
                     c->date1 = Midnight(0);
                     c->date2 = Midnight(1);
                     c->statesFilter = QStringLiteral("<100");
                     c->extraConditions = QStringLiteral(" AND isOwn=1 AND ZembaKey<>0");
                     c->autoRefresh = true;
                     ShowConsole(*win, c, QStringLiteral("Заказы исходящие на биржу"));
                 });
}

}  // namespace dorvik::desktop
