// Where the subsystems meet. The core knows no subsystem: each one registers here the main
// window's actions it handles and the services it offers the others (pickers, card
// openers, dialling a number, the current call), and everyone else reaches them through
// this registry or the data module's forwards of the same names. A service nobody offers
// is a wiring fault of the program, logged once per call and answered with an empty value.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "desktop/core/data/records.h"
#include "platform/db/db.h"

class QWidget;

namespace dorvik::desktop {

class TMainForm;
class ListFrame;
struct TCashIn;

// One service one subsystem offers: empty until its module installs it.
template <class Sig>
class Offer;

void ReportMissingOffer(const char* name);

template <class R, class... A>
class Offer<R(A...)> {
  public:
    explicit Offer(const char* name) : name_(name) {}
    Offer& operator=(std::function<R(A...)> f) {
        fn_ = std::move(f);
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    R operator()(A... args) const {
        if (!fn_) {
            ReportMissingOffer(name_);
            if constexpr (!std::is_void_v<R>)
                return R{};
            else
                return;
        }
        return fn_(std::forward<A>(args)...);
    }

  private:
    const char* name_;
    std::function<R(A...)> fn_;
};

// The services, grouped by the subsystem that offers them.
struct Offers {
    // ---- orders ----
    Offer<bool(TPhoneRecord phone, const QString& text, std::int32_t& newKey, int moduleType,
               std::int32_t pin, std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc,
               std::int32_t rate, const TAddressRecord* address, db::Currency price,
               const std::vector<TCarRequirement>* requirements)>
        AddNewZakaz{"AddNewZakaz"};
    Offer<bool(std::int32_t order, bool readOnly)> EditZakaz{"EditZakaz"};
    Offer<bool(std::int32_t order, const QString& text)> DeleteZakaz{"DeleteZakaz"};
    Offer<void(std::int32_t order)> MarkOrderSeen{"MarkOrderSeen"};
    Offer<long long(const TPhoneRecord& phone, int viewType, int days, bool unfinishedOnly)>
        ShowOrdersOfPhone{"ShowOrdersOfPhone"};
    Offer<std::int32_t()> PickOrderSrc{"PickOrderSrc"};
    Offer<std::int32_t(std::int32_t preselect, bool onlyFailed)> PickZakazExitType{"PickZakazExitType"};
    Offer<std::int32_t()> PickTimeToClient{"PickTimeToClient"};
    Offer<std::int32_t(std::int32_t preselect)> PickZembaCity{"PickZembaCity"};

    // ---- telephony ----
    Offer<bool()> CanDial{"CanDial"};
    Offer<bool(const QString& number, long long order)> DialPhone{"DialPhone"};
    Offer<void()> HangUpCall{"HangUpCall"};
    Offer<void()> AnswerCall{"AnswerCall"};
    Offer<bool()> GetCallState{"GetCallState"};
    // The number and recorder channel of the call in progress, when there is one.
    Offer<void(TPhoneRecord& phone, QString& channel)> CurrentCall{"CurrentCall"};
    // F2 on the call in progress (the phone's answered or ringing line, the recorder's
    // channel): its order opened or a new one; false when there is no call to take.
    Offer<bool(TMainForm& main)> OpenOrderOfCurrentCall{"OpenOrderOfCurrentCall"};
    // The phone and the call recorder of the workplace, started and stopped with the window.
    Offer<void(TMainForm& main)> StartTelephony{"StartTelephony"};
    Offer<void(TMainForm& main)> StopTelephony{"StopTelephony"};
    // After the local settings screen: the phone follows UseVoIP unless the recorder is in use.
    Offer<void(TMainForm& main)> ApplyTelephonySettings{"ApplyTelephonySettings"};
    Offer<void(TMainForm& main, int code, qintptr param)> SipMessage{"SipMessage"};
    Offer<std::int32_t(const QString& number, long long order, int seconds)> ShowSMSOfPhone{"ShowSMSOfPhone"};
    // The calls of an order in its card's tab.
    Offer<void(QWidget* tab, long long order, bool readOnly)> OrderCallsTab{"OrderCallsTab"};
    // A recorder channel's name for an order source; false on Cancel.
    Offer<bool(QString& channel)> PickRecorderChannel{"PickRecorderChannel"};
    // The SMS of an order in its card's tab, made once per tab: the tab's list.
    Offer<QWidget*(QWidget* tab, long long order, const QString& phone, bool readOnly,
                   const TSMSPatternRecord& pattern)>
        OrderSmsTab{"OrderSmsTab"};
    // A new SMS from an order's SMS tab.
    Offer<void(QWidget* smsTab)> NewSmsInTab{"NewSmsInTab"};
    // The SMS card for a new SMS to a number, its text preset when one is given; `where`
    // names the step in the log should the card fail to load.
    Offer<void(QWidget* owner, const TPhoneRecord& phone, const QString& text, bool readOnly,
               const TSMSPatternRecord* pattern, const QString& where)>
        ComposeSms{"ComposeSms"};
    // The SMS card for a new SMS to one number (answering `parent` when not 0): the new SMS's
    // key, 0 when the card was cancelled.
    Offer<long long(const QString& phone, const QString& text, long long parent,
                    const TSMSPatternRecord* pattern, bool lockNumber)>
        ShowSendSmsDialog{"ShowSendSmsDialog"};
    // A new SMS to many recipients through the one SMS card; the number queued (0 when
    // cancelled), told the user as `prefix` and the number.
    Offer<int(QWidget* parent, std::vector<AListPhones> recipients, int priority, const QString& prefix)>
        SendSmsToMany{"SendSmsToMany"};
    // An order's card closes: a talking line hangs up with it when the workplace chose so.
    Offer<void()> HangUpWithCard{"HangUpWithCard"};
    // An audio phrase of the library; its key, 0 on Cancel.
    Offer<long long(long long preselect)> PickAudioPhrase{"PickAudioPhrase"};
    // The sound of news (a beep or a wave file).
    Offer<void(bool beep, const QString& file)> PlayNewsSound{"PlayNewsSound"};

    // ---- phones ----
    Offer<bool(TPhoneRecord& rec)> EditPhoneCard{"EditPhoneCard"};
    Offer<bool(TPhoneRecord& rec)> AddPhoneCard{"AddPhoneCard"};
    Offer<bool(std::int32_t request, bool readOnly)> OpenWebRequest{"OpenWebRequest"};
    Offer<std::int32_t(const QString& condition)> PickVIP{"PickVIP"};
    Offer<QString(std::int32_t driver)> PickDriverPhone{"PickDriverPhone"};
    // The discounts of a directory number in the phone card's tab, made once per tab.
    Offer<void(QWidget* tab, std::int32_t phoneKey, bool readOnly)> PhoneDiscountsTab{"PhoneDiscountsTab"};

    // ---- drivers ----
    Offer<std::int32_t(const QString& condition)> PickDriver{"PickDriver"};
    Offer<bool(std::int32_t driver)> ShowDriverActions{"ShowDriverActions"};
    Offer<bool(QWidget* owner, int mode, long long key)> OpenDriverMessage{"OpenDriverMessage"};
    Offer<long long(long long doc, long long driver, long long car)> ShowDriverDoc{"ShowDriverDoc"};
    Offer<bool(long long message)> LockDriverMessage{"LockDriverMessage"};
    Offer<void(long long message)> UnlockDriverMessage{"UnlockDriverMessage"};

    // ---- cars ----
    Offer<bool(std::int32_t driver, std::int32_t reviewItem)> ShowDriverPhotos{"ShowDriverPhotos"};
    Offer<bool(std::int32_t review, std::int32_t driver, bool readOnly, std::int32_t order,
               std::int32_t phone)>
        ShowReviewDialog{"ShowReviewDialog"};
    Offer<db::Value(const db::Value& preselect, int mode)> PickCar{"PickCar"};

    // ---- finance ----
    Offer<std::int32_t(const QString& condition, bool ownOnly, std::int32_t preselect)> PickLegalPerson{
        "PickLegalPerson"};
    Offer<std::int32_t(std::int32_t legalPerson)> PickContract{"PickContract"};
    Offer<void(TFine& fine)> PickFine{"PickFine"};
    Offer<std::int32_t(std::int32_t kind)> PickCashInType{"PickCashInType"};
    Offer<std::int32_t(TCashIn& first, TCashIn& second)> ShowCashInDialog{"ShowCashInDialog"};
    Offer<std::int32_t(std::int32_t card, bool readOnly)> ShowCardDialog{"ShowCardDialog"};
    Offer<std::int32_t(std::int32_t vip, bool readOnly)> ShowVIPCard{"ShowVIPCard"};
    Offer<bool(std::int32_t legalPerson, bool readOnly)> ShowLegalPersonCard{"ShowLegalPersonCard"};

    // ---- tariffs ----
    Offer<std::int32_t(std::int32_t preselect, std::int32_t taxiService)> PickRate{"PickRate"};
    Offer<std::int32_t(std::int32_t preselect)> PickTransportType{"PickTransportType"};
    Offer<std::int32_t(std::int32_t current)> PickTaxiService{"PickTaxiService"};
    Offer<void(std::int32_t preselect, TAdditionalService& service)> PickAdditionalService{
        "PickAdditionalService"};

    // ---- geography ----
    Offer<std::int32_t(std::int32_t taxiService, std::int32_t preselect)> PickGeoRegion{"PickGeoRegion"};

    // ---- administration ----
    Offer<std::int32_t(const QString& condition)> PickUser{"PickUser"};
    // The window settings of a form (its actions' captions, keys and visibility); true on OK.
    Offer<bool(QWidget* owner, const QString& formName)> EditWindowSettings{"EditWindowSettings"};
};

// The program's one set of services.
Offers& Offered();

// A subsystem's part of the main window: wires its navigation actions (by the names of the
// action table, whose captions and log names it keeps) and its panels.
using ScreenRegistration = void (*)(TMainForm& main);
// Called by the modules when they are installed, in the order the window is to wire them.
void AddScreens(ScreenRegistration registration);
const std::vector<ScreenRegistration>& RegisteredScreens();

}  // namespace dorvik::desktop
