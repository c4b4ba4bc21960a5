// The order operations the consoles share: the states a console shows, freeing an order's
// lock, delete with its question, the seen mark, and the window of a phone's orders.
#include <QApplication>

#include "desktop/orders/consoles/console_dm.h"

#include "database/procedures/codes/LOCK_ROW.h"
#include "database/procedures/codes/P_ZakazPlace.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/orders/consoles/admin_view.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

// Runs the order operations that several windows share, using the common connection and the
// session's user. The state filter catches a database error itself, while unlocking and deleting
// run under Guard. The window of a phone's orders is built from a read-only console: its filters
// are set first, then the list is loaded, and the dialog opens only when there are rows to show.
void GetConsoleStatesFilter(int consoleType, QString& filter) {
    db::Recordset rs;
    try {
        db::Call call("P_ZakazPlace");
        call.set("@R", proc::P_ZakazPlace::ConsoleStates)
            .set("@ConsoleType", consoleType)
            .set("@Profile", Session().user.UserProfile);
        rs = DbLink().conn().open(call);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("DM.GetConsoleStatesFilter") + QLatin1Char(' ') + QStringLiteral("Ошибка") +
                QLatin1Char(' ') + QString::fromUtf8(e.what()));
        // After a database error the caller's filter keeps the value it came with, because it is
        // assigned only once the rows have been read.
        return;
    }
    QStringList shown;
    for (rs.first(); !rs.eof(); rs.next()) {
        const db::Value& v = rs["isVisible"];
        // A value in isVisible decides; where it is NULL, isVisibleDef does.
        if (v.isNull() ? rs["isVisibleDef"].asBool() : v.asBool())
            shown << QString::fromStdString(rs["ZPLACE"].asText());
    }
    // States 3, 5 and 12 give " IN (3,5,12)". With no state to show the result is an empty string,
    // since " IN ()" is not valid SQL.
    filter = shown.isEmpty() ? QString()
                             : QStringLiteral(" IN (") + shown.join(QLatin1Char(',')) + QLatin1Char(')');
}

void UnlockBaseRow(std::int32_t orderKey) {
    DbLink().Guard(QStringLiteral("DM.UnlockBaseRow"), [&] {
        db::Call c("LOCK_ROW");
        c.set("@R", proc::LOCK_ROW::ForceUnlock)
            .set("@UNIKEY", orderKey)
            .set("@UNIKEY_USER", Session().user.CurrentUserUniKey);
        DbLink().conn().execute(c);
    });
}

bool AskAndDeleteZakaz(std::int32_t orderKey, const QString& text) {
    if (UiService().message(
            nullptr, QStringLiteral("Предупреждение"),
            QStringLiteral("Вы действительно хотите удалить заказ?") + QLatin1Char('\n') + text, Ui::Question,
            Ui::YesNo) != Ui::Yes)
        return false;
    TDeleteResult r;
    // A call that fails under Guard ends here; a call that completes may still refuse, with
    // deleted false and the reason in comment.
    if (!DbLink().Guard(QStringLiteral("DM.DeleteZakaz"), [&] { r = desktop::DeleteZakaz(orderKey); }))
        return false;
    if (!r.deleted)
        UiService().message(nullptr, QStringLiteral("Ошибка"), r.comment, Ui::Error, Ui::Ok);
    return r.deleted;
}

void MarkOrderSeenByUser(std::int32_t orderKey) {
    desktop::MarkOrderSeen(RoadFromDM(), orderKey, Session().user.UserProfileType);
}

// Returns 0 without a phone and key or when the window is not accepted, -1 when the list is empty,
// otherwise the key of the selected order.
long long ShowOrdersOfPhone(const TPhoneRecord& phone, int viewType, int days, bool unfinishedOnly) {
    const QString number = phone.Phone.trimmed();
    if (number.isEmpty() && phone.PhoneKey == 0)
        return 0;
    TFormClear host;
    auto* console = new TFormAdminView;
    console->viewType = viewType;
    console->SetReadOnly(true);
    console->autoRefresh = false;
    if (unfinishedOnly)
        console->statesFilter = QStringLiteral("<100");
    if (days > 0) {
        const db::DateTime now = db::Now();
        // With days = 7 the range runs from 604800 seconds before now to 86400 seconds after it.
        // With days of 0 or less both dates stay 0, which means no limit.
        console->date1 = db::DateTime{now.secs - static_cast<std::int64_t>(days) * 86400};
        console->date2 = db::DateTime{now.secs + 86400};
    }
    console->clientTel = StripPhone(number).trimmed();
    console->phoneKey = phone.PhoneKey;
    host.dock(console);
    // Loads the list before the dialog is shown, so the filters must be complete by now.
    console->InitConsole();
    if (console->model->rowCount() == 0)
        return -1;
    const QString caption = QStringLiteral("Список заказов для номера ") + number;
    host.setWindowTitle(caption);
    console->setWindowTitle(caption);
    host.resize(1000, host.height());
    const int result = UiService().exec(host);
    return result == QDialog::Accepted ? console->currentKey() : 0;
}

}  // namespace dorvik::desktop
