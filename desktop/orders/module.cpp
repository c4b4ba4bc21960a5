/*
 * Connects the order screens to the main window and to the core. Each wired command creates a
 * frame on the window's work panel, while the queue is rebuilt or removed by a checkable action
 * and is reached through the window's frameTaxiRating pointer, which the map follower and the
 * driver signal test before use. The Pick functions run similar list frames as modal choices and
 * return a number. InstallOrdersModule registers the screen builders and fills the core's hooks,
 * through which lower modules call the orders.
 */
#include "desktop/orders/module.h"

#include <QAction>
#include <QLayout>
#include <QPointer>
#include <QTableView>

#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/core/startup/order_hooks.h"
#include "desktop/core/startup/registry.h"
#include "desktop/orders/consoles/console_dm.h"
#include "desktop/orders/consoles/console_screens.h"
#include "desktop/orders/exchange/exchange_screens.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/orders/lists/order_lists.h"
#include "desktop/orders/offers.h"
#include "desktop/orders/queue/taxi_rating.h"
#include "desktop/orders/states/zakaz_place.h"

namespace dorvik::desktop {

namespace {

// The small order reference lists in the work panel, and the queue in the right panel.
void RegisterOrderListScreens(TMainForm& main) {
    TMainForm* m = &main;
    // The handlers copy the pointer m because they run long after this function has returned.
    m->wire("ZakazExitType", [m] {
        auto* f = new TFrameZakazExitType(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(0, false); });
        m->frameZakazExitType = f;
        // The window keeps a bare pointer to this frame, so it is cleared when the frame is
        // destroyed rather than left dangling.
        QObject::connect(f, &QObject::destroyed, m, [m] { m->frameZakazExitType = nullptr; });
    });
    m->wire("OrderSrc", [m] {
        auto* f = new TFrameOrderSrc(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(0); });
    });
    m->wire("TimeToClient", [m] {
        auto* f = new TFrameTimeToClient(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(false); });
    });
    m->wire("OrderModuleType", [m] {
        auto* f = new TFrameOrderModuleType(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    m->wire("ZakazPlaces", [m] {
        auto* f = new TFrameZakazPlace(m->Panel2);
        m->ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    QAction* rating = m->findAction(QStringLiteral("TaxiRating"));
    QObject::connect(rating, &QAction::triggered, m, [m, rating] {
        // The old queue is deleted whether the action was switched on or off, so there is one
        // queue at most. Deleting a null pointer does nothing.
        delete m->frameTaxiRating;
        m->frameTaxiRating = nullptr;
        if (!rating->isChecked())
            return;
        m->frameTaxiRating = new TFrameTaxiRating(m->PanelRight);
        // The frame is initialised before it is shown, so its first refresh cannot widen the
        // panel; a later one does that once the frame is visible.
        m->frameTaxiRating->InitFrame();
        m->PanelRight->layout()->addWidget(m->frameTaxiRating);
        m->frameTaxiRating->show();
    });
    // A city chosen on the map filters the queue; it is not sent back to the map.
    SetMapCityFollower([window = QPointer<TMainForm>(m)](int region) {
        // QPointer turns null when the window is destroyed, so a late call from the map does
        // nothing. It also does nothing while the queue is closed.
        if (window && window->frameTaxiRating)
            window->frameTaxiRating->SetGeoRegion(region);
    });
    QObject::connect(m, &TMainForm::driverChanged, m, [m] {
        if (m->frameTaxiRating)
            m->frameTaxiRating->Refresh();
    });
}

}  // namespace

std::int32_t PickOrderSrc() {
    auto* f = new TFrameOrderSrc(nullptr);
    // Offers enabled sources that have no row in OrderSrcLPSrcLink.
    f->pickFilter =
        QStringLiteral(" AND OS.isEnabled=1 AND OS.UniKey NOT IN (SELECT OrderSrc FROM OrderSrcLPSrcLink)");
    f->InitFrame(0, true);
    return static_cast<std::int32_t>(
        RunPicker(f, {QStringLiteral("Выберите источник поступления заказов из списка")}));
}

std::int32_t PickZakazExitType(std::int32_t preselect, bool onlyFailed) {
    auto* f = new TFrameZakazExitType(nullptr);
    f->readOnly = true;
    f->InitFrame(0, onlyFailed);
    PickerLayout picker{QStringLiteral("виды завершения заказов ..."), 640};
    picker.openWhenEmpty = false;
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

std::int32_t PickTimeToClient() {
    auto* f = new TFrameTimeToClient(nullptr);
    f->InitFrame(true);
    PickerLayout picker{QStringLiteral("Выберите время подачи из списка")};
    // The result is read from the TimeToClient column instead of the row's key, so the caller gets
    // the minutes themselves.
    picker.resultColumn = "TimeToClient";
    return static_cast<std::int32_t>(RunPicker(f, picker));
}

std::int32_t PickZembaCity(std::int32_t preselect) {
    PickerLayout picker{QStringLiteral("Перечень городов на бирже"), 1024};
    picker.openWhenEmpty = false;
    picker.emptyMessage =
        QStringLiteral("Не найдено ни одного города, проведите синхронизацию с сервером биржи.");
    picker.resultColumn = "CityId";
    auto* f = new TFrameZembaCity(nullptr);
    f->InitFrame();
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

void InstallOrdersModule() {
    AddScreens(&RegisterOrderListScreens);
    AddScreens(&RegisterConsoleScreens);
    AddScreens(&RegisterExchangeScreens);
    // Taken by reference so that the assignments reach the shared hooks and not a local copy.
    OrderHooks& hooks = OrdersHook();
    hooks.AddNewZakaz = &AddNewZakaz;
    hooks.EditZakaz = &EditZakaz;
    hooks.ShowOrdersOfPhone = &ShowOrdersOfPhone;
    hooks.PickOrderSrc = &PickOrderSrc;
    hooks.PickZakazExitType = &PickZakazExitType;
    hooks.PickZembaCity = &PickZembaCity;
}

}  // namespace dorvik::desktop
