// The workplace's telephony as the core and the modules below the telephony reach it: the
// orders (dialling from a card, its calls and SMS tabs), the phone directory (dialling, SMS)
// and the main window (starting and stopping the phone, F2 on the call in progress).
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/startup/hook.h"

class QWidget;

namespace dorvik::desktop {

class TMainForm;

struct TelephonyHooks {
    Hook<bool()> CanDial{"CanDial"};
    Hook<bool(const QString& number, long long order)> DialPhone{"DialPhone"};
    Hook<void()> HangUpCall{"HangUpCall"};
    Hook<void()> AnswerCall{"AnswerCall"};
    Hook<bool()> GetCallState{"GetCallState"};
    // The number and recorder channel of the call in progress, when there is one.
    Hook<void(TPhoneRecord& phone, QString& channel)> CurrentCall{"CurrentCall"};
    // F2 on the call in progress (the phone's answered or ringing line, the recorder's
    // channel): its order opened or a new one; false when there is no call to take.
    Hook<bool(TMainForm& main)> OpenOrderOfCurrentCall{"OpenOrderOfCurrentCall"};
    // The phone and the call recorder of the workplace, started and stopped with the window.
    Hook<void(TMainForm& main)> StartTelephony{"StartTelephony"};
    Hook<void(TMainForm& main)> StopTelephony{"StopTelephony"};
    // After the local settings screen: the phone follows UseVoIP unless the recorder is in use.
    Hook<void(TMainForm& main)> ApplyTelephonySettings{"ApplyTelephonySettings"};
    Hook<void(TMainForm& main, int code, qintptr param)> SipMessage{"SipMessage"};
    // The calls of an order in its card's tab.
    Hook<void(QWidget* tab, long long order, bool readOnly)> OrderCallsTab{"OrderCallsTab"};
    // A recorder channel's name for an order source; false on Cancel.
    Hook<bool(QString& channel)> PickRecorderChannel{"PickRecorderChannel"};
    // The SMS of an order in its card's tab, made once per tab: the tab's list.
    Hook<QWidget*(QWidget* tab, long long order, const QString& phone, bool readOnly,
                  const TSMSPatternRecord& pattern)>
        OrderSmsTab{"OrderSmsTab"};
    // A new SMS from an order's SMS tab.
    Hook<void(QWidget* smsTab)> NewSmsInTab{"NewSmsInTab"};
    // The SMS card for a new SMS to a number, its text preset when one is given; `where`
    // names the step in the log should the card fail to load.
    Hook<void(QWidget* owner, const TPhoneRecord& phone, const QString& text, bool readOnly,
              const TSMSPatternRecord* pattern, const QString& where)>
        ComposeSms{"ComposeSms"};
    // The SMS card for a new SMS to one number (answering `parent` when not 0): the new SMS's
    // key, 0 when the card was cancelled.
    Hook<long long(const QString& phone, const QString& text, long long parent,
                   const TSMSPatternRecord* pattern, bool lockNumber)>
        ShowSendSmsDialog{"ShowSendSmsDialog"};
    // A new SMS to many recipients through the one SMS card; the number queued (0 when
    // cancelled), told the user as `prefix` and the number.
    Hook<int(QWidget* parent, std::vector<AListPhones> recipients, int priority, const QString& prefix)>
        SendSmsToMany{"SendSmsToMany"};
    // An order's card closes: a talking line hangs up with it when the workplace chose so.
    Hook<void()> HangUpWithCard{"HangUpWithCard"};
    // An audio phrase of the library; its key, 0 on Cancel.
    Hook<long long(long long preselect)> PickAudioPhrase{"PickAudioPhrase"};
};

inline TelephonyHooks& TelephonyHook() {
    static TelephonyHooks hooks;
    return hooks;
}

}  // namespace dorvik::desktop
