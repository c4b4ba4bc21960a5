/*
 * Builds list frames for transport types, rates, taxi services and extra services, and runs them
 * through RunPicker. Three of the pickers hand back its result narrowed to 32 bits, while the
 * extra service picker fills a caller's record through a callback. InstallTariffsModule registers
 * the screens and publishes PickRate through a shared hook.
 */
#include "desktop/tariffs/module.h"

#include "desktop/core/data/extra_service_record.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/startup/registry.h"
#include "desktop/core/startup/tariff_hooks.h"
#include "desktop/tariffs/offers.h"
#include "desktop/tariffs/tariff_screens.h"

namespace dorvik::desktop {

std::int32_t PickTransportType(std::int32_t preselect) {
    auto* f = new TFrameTransportType(nullptr);
    f->readOnly = true;
    f->InitFrame(preselect);
    return static_cast<std::int32_t>(
        RunPicker(f, {QStringLiteral("Выберите тип транспортного средства из списка")}, preselect));
}

std::int32_t PickRate(std::int32_t preselect, std::int32_t taxiService) {
    auto* f = new TFrameRates(nullptr);
    f->readOnly = true;
    f->InitFrame(preselect, taxiService);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите тариф из списка")}, preselect));
}

std::int32_t PickTaxiService(std::int32_t current) {
    // The current service stays choosable even when it is no longer enabled.
    QString condition = QStringLiteral(" AND (isEnabled=1");
    if (current)
        condition += QStringLiteral(" OR UniKey=") + QString::number(current);
    // The parentheses keep the OR inside this fragment, since AND binds tighter in SQL. A current
    // of 7 gives " AND (isEnabled=1 OR UniKey=7)", and 0 gives " AND (isEnabled=1)".
    condition += QLatin1Char(')');
    auto* f = new TFrameLPSrc(nullptr);
    f->readOnly = true;
    f->extraCondition = condition;
    f->InitFrame(0, current);
    return static_cast<std::int32_t>(
        RunPicker(f, {QStringLiteral("Выберите службу такси из списка")}, current));
}

void PickAdditionalService(std::int32_t preselect, TAdditionalService& service) {
    // Clears old values first, so the caller is left with a default record if onPicked never runs.
    service = TAdditionalService{};
    PickerLayout picker{QStringLiteral("Список дополнительных услуг"), 1000};
    picker.openWhenEmpty = false;
    // Captures the caller's object by reference, so service must outlive any call to this
    // callback.
    picker.onPicked = [&service](const ListFrame& f) {
        service.ServiceName = QString::fromStdString(f.currentValue("ServiceName").asText());
        service.ServiceKey = f.currentValue("UniKey").asInt32();
        service.Price = f.currentValue("Price").asCurrency();
        service.PercentPrice = f.currentValue("PercentPrice").asDouble();
    };
    auto* f = new TFrameOtherServices(nullptr);
    f->readOnly = true;
    f->InitFrame();
    RunPicker(f, picker, preselect);
}

void InstallTariffsModule() {
    AddScreens(&RegisterTariffScreens);
    TariffsHook().PickRate = &PickRate;
}

}  // namespace dorvik::desktop
