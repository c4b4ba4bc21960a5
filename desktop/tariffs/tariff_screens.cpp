// The navigation actions of the tariff screens (and, through this file, the screens' meta objects).
#include <QAction>
#include <QTableView>
#include <type_traits>

#include "desktop/core/map/k_map.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/tariffs/tariff_screens.h"

namespace dorvik::desktop {

namespace {

// A screen docked into the work panel; lists take the focus on their grid.
template <typename Frame>
void Open(TMainForm& form, const std::function<void(Frame&)>& init) {
    auto* frame = new Frame(form.Panel2);
    form.ShowInWorkPanel(frame, [frame, init] { init(*frame); });
}

void Add(TMainForm& form, const QString& name, const QString& caption, const QString& logName, std::function<void()> handler) {
    form.WireAction(name, caption, logName, std::move(handler));
}

}  // namespace

void RegisterTariffScreens(TMainForm& form) {
    TMainForm* f = &form;
    Add(form, QStringLiteral("Rates"), QStringLiteral("Тарифы"), QStringLiteral("TMainForm.Rates:"),
        [f] { Open<TFrameRates>(*f, [](TFrameRates& r) { r.InitFrame(0, 0); }); });
    Add(form, QStringLiteral("OtherServices"), QStringLiteral("Дополнительные услуги"), QStringLiteral("TMainForm.OtherServices:"),
        [f] { Open<TFrameOtherServices>(*f, [](TFrameOtherServices& r) { r.InitFrame(); }); });
    Add(form, QStringLiteral("TransportType"), QStringLiteral("Типы транспортных средств"),
        QStringLiteral("TMainForm.TransportType:"),
        [f] { Open<TFrameTransportType>(*f, [](TFrameTransportType& r) { r.InitFrame(0); }); });
    Add(form, QStringLiteral("DriverTaksaGroup"), QStringLiteral("Комплексные тарифы водителей"),
        QStringLiteral("TMainForm.FrameDriverTaksaGroup:"),
        [f] { Open<TFrameDriverTaksaGroup>(*f, [](TFrameDriverTaksaGroup& r) { r.InitFrame(false); }); });
    Add(form, QStringLiteral("GeoTaxi"), QStringLiteral("Где машины"), QStringLiteral("TMainForm.GeoTaxi:"),
        [f] { Open<TFrameGeoRegion>(*f, [](TFrameGeoRegion&) {}); });
}

}  // namespace dorvik::desktop
