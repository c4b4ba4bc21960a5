// A list of one driver's rows: the list call names the driver, the frame is started with
// the driver's key.
#pragma once

#include <vector>

#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

class DriverListFrame : public ListFrame {
    Q_OBJECT
  public:
    // name: the frame's class name ("TFrameDriverRatingJournal").
    DriverListFrame(QWidget* parent, const QString& name, const char* procedure, int listCode,
                    std::vector<GridColumn> columns);
    void InitFrame(long long driver);
    long long driverKey = 0;
};

}  // namespace dorvik::desktop
