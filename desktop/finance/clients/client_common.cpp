/*
 * Small helpers over the data module, the settings, the session and the message service, so that
 * the finance screens need not reach them directly. Database work passes through DbLink().Guard
 * with the name of the step that asked for it; callers learn of an error from an empty recordset
 * or from false.
 */
#include "desktop/finance/clients/client_common.h"

#include <QBoxLayout>
#include <QRegularExpression>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "platform/db/call.h"

namespace dorvik::desktop::clients {

db::Recordset OpenRows(db::Call call, const QString& where) {
    db::Recordset rs;
    DbLink().Guard(where, [&] { rs = DbLink().conn().open(call); });
    return rs;
}

bool Run(db::Call& call, const QString& where) {
    return DbLink().Guard(where, [&] { DbLink().conn().execute(call); });
}

QString MoneyText(db::Currency m) {
    // Two decimals are printed every time, so the pattern can cut the trailing zeros without
    // touching whole digits: 12.50 gives 12.5, 100.00 gives 100 and 0.00 gives 0.
    return QString::number(m.ToDouble(), 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString CurrencyName() {
    return QString::fromStdString(Server().NationalCurrencyStr);
}

GridColumn PictureColumn(std::string field, QString title, int width, int whenTrue, int whenFalse) {
    GridColumn c(std::move(field), std::move(title), width, Qt::AlignCenter);
    c.picture = FlagPicture(whenTrue, whenFalse);
    return c;
}

GridColumn DateColumn(std::string field, QString title, int width) {
    GridColumn c(std::move(field), std::move(title), width);
    c.datePattern = QStringLiteral("dd.mm.yyyy hh:nn");
    return c;
}

void PutOnPage(QWidget* page, QWidget* list) {
    // A box layout lets the list be added with a stretch factor; another layout gets the plain
    // call. The page must have a layout already, as both branches work on it.
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
        box->addWidget(list, 1);
    else
        page->layout()->addWidget(list);
}

void ShowError(QWidget* parent, const QString& text) {
    UiService().message(parent, QStringLiteral("Ошибка"), text, Ui::Error, Ui::Ok);
}

bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
    return UiService().message(parent, caption, text, Ui::Question, Ui::YesNo) == Ui::Yes;
}

long long CurrentUserKey() {
    return Session().user.CurrentUserUniKey;
}

}  // namespace dorvik::desktop::clients
