/*
 * Connects the finance module to the application and implements the pickers and the phone
 * discounts tab it offers. InstallFinanceModule adds two screen registrations and puts three
 * functions into the shared hooks, through which core code can reach finance without including its
 * headers. The pickers follow one path: build a parentless frame, set its mode, load it with
 * InitFrame, then let RunPicker show it and return a key.
 */
#include "desktop/finance/module.h"

#include <QLayout>

#include "desktop/core/data/fine_record.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/startup/finance_hooks.h"
#include "desktop/core/startup/registry.h"
#include "desktop/finance/cash/cash_card.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/finance/clients/client_screens.h"
#include "desktop/finance/clients/discounts.h"
#include "desktop/finance/clients/legal_persons.h"
#include "desktop/finance/finance_screens.h"
#include "desktop/finance/offers.h"

namespace dorvik::desktop {

// A tab reused for another number keeps its frame, so InitFrame has to run on every call. The
// readOnly flag is set first so that it is in place when loading starts.
void PhoneDiscountsTab(QWidget* tab, std::int32_t phoneKey, bool readOnly) {
    auto* discounts = DockedOnce<TFramePhoneDiscount>(tab);
    discounts->readOnly = readOnly;
    discounts->InitFrame(phoneKey);
}

std::int32_t PickLegalPerson(const QString& condition, bool ownOnly, std::int32_t preselect) {
    PickerLayout picker{QStringLiteral("Перечень контрагентов"), 1024};
    picker.openWhenEmpty = false;
    picker.emptyMessage = QStringLiteral("Не найдено ни одной организации.");
    auto* f = new TFrameLegalPerson(nullptr);
    f->PickMode = true;
    // The appended part starts with AND even when the condition is empty, so FilterText has to
    // continue an existing WHERE clause. A condition with OR needs its own brackets, because AND
    // binds tighter.
    f->FilterText = condition + (ownOnly ? QStringLiteral(" AND LP.IsOwnOrg=1") : QString());
    f->InitFrame();
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

std::int32_t PickContract(std::int32_t legalPerson) {
    auto* f = new TFrameContracts(nullptr);
    f->PickMode = true;
    f->readOnly = true;
    f->InitFrame(legalPerson);
    return static_cast<std::int32_t>(
        RunPicker(f, {QStringLiteral("Выберите договор для проведения операции")}));
}

void PickFine(TFine& fine) {
    // Reset first, since onPicked is the one place that fills the record: when nothing is picked
    // the caller gets a blank TFine, not its old values.
    fine = TFine{};
    PickerLayout picker{QStringLiteral("Выберите штраф из списка"), 0, true};
    picker.onPicked = [&fine](const ListFrame& f) {
        fine.FineType = f.currentValue("UniKey").asInt32();
        fine.FineName = QString::fromStdString(f.currentValue("FineName").asText());
        fine.Price = QString::fromStdString(f.currentValue("Price").asCurrency().ToString());
    };
    auto* f = new TFrameFine(nullptr);
    f->InitFrame(true);
    RunPicker(f, picker);
}

std::int32_t PickCashInType(std::int32_t kind) {
    PickerLayout picker{QStringLiteral("Типы и настройки операций"), 640};
    picker.openWhenEmpty = false;
    auto* f = new TFrameCashInT(nullptr);
    f->isPicker = true;
    f->InitFrame(kind);
    return static_cast<std::int32_t>(RunPicker(f, picker));
}

void InstallFinanceModule() {
    AddScreens(&RegisterClientFinanceScreens);
    AddScreens(&RegisterFinanceScreens);
    FinanceHooks& hooks = FinanceHook();
    hooks.PickLegalPerson = &PickLegalPerson;
    hooks.ShowVIPCard = &ShowVIPCard;
    hooks.PhoneDiscountsTab = &PhoneDiscountsTab;
}

}  // namespace dorvik::desktop
