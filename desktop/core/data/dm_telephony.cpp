// The data module's telephony bridges: screens that call, answer or hang up reach the SIP
// phone panel and the call recorder only through these.
#include "desktop/core/data/dm.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/telephony/sip_panel.h"

namespace dorvik::desktop {

bool TDM::DialPhone(const QString& number, long long order) {
    const QString phone = StripPhone(number).trimmed();
    bool result = false;
    TFrameIPphonePanel* sip = SipPanel();
    if (Local().UseVoIP && sip) {
        result = sip->SipMakeCall(phone);
        // Not guarded: a failed link reaches the caller as the database error it is.
        if (result && sip->activeLine().JournalKey != 0 && order != 0) LinkCallToOrder(sip->activeLine().JournalKey, order);
    }
    const TRecorderCalls& recorder = RecorderCalls();
    if (Local().UseSpRecord && recorder.dial) recorder.dial(phone);
    return result;
}

void TDM::HangUpCall() {
    if (Local().UseVoIP && SipPanel()) SipPanel()->SipHangUp();
    if (Local().UseSpRecord && RecorderCalls().hangUp) RecorderCalls().hangUp();
}

void TDM::AnswerCall() {
    if (Local().UseVoIP && SipPanel()) SipPanel()->VoIP_Answer();
}

bool TDM::GetCallState() {
    bool busy = SipPanel() ? SipPanel()->SipIsLineBusy() : false;
    if (Local().UseSpRecord && RecorderCalls().activeBusy) busy = RecorderCalls().activeBusy();
    return busy;
}

}  // namespace dorvik::desktop
