#include "desktop/geography/register.h"

#include <QAction>
#include <QLayout>
#include <QTableView>

#include "desktop/core/data/ui.h"
#include "desktop/core/map/k_map.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/geography/export_data.h"
#include "desktop/geography/geo_regions.h"
#include "desktop/geography/streets.h"
#include "desktop/geography/zones.h"

namespace dorvik::desktop {

namespace {

void Add(TMainForm& form, const QString& name, const QString& caption, std::function<void()> handler) {
    form.WireAction(name, caption, QStringLiteral("TMainForm.") + name + QStringLiteral(":"), std::move(handler));
}

template <class Dialog>
void RunModal(TMainForm& form) {
    Dialog d(&form);
    UiService().exec(d);
}

}  // namespace

void RegisterGeographyScreens(TMainForm& form) {
    Add(form, QStringLiteral("GeoRegions"), QStringLiteral("Районы/города"), [&form] {
        auto* f = new TFrameGeoRegions(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(0, 0, false); });
    });
    Add(form, QStringLiteral("Zone"), QStringLiteral("Зоны города"), [&form] { RunModal<TFormZone>(form); });
    Add(form, QStringLiteral("Streets"), QStringLiteral("Улицы города"), [&form] { RunModal<TFormStreet>(form); });
    Add(form, QStringLiteral("ExportData"), QStringLiteral("Экспорт данных"), [&form] { RunModal<TFormExportData>(form); });
}

}  // namespace dorvik::desktop
