// What the drivers list searches by.
#pragma once

#include <QString>
#include <QVariant>

namespace dorvik::desktop {

// The driver search criteria kept by the drivers list between searches.
struct TFindDriver {
    QString FA, IM, OT, INN, NumTel;
    int TaxiNum = 0;
    int UniKey = 0;
    QVariant CarType, GeoRegion, ClientType;  // invalid: no choice
    int OnlineFilter = 0;                     // 0 all, 1 on line, 2 not on line
    int FreeFilter = 0;                       // 0 all, 1 free, 2 busy
    int WorkFilter = 0;                       // 0 all, 1 working, 2 dismissed
};

}  // namespace dorvik::desktop
