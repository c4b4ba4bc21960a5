// The order operations the consoles share: delete with its question, the seen mark, and
// the window of a phone's orders.
#include <QApplication>

#include "desktop/orders/consoles/console_dm.h"

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/orders/consoles/admin_view.h"

namespace dorvik::desktop {

bool AskAndDeleteZakaz(std::int32_t orderKey, const QString& text) {
    if (UiService().message(
            nullptr, QStringLiteral("Предупреждение"),
            QStringLiteral("Вы действительно хотите удалить заказ?") + QLatin1Char('\n') + text, Ui::Question,
            Ui::YesNo) != Ui::Yes)
        return false;
    TDeleteResult r;
    if (!DbLink().Guard(QStringLiteral("DM.DeleteZakaz"), [&] { r = desktop::DeleteZakaz(orderKey); }))
        return false;
    if (!r.deleted)
        UiService().message(nullptr, QStringLiteral("Ошибка"), r.comment, Ui::Error, Ui::Ok);
    return r.deleted;
}

void MarkOrderSeenByUser(std::int32_t orderKey) {
    desktop::MarkOrderSeen(RoadFromDM(), orderKey, Session().user.UserProfileType);
}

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
        console->date1 = db::DateTime{now.secs - static_cast<std::int64_t>(days) * 86400};
        console->date2 = db::DateTime{now.secs + 86400};
    }
    console->clientTel = TDM::StripPhone(number).trimmed();
    console->phoneKey = phone.PhoneKey;
    host.dock(console);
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
