/*
 * Keeps the journal row of a phone call through P_SIPWorkPlaces and looks up the caller's number.
 * WriteCallJournal creates the row and returns its key, which WriteCallState, WriteCallFile and
 * LinkCallToOrder then use to update that row. The first three log and skip the write when the
 * connection is closed, and run it under the link's Guard with the caller's error text. The number
 * lookups also need an open connection and otherwise hand back the number they were given,
 * stripped in CallerRecord's case.
 */
#include "desktop/telephony/call_line.h"

#include "database/procedures/codes/P_SIPWorkPlaces.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {
// The journal state of a call that has just begun.
constexpr int kCallBegun = 12;

// The journal is written only on an open connection; a closed one is logged and skipped.
bool JournalOpen(const QString& closedLog) {
    // Current is tested first because DbLink is used only once a link is known to exist.
    if (TDbLink::Current() && DbLink().connected())
        return true;
    LogLine(closedLog + QStringLiteral("выполнение"));
    return false;
}

}  // namespace

QString CallersForm(const QString& number) {
    // Starts as the number itself, so an empty number or a closed connection returns it unchanged.
    QString form = number;
    if (!number.isEmpty() && TDbLink::Current() && DbLink().connected())
        GetPhoneFromPattern(number, false, true, false, false, form);
    return form;
}

db::Value WorkplaceUser() {
    // No session and a user key of 0 end the same way, as an empty value instead of a key of 0.
    const auto user = TUserSession::Current() ? Session().user.CurrentUserUniKey : 0;
    return user ? db::Value(static_cast<long long>(user)) : db::Value();
}

long long WriteCallJournal(const QString& closedLog, const QString& errorLog, const TCallLine& line,
                           const QString& innerPhone) {
    if (!JournalOpen(closedLog))
        return 0;
    // Filled only after the procedure has run, so a call that fails in execute returns 0, just as
    // a closed connection does.
    long long key = 0;
    DbLink().Guard(errorLog, [&] {
        db::Call c("P_SIPWorkPlaces");
        c.set("@R", proc::P_SIPWorkPlaces::CallBegins)
            .out("@UniKey")
            .set("@Zakaz", db::Value())
            .set("@isInOut", line.IsOutgoing);
        // JournalPhone replaces the dialled number only on an outgoing call and only when it is
        // filled; an incoming call is written with Phone.Phone even if JournalPhone is set.
        const QString phone =
            line.IsOutgoing && !line.JournalPhone.isEmpty() ? line.JournalPhone : line.Phone.Phone;
        // Both numbers are cut to their first 20 characters, so a longer one is stored without its
        // tail.
        c.set("@Phone", phone.left(20).toStdString()).set("@InnerPhone", innerPhone.left(20).toStdString());
        c.set("@PhoneKey", line.Phone.PhoneKey ? db::Value(line.Phone.PhoneKey) : db::Value());
        c.set("@ChannelName",
              line.ChannelName.isEmpty() ? db::Value() : db::Value(line.ChannelName.toStdString()));
        c.set("@State", kCallBegun).set("@OrderSrc", line.OrderSrc ? db::Value(line.OrderSrc) : db::Value());
        c.set("@UserKey", WorkplaceUser());
        DbLink().conn().execute(c);
        key = c.get("@UniKey").asInt();
    });
    return key;
}

db::Value AnswerDate(int state) {
    // State 0 is the only one that carries an answer date; any other sends an empty value.
    if (state != 0)
        return db::Value();
    int y = 0, m = 0, d = 0, h = 0, mi = 0, sec = 0;
    db::Now().ToCivil(y, m, d, h, mi, sec);
    // Only the year, month and day are passed on; the hour, minute and second read above are
    // dropped.
    return db::Value(db::DateTime::FromCivil(y, m, d));
}

bool WriteCallState(const QString& closedLog, const QString& errorLog, long long journalKey, int state) {
    // A key of 0 means the call has no journal row, so there is nothing to update and the result
    // is success, even with the connection closed.
    if (journalKey == 0)
        return true;
    if (!JournalOpen(closedLog))
        return false;
    return DbLink().Guard(errorLog, [&] {
        db::Call c("P_SIPWorkPlaces");
        c.set("@R", proc::P_SIPWorkPlaces::SetCallState)
            .set("@UniKey", journalKey)
            .set("@Zakaz", db::Value())
            .set("@OrderSrc", db::Value());
        c.set("@State", state);
        c.set("@DateAnswer", AnswerDate(state));
        // The user is sent only with state 0, together with the answer date, and a session must
        // exist by then.
        c.set("@UserKey", state == 0 ? db::Value(Session().user.CurrentUserUniKey) : db::Value());
        DbLink().conn().execute(c);
    });
}

bool WriteCallFile(const QString& closedLog, const QString& errorLog, long long journalKey,
                   const QString& relative) {
    // The key is not tested for 0 here, so call this only with one that WriteCallJournal returned
    // for a written row.
    if (!JournalOpen(closedLog))
        return false;
    return DbLink().Guard(errorLog, [&] {
        db::Call c("P_SIPWorkPlaces");
        c.set("@R", proc::P_SIPWorkPlaces::SetRecording)
            .set("@UniKey", journalKey)
            .set("@FileName", relative.toStdString())
            .set("@OrderSrc", db::Value());
        DbLink().conn().execute(c);
    });
}

// Unlike the writers above, this neither checks the connection nor uses Guard: the caller must
// have an open link and deal with a database error itself.
void LinkCallToOrder(long long journalKey, long long order) {
    db::Call c("P_SIPWorkPlaces");
    c.set("@R", proc::P_SIPWorkPlaces::SetCallOrder).set("@UniKey", journalKey).set("@Zakaz", order);
    DbLink().conn().execute(c);
}

TRecorderCalls& RecorderCalls() {
    // One object for the whole program, built on the first call, so every caller shares the same
    // state.
    static TRecorderCalls calls;
    return calls;
}

// The caller's record as the phone card knows the number (a new number keeps only itself);
// the directory keeps numbers without brackets and dashes.
TPhoneRecord CallerRecord(const QString& number) {
    TPhoneRecord rec;
    rec.Phone = StripPhone(number).trimmed();
    if (TDbLink::Current() && DbLink().connected() && !rec.Phone.isEmpty()) {
        const QString arrived = rec.Phone;
        DbLink().Guard(QStringLiteral("TFrameIPphonePanel.CallerRecord"), [&] { FillPhoneRecord(&rec); });
        // The directory may hold the client under another written form of the number: the
        // line and its journal row keep the number as it arrived.
        rec.Phone = arrived;
    }
    return rec;
}

}  // namespace dorvik::desktop
