// The order card opened on a new or an existing order, and what it holds written in one
// transaction once it closes with OK.
#include <memory>

#include "desktop/orders/offers.h"

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/address_record.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/refusal.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_road.h"

namespace dorvik::desktop {

namespace {

// Shows the card until it is saved or left: a failed save tells why and gives the card
// back to the operator with everything he typed.
bool RunCard(TFormAddZakaz& card, bool isNew, std::int32_t& savedKey) {
    for (;;) {
        if (UiService().exec(card) != QDialog::Accepted)
            return false;
        TZakazRecord rec;
        card.ReadToRecord(rec);
        const TSaveResult r = SaveZakaz(rec, isNew);
        if (r.ok) {
            savedKey = isNew ? r.orderKey : rec.UniKey;
            return true;
        }
        UiService().message(
            &card, QStringLiteral("Ошибка"),
            RefusalText(r.error, QStringLiteral("Заказ не сохранен, но ничего не потеряно: всё "
                                                "введенное осталось в карточке. Сохраните "
                                                "заказ еще раз.")),
            Ui::Error, Ui::Ok);
        card.setResult(0);
    }
}

}  // namespace

bool AddNewZakaz(TPhoneRecord phone, const QString& text, std::int32_t& newKey, int moduleType,
                 std::int32_t pin, std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc,
                 std::int32_t rate, const TAddressRecord* address, db::Currency price,
                 const std::vector<TCarRequirement>* requirements) {
    newKey = 0;
    auto card = std::make_unique<TFormAddZakaz>();
    card->OpenNew(phone, text, moduleType, pin, contract, orderSrc, lpSrc, rate, address, price,
                  requirements);
    std::int32_t key = 0;
    const bool saved = RunCard(*card, true, key);
    card->KeepSize();
    if (!saved)
        return false;
    newKey = key;
    LogLine(QStringLiteral("AddNewZakaz AddHistory") + QString::number(key) + QStringLiteral(":") +
            QStringLiteral("выполнение") + QStringLiteral(" CurrentUserUniKey=") +
            QString::number(Session().user.CurrentUserUniKey));
    return true;
}

bool EditZakaz(std::int32_t orderKey, bool readOnly) {
    const bool locked = LockZakaz(orderKey) == TLockResult::Granted;
    if (!locked && !Server().isOpenLockedZakaz)
        return false;
    // Only a lock this user took is released here: another user's lock stays his.
    struct Release {
        bool locked;
        std::int32_t key;
        ~Release() {
            if (locked)
                UnlockZakaz(key);
        }
    } release{locked, orderKey};
    const std::optional<TZakazRecord> rec = LoadZakaz(orderKey);
    if (!rec)
        return false;
    auto card = std::make_unique<TFormAddZakaz>();
    card->OpenExisting(*rec, !locked || readOnly);
    std::int32_t key = 0;
    const bool saved = RunCard(*card, false, key);
    card->KeepSize();
    // The road freed the lock after its commit.
    if (saved)
        release.locked = false;
    return saved;
}

}  // namespace dorvik::desktop
