/*
 * Connects four navigation actions of the main window to their screens: the region list opens
 * inside the work panel, the others as modal dialogs.
 */
#include "desktop/geography/register.h"

#include <QAction>
#include <QLayout>
#include <QTableView>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/geography/export_data.h"
#include "desktop/geography/geo_regions.h"
#include "desktop/geography/streets.h"
#include "desktop/geography/zones.h"

namespace dorvik::desktop {

namespace {

// The dialog lives on the stack, so it is destroyed when exec returns; its result is ignored.
template <class Dialog>
void RunModal(TMainForm& form) {
    Dialog d(&form);
    UiService().exec(d);
}

}  // namespace

void RegisterGeographyScreens(TMainForm& form) {
    form.wire("GeoRegions", [&form] {
        auto* f = new TFrameGeoRegions(form.Panel2);
        // The inner lambda copies the pointer f, as the local variable may be gone when it runs.
        form.ShowInWorkPanel(f, [f] { f->InitFrame(0, 0, false); });
    });
    form.wire("Zone", [&form] { RunModal<TFormZone>(form); });
    form.wire("Streets", [&form] { RunModal<TFormStreet>(form); });
    form.wire("ExportData", [&form] { RunModal<TFormExportData>(form); });
}

}  // namespace dorvik::desktop
