// The data module's openers and pickers of other subsystems' screens: each forwards to
// the service its subsystem offers, so the data module includes no screen.
#include "desktop/core/data/dm.h"
#include "desktop/core/data/dm_telephony.h"
#include "desktop/core/startup/registry.h"

namespace dorvik::desktop {

// ---- orders ----
bool TDM::AddNewZakaz(TPhoneRecord phone, const QString& text, std::int32_t& newKey, int moduleType,
                      std::int32_t pin, std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc,
                      std::int32_t rate, const TAddressRecord* address, db::Currency price,
                      const std::vector<TCarRequirement>* requirements) {
    // Cleared before the call, so a caller that reuses a variable from an earlier order does not
    // take the old key for a new one when the service writes nothing.
    newKey = 0;
    // The phone comes by value and is moved on, so it must not be read here after this call. The
    // address and the requirements are pointers handed over unchecked: null reaches the service as
    // null.
    return Offered().AddNewZakaz(std::move(phone), text, newKey, moduleType, pin, contract, orderSrc, lpSrc,
                                 rate, address, price, requirements);
}
bool TDM::EditZakaz(std::int32_t orderKey, bool readOnly) {
    return Offered().EditZakaz(orderKey, readOnly);
}
bool TDM::DeleteZakaz(std::int32_t orderKey, const QString& text) {
    return Offered().DeleteZakaz(orderKey, text);
}
void TDM::MarkOrderSeen(std::int32_t orderKey) {
    Offered().MarkOrderSeen(orderKey);
}
long long TDM::ShowOrdersOfPhone(const TPhoneRecord& phone, int viewType, int days, bool unfinishedOnly) {
    return Offered().ShowOrdersOfPhone(phone, viewType, days, unfinishedOnly);
}
std::int32_t TDM::PickOrderSrc() {
    return Offered().PickOrderSrc();
}
std::int32_t TDM::PickZakazExitType(std::int32_t preselect, bool onlyFailed) {
    return Offered().PickZakazExitType(preselect, onlyFailed);
}
std::int32_t TDM::PickTimeToClient() {
    return Offered().PickTimeToClient();
}
std::int32_t TDM::PickZembaCity(std::int32_t preselect) {
    return Offered().PickZembaCity(preselect);
}

// ---- telephony ----
bool CanDial() {
    // This and the four functions below are free functions, not TDM members, as dm_telephony.h
    // declares them: a screen can call them with that small header and does not need the data
    // module's class.
    return Offered().CanDial();
}
bool DialPhone(const QString& number, long long order) {
    // An order of 0 stands for no order to link the call to. The result speaks for the SIP phone,
    // so a number dialled through the call recorder alone gives false.
    return Offered().DialPhone(number, order);
}
void HangUpCall() {
    Offered().HangUpCall();
}
void AnswerCall() {
    Offered().AnswerCall();
}
bool GetCallState() {
    return Offered().GetCallState();
}
std::int32_t TDM::ShowSMSOfPhone(const QString& number, long long order, int seconds) {
    return Offered().ShowSMSOfPhone(number, order, seconds);
}

// ---- phones ----
bool TDM::EditPhoneCard(TPhoneRecord& rec) {
    // The record goes by non-const reference, so what the service writes into it reaches the
    // caller whatever flag comes back. A caller that may need the old values keeps its own copy.
    return Offered().EditPhoneCard(rec);
}
bool TDM::AddPhoneCard(TPhoneRecord& rec) {
    return Offered().AddPhoneCard(rec);
}
bool TDM::OpenWebRequest(std::int32_t requestKey, bool readOnly) {
    return Offered().OpenWebRequest(requestKey, readOnly);
}
std::int32_t TDM::PickVIP(const QString& condition) {
    return Offered().PickVIP(condition);
}
QString TDM::PickDriverPhone(std::int32_t driver) {
    // The answer is the number's text and not a key, so callers test for an empty string where the
    // other pickers give 0.
    return Offered().PickDriverPhone(driver);
}

// ---- drivers ----
std::int32_t TDM::PickDriver(const QString& condition) {
    return Offered().PickDriver(condition);
}
bool TDM::ShowDriverActions(std::int32_t driver) {
    return Offered().ShowDriverActions(driver);
}
bool TDM::OpenDriverMessage(QWidget* owner, int mode, long long key) {
    return Offered().OpenDriverMessage(owner, mode, key);
}
long long TDM::ShowDriverDoc(long long doc, long long driver, long long car) {
    return Offered().ShowDriverDoc(doc, driver, car);
}
bool TDM::LockDriverMessage(long long message) {
    return Offered().LockDriverMessage(message);
}
void TDM::UnlockDriverMessage(long long message) {
    Offered().UnlockDriverMessage(message);
}

// ---- cars ----
bool TDM::ShowDriverPhotos(std::int32_t driver, std::int32_t reviewItem) {
    return Offered().ShowDriverPhotos(driver, reviewItem);
}
bool TDM::ShowReviewDialog(std::int32_t review, std::int32_t driver, bool readOnly, std::int32_t order,
                           std::int32_t phone) {
    return Offered().ShowReviewDialog(review, driver, readOnly, order, phone);
}
db::Value TDM::PickCar(const db::Value& preselect, int mode) {
    // The key travels as a db::Value both ways, so it can be null, which the pickers working with
    // plain integers cannot express.
    return Offered().PickCar(preselect, mode);
}

// ---- finance ----
std::int32_t TDM::PickLegalPerson(const QString& condition, bool ownOnly, std::int32_t preselect) {
    return Offered().PickLegalPerson(condition, ownOnly, preselect);
}
std::int32_t TDM::PickContract(std::int32_t legalPerson) {
    return Offered().PickContract(legalPerson);
}
void TDM::PickFine(TFine& fine) {
    // There is no result to test, so the caller judges by the record. Resetting it first keeps the
    // fields of an earlier choice from passing for a new one.
    fine = TFine{};
    Offered().PickFine(fine);
}
std::int32_t TDM::PickCashInType(std::int32_t kind) {
    return Offered().PickCashInType(kind);
}
std::int32_t TDM::ShowCashInDialog(TCashIn& first, TCashIn& second) {
    return Offered().ShowCashInDialog(first, second);
}
std::int32_t TDM::ShowCardDialog(std::int32_t card, bool readOnly) {
    return Offered().ShowCardDialog(card, readOnly);
}

// ---- tariffs ----
std::int32_t TDM::PickRate(std::int32_t preselect, std::int32_t taxiService) {
    // The preselected key comes first and the taxi service second, the reverse of the two-argument
    // PickGeoRegion. Both are plain integers, so the compiler does not catch a swap.
    return Offered().PickRate(preselect, taxiService);
}
std::int32_t TDM::PickTransportType(std::int32_t preselect) {
    return Offered().PickTransportType(preselect);
}
std::int32_t TDM::PickTaxiService(std::int32_t current) {
    return Offered().PickTaxiService(current);
}
void TDM::PickAdditionalService(std::int32_t preselect, TAdditionalService& service) {
    // The reset leaves ServiceKey at 0, the mark of nothing chosen, until the service fills the
    // record.
    service = TAdditionalService{};
    Offered().PickAdditionalService(preselect, service);
}

// ---- geography ----
std::int32_t TDM::PickGeoRegion(std::int32_t preselect) {
    // Taxi service 0 is passed when the caller names none. Mind the order when adding an argument:
    // PickGeoRegion(7) preselects region 7, while PickGeoRegion(7, 0) takes 7 as the taxi service.
    return PickGeoRegion(0, preselect);
}
std::int32_t TDM::PickGeoRegion(std::int32_t taxiService, std::int32_t preselect) {
    return Offered().PickGeoRegion(taxiService, preselect);
}

// ---- administration ----
std::int32_t TDM::PickUser(const QString& condition) {
    return Offered().PickUser(condition);
}

}  // namespace dorvik::desktop
