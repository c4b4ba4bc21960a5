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

// The caller's phone record: what the phone card knows about a number.
struct TPhoneRecord {
    bool isReadOnly = false;
    QString Phone;
    std::int32_t PhoneKey = 0;
    QString BlackListComment;
    std::int32_t CallCount = 0;
    std::int32_t RefusalCount = 0;
    bool isBlackList = false;
    std::int32_t PhoneType = 0;
    QString Word1;
    bool isAudioRobotEnabled = false;
    std::int32_t GeoRegionFrom = 0;
    QString StreetFrom;
    QString HouseFrom;
    double LatFrom = 0;
    double LonFrom = 0;
    std::int32_t GeoRegionTo = 0;
    QString StreetTo;
    QString HouseTo;
    double LatTo = 0;
    double LonTo = 0;
    QString ClientNames;
    QString OwnerKind;
    std::int32_t OwnerKey = 0;
    std::int32_t SaveResult = 0;
    std::int32_t ActiveZakazCount = 0;
    std::int32_t CardKey = 0;
    std::int32_t CardCount = 0;
};

// One tariff as the order card prices with it.
struct TRateRecord {
    std::int32_t UniKey = 0;
    db::DateTime TimeBegin{};
    db::DateTime TimeEnd{};
    bool TimeEnabled = false;
    double base_price = 0;
    db::Currency HourPrice{};
    db::Currency MinHourPrice{};
    db::Currency OneKmHourPrice{};
    db::Currency ZaezdPrice{};
    db::Currency BigZaezdPrice{};
    std::int32_t MaxKm = 0;
    db::Currency DefaultPrice{};
    std::int32_t MaxDiscountPercent = 0;
    bool isCreateComplexTrackAuto = false;
    bool hourpayDef = false;
    bool isKmEnabledDef = false;
    std::int32_t HourPayType = 0;
    bool isComplexEnabled = false;
    bool isClearing = false;
    std::int32_t ZAKAZ_TYPE = 0;
    QString RateName;
    bool isEnabled = false;
    db::Currency taxi_taksa{};
    std::int32_t TaksaType = 0;
    db::Currency taxi_calc{};
    float taxi_percent = 0;
    bool isAutoStartGPS = false;
    std::int32_t GPSLimitSpeedTo = 0;
    std::int32_t GPSLimitTimeTo = 0;
    std::int32_t GPSLimitSpeedFrom = 0;
    std::int32_t GPSLimitTimeFrom = 0;
    db::Currency StopPrice{};
    std::int32_t GPSNoSatTime = 0;
    std::int32_t OtherServiceCount = 0;
    bool isAddMinPrice = false;
    double KmIncluded = 0;
    std::int32_t TIMETOCLIENT = 0;
    std::int32_t PriceRoundType = 0;
    std::int32_t TaximeterStartZakazPlaceBegin = 0;
    bool isDiscountZeroPrice = false;
    db::Currency base_sum_add{};
    bool isTaximeter = false;
    db::Currency PriceLanding{};
    bool isCheckGPSExists = false;
    bool isDisableTaximeterByPrice = false;
    std::int32_t PriceRoundMethod = 0;
    bool isSetGeoTo = false;
    std::int32_t PriceRoundValue = 0;
    std::int32_t MinutesIncluded = 0;
};

// The date format of one grid column, read by the date cell painter.
struct TGridDatePattern {
    QString FieldName;           // upper case
    std::uint8_t Alignment = 0;  // 0 left, 1 right, 2 centre
    QString DatePattern;
};

// A client card as the look-up by number gives it.
struct TCardInfo {
    db::Currency ActiveBalance{};
    double Discount = 0;
    bool isEnabled = false;
    bool isHasCash = false;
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

// One recipient of a mass SMS; openers fill what they know (the drivers list all six).
struct AListPhones {
    QString Phone{}, FIO{}, Login{}, Password{}, UpdateURL{}, CallSign{};
};

}  // namespace dorvik::desktop
