/*
 * Turns database values into what the driver screens show and edited values back into database
 * ones. Phone numbers are read over the shared connection of DbLink, and RunLong sets its time-out
 * there; the server settings supply that time-out and the parts of the download link. Both SMS
 * functions first pass a DriverSmsEntry through Recipient, so a single text and a bulk SMS fill
 * their macros from the same fields.
 */
#include "desktop/drivers/drivers_common.h"

#include <QApplication>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTimeEdit>

#include "database/procedures/codes/blacklist_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

// Pictures of the small image list, by the indexes the drivers' lists draw.
QIcon DriverStatePicture(const db::Value& state) {
    static const auto pick = ValuePicture({{0, 89}, {1, 13}});
    return pick(state);
}
QIcon MessageDirectionPicture(const db::Value& inOut) {
    static const auto pick = FlagPicture(42, 43);
    return pick(inOut);
}
QIcon SentPicture(const db::Value& isSend) {
    static const auto pick = FlagPicture(87);
    return pick(isSend);
}
QIcon ManualPicture(const db::Value& isManual) {
    static const auto pick = FlagPicture(25);
    return pick(isManual);
}

QString CleanDriverMessage(const QString& text) {
    // The text box gives line feeds where typed text had CR LF pairs: each line break,
    // whichever form it has, becomes one blank.
    QString s = text;
    s.remove(QLatin1Char('"'));
    // The pair goes first: "a\r\nb" becomes "a b", while replacing the single characters first
    // would leave two blanks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QStringList DriverPhones(long long driver, int phoneType) {
    QStringList phones;
    DbLink().Guard(QStringLiteral("DriverPhones"), [&] {
        db::Call c("blacklist_up");
        c.set("@R", proc::blacklist_up::Directory)
            .set("@SelectOrder", " AND bbb.UniKey IN (SELECT PhoneKey FROM PhoneDrivers WHERE DriverKey=" +
                                     std::to_string(driver) + ")");
        db::Recordset rs = DbLink().conn().open(c);
        // The query returns the numbers of every kind and the kind is tested here, so a negative
        // type lets them all through.
        for (rs.first(); !rs.eof(); rs.next())
            if (phoneType < 0 || rs["PhoneType"].asInt() == phoneType)
                phones << QString::fromStdString(rs["NUMTEL"].asText());
    });
    return phones;
}

QString DriverUpdateLink(long long driver) {
    const ServerSettings& s = Server();
    if (s.VOvorezAndroidURL != 1)
        return {};
    const QString base = QString::fromStdString(s.VOvorezAndroidURLStr);
    if (!s.VOvorezAndroidURLindividual)
        return base;
    // The last four characters make room for the key and a new extension: a base ending in
    // "taxi.apk" gives "taxi57.apk" for driver 57. The max keeps the length from going negative on
    // a shorter base.
    return base.left(std::max<qsizetype>(0, base.size() - 4)) + QString::number(driver) +
           QStringLiteral(".apk");
}

namespace {
// The order of the values must follow the fields of AListPhones; all six are strings, so a swap
// would still compile.
AListPhones Recipient(const DriverSmsEntry& e) {
    return {e.phone, e.fio, e.login, e.password, e.updateUrl, e.callSign};
}
}  // namespace

QString FillDriverSmsMacros(QString text, const DriverSmsEntry& e) {
    return FillRecipientMacros(std::move(text), Recipient(e));
}

int QueueDriverSms(QWidget* parent, const std::vector<DriverSmsEntry>& entries, int priority) {
    // The one SMS card for many recipients.
    std::vector<AListPhones> recipients;
    for (const DriverSmsEntry& e : entries) recipients.push_back(Recipient(e));
    return SendSMSToMany(parent, std::move(recipients), priority);
}

QDate TodayDate() {
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    return QDate(y, mo, d);
}

QTime NowTime() {
    int y, mo, d, h, mi, s;
    db::Now().ToCivil(y, mo, d, h, mi, s);
    return QTime(h, mi);
}

void SetDateTime(QDateEdit* date, QTimeEdit* time, const db::Value& v) {
    SetDate(date, v);
    // On null the time edit keeps what it showed.
    if (v.isNull())
        return;
    int y, mo, d, h, mi, s;
    v.asDateTime().ToCivil(y, mo, d, h, mi, s);
    time->setTime(QTime(h, mi));
}

db::Value DateTimeOf(const QDateEdit* date, const QTimeEdit* time) {
    const db::Value d = DateOf(date);
    if (d.isNull())
        return d;
    const QTime t = time->time();
    // Seconds are left out: 14:30 adds 14 * 3600 + 30 * 60 = 52200 to the date.
    return db::Value(db::DateTime{d.asDateTime().secs + t.hour() * 3600 + t.minute() * 60});
}

QString MoneyText(const db::Value& v) {
    // Cuts the zeros at the end, and the point if nothing is left after it: 12.50 gives 12.5,
    // 100.00 gives 100, and 12.05 stays.
    return QString::number(v.asCurrency().ToDouble(), 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

void RunLong(const std::function<void()>& call) {
    // A setting of 0 or less becomes 1.
    DbLink().conn().setCommandTimeout(std::max(1, Server().CurrentCommandTimeOut));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        call();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

}  // namespace dorvik::desktop
