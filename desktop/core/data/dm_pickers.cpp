// Pickers: a subject's list docked in the host dialog, giving back the chosen row's key.
#include <QAction>
#include <QTableView>

#include "desktop/core/data/dm.h"
#include "desktop/core/data/list_frame.h"
#include "desktop/core/data/pick_frames.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/orders/lists/order_lists.h"

namespace dorvik::desktop {

long long TDM::RunPicker(ListFrame* frame, const PickerSpec& spec, long long preselect) {
    TFormClear host;
    host.dock(frame);
    if (!frame->Refresh()) return 0;
    if (preselect) frame->locate(preselect);
    if (!spec.openWhenEmpty && frame->model->recordset().empty()) {
        if (!spec.emptyMessage.isEmpty())
            UiService().message(nullptr, spec.caption, spec.emptyMessage, Ui::Info, Ui::Ok);
        return 0;
    }
    host.setWindowTitle(spec.caption);
    if (spec.width > 0) host.resize(spec.width, host.height());
    host.cancelDisabled = spec.cancelDisabled;
    frame->MainGrid->setFocus();
    const int result = UiService().exec(host);
    if (result != QDialog::Accepted || frame->model->recordset().empty()) return 0;
    return frame->currentValue(spec.resultColumn).asInt();
}

namespace {

// A picker's list in pick mode: write actions off, the picker's condition applied.
ListFrame* Prepared(ListFrame* f, const QString& condition) {
    f->readOnly = true;
    f->extraCondition = condition;
    f->applyRights();
    f->loadGridLayout();
    return f;
}

}  // namespace

std::int32_t TDM::PickDriver(const QString& condition) {
    return static_cast<std::int32_t>(RunPicker(Prepared(NewPickFrame(PickList::Drivers, nullptr), condition),
                                               {QStringLiteral("Выберите водителя из списка"), 0, true}));
}

std::int32_t TDM::PickVIP(const QString& condition) {
    return static_cast<std::int32_t>(
        RunPicker(Prepared(NewPickFrame(PickList::VIP, nullptr), condition), {QStringLiteral("VIP клиенты")}));
}

std::int32_t TDM::PickUser(const QString& condition) {
    return static_cast<std::int32_t>(RunPicker(Prepared(NewPickFrame(PickList::Users, nullptr), condition),
                                               {QStringLiteral("Выберите сотрудника из списка"), 0, true}));
}

std::int32_t TDM::PickTransportType(std::int32_t preselect) {
    return static_cast<std::int32_t>(
        RunPicker(Prepared(NewPickFrame(PickList::TransportTypes, nullptr), QString()),
                  {QStringLiteral("Выберите тип транспортного средства из списка")}, preselect));
}

std::int32_t TDM::PickRate(std::int32_t preselect, std::int32_t taxiService) {
    ListFrame* f = Prepared(NewPickFrame(PickList::Rates, nullptr), QString());
    f->filterParams = [taxiService](db::Call& c) { c.set("@LPSrc", taxiService ? db::Value(taxiService) : db::Value()); };
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите тариф из списка")}, preselect));
}

std::int32_t TDM::PickOrderSrc() {
    auto* f = new TFrameOrderSrc(nullptr);
    f->pickFilter = QStringLiteral(" AND OS.isEnabled=1 AND OS.UniKey NOT IN (SELECT OrderSrc FROM OrderSrcLPSrcLink)");
    f->InitFrame(0, true);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите источник поступления заказов из списка")}));
}

std::int32_t TDM::PickTaxiService(std::int32_t current) {
    // The current service stays choosable even when it is no longer enabled.
    QString condition = QStringLiteral(" AND (isEnabled=1");
    if (current) condition += QStringLiteral(" OR UniKey=") + QString::number(current);
    condition += QLatin1Char(')');
    return static_cast<std::int32_t>(RunPicker(Prepared(NewPickFrame(PickList::TaxiServices, nullptr), condition),
                                               {QStringLiteral("Выберите службу такси из списка")}, current));
}

std::int32_t TDM::PickGeoRegion(std::int32_t preselect) {
    PickerSpec spec{QStringLiteral("Список") + QLatin1Char(' ') + QString::fromStdString(Server().GlobalRegionName), 1000};
    spec.openWhenEmpty = false;
    return static_cast<std::int32_t>(RunPicker(Prepared(NewPickFrame(PickList::GeoRegions, nullptr), QString()), spec, preselect));
}

std::int32_t TDM::PickZakazExitType(std::int32_t preselect, bool onlyFailed) {
    auto* f = new TFrameZakazExitType(nullptr);
    f->readOnly = true;
    f->InitFrame(0, onlyFailed);
    PickerSpec spec{QStringLiteral("виды завершения заказов ..."), 640};
    spec.openWhenEmpty = false;
    return static_cast<std::int32_t>(RunPicker(f, spec, preselect));
}

std::int32_t TDM::PickTimeToClient() {
    auto* f = new TFrameTimeToClient(nullptr);
    f->InitFrame(true);
    PickerSpec spec{QStringLiteral("Выберите время подачи из списка")};
    spec.resultColumn = "TimeToClient";
    return static_cast<std::int32_t>(RunPicker(f, spec));
}

}  // namespace dorvik::desktop
