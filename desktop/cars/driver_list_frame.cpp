/*
 * Sets up a list frame for one driver's rows: the constructor takes the call and the columns, and
 * InitFrame stores the driver and loads.
 */
#include "desktop/cars/driver_list_frame.h"

#include <QTableView>

#include "platform/db/call.h"

namespace dorvik::desktop {

DriverListFrame::DriverListFrame(QWidget* parent, const QString& name, const char* proc, int code,
                                 std::vector<GridColumn> columns)
    : ListFrame(parent) {
    setObjectName(name.mid(1));
    logName = name;
    procedure = proc;
    listCode = code;
    model->setColumns(std::move(columns));
    model->applyWidths(MainGrid);
    // Reads the key when the filter runs, so InitFrame sets it before refreshing.
    filterParams = [this](db::Call& c) { c.set("@Driver", driverKey); };
}

void DriverListFrame::InitFrame(long long driver) {
    driverKey = driver;
    applyRights();
    Refresh();
}

}  // namespace dorvik::desktop
