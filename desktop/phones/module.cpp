/*
 * Opens the VIP and phone lists as read-only pickers and registers the phone screens. Both pickers
 * set their filters on a new list frame before InitFrame runs, then hand it to RunPicker; the
 * driver's list skips the dialog when there is nothing to choose.
 */
#include "desktop/phones/module.h"

#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/startup/registry.h"
#include "desktop/phones/offers.h"
#include "desktop/phones/phone_card.h"
#include "desktop/phones/phone_list.h"
#include "desktop/phones/phone_screens.h"
#include "desktop/phones/vip_list.h"
#include "desktop/phones/web_requests.h"

namespace dorvik::desktop {

std::int32_t PickVIP(const QString& condition) {
    auto* f = new TFrameVIP(nullptr);
    f->readOnly = true;
    f->extraCondition = condition;
    f->InitFrame();
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("VIP клиенты")}));
}

QString PickDriverPhone(std::int32_t driver) {
    auto* f = new TFramePhoneList(nullptr);
    f->readOnly = true;
    f->ownerKind = QStringLiteral("Driver");
    f->ownerKey = driver;
    f->InitFrame(false);
    const db::Recordset& rs = f->model->recordset();
    // No row gives an empty string and a single row gives its number, both without a dialog.
    // RunPicker does not get the frame on this path, so it is deleted here.
    if (rs.recordCount() <= 1) {
        const QString number =
            rs.empty() ? QString() : QString::fromStdString(f->valueAt(0, "NUMTEL").asText());
        delete f;
        return number;
    }
    QString number;
    PickerLayout picker{QStringLiteral("Выберите телефон водителя из списка"), 0, true};
    picker.onPicked = [&number](const ListFrame& l) {
        number = QString::fromStdString(l.currentValue("NUMTEL").asText());
    };
    RunPicker(f, picker);
    return number;
}

void InstallPhonesModule() {
    AddScreens(&RegisterPhoneScreens);
}

}  // namespace dorvik::desktop
