// One order as the order card edits it: the row of `base` with everything written together
// with it (route, fines, services, requirements, PIN and contract, event dates).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/core/data/extra_service_record.h"
#include "desktop/core/data/fine_record.h"
#include "desktop/core/data/requirement_record.h"
#include "platform/db/currency.h"
#include "platform/db/datetime.h"

namespace dorvik::desktop {

// Longest route an order may carry.
inline constexpr int kMaxRoutePoints = 20;

// One point of a multi-point route, as the route editor holds it.
struct TComplexTrack {
    std::int32_t UniKey = 0;  // saved route row; 0 while not saved
    bool inUse = false;
    QString Street;              // object or street
    std::int32_t Zone = 0;       // read back, never written
    std::int32_t TrackType = 1;  // 0 none, 1 start, 2 leg, 3 stop-over, 4 big stop-over, 5 fixed, 6 end
    db::Currency Price{};
    QString MStreetbegin;
    QString MStreetEnd;
    QString House;
    double lat = 0;  // 0: not set
    double lon = 0;

    friend bool operator==(const TComplexTrack&, const TComplexTrack&) = default;
};

// The fine that takes the driver off the order; written with the order, not before it.
struct TDriverRemovalFine {
    std::int32_t Driver = 0;  // the driver taken off
    db::Currency Price{};
    QString Comment;  // "Штраф <name> за заказ №<key>"
};

struct TZakazRecord {
    // ---- the row, in the order the card reads it ----
    std::int32_t UniKey = 0;  // 0 while new
    std::int32_t OrderSrc = 0;
    std::int32_t LPSrc = 0;
    QString PLACE_NAME;         // name of the order state
    std::int32_t PIN = 0;       // current PIN code key
    std::int32_t Contract = 0;  // current contract key
    std::int32_t ZembaKey = 0;
    std::int32_t ZembaOrderState = 4;
    bool isOwn = true;
    std::int32_t OtkazClienta = 0;  // exit type; 0 writes NULL
    std::int32_t vip = 0;
    QString STREETFROM;
    std::int32_t StreetFromKey = 0;
    QString STREETTO;
    std::int32_t ZONEFROM = 0;
    std::int32_t GeoFrom = 0;
    std::int32_t ZONETO = 0;
    std::int32_t GeoTo = 0;
    double LatFrom = 0, LonFrom = 0, LatTo = 0, LonTo = 0;  // 0 writes NULL
    std::optional<db::DateTime> PREDV_DATETIME;
    db::Currency PRICE{};
    db::Currency ClearingPrice{};
    std::int32_t TIMETOCLIENT = 0;  // a negative value is written as 0
    std::int32_t PREDV_MIN = 20;
    QString PLACE;
    QString OTHER;
    std::int32_t TAXINUM = 0;
    QString HOUSEFROM;  // trimmed on write
    QString HOUSETO;
    std::int32_t ZakazPlace = 0;  // order state
    std::int32_t V_OPERATOR = 0;
    std::int32_t V_RADIST = 0;
    std::optional<db::DateTime> DateBegin;     // the driver accepted the order
    std::optional<db::DateTime> DateTaxiWait;  // the car arrived
    std::optional<db::DateTime> DateTaxiGo;    // the passenger boarded
    std::optional<db::DateTime> DateIn;        // creation; set by the database on insert
    std::optional<db::DateTime> LASTUPDATE;
    std::int32_t ZAKAZ_TYPE = 1;
    std::optional<db::DateTime> DateBeginHourPay;
    std::optional<db::DateTime> DateEndHourPay;
    double KmBeginHourPay = 0;
    double KmEndHourPay = 0;
    bool isKmEnabled = false;
    std::int32_t HourPayType = 0;
    bool isComplexEnabled = false;
    bool isAddMinPrice = false;
    std::int32_t DRIVER = 0;
    QString GOV_NUMBER;
    std::int32_t DriverCarType = 0;
    QString DriverFIO;
    db::Currency GetAddSum{};
    bool isPredv = false;
    bool isAutoFineEnabled = true;
    db::Currency PriceFull{};
    std::int32_t Rate = 0;
    bool isClearing = false;
    db::Currency Debt{};
    bool hourpay = false;
    bool isTaximeter = false;
    std::int32_t PhoneKey = 0;
    QString CLIENTTEL;  // stripped of "(", ")", "-" and blanks on write
    bool isDiscount = false;
    std::int32_t ModuleType = 0;
    db::Currency PreCalculatedPrice{};
    std::int32_t Card = 0;  // client card; 0 when none
    double Discount = 0;    // the card's, read only when Card is set
    db::Currency ActiveBalance{};
    QString CardNumber;
    db::Currency CardSum{};

    // ---- written, not read back by the card ----
    std::int32_t DiscountVIPKey = 0;
    std::int32_t DiscountPhoneKey = 0;
    std::int32_t CloseOrderInFlight = 0;  // dorvik.ini [MAIN] CloseOrderInFlight

    // ---- as loaded, to write only what changed ----
    std::int32_t PINLoaded = 0;
    std::int32_t ContractLoaded = 0;
    std::optional<db::DateTime> DateBeginLoaded;
    std::optional<db::DateTime> DateTaxiWaitLoaded;
    std::optional<db::DateTime> DateTaxiGoLoaded;

    // ---- the lists written with the row ----
    // Fines: FineKey 0 is a fine not stored yet; flag marks a stored fine for deletion.
    std::vector<TFine> fines;
    std::optional<TDriverRemovalFine> removalFine;
    // Services: RowKey 0 is not stored yet; flag1 set by the driver; flag2 marked for removal.
    std::vector<TAdditionalService> services;
    // Requirements: LinkKey != 0 when stored for the order; isSelected is the wanted state.
    std::vector<TCarRequirement> requirements;
    // Route: the points in use, first to last (at most kMaxRoutePoints).
    std::vector<TComplexTrack> route;

    // ---- which lists the card shows: a list on a hidden tab is left as stored ----
    bool writeEvents = true;        // tab "События"
    bool writeFines = true;         // tab "Штрафы"
    bool writeServices = true;      // tab "Доп.услуги"
    bool writeRequirements = true;  // tab "Требования"
    bool writeRoute = true;         // the card holds a route editor
};

}  // namespace dorvik::desktop
