// What the clients' finance screens share: database steps through the data module's
// guard, money and date texts, pictures of the navigation image list.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>

#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/currency.h"
#include "platform/db/recordset.h"

namespace dorvik::db {
class Call;
}

namespace dorvik::desktop::clients {

// Opens a call's rows; an error goes to the data module (logged, recovery) and gives none.
db::Recordset OpenRows(db::Call call, const QString& where);
// Runs a call, outputs back in it; false after an error.
bool Run(db::Call& call, const QString& where);
// Money as the lists show it: "0.##".
QString MoneyText(db::Currency m);
// The settings row's national currency name.
QString CurrencyName();
// A grid column drawn as one of two pictures of the image list by the value's truth
// (-1: none).
GridColumn PictureColumn(std::string field, QString title, int width, int whenTrue, int whenFalse);
// A date-and-time column in the program's own format until the user's layout gives another.
GridColumn DateColumn(std::string field, QString title, int width);
// Puts a list on a card's page under the page's fields; the list takes the page's free height.
void PutOnPage(QWidget* page, QWidget* list);
// Message boxes.
void ShowError(QWidget* parent, const QString& text);
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text);
// The current user's key.
long long CurrentUserKey();

}  // namespace dorvik::desktop::clients
