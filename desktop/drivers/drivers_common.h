// What the screens of drivers share: the state pictures, a driver's mobile numbers, the
// cleaning of message texts, the application's download link and the SMS entries.
#pragma once

#include <QDate>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <vector>

#include "desktop/core/dialogs/field_card.h"
#include "platform/db/fwd.h"

class QDateEdit;
class QTimeEdit;
class QWidget;

namespace dorvik::desktop {

// v_state: working or dismissed.
QIcon DriverStatePicture(const db::Value& state);
// Outgoing or incoming; delivered; set by hand.
QIcon MessageDirectionPicture(const db::Value& inOut);
QIcon SentPicture(const db::Value& isSend);
QIcon ManualPicture(const db::Value& isManual);

// A message text as the drivers' application takes it, on one line: no double quotes, a
// blank for each line break.
QString CleanDriverMessage(const QString& text);

// The driver's phone numbers, of one kind (0 mobile) or all (-1).
QStringList DriverPhones(long long driver, int phoneType);

// The application's download link for a driver: empty, the office's own link, or the
// individual package named by the driver key.
QString DriverUpdateLink(long long driver);

// One recipient of a bulk SMS to drivers (the SMS card fills its macros in).
struct DriverSmsEntry {
    QString phone, fio, login, password, updateUrl, callSign;
};
// The SMS card for the entries, one SMS each; the number queued, 0 on cancel. The priority
// is the card's item (0 low), -1 leaves it to the operator.
int QueueDriverSms(QWidget* parent, const std::vector<DriverSmsEntry>& entries, int priority = 0);

// Blank date edits (BlankableDateEdit, SetDate, DateOf) come with the card helper.
QDate TodayDate();
QTime NowTime();
void SetDateTime(QDateEdit* date, QTimeEdit* time, const db::Value& v);
db::Value DateTimeOf(const QDateEdit* date, const QTimeEdit* time);
QString MoneyText(const db::Value& v);

// The database's hourglass for a long call: the command time-out of the settings, and the
// wait cursor restored however the call ends.
void RunLong(const std::function<void()>& call);

}  // namespace dorvik::desktop
