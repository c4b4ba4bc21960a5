/*
 * Keeps the state of the calls on the two SIP lines and the fifteen recorder channels and puts
 * them in the call journal. A starting call clears its slot, takes the caller's record from the
 * directory, and is then journalled, with the row's key kept in the slot. Both panels ignore new
 * calls until they are started and after they are stopped. The recorder's channel settings are
 * read from and written to the local settings file here as well.
 */
#include "desktop/telephony/phone_panels.h"

#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include "desktop/core/data/dm.h"
#include "desktop/core/map/k_map.h"
#include "desktop/core/settings/local_settings.h"

namespace dorvik::desktop {

namespace {
// The journal state of a call that has just begun.
constexpr int kCallBegun = 12;

// The caller's record as the phone card knows the number (a new number keeps only itself);
// the directory keeps numbers without brackets and dashes.
TPhoneRecord CallerRecord(const QString& number) {
    // The number is set before the lookup because FillPhoneRecord gets nothing else to search by.
    // With no connection or an empty number the lookup is skipped and the record goes back with
    // the number alone.
    TPhoneRecord rec;
    rec.Phone = TDM::StripPhone(number).trimmed();
    if (DM() && DM()->connected() && !rec.Phone.isEmpty()) {
        DM()->Guard(QStringLiteral("TFrameIPphonePanel.CallerRecord"), [&] { DM()->FillPhoneRecord(&rec); });
    }
    return rec;
}
}  // namespace

// Returns the key of the new journal row, or 0 when there is no connection. The key also stays 0
// until the procedure has run and its output has been read.
long long WriteCallJournal(const QString& where, const TCallLine& line) {
    if (!DM() || !DM()->connected()) {
        LogLine(where + QStringLiteral(": database not connected") + QStringLiteral("выполнение"));
        return 0;
    }
    long long key = 0;
    DM()->Guard(where, [&] {
        db::Call c("P_SIPWorkPlaces");
        // The order is NULL because a call that is just starting is not tied to one;
        // LinkCallToOrder fills it in later by the key returned here.
        c.set("@R", 3).out("@UniKey").set("@Zakaz", db::Value()).set("@isInOut", line.IsOutgoing);
        // Both numbers are cut to their first 20 characters, so a longer one loses its tail in the
        // journal while the line keeps it whole.
        c.set("@Phone", line.Phone.Phone.left(20).toStdString()).set("@InnerPhone", Local().SIPUserName.left(20).toStdString());
        // A zero key means "not found" in memory and is written as NULL, so the row does not point
        // to a record 0.
        c.set("@PhoneKey", line.Phone.PhoneKey ? db::Value(line.Phone.PhoneKey) : db::Value());
        c.set("@ChannelName", line.ChannelName.isEmpty() ? db::Value() : db::Value(line.ChannelName.toStdString()));
        c.set("@State", kCallBegun).set("@OrderSrc", line.OrderSrc ? db::Value(line.OrderSrc) : db::Value());
        DM()->conn().execute(c);
        key = c.get("@UniKey").asInt();
    });
    return key;
}

// Expects a live connection and a key that WriteCallJournal really returned, not its 0. The call
// runs outside Guard, so a database error is left to the caller.
void LinkCallToOrder(long long journalKey, long long order) {
    db::Call c("P_SIPWorkPlaces");
    c.set("@R", 7).set("@UniKey", journalKey).set("@Zakaz", order);
    DM()->conn().execute(c);
}

TFrameIPphonePanel::TFrameIPphonePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameIPphonePanel"));
    caption_ = new QLabel(QStringLiteral("not connected"), this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(caption_);
    v->addStretch();
}

void TFrameIPphonePanel::StartPhone(QWidget* mainWindow) {
    window_ = mainWindow;
    // A restart forgets the calls of the previous run, including their journal keys.
    for (TCallLine& l : lines) l = TCallLine{};
    ActiveLine = 0;
    started_ = true;
    caption_->setText(Local().SIPUserName.isEmpty() ? QStringLiteral("SIP") : Local().SIPUserName);
}

// The lines keep their last data until the next StartPhone, but events and incoming calls no
// longer change them.
void TFrameIPphonePanel::StopPhone() {
    started_ = false;
    caption_->setText(QStringLiteral("not connected"));
}

// The event's parameter is the line's index; an event for another line leaves the active
// line's data as it is. A line that goes idle forgets its call.
void TFrameIPphonePanel::HandleSipMessage(int code, qintptr param) {
    if (!started_) return;
    const int line = param >= 0 && param < 2 ? static_cast<int>(param) : ActiveLine;
    // These codes end the call. The whole slot is reset, journal key included, so anything that
    // still needs the key must read it before this event. The code is stored after the reset,
    // which would otherwise wipe it.
    if (code == 7 || code == 8 || code == 18 || code == 0) {
        lines[line] = TCallLine{};
        lines[line].LastEvent = code;
        return;
    }
    lines[line].LastEvent = code;
}

void TFrameIPphonePanel::IncomingCall(int line, const QString& number, const QString& channel) {
    if (!started_ || line < 0 || line > 1) return;
    TCallLine& l = lines[line];
    l = TCallLine{};
    l.Phone = CallerRecord(number);
    l.ChannelName = channel;
    if (!channel.isEmpty() && DM() && DM()->connected()) l.OrderSrc = DM()->FindOrderSrcByChannel(channel);
    l.LastEvent = 3;
    // Written last because the journal row is built from the caller, channel and order source
    // filled in above.
    l.JournalKey = WriteCallJournal(QStringLiteral("TFrameIPphonePanel.UpdatePhoneJournal"), l);
    // The newest call becomes the active line, so VoIP_AnswerOnly and events without a valid line
    // number then apply to it.
    ActiveLine = line;
    caption_->setText(number + (channel.isEmpty() ? QString() : QStringLiteral("\n") + channel));
}

// Moves the active line from state 3, set by IncomingCall, to 6. In any other state the line is
// left alone, so a repeated answer does no harm to it.
void TFrameIPphonePanel::VoIP_AnswerOnly() {
    TCallLine& l = lines[ActiveLine];
    if (l.LastEvent == 3) l.LastEvent = 6;
}

TFrameSpRecordPanel::TFrameSpRecordPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameSpRecordPanel"));
    caption_ = new QLabel(QStringLiteral("SpRecord: off line"), this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(caption_);
    v->addStretch();
}

void TFrameSpRecordPanel::StartRecorder(QWidget*) {
    LoadSpRecordSettings(lines);
    started_ = true;
    caption_->setText(lines[0].name);
}

// Channels count from 0 to 14 here, while their settings keys count from 1. A recorded call starts
// directly in state 6, without the state 3 of a SIP line.
void TFrameSpRecordPanel::ChannelCall(int channel, const QString& number) {
    if (!started_ || channel < 0 || channel >= 15) return;
    TCallLine& c = channels[channel];
    c = TCallLine{};
    c.Phone = CallerRecord(number);
    c.ChannelName = lines[channel].name;
    c.LastEvent = 6;
    // With the journal switched off for the channel the call is still shown and tracked, but it
    // gets no row and no key.
    if (lines[channel].isJournal) c.JournalKey = WriteCallJournal(QStringLiteral("TFrameSpRecordPanel.UpdatePhoneJournal"), c);
    ActiveChannel = channel;
    caption_->setText(c.ChannelName + QStringLiteral(": ") + number);
}

void TFrameSpRecordPanel::ChannelIdle(int channel) {
    if (channel >= 0 && channel < 15) channels[channel] = TCallLine{};
}

void TFrameSpRecordPanel::StopRecorder() {
    started_ = false;
    caption_->setText(QStringLiteral("SpRecord: off line"));
}

// Without stored settings it returns false and leaves the caller's array untouched. Otherwise
// lines[0] comes from the keys ending in 1 and lines[14] from those ending in 15. A missing name
// becomes "Канал " with its number, and missing flags read as off.
bool LoadSpRecordSettings(TSpRecordLine (&lines)[15]) {
    if (!RegistryKeyExists()) return false;
    QSettings s(RegistryFile(), QSettings::IniFormat);
    for (int n = 1; n <= 15; ++n) {
        TSpRecordLine& l = lines[n - 1];
        const QString k = QString::number(n);
        l.name = s.value(QStringLiteral("SpChannel_Name") + k, QStringLiteral("Канал ") + k).toString();
        l.mask = s.value(QStringLiteral("SpChannel_Mask") + k).toString();
        // Flags are stored as the numbers 0 and 1, the form SaveSpRecordSettings writes; a word
        // such as "true" would read as 0.
        l.ToCall = s.value(QStringLiteral("SpChannel_ToCall") + k, 0).toInt() != 0;
        l.isVisible = s.value(QStringLiteral("SpChannel_isVisible") + k, 0).toInt() != 0;
        l.isEnabled = s.value(QStringLiteral("SpChannel_isEnabled") + k, 0).toInt() != 0;
        l.isJournal = s.value(QStringLiteral("SpChannel_isJournal") + k, 0).toInt() != 0;
    }
    return true;
}

bool SaveSpRecordSettings(const TSpRecordLine (&lines)[15]) {
    QSettings s(RegistryFile(), QSettings::IniFormat);
    for (int n = 1; n <= 15; ++n) {
        const TSpRecordLine& l = lines[n - 1];
        const QString k = QString::number(n);
        s.setValue(QStringLiteral("SpChannel_Name") + k, l.name);
        s.setValue(QStringLiteral("SpChannel_Mask") + k, l.mask);
        s.setValue(QStringLiteral("SpChannel_ToCall") + k, l.ToCall ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isVisible") + k, l.isVisible ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isEnabled") + k, l.isEnabled ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isJournal") + k, l.isJournal ? 1 : 0);
    }
    // QSettings may delay writing, so the status tells about the file only after sync has forced
    // the changes out.
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace dorvik::desktop
