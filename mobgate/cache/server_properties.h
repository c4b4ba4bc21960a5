// The drivers' server's copy of the settings row PROPERTIES.
#pragma once

#include <string>
#include <vector>

#include "mobgate/cache/reload_step.h"

namespace dorvik::db {
class Recordset;
}

namespace mobgate {

// X(type, field, value when NULL). A value of KEEP means the column has no default: a
// NULL (or a column an older database lacks) keeps what the field held.
#define MOBGATE_PROPERTIES_FIELDS(X, KEEP)       \
    X(bool, isLoadDriversFromTask, KEEP)         \
    X(int, JNewZakazSend, KEEP)                  \
    X(int, JDistribution, KEEP)                  \
    X(bool, JSendPhone, KEEP)                    \
    X(bool, JSendPhoneRobot, KEEP)               \
    X(bool, isRobotDriverToOperator, false)      \
    X(bool, isRobotClientToOperator, false)      \
    X(bool, isRobotClientToDriver, false)        \
    X(bool, JSendPhoneComment, KEEP)             \
    X(bool, JShowPrice, KEEP)                    \
    X(bool, IsKmHourPay, KEEP)                   \
    X(bool, JisUniAcc, false)                    \
    X(bool, JShowVIPFIO, KEEP)                   \
    X(bool, JPredvZakaz, KEEP)                   \
    X(int, JFreeZakaz, KEEP)                     \
    X(int, JParkType, KEEP)                      \
    X(bool, JCloseOtkaz, KEEP)                   \
    X(bool, JShowCar, KEEP)                      \
    X(bool, JGetTimeToClient, KEEP)              \
    X(bool, JSendMsg, KEEP)                      \
    X(bool, JShowPrevZakaz, KEEP)                \
    X(bool, JShowNewZone, false)                 \
    X(bool, JShowNewComment, false)              \
    X(bool, JShowNewLPSrc, false)                \
    X(bool, JShowNewRateName, false)             \
    X(bool, JFreeShowZone, false)                \
    X(bool, JFreeShowRateName, KEEP)             \
    X(bool, JFreeShowLPSrc, false)               \
    X(int, JClientMainWindow, 0)                 \
    X(int, VOvorezURL, 0)                        \
    X(std::string, VOvorezURLStr, "")            \
    X(std::string, VOvorezAddressRes, "")        \
    X(int, VOvorezPortRes, 4999)                 \
    X(int, VOvorezAndroidURL, 0)                 \
    X(bool, VOvorezAndroidURLindividual, false)  \
    X(std::string, VOvorezAndroidURLStr, "")     \
    X(std::string, VOvorezAndroidApkVer, "")     \
    X(std::string, VOVOREZS_UPDATE_URL, "")      \
    X(bool, JShowBalance, KEEP)                  \
    X(bool, JShowRating, KEEP)                   \
    X(bool, JShowQueueNum, KEEP)                 \
    X(bool, JShowComment, KEEP)                  \
    X(bool, JSetFree, KEEP)                      \
    X(int, JToEndQueue, KEEP)                    \
    X(int, JToEndQueueMissed, KEEP)              \
    X(bool, JSetPlace, KEEP)                     \
    X(bool, JOtkazOtZakaza, KEEP)                \
    X(bool, JShowHourZakaz, KEEP)                \
    X(bool, JShowKmZakaz, KEEP)                  \
    X(bool, JFreeShowDiscount, false)            \
    X(bool, JShowDiscount, false)                \
    X(bool, JCheckAcceptZakaz, KEEP)             \
    X(int, JSendAlert, KEEP)                     \
    X(bool, JShowDriverOnlyJava, KEEP)           \
    X(bool, JShowDriverOnlyFree, KEEP)           \
    X(bool, JShowCarsOnlyCarType, KEEP)          \
    X(bool, JFreeShowPrice, KEEP)                \
    X(bool, JFreeShowPayType, KEEP)              \
    X(bool, JFreeShowAddressTo, KEEP)            \
    X(bool, JShowPredvList, false)               \
    X(bool, JShowAddressFrom, false)             \
    X(bool, JToEndQueueChangeZone, false)        \
    X(bool, JFreeShowAddressFrom, false)         \
    X(bool, JShowNewToAll, false)                \
    X(bool, JFreeShowDateCreate, true)           \
    X(bool, JShowNewClearing, true)              \
    X(bool, JShowNewPredv, true)                 \
    X(bool, JFreeShowComment, false)             \
    X(bool, JShowCarsCount, false)               \
    X(bool, JFreeShowZoneTo, false)              \
    X(bool, JShowNewZoneTo, false)               \
    X(int, WEBDriverConfirmTimer, 0)             \
    X(bool, VOvorezVersion, false)               \
    X(std::string, VOvorezVersionStr, "")        \
    X(bool, JJournalLogin, false)                \
    X(bool, JJournalRefuse, false)               \
    X(bool, JJournalSkip, false)                 \
    X(bool, JJournalSkipActive, false)           \
    X(bool, JJournalGetFree, false)              \
    X(bool, JJournalGetNew, false)               \
    X(bool, JJournalChangeZone, false)           \
    X(int, JSaveGPSPeriod, 10)                   \
    X(bool, JGPSisFilterEnabled, true)           \
    X(int, JGPSMaxSpeed, 250)                    \
    X(int, JGPSMinSpeed, 3)                      \
    X(int, JGPSMaxMeters, 200)                   \
    X(bool, GPSAutoSetZone, false)               \
    X(bool, JGPSSaveToBD, false)                 \
    X(int, JGPSAutoAlign, 0)                     \
    X(bool, JisGPSManualSet, false)              \
    X(std::string, NationalCurrencyStr, "")      \
    X(std::string, JDistributionLimitStr, "")    \
    X(std::string, JPwdProp, "")                 \
    X(int, JPortPhotoServer, 4988)               \
    X(bool, JUsePwdProp, false)                  \
    X(bool, JAutoMsgGetDrv, true)                \
    X(bool, JAutoMsgTimeOut, true)               \
    X(bool, JAutoMsgOrderRemove, true)           \
    X(bool, JAutoMsgAutoAssign, true)            \
    X(bool, JAutoMsgToDistribution, true)        \
    X(bool, JAutoMsgOrderRemoved, true)          \
    X(bool, JAutoMsgPassOrder, true)             \
    X(int, JWaitNewSend, 0)                      \
    X(std::string, JDispPhone, "")               \
    X(bool, WEBDriverPhoneView, true)            \
    X(bool, WEBDriverFIOView, true)              \
    X(bool, IsSingleCity, true)                  \
    X(std::string, PhoneInternationalPrefix, "") \
    X(std::string, PhoneFederalPrefix, "")       \
    X(int, NumPhoneDigitsInternational, 0)       \
    X(int, NumPhoneDigitsFederal, 0)             \
    X(int, DRIVERSVIEW, 0)                       \
    X(bool, WEBDriverPhotoView, true)            \
    X(int, WEB_TCP_PORT, 0)                      \
    X(bool, WEB_PROMO_CODE, false)               \
    X(int, WEB_CALC_PRICE_TYPE, 0)               \
    X(std::string, SINGLE_CITY_NAME, "")         \
    X(bool, WEBRequirementsAllow, false)         \
    X(int, WEBCodeInterval, 60)                  \
    X(int, WEBCodeDayLimit, 5)                   \
    X(int, WEBCodeAddressLimit, 10)              \
    X(int, WEBAuthAttempts, 5)                   \
    X(int, WEBAuthAddressAttempts, 20)           \
    X(int, WEBAuthLockTime, 300)                 \
    X(int, WEBRoutePriceLimit, 30)               \
    X(int, WEBMaxConnections, 0)                 \
    X(int, WEBAddressConnections, 20)            \
    X(int, WEBPinFailureLimit, 100)

// The modes some numbers of the row choose between, named as the settings screen offers
// them; a number none of them names keeps the meaning each reader gives it.
namespace ParkType {  // JParkType: what a driver's place in a queue is
enum Mode : int { Zone = 0, GeoRegion = 1 };
}
namespace NewOrderNotice {  // JClientMainWindow: how drivers learn of new orders
enum Mode : int { DialogAndFreeList = 0, FreeListOnly = 1 };
}
namespace DriverSort {  // JDistribution: in which order drivers are offered an order
enum Mode : int { Queue = 0, FewestRecentOrders = 1, Balance = 2, Rating = 3, RatingThenQueue = 4 };
}
namespace FreeOrders {  // JFreeZakaz: who sees the free orders (with Nobody, those without a zone
                        // still reach every free driver)
enum Mode : int { Nobody = 0, AllFree = 1, InZone = 2, InGeoRegion = 3 };
}
namespace NoZoneOrder {  // JNewZakazSend: where an order whose street has no zone goes
enum Mode : int { ToSearch = 0, ToNobody = 1 };
}
namespace AlertTo {  // JSendAlert: who hears a driver's alarm besides the operator
enum Mode : int { OperatorOnly = 0, AllDrivers = 1, Zone = 2, GeoRegion = 3 };
}
namespace UpdateSource {  // VOvorezURL, VOvorezAndroidURL: where an application updates from
enum Mode : int { Maker = 0, OwnUrl = 1 };
}
namespace DriversOnMap {  // DRIVERSVIEW: the drivers a passenger's map shows
enum Mode : int { None = 0, All = 1, FreeOnly = 2 };
}
namespace PassengerPrice {  // WEB_CALC_PRICE_TYPE: the price a passenger may ask before ordering
enum Mode : int { None = 0, ByHouseRanges = 1, ByHouseList = 2, ByRoute = 3 };
}

struct ServerProperties {
#define MOBGATE_DECLARE(type, name, def) type name{};
    MOBGATE_PROPERTIES_FIELDS(MOBGATE_DECLARE, 0)
#undef MOBGATE_DECLARE
};

// Overwrites the record from the current row (NULL rules above); a number out of its bounds
// is left as it was and told in `problems` when given.
void ReadServerProperties(const dorvik::db::Recordset& row, ServerProperties& p,
                          std::vector<std::string>* problems = nullptr);

// Loads the row into the record; true when the query ran (also when the table is empty).
// Sets the SQL layer's ready event on success. A number outside its bounds (a port past
// 65535, a count below 0, a value past 32 bits) is not taken: the field keeps what it held,
// and the load's problems tell it.
bool GetServerPropertiesFromDataBase(ServerProperties& p);
// The same, read apart from its apply (which writes `p`).
ReloadStep ServerPropertiesStep(ServerProperties& p);

// What the row last read holds that does not fit, one text a column: "WEB_TCP_PORT=87716
// (PROPERTIES) must be a whole number from 0 to 65535". The start refuses to go on with
// any; a later load logs each once, when it first appears. Empty while every number fits.
// `problems` of ReadServerProperties gets the same texts.
const std::vector<std::string>& ServerPropertiesProblems();

}  // namespace mobgate
