// Pickers: a subject's list docked in the host dialog, giving back the chosen row's key.
#include <QAction>
#include <QTableView>

#include "desktop/admin/users.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/list_frame.h"
#include "desktop/core/data/pick_frames.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/finance/cash/finance_lists.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/finance/clients/legal_persons.h"
#include "desktop/geography/geo_regions.h"
#include "desktop/orders/exchange/exchange_screens.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/orders/lists/order_lists.h"
#include "desktop/phones/phone_list.h"
#include "desktop/phones/vip_list.h"
#include "desktop/tariffs/tariff_screens.h"

namespace dorvik::desktop {

// The common path of the pickers: dock the list, load it, place the cursor, show the dialog and
// read the chosen row. The frame must arrive fully configured, and the callers do not touch it
// again afterwards. A result of 0 covers a failed load, an empty list and a cancelled dialog
// alike, so callers cannot tell these apart.
long long TDM::RunPicker(ListFrame* frame, const PickerLayout& picker, long long preselect) {
    TFormClear host;
    host.dock(frame);
    if (!frame->Refresh()) return 0;
    // The cursor can be placed only once Refresh has brought the rows. A preselect of 0 means
    // none, so a row whose key is 0 cannot be preselected.
    if (preselect) frame->locate(preselect);
    // Decided before the dialog is shown: a list that must not open empty ends here, with a
    // message when the picker supplies one and silently otherwise.
    if (!picker.openWhenEmpty && frame->model->recordset().empty()) {
        if (!picker.emptyMessage.isEmpty())
            UiService().message(nullptr, picker.caption, picker.emptyMessage, Ui::Info, Ui::Ok);
        return 0;
    }
    host.setWindowTitle(picker.caption);
    // A width of 0 or less keeps the host's own size. The height stays as it was in either case.
    if (picker.width > 0) host.resize(picker.width, host.height());
    host.cancelDisabled = picker.cancelDisabled;
    frame->MainGrid->setFocus();
    const int result = UiService().exec(host);
    // An accepted dialog over an empty list also counts as no choice, since there is no current
    // row to read. This matters for pickers that do open when empty.
    if (result != QDialog::Accepted || frame->model->recordset().empty()) return 0;
    // Runs after acceptance and while the host and its list still exist, so a picker can copy
    // further columns of the current row. It is skipped on cancel, which leaves the caller's
    // output as it was prepared.
    if (picker.onPicked) picker.onPicked(*frame);
    return frame->currentValue(picker.resultColumn).asInt();
}

namespace {

// A picker's list in pick mode: write actions off, the picker's condition applied.
ListFrame* Prepared(ListFrame* f, const QString& condition) {
    // Both members are set ahead of applyRights and loadGridLayout, so those calls already find
    // the list in its final mode.
    f->readOnly = true;
    f->extraCondition = condition;
    f->applyRights();
    f->loadGridLayout();
    return f;
}

}  // namespace

std::int32_t TDM::PickDriver(const QString& condition) {
    auto* f = new TFrameDrivers(nullptr);
    f->PickMode = true;
    f->readOnly = true;
    // The mode flags and the condition go in before InitFrame, so whatever it builds from them
    // starts with the final values. The other pickers keep the same order.
    f->ConditionText = condition;
    f->InitFrame(false);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите водителя из списка"), 0, true}));
}

std::int32_t TDM::PickVIP(const QString& condition) {
    auto* f = new TFrameVIP(nullptr);
    f->readOnly = true;
    f->extraCondition = condition;
    f->InitFrame();
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("VIP клиенты")}));
}

// Opens the list only when there is something to choose. No phone gives an empty string, a single
// phone is returned at once, and two or more bring up the dialog.
QString TDM::PickDriverPhone(std::int32_t driver) {
    auto* f = new TFramePhoneList(nullptr);
    f->readOnly = true;
    f->ownerKind = QStringLiteral("Driver");
    f->ownerKey = driver;
    f->InitFrame(false);
    // Read before RunPicker has refreshed anything, so this relies on InitFrame having loaded the
    // driver's phones.
    const db::Recordset& rs = f->model->recordset();
    if (rs.recordCount() <= 1) {
        const QString number = rs.empty() ? QString() : QString::fromStdString(f->valueAt(0, "NUMTEL").asText());
        // This path does not reach RunPicker and the frame has no parent, so it is deleted here.
        // The number was copied out of the row first.
        delete f;
        return number;
    }
    QString number;
    PickerLayout picker{QStringLiteral("Выберите телефон водителя из списка"), 0, true};
    // Capturing the local by reference is sound because RunPicker runs the dialog to its end
    // before returning. The key it returns is ignored; on cancel the number stays empty.
    picker.onPicked = [&number](const ListFrame& l) { number = QString::fromStdString(l.currentValue("NUMTEL").asText()); };
    RunPicker(f, picker);
    return number;
}

std::int32_t TDM::PickUser(const QString& condition) {
    auto* f = new TFrameUsers(nullptr);
    f->extraCondition = condition;
    f->InitFrame(true);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите сотрудника из списка"), 0, true}));
}

std::int32_t TDM::PickTransportType(std::int32_t preselect) {
    auto* f = new TFrameTransportType(nullptr);
    f->readOnly = true;
    // The preselected key is used twice: InitFrame receives it here, and RunPicker moves the
    // cursor to it after the refresh.
    f->InitFrame(preselect);
    return static_cast<std::int32_t>(
        RunPicker(f, {QStringLiteral("Выберите тип транспортного средства из списка")}, preselect));
}

std::int32_t TDM::PickRate(std::int32_t preselect, std::int32_t taxiService) {
    auto* f = new TFrameRates(nullptr);
    f->readOnly = true;
    f->InitFrame(preselect, taxiService);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите тариф из списка")}, preselect));
}

std::int32_t TDM::PickOrderSrc() {
    auto* f = new TFrameOrderSrc(nullptr);
    // A fragment that continues an existing WHERE, hence the leading AND. It leaves the enabled
    // sources that have no row in OrderSrcLPSrcLink.
    f->pickFilter = QStringLiteral(" AND OS.isEnabled=1 AND OS.UniKey NOT IN (SELECT OrderSrc FROM OrderSrcLPSrcLink)");
    f->InitFrame(0, true);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите источник поступления заказов из списка")}));
}

std::int32_t TDM::PickTaxiService(std::int32_t current) {
    // The current service stays choosable even when it is no longer enabled.
    QString condition = QStringLiteral(" AND (isEnabled=1");
    // With current 7 the text becomes " AND (isEnabled=1 OR UniKey=7)", with 0 it is " AND
    // (isEnabled=1)". The brackets keep the OR from loosening the conditions that stand before it.
    if (current) condition += QStringLiteral(" OR UniKey=") + QString::number(current);
    condition += QLatin1Char(')');
    auto* f = new TFrameLPSrc(nullptr);
    f->readOnly = true;
    f->extraCondition = condition;
    f->InitFrame(0, current);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите службу такси из списка")}, current));
}

std::int32_t TDM::PickGeoRegion(std::int32_t preselect) { return PickGeoRegion(0, preselect); }

std::int32_t TDM::PickGeoRegion(std::int32_t taxiService, std::int32_t preselect) {
    PickerLayout picker{QStringLiteral("Список") + QLatin1Char(' ') + QString::fromStdString(Server().GlobalRegionName), 1000};
    picker.openWhenEmpty = false;
    auto* f = new TFrameGeoRegions(nullptr);
    f->readOnly = true;
    // The condition depends on the preselected region as well as on the taxi service, so both are
    // passed. InitFrame is not called for this list; its rows come with the Refresh in RunPicker.
    f->extraCondition = GeoRegionCondition(taxiService, preselect);
    f->applyRights();
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

std::int32_t TDM::PickZakazExitType(std::int32_t preselect, bool onlyFailed) {
    auto* f = new TFrameZakazExitType(nullptr);
    f->readOnly = true;
    f->InitFrame(0, onlyFailed);
    PickerLayout picker{QStringLiteral("виды завершения заказов ..."), 640};
    picker.openWhenEmpty = false;
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

std::int32_t TDM::PickLegalPerson(const QString& condition, bool ownOnly, std::int32_t preselect) {
    PickerLayout picker{QStringLiteral("Перечень контрагентов"), 1024};
    picker.openWhenEmpty = false;
    picker.emptyMessage = QStringLiteral("Не найдено ни одной организации.");
    auto* f = new TFrameLegalPerson(nullptr);
    f->PickMode = true;
    // The pieces are simply joined, so a non-empty condition must bring its own leading AND, as
    // the own-organisation part does, and may refer to the table as LP.
    f->FilterText = condition + (ownOnly ? QStringLiteral(" AND LP.IsOwnOrg=1") : QString());
    f->InitFrame();
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

std::int32_t TDM::PickContract(std::int32_t legalPerson) {
    auto* f = new TFrameContracts(nullptr);
    f->PickMode = true;
    f->readOnly = true;
    f->InitFrame(legalPerson);
    return static_cast<std::int32_t>(RunPicker(f, {QStringLiteral("Выберите договор для проведения операции")}));
}

void TDM::PickFine(TFine& fine) {
    // Stays empty when the user cancels, because the fields are filled in onPicked alone.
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

void TDM::PickAdditionalService(std::int32_t preselect, TAdditionalService& service) {
    // Cancelling or an empty list leaves ServiceKey at 0. A choice fills the name, key, price and
    // percentage; the row key, order key and flags keep their defaults.
    service = TAdditionalService{};
    PickerLayout picker{QStringLiteral("Список дополнительных услуг"), 1000};
    picker.openWhenEmpty = false;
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

std::int32_t TDM::PickTimeToClient() {
    auto* f = new TFrameTimeToClient(nullptr);
    f->InitFrame(true);
    PickerLayout picker{QStringLiteral("Выберите время подачи из списка")};
    // The caller gets the time itself and not the row's key, so a row holding 0 would look the
    // same as a cancelled choice.
    picker.resultColumn = "TimeToClient";
    return static_cast<std::int32_t>(RunPicker(f, picker));
}

std::int32_t TDM::PickZembaCity(std::int32_t preselect) {
    PickerLayout picker{QStringLiteral("Перечень городов на бирже"), 1024};
    picker.openWhenEmpty = false;
    picker.emptyMessage = QStringLiteral("Не найдено ни одного города, проведите синхронизацию с сервером биржи.");
    // The result is the city's CityId, not the key of its row in the list.
    picker.resultColumn = "CityId";
    auto* f = new TFrameZembaCity(nullptr);
    f->InitFrame();
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

std::int32_t TDM::PickCashInType(std::int32_t kind) {
    PickerLayout picker{QStringLiteral("Типы и настройки операций"), 640};
    picker.openWhenEmpty = false;
    auto* f = new TFrameCashInT(nullptr);
    f->isPicker = true;
    f->InitFrame(kind);
    return static_cast<std::int32_t>(RunPicker(f, picker));
}

int TDM::ShowDriverCardLog(std::int32_t driver) {
    ListFrame* f = Prepared(NewPickFrame(PickList::DriverCardLog, nullptr), QString());
    // The driver is captured by value because the frame calls this later, when it loads. It must
    // be set before RunPicker, whose Refresh fetches the rows.
    f->filterParams = [driver](db::Call& c) { c.set("@Driver", db::Value(driver)); };
    PickerLayout picker{QStringLiteral("История изменения карточки водителя"), 1024};
    picker.openWhenEmpty = false;
    picker.emptyMessage = QStringLiteral("Не найдено ни одной записи.");
    // The list is for viewing, so the picked key is dropped and the method returns 0 whatever the
    // user does.
    RunPicker(f, picker);
    return 0;
}

}  // namespace dorvik::desktop
