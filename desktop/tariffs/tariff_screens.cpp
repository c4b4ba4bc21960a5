// The navigation actions of the tariff screens (and, through this file, the screens' meta objects).
#include <QAction>
#include <QTableView>
#include <type_traits>

#include "desktop/core/base/k_map.h"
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

}  // namespace

void RegisterTariffScreens(TMainForm& form) {
    TMainForm* f = &form;
    form.wire("Rates", [f] { Open<TFrameRates>(*f, [](TFrameRates& r) { r.InitFrame(0, 0); }); });
    form.wire("OtherServices",
              [f] { Open<TFrameOtherServices>(*f, [](TFrameOtherServices& r) { r.InitFrame(); }); });
    form.wire("TransportType",
              [f] { Open<TFrameTransportType>(*f, [](TFrameTransportType& r) { r.InitFrame(0); }); });
    form.wire("DriverTaksaGroup", [f] {
        Open<TFrameDriverTaksaGroup>(*f, [](TFrameDriverTaksaGroup& r) { r.InitFrame(false); });
    });
    form.wire("GeoTaxi", [f] { Open<TFrameGeoRegion>(*f, [](TFrameGeoRegion&) {}); });
}

}  // namespace dorvik::desktop
