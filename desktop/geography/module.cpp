/*
 * Lets other modules choose a region through a modal list and hooks the geography screens into
 * application startup.
 */
#include "desktop/geography/module.h"

#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/registry.h"
#include "desktop/geography/geo_regions.h"
#include "desktop/geography/offers.h"
#include "desktop/geography/register.h"

namespace dorvik::desktop {

std::int32_t PickGeoRegion(std::int32_t taxiService, std::int32_t preselect) {
    PickerLayout picker{
        QStringLiteral("Список") + QLatin1Char(' ') + QString::fromStdString(Server().GlobalRegionName),
        1000};
    picker.openWhenEmpty = false;
    auto* f = new TFrameGeoRegions(nullptr);
    // The read-only flag precedes applyRights, and the condition is set before RunPicker, so the
    // picker starts with both in place.
    f->readOnly = true;
    f->extraCondition = GeoRegionCondition(taxiService, preselect);
    f->applyRights();
    return static_cast<std::int32_t>(RunPicker(f, picker, preselect));
}

void InstallGeographyModule() {
    // Hands over the function's address; the screens are wired when it is called with a main form.
    AddScreens(&RegisterGeographyScreens);
}

}  // namespace dorvik::desktop
