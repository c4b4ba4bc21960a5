// Dialling, answering and hanging up on whichever telephony the workplace uses: the SIP
// phone panel, the call recorder or both.
#include "desktop/telephony/offers.h"

#include "desktop/core/base/ui.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/telephony/sip_panel.h"

namespace dorvik::desktop {

bool CanDial() {
    return (Local().UseVoIP && SipPanel()) || Local().UseSpRecord;
}

bool DialPhone(const QString& number, long long order) {
    const QString phone = StripPhone(number).trimmed();
    bool result = false;
    TFrameIPphonePanel* sip = SipPanel();
    if (Local().UseVoIP && sip) {
        result = sip->SipMakeCall(phone);
        // Not guarded: a failed link reaches the caller as the database error it is.
        if (result && sip->activeLine().JournalKey != 0 && order != 0)
            LinkCallToOrder(sip->activeLine().JournalKey, order);
    }
    const TRecorderCalls& recorder = RecorderCalls();
    if (Local().UseSpRecord && recorder.dial) {
        recorder.dial(phone);
    } else if (Local().UseSpRecord && !(Local().UseVoIP && sip) && !phone.isEmpty()) {
        // The workplace calls through a recorder that is not there: no line takes the call.
        UiService().message(
            nullptr, QStringLiteral("Исходящий звонок ") + phone,
            QStringLiteral("Нет линий для звонка или все линии заняты.\r\nПопробуйте повторить "
                           "звонок позже."),
            Ui::Error, Ui::Ok);
    }
    return result;
}

void HangUpCall() {
    if (Local().UseVoIP && SipPanel())
        SipPanel()->SipHangUp();
    if (Local().UseSpRecord && RecorderCalls().hangUp)
        RecorderCalls().hangUp();
}

void AnswerCall() {
    if (Local().UseVoIP && SipPanel())
        SipPanel()->VoIP_Answer();
}

bool GetCallState() {
    bool busy = SipPanel() ? SipPanel()->SipIsLineBusy() : false;
    if (Local().UseSpRecord && RecorderCalls().activeBusy)
        busy = RecorderCalls().activeBusy();
    return busy;
}

}  // namespace dorvik::desktop
