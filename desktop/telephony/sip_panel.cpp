#include "desktop/telephony/sip_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "desktop/core/data/dm.h"
#include "desktop/core/settings/local_settings.h"

namespace dorvik::desktop {

TFrameIPphonePanel::TFrameIPphonePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameIPphonePanel"));
    caption_ = new QLabel(QStringLiteral("not connected"), this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(caption_);
    v->addStretch();
}

void TFrameIPphonePanel::StartPhone(QWidget* mainWindow) {
    window_ = mainWindow;
    for (TCallLine& l : lines) l = TCallLine{};
    ActiveLine = 0;
    started_ = true;
    caption_->setText(Local().SIPUserName.isEmpty() ? QStringLiteral("SIP") : Local().SIPUserName);
}

void TFrameIPphonePanel::StopPhone() {
    started_ = false;
    caption_->setText(QStringLiteral("not connected"));
}

// The event's parameter is the line's index; an event for another line leaves the active
// line's data as it is. A line that goes idle forgets its call.
void TFrameIPphonePanel::HandleSipMessage(int code, qintptr param) {
    if (!started_) return;
    const int line = param >= 0 && param < 2 ? static_cast<int>(param) : ActiveLine;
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
    l.JournalKey = WriteCallJournal(QStringLiteral("TFrameIPphonePanel.UpdatePhoneJournal"), l);
    ActiveLine = line;
    caption_->setText(number + (channel.isEmpty() ? QString() : QStringLiteral("\n") + channel));
}

void TFrameIPphonePanel::VoIP_AnswerOnly() {
    TCallLine& l = lines[ActiveLine];
    if (l.LastEvent == 3) l.LastEvent = 6;
}

}  // namespace dorvik::desktop
