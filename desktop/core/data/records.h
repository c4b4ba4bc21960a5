// Small plain records passed by value between the screens.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

#include "platform/db/value.h"

namespace dorvik::desktop {

struct TFine {
    std::int32_t FineKey = 0;
    std::int32_t FineType = 0;
    QString FineName;
    QString DateCreate;
    QString Price;
    bool flag = false;
};

struct TAdditionalService {
    std::int32_t RowKey = 0;
    QString ServiceName;
    std::int32_t ZakazKey = 0;
    std::int32_t ServiceKey = 0;  // 0: nothing was chosen
    db::Currency Price{};
    double PercentPrice = 0;
    bool flag1 = false;
    bool flag2 = false;
};

struct TCarRequirement {
    std::int32_t RequireKey = 0;
    std::int32_t CarKey = 0;
    std::int32_t LinkKey = 0;
    QString RequireName;
    double Value = 0;
    double ValueTo = 0;
    db::DateTime DateCreate{};
    QString FIO;
    bool isRangeValue = false;
    bool isSelected = false;
};

struct TSMSPatternRecord {
    QString FromStreet;
    QString ToStreet;
    QString Price;
    QString GovNumber;
};

struct TAddressRecord {
    QString StreetFrom;
    std::int32_t StreetFromKey = 0;
    QString HouseFrom;
    QString StreetTo;
    QString HouseTo;
    std::int32_t GeoRegionFrom = 0;
    std::int32_t GeoRegionTo = 0;
    QString Comment;
    bool isPredv = false;
    db::DateTime PredvDateTime{};
    double LatFrom = 0, LonFrom = 0, LatTo = 0, LonTo = 0;
};

struct TFindDriver {
    QString FA, IM, OT;
    QString INN;
    QString NUMTEL;
    double TAXINUM = 0;
    QVariant ZAKAZ_TYPE, RegionFrom, DrvClientType;  // null when not chosen
    std::int32_t DRG1 = 0;
    std::int32_t DRG2 = 0;
    std::int32_t isWorking = 0;
};

struct TSoundsRecord {
    bool SoundNewSMSEnabled = false;
    QString SoundNewSMS;
    bool SoundNewSMSBeep = false;
    QString SIPRingInWaveFileName;
    QString SIPRingInWaveFileName2;
    QString SIPRingOutWaveFileName;
    QString SIPDisconnectFileName;
};

}  // namespace dorvik::desktop
