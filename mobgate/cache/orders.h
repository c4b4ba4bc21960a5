// The orders the drivers' server holds in memory, with the caches the distribution reads:
// order types, distribution circles, tariffs and car-type analogues.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/procedures/codes/ZakazPlace.h"
#include "platform/db/fwd.h"

namespace mobgate {

// Seconds of the layer's one clock (civil time), so tests step every timer of the
// distribution with the database's "now".
std::int64_t NowSecs();

// A date-time as an order row carries it: a value, no value (NULL) or one that could not
// be read. An unreadable date equals nothing, not even another unreadable one.
struct OrderDate {
    enum class State { Valid, Invalid, Null };
    State state = State::Valid;
    std::int64_t secs = 0;

    bool IsSet() const { return state == State::Valid && secs != 0; }
    friend bool operator==(const OrderDate& a, const OrderDate& b) {
        if (a.state == State::Invalid || b.state == State::Invalid)
            return false;
        if (a.state != b.state)
            return false;
        return a.state == State::Null || a.secs == b.secs;
    }
};

// A date column as read: NULL, a date, or a value that is no date.
OrderDate ReadDate(const dorvik::db::Value& v);

// "dd.mm.yy hh:mm" (and ":ss" when asked) of a date of an order; empty when it is not set.
std::string FormatOrderDate(const OrderDate& d, bool seconds = false);

// Keys of the drivers an order was offered to, in offer order, with a set beside them so
// the offer filter asks in constant time.
class OfferedList {
  public:
    void Add(int driver) {
        keys_.push_back(driver);
        ++counts_[driver];
    }
    bool Contains(int driver) const { return counts_.count(driver) != 0; }
    void RemoveAll(int driver);
    void Clear() {
        keys_.clear();
        counts_.clear();
    }
    const std::vector<int>& Keys() const { return keys_; }

  private:
    std::vector<int> keys_;
    std::unordered_map<int, int> counts_;
};

struct ZakazRecord {
    int UniKey = 0;
    int ModuleType = 0;
    int ZAKAZPLACE = 0;
    int Driver = 0;
    int ZAKAZ_TYPE = 0;
    int hourpay = 0;
    int TIMETOCLIENT = 0;
    int OTKAZCLIENTA = 0;
    int LOCKBAS = 0;
    int ZoneFrom = 0;
    int GeoRegion = 0;
    int KmBeginHourPay = 0;
    int KmEndHourPay = 0;
    int Rate = 0;
    int PREDV_MIN = 20;
    int OtherServiceCount = 0;
    double Debt = 0;
    double PriceFull = 0;
    double LatFrom = 0, LonFrom = 0, LatTo = 0, LonTo = 0;
    int Card = 0;
    double CardSum = 0;
    std::string CardNumber;
    double CardActiveBalance = 0;
    double CardDiscount = 0;
    bool CardisHasCash = false;
    OrderDate DateBeginHourPay, DateIn, DateBegin, DateTaxiWait, DateTaxiGo, DateEndHourPay, PREDV,
        PREDV_DATETIME, TimeToClientUpdate;
    bool isPredv = false;
    bool isClearing = false;
    bool isKmEnabled = false;
    bool isComplexEnabled = false;
    bool isTaximeter = false;
    std::string PLACE, Fines, Phone, NameGeoRegion, NAMEZONE, NameGeoRegionTo, NameZoneTo, StreetFrom,
        HouseFrom, StreetTo, HouseTo;
    std::string Price = "---";
    float PriceValue = 0;
    std::string FullTrace, VIPFIO, OrgName, TaxiName;
    int TaxiNameColor = 0;
    int LPSrc = 0;
    std::string DiscountString;
    bool isDiscount = false;
    bool isDiscountNS = false;
    float Discount = 0, DiscountPercent = 0, DiscountLimit = 0;

    // The distribution's own fields.
    std::int64_t IterationStart = 0;
    std::int64_t CircleStartTime = 0;
    bool isInCircle = false;
    bool isSeen = false;
    bool isChangedByServer = false;
    bool isReservationReminded = false;
    int RandomKey = 0;
    bool isReservationConfirmed = false;
    bool isPreiAnswered = false;
    int IterationCount = 0;
    OfferedList OfferedDrivers;
    int CircleNumber = 1;
    // Handed to the order exchange once at the end of its distribution.
    bool isPublished = false;
    // When a driver's take was asked of the exchange (seconds); 0 none waiting.
    std::int64_t ZembaRequestTime = 0;
    // The drivers were told once that the order is closed.
    bool isClosingTold = false;

    std::string OrderDetailJSON;
    int ZembaExchange = 0;
    bool isOwn = true;
    int ZembaKey = 0, ZembaCar = 0, ZembaAcceptor = 0, ZembaOrderState = 0, ZembaCarrierType = 0,
        ZembaCityFrom = 0, ZembaCityTo = 0;
};

// True when every field that matters to drivers is equal; street and house texts, zone
// and region names, fines, the pre-order timer and the distribution's fields do not count.
bool OrderRecordEquals(const ZakazRecord& cached, const ZakazRecord& loaded);
// Applies a loaded row to a cached order, keeping what the first load gave (module type,
// zone name, creation and start dates, service colour) and the distribution's fields.
void CopyOrderRecord(ZakazRecord& target, const ZakazRecord& source);
// The server moved this due pre-order into distribution (and marked it changed), and the row
// still shows it on its timer, due: the move is queued but not yet in the database (another
// program holding the write lock). The cache keeps the move and the mark, and the move is
// not queued again.
bool AwaitsServerPredvMove(const ZakazRecord& cached, const ZakazRecord& loaded);
// Reads the current row of an orders query (throws the layer's error on a bad value).
// `columns` starts empty for each result and keeps the column positions its first row found.
ZakazRecord ReadOrderRow(const dorvik::db::Recordset& rs, std::vector<int>& columns);

// The cached orders in one list (iterators stay valid while others come and go) with an
// index by key.
class OrdersList {
  public:
    using iterator = std::list<ZakazRecord>::iterator;
    ZakazRecord* Find(int key);
    ZakazRecord& Append(ZakazRecord r);
    iterator Erase(iterator it);
    void Erase(int key);
    iterator begin() { return list_.begin(); }
    iterator end() { return list_.end(); }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    void clear() {
        list_.clear();
        index_.clear();
    }
    template <class Less>
    void sort(Less less) {
        list_.sort(less);
    }

  private:
    std::list<ZakazRecord> list_;
    std::unordered_map<int, iterator> index_;
};

struct ZakazTypeRecord {
    int UniKey = 0;
    std::string ZAKAZ_TYPE;
    float GetFineOtkazSum = 0;
    int LimitValue = 0;
    bool JShowFreeZakazTC = false;
    int ClearZoneNoGPS = 0;
    int LimitPredv = 10;
    bool isOrderCreate = false;
    int OrderCreateRate = 0;
    int OrderCreatePlace = proc::ZakazPlace::WithClient;
    int OrderCreateSrc = 0;
    bool JShowTaximeterStart = true;
    bool JShowTaximeterStop = true;
    bool isMakePhoto = true;
    int PhotoNeedPhotoTime = 0;
    bool JShowEnterPIN = false;
    int LimitOrders = 1;
    int TaksaGroupCount = 0;
    int CellColor = 0;
    bool JToEndQueueOnlyMyParking = false;
    bool JToEndQueueOnlyMyParkingSkip = false;
    int PhotoNeedWarningInterval = 0;
    int PhotoNeedWarningTime = 0;
    bool JShowNewOrderMultiple = true;
    bool OrderCreateGetTo = true;
    int ColorFontTrace = 0;
    int JToEndQueueNewOrderDisconnect = 0;
};
ZakazTypeRecord ReadZakazTypeRow(const dorvik::db::Recordset& rs);

// Which drivers a circle offers an order to (JWhereDriver).
namespace WhereDriver {
enum Mode : int { Nobody = 0, Any = 1, SameZone = 2, SameGeoRegion = 3 };
}

struct ZakazDistributionRecord {
    bool JSendToZTAnalog = false;
    bool JExitEmpty = false;
    bool JChangeZakazPlace = false;
    int JChangeZakazPlaceKey = 0;
    bool JShowFreeZakazTC = false;
    int JNewDriverCount = 0;
    int JNewRepeat = 0;
    int JNewTime = 0;
    int JNewWaitTime = 0;
    int JWhereDriver = 0;
    bool JCheckZakazType = false;
    bool JRepeateNotify = false;
    bool JShowAsFree = false;
    bool JSendToZoneNear = false;
    bool JSendToGPSNear = false;
    bool isDriverAutoAssign = false;
    int RadiusGPS = 0;
    bool AddEqualRatingDrivers = false;
    bool JGPSAvailable = false;
    bool JSendToZTAnalogAdd = false;
    bool isZembaPublish = false;
    bool JUseAddressTo = false;
    int JNumCircle = 0;
    int ZAKAZ_TYPE = 0;
    int UniKey = 0;
};
ZakazDistributionRecord ReadDistributionRow(const dorvik::db::Recordset& rs);
// One circle of one minute, offered to one driver at a time, that ends in state 1: what an
// order type without circles of its own gets.
ZakazDistributionRecord DefaultDistribution();

// An order state (ZakazPlace) as the drivers and the passengers are shown it.
struct ZakazPlaceRecord {
    int ZPLACE = 0;
    std::string PLACE_NAME;
    bool ShowPrice = true;
    int TimerType = 0;
    bool isTaximeterEnabled = true;
    bool isGetGPSAddressFrom = false;
    bool isOfflineEnabled = false;
    int PredvInterval = 0;
    int OrderWEBState = 0;
    std::string WebStateName;
};

struct RateRecord {
    int UniKey = 0;
    bool isEnabled = false;
    std::string RateName = "===";
    float base_price = 0, HourPrice = 0, MinHourPrice = 0, OneKmHourPrice = 0, ZaezdPrice = 0,
          BigZaezdPrice = 0;
    int MaxKm = 0;
    float DefaultPrice = 0;
    int MaxDiscountPercent = 0;
    int OSCOUNT = 0;
    int OrderExitTypeCount = 0;
    float JMinPrice = 0;
    int OrderPlaceEnterKmBegin = 0;
    bool RecalcInterCity = false;
    bool isClearingShowPrice = true;
    bool isKmEnabledDef = true;
    bool isAddMinPrice = true;
    int PriceRoundType = 0, PriceRoundMethod = 0, PriceRoundValue = 0;
    bool isAutoStartGPS = false;
    int GPSLimitSpeedTo = 0, GPSLimitTimeTo = 0, GPSLimitSpeedFrom = 0, GPSLimitTimeFrom = 0;
    float StopPrice = 0, PriceLanding = 0, KmIncluded = 0;
    int GPSNoSatTime = 0;
    int TaximeterStartZakazPlaceBegin = proc::ZakazPlace::WithClient;
    bool isCheckGPSExists = true;
    int isTaximeterStartGPXCalcType = 3;
    int ClientRadiusTaximeterStart = 0;
    bool isEnterClientCard = false, isShowClientCard = false, isShowDiscount = false;
    bool isPredvWaitConfirm = false, isPredvTimerSetActive = false;
    int PredvWaitConfirm = 60;
    bool isWEB = true;
    std::string RateNameWEB, RateWEBComments;
    // The taximeter price rows as the drivers' application reads them; kept over a reload.
    std::string GPXR;
};
RateRecord ReadRateRow(const dorvik::db::Recordset& rs);

// What a car has of a requirement (a value range, or just the property), and what an order
// asks for.
struct CarRequirementRecord {
    int UniKey = 0;
    bool isRangeValue = false;
    int CarKey = 0;
    float ValueFrom = 0, ValueTo = 0;
};
struct OrderRequirementRecord {
    int CarRequirementKey = 0;
    int OrderKey = 0;
    float Value = 0;
};

// A place drivers queue at: a zone, or a geo region when queues go by region.
struct GeoPointRecord {
    int UniKey = 0;
    int KeyGeo = -1;
    std::string GeoName;
    double lat = 0, lon = 0, radius = 0;
};

}  // namespace mobgate
