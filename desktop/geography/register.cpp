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
    auto* a = new QAction(caption, &form);
    a->setObjectName(name);
    QObject::connect(a, &QAction::triggered, &form, [name, handler] {
        LogLine(QStringLiteral("TMainForm.") + name + QStringLiteral(":") + QStringLiteral("выполнение"));
        handler();
    });
    form.MainActionList.push_back(a);
}

void Dock(TMainForm& form, QWidget* frame) {
    form.ClearWorkPanel();
    form.workFrame = frame;
    form.PutIntoWorkPanel(frame);
    frame->show();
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
        Dock(form, f);
        f->InitFrame(0, 0, false);
        f->MainGrid->setFocus();
    });
    Add(form, QStringLiteral("Zone"), QStringLiteral("Зоны города"), [&form] { RunModal<TFormZone>(form); });
    Add(form, QStringLiteral("Streets"), QStringLiteral("Улицы города"), [&form] { RunModal<TFormStreet>(form); });
    Add(form, QStringLiteral("ExportData"), QStringLiteral("Экспорт данных"), [&form] { RunModal<TFormExportData>(form); });
}

}  // namespace dorvik::desktop
