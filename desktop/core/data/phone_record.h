// What the phone card knows about a caller's number.
#pragma once

#include <QString>
#include <cstdint>

namespace dorvik::desktop {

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

}  // namespace dorvik::desktop
