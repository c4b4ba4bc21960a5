/*
 * Joins telephony to the main window: InstallTelephonyModule registers the screens and fills the
 * shared TelephonyHook() with functions through which the program reaches the phones, the call
 * journal and SMS. StartTelephony puts up either the SIP panel or the recorder's, and
 * ApplyTelephonySettings later switches the SIP one on or off. For a call in progress,
 * OpenOrderOfCurrentCall picks the line, then OpenOrderOfCall opens an order of the caller or a
 * new one and links the call's journal row to it. The panels hang on TMainForm, and a null
 * phonePanel means that no SIP phone is running.
 */
#include "desktop/telephony/module.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <optional>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/address_record.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/core/startup/registry.h"
#include "desktop/core/startup/start_windows.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/orders/offers.h"
#include "desktop/telephony/audio/audio_library.h"
#include "desktop/telephony/audio/audio_screens.h"
#include "desktop/telephony/journal/journal_screens.h"
#include "desktop/telephony/journal/phone_journal.h"
#include "desktop/telephony/offers.h"
#include "desktop/telephony/phone_panels.h"
#include "desktop/telephony/recorder/sp_dialogs.h"
#include "desktop/telephony/sip_panel.h"
#include "desktop/telephony/sms/sms_screens.h"

namespace dorvik::desktop {

namespace {

// A second call keeps the running panel; ApplyTelephonySettings counts on this when VoIP was on
// already.
void StartPhone(TMainForm& m) {
    if (m.phonePanel)
        return;
    m.phonePanel = new TFrameIPphonePanel(m.PanelVoIP);
    m.PanelVoIP->layout()->addWidget(m.phonePanel);
    m.phonePanel->StartPhone(&m);
    m.phonePanel->show();
}

void StopPhone(TMainForm& m) {
    if (!m.phonePanel)
        return;
    // The phone is stopped while its panel still exists. Setting the pointer to null afterwards
    // lets the hooks that test it see that the phone is gone and lets StartPhone build a new one.
    m.phonePanel->StopPhone();
    delete m.phonePanel;
    m.phonePanel = nullptr;
}

void StartTelephony(TMainForm& m) {
    const LocalSettings& local = Local();
    if (local.UseVoIP) {
        LoadingStep(QStringLiteral("запуск телефонии ..."));
        m.showTelephonyBand();
        StartPhone(m);
    } else {
        m.Bands[3]->setVisible(false);
    }
    TSpRecordLine lines[15];
    LoadSpRecordSettings(lines);
    // The two telephonies never run together; a workplace with both stored on keeps the phone.
    if (local.UseSpRecord && !local.UseVoIP) {
        LoadingStep(QStringLiteral("запуск регистратора звонков ..."));
        m.showTelephonyBand();
        m.recorderPanel = new TFrameSpRecordPanel(m.PanelVoIP);
        m.PanelVoIP->layout()->addWidget(m.recorderPanel);
        m.recorderPanel->show();
        m.recorderPanel->StartRecorder(&m);
    } else if (!local.UseVoIP) {
        m.Bands[3]->setVisible(false);
    }
}

void ApplyTelephonySettings(TMainForm& m) {
    const LocalSettings& local = Local();
    // With the recorder on, nothing is switched here: the recorder's panel is created in
    // StartTelephony alone, and its band must stay as it is.
    if (local.UseSpRecord)
        return;
    if (local.UseVoIP) {
        m.PanelVoIP->show();
        m.showTelephonyBand();
        StartPhone(m);
    } else {
        m.Bands[3]->hide();
        StopPhone(m);
    }
}

// Steps 2 to 6 of the current call on one line's data; true when an order was opened.
bool OpenOrderOfCall(TMainForm& m, const TCallLine& lineData, bool sipLine) {
    // A copy: the line may change while the card is open.
    const TCallLine line = lineData;
    TPhoneRecord caller = line.Phone;
    caller.Phone = StripPhone(caller.Phone).trimmed();
    if (sipLine)
        LogLine(QStringLiteral("TMainForm.SMSOpen Order Source:") + QString::number(line.OrderSrc));
    if (caller.Phone.isEmpty())
        return false;
    std::int32_t order = 0;
    bool opened = false;
    // An existing order is sought only for a phone with a key and active orders, and only if the
    // window has ordersOfPhone set. If that gives 0 or the card does not open, the code goes on to
    // a new order.
    if (caller.PhoneKey != 0 && caller.ActiveZakazCount > 0 && m.ordersOfPhone) {
        order = m.ordersOfPhone(caller.Phone);
        if (order != 0)
            opened = EditZakaz(order, false);
    }
    if (!opened) {
        TAddressRecord address;
        // With the setting off the address stays empty, though the region may still be filled in
        // below.
        if (Local().IsAutoFillAddressFromPhone) {
            address.StreetFrom = caller.StreetFrom;
            address.HouseFrom = caller.HouseFrom;
            address.StreetTo = caller.StreetTo;
            address.HouseTo = caller.HouseTo;
            address.GeoRegionFrom = caller.GeoRegionFrom;
            address.GeoRegionTo = caller.GeoRegionTo;
            address.LatFrom = caller.LatFrom;
            address.LonFrom = caller.LonFrom;
            address.LatTo = caller.LatTo;
            address.LonTo = caller.LonTo;
        }
        // The source comes from the number when HowGetOrderSrc is not 0, otherwise from the
        // channel's name; it stays 0 when neither gives one. The line's own OrderSrc is only
        // logged.
        std::int32_t source = 0;
        if (Server().HowGetOrderSrc != 0) {
            std::int32_t region = 0;
            if (GetOrderSrcByPhone(caller.Phone, source, region)) {
                // The region found by number only fills a gap: a caller's region 3 stays 3, while
                // 0 becomes the one found.
                if (address.GeoRegionFrom == 0)
                    address.GeoRegionFrom = region;
                if (sipLine)
                    LogLine(QStringLiteral("TMainForm.SMSOpen Order Source3:") + QString::number(source));
            } else {
                // The search writes through its arguments, so a value left by a failed one is
                // wiped.
                source = 0;
            }
        } else if (!line.ChannelName.isEmpty()) {
            source = FindOrderSrcByChannel(line.ChannelName);
            if (sipLine)
                LogLine(QStringLiteral("TMainForm.SMSOpen Order Source2:") + QString::number(source));
        }
        // A recorder call leaves the lists refreshing behind the card.
        // The queue's and the announcement line's timers too, found by name as the consoles do.
        std::optional<console::CardPause> held;
        if (sipLine) {
            emit m.pauseRefresh(true);
            held.emplace(nullptr, false, &m, true);
        }
        std::int32_t newKey = 0;
        opened =
            AddNewZakaz(caller, QString(), newKey, 1, 0, 0, source, 0, 0, &address, db::Currency{}, nullptr);
        // The holds are released in the reverse order of taking: first the timers, then the
        // window's refresh.
        held.reset();
        if (sipLine)
            emit m.pauseRefresh(false);
        order = newKey;
    }
    // By now `order` is the order found or the new one's key. A failed link is reported under
    // Guard and leaves the result as it was, for the card has already been opened.
    if (opened && line.JournalKey != 0)
        DbLink().Guard(QStringLiteral("TMainForm.SMSOpen"), [&] { LinkCallToOrder(line.JournalKey, order); });
    return opened;
}

// True means that a call was found, not that an order was opened: the result of OpenOrderOfCall is
// not passed on.
bool OpenOrderOfCurrentCall(TMainForm& m) {
    const LocalSettings& local = Local();
    if (local.UseVoIP && m.phonePanel) {
        const int event = m.phonePanel->activeLine().LastEvent;
        // A talking line (6) always qualifies, a ringing one (3) only when SIPF2Answer is on, and
        // then it is answered before the card opens. In other states the recorder's channel is
        // tried.
        if (event == 6 || (event == 3 && local.SIPF2Answer)) {
            if (event == 3)
                m.phonePanel->VoIP_AnswerOnly();
            OpenOrderOfCall(m, m.phonePanel->activeLine(), true);
            return true;
        }
    }
    // No event is tested for the recorder: a channel holding a number counts as a call.
    if (local.UseSpRecord && m.recorderPanel && !m.recorderPanel->activeChannel().Phone.Phone.isEmpty()) {
        OpenOrderOfCall(m, m.recorderPanel->activeChannel(), false);
        return true;
    }
    return false;
}

// The window's telephony: the call in progress is read from the panels of the window that
// registered last, and only while that window exists.
void RegisterTelephonyPanels(TMainForm& main) {
    // The hook can outlive the window. QPointer turns null when the window is destroyed, and the
    // caller's arguments then keep their values.
    TelephonyHook().CurrentCall = [window = QPointer<TMainForm>(&main)](TPhoneRecord& phone,
                                                                        QString& channel) {
        if (!window)
            return;
        auto take = [&](const TCallLine& line) {
            phone = line.Phone;
            channel = line.ChannelName;
        };
        if (Local().UseVoIP && window->phonePanel)
            take(window->phonePanel->activeLine());
        // The recorder's line replaces the phone's when it holds a call.
        if (Local().UseSpRecord && window->recorderPanel &&
            !window->recorderPanel->activeChannel().Phone.Phone.isEmpty())
            take(window->recorderPanel->activeChannel());
    };
}

}  // namespace

// StartTelephony and the other functions of the unnamed namespace are reached from outside through
// these hooks, so this must run before the main window uses them.
void InstallTelephonyModule() {
    AddScreens(&RegisterTelephonyPanels);
    AddScreens(&RegisterSmsScreens);
    AddScreens(&RegisterTelephonyJournalScreens);
    AddScreens(&RegisterAudioScreens);

    TelephonyHooks& hooks = TelephonyHook();
    hooks.CanDial = &CanDial;
    hooks.DialPhone = &DialPhone;
    hooks.HangUpCall = &HangUpCall;
    hooks.AnswerCall = &AnswerCall;
    hooks.GetCallState = &GetCallState;
    hooks.OpenOrderOfCurrentCall = &OpenOrderOfCurrentCall;
    hooks.StartTelephony = &StartTelephony;
    // The SIP panel is deleted, while the recorder's is only stopped and its pointer stays set.
    hooks.StopTelephony = [](TMainForm& m) {
        StopPhone(m);
        if (m.recorderPanel)
            m.recorderPanel->StopRecorder();
    };
    hooks.ApplyTelephonySettings = &ApplyTelephonySettings;
    // A message that comes when there is no panel, for instance after StopPhone, is dropped.
    hooks.SipMessage = [](TMainForm& m, int code, qintptr param) {
        if (m.phonePanel)
            m.phonePanel->HandleSipMessage(code, param);
    };
    // The order card's calls tab: that order's calls and robot tasks.
    hooks.OrderCallsTab = [](QWidget* tab, long long order, bool readOnly) {
        auto* f = DockedOnce<TFramePhoneJournal>(tab);
        // Must come before InitFrame, which copies the flag into both lists.
        f->readOnly = readOnly;
        f->InitFrame(order);
    };
    hooks.PickRecorderChannel = [](QString& channel) {
        TFormSelectSpRecordChannel dialog(QApplication::activeWindow());
        dialog.Load(channel);
        // The caller's channel changes only when the choice is accepted; a cancelled dialog leaves
        // it alone.
        if (UiService().exec(dialog) != QDialog::Accepted)
            return false;
        channel = dialog.Result();
        return true;
    };
    hooks.PickAudioPhrase = &PickAudioPhrase;
    hooks.OrderSmsTab = [](QWidget* tab, long long order, const QString& phone, bool readOnly,
                           const TSMSPatternRecord& pattern) -> QWidget* {
        auto* f = DockedOnce<TFrameSMS>(tab);
        f->ZakazKey = order;
        f->DefaultPhone = phone;
        f->readOnly = readOnly;
        f->PatternRecord = pattern;
        f->InitFrame();
        return f;
    };
    hooks.NewSmsInTab = [](QWidget* smsTab) {
        // qobject_cast gives null for a null tab and for another kind of widget, and both are
        // passed over.
        if (auto* f = qobject_cast<TFrameSMS*>(smsTab))
            f->NewSMS();
    };
    hooks.ComposeSms = [](QWidget* owner, const TPhoneRecord& phone, const QString& text, bool readOnly,
                          const TSMSPatternRecord* pattern, const QString& where) {
        TFormAddSMS card(owner);
        card.PhoneRecord = phone;
        card.ReadOnly = readOnly;
        card.PresetPriority = 0;
        if (pattern)
            card.PatternRecord = *pattern;
        // If opening fails under Guard, the card is never shown.
        if (!DbLink().Guard(where, [&] { card.Open(); }))
            return;
        // Set after Open, so the given text replaces whatever Open left in the memo; an empty one
        // leaves that in place.
        if (!text.isEmpty())
            card.Memo->setPlainText(text);
        UiService().exec(card);
    };
    hooks.ShowSendSmsDialog = &ShowSendSMSDialog;
    hooks.SendSmsToMany = [](QWidget* parent, std::vector<AListPhones> recipients, int priority,
                             const QString& prefix) {
        // Read before the move below, after which the vector's contents can't be relied on.
        const bool none = recipients.empty();
        const int queued = SendSMSToMany(parent, std::move(recipients), priority);
        ReportSmsQueued(parent, QStringLiteral("ДОРВИК"), queued, none, prefix);
        return queued;
    };
    hooks.HangUpWithCard = [] {
        TFrameIPphonePanel* phone = SipPanel();
        // AnswerCall uses the same VoIP_Answer, so the test for a talking line matters: a ringing
        // call could otherwise be taken here.
        if (Local().SIPHangUSetOff && phone && phone->activeLine().LastEvent == 6)
            phone->VoIP_Answer();
    };
}

}  // namespace dorvik::desktop
