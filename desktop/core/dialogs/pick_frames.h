// Lists of other subjects as the pickers show them: a short declaration of each list
// (procedure, list code, columns, order) until the subject's own screen takes its place.
#pragma once

#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

enum class PickList {
    Drivers,
    Users,
    TransportTypes,
    Rates,
    TaxiServices,
    GeoRegions,
    Fines,
    OtherServices,
    Cars,
    DriverCardLog
};

ListFrame* NewPickFrame(PickList list, QWidget* parent);

}  // namespace dorvik::desktop
