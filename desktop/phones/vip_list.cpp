/*
 * Lists VIP clients in a grid and lets the operator add, change, delete, filter and message them.
 * The constructor fixes the stored procedure, the columns and the actions; InitFrame() applies the
 * rights and then does the first load. Adding and changing go through the card behind the finance
 * hook, followed by a refresh, while Delete() writes to the procedure itself. SendSMS() turns the
 * selected rows into one recipient list and hands it to the telephony hook.
 */
#include "desktop/phones/vip_list.h"

#include <QAction>
#include <QTableView>

#include "database/procedures/codes/blacklist_up.h"
#include "database/procedures/codes/vip_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/startup/finance_hooks.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

TFrameVIP::TFrameVIP(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameVIP"));
    logName = QStringLiteral("TFrameVIP");
    procedure = "vip_up";
    listCode = proc::vip_up::List;
    std::vector<GridColumn> cols{
        {"NUM", QStringLiteral("Номер"), 62},
        {"FIO", QStringLiteral("ФИО клиента"), 158},
        {"Discount", QStringLiteral("Скидка (%)"), 61, Qt::AlignRight | Qt::AlignVCenter},
        {"PhoneList", QStringLiteral("Телефоны"), 272},
        {"Comment", QStringLiteral("Примечания"), 157}};
    cols[1].color = ColorFromNumber(14155756);
    cols[2].color = ColorFromNumber(14155756);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("FVIP_add"), true, [this] {
        // Key 0 stands for a client that does not exist yet. A non-zero result is the row to stand
        // on after the refresh; with 0 no row is looked for.
        const std::int32_t k = FinanceHook().ShowVIPCard(0, false);
        Refresh();
        if (k)
            locate(k);
    });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("FVIP_up"), true, [this] {
        if (model->recordset().empty())
            return;
        // The key is read before the card and the refresh, so the same client can be found again
        // even if its row has moved.
        const long long k = currentKey();
        FinanceHook().ShowVIPCard(static_cast<std::int32_t>(k), false);
        Refresh();
        locate(k);
    });
    // Deleting follows the right alone, also in the picker.
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("FVIP_delete"), false,
              [this] { Delete(); });
    addAction(QStringLiteral("SendSMS"), QStringLiteral("Отправить SMS"), QStringLiteral("FVIP_SendSMSs"),
              false, [this] { SendSMS(); });
    QAction* filter = addAction(QStringLiteral("Filter"), QStringLiteral("Фильтр"), QString(), false,
                                [this] { runFilter(); });
    filter->setToolTip(QStringLiteral("Применение или очистка фильтра"));
    addAction(QStringLiteral("SelectAll"), QStringLiteral("Выделить все"), QString(), false,
              [this] { MainGrid->selectAll(); });
    allowRangeSelection();
    filterColumns = {{QStringLiteral("Номер клиента"), QStringLiteral("NUM"), 1},
                     {QStringLiteral("ФИО клиента"), QStringLiteral("FIO"), 1},
                     {QStringLiteral("Скидка"), QStringLiteral("Discount"), 6}};
}

void TFrameVIP::InitFrame(std::int32_t preselect) {
    applyRights();
    Refresh();
    if (preselect)
        locate(preselect);
}

void TFrameVIP::SendSMS() {
    if (model->recordset().empty())
        return;
    std::vector<AListPhones> recipients;
    // One guarded block covers the whole selection: if any read fails, the numbers gathered so far
    // are dropped and nothing is sent.
    const bool read = DbLink().Guard(logName, [&] {
        for (int row : selectedRows()) {
            const QString fio = QString::fromStdString(valueAt(row, "FIO").asText());
            db::Call c("blacklist_up");
            // The condition travels as SQL text, and asInt() makes sure only a number is put into
            // it: key 17 ends it with "VIPKey=17)".
            c.set("@R", proc::blacklist_up::Directory)
                .set("@SelectOrder", (" AND UniKey IN (SELECT PhoneKey FROM PhoneVIPs WHERE VIPKey=" +
                                      std::to_string(valueAt(row, keyField).asInt()) + ")"));
            db::Recordset phones = DbLink().conn().open(c);
            // A client with several numbers of type 0 gets one entry per number, each with the
            // same name; repeated numbers are not merged.
            for (phones.first(); !phones.eof(); phones.next())
                if (phones["PhoneType"].asInt() == 0)
                    recipients.push_back({QString::fromStdString(phones["NUMTEL"].asText()), fio});
        }
    });
    if (!read)
        return;
    // The office's own text of this box is kept as users know it.
    TelephonyHook().SendSmsToMany(this, recipients, -1, QStringLiteral("Повставлено в очередь на отправку "));
}

void TFrameVIP::Delete() {
    // Delete() is public and may be called without the action, so it checks the action's enabled
    // state itself.
    if (model->recordset().empty() || !action(QStringLiteral("Delete"))->isEnabled())
        return;
    const QString q = QStringLiteral("Вы действительно хотите удалить клиента №") +
                      QString::fromStdString(currentValue("NUM").asText()) + QStringLiteral(" ?");
    if (UiService().message(this, QStringLiteral("Предупреждение"), q, Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::vip_up::Delete).set("@UniKey", currentKey());
    write(c, true, false);
}

}  // namespace dorvik::desktop
