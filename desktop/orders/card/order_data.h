// What the order card reads besides its own row: street and zone look-ups over the data
// module's lists, the zone price, the lists of fines, services, requirements and route,
// drivers by call sign, PIN codes and legal persons, VIP and phone discounts, history.
// Database functions throw db::DbError; the card logs and recovers as it does elsewhere.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/core/map/map_commands.h"
#include "desktop/orders/card/order_price.h"
#include "desktop/orders/card/order_record.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/orders/offers.h"
#include "platform/db/recordset.h"

namespace dorvik::desktop {

// ---- streets, regions and the zone price (pure, over the data module's lists) ----

// A street row of a street list (`Street_up` 1: Name_street, UniKey, Zone, GeoRegion, AddSum).
struct TStreetRow {
    std::int32_t UniKey = 0;
    std::int32_t Zone = 0;
    std::int32_t GeoRegion = 0;
    db::Currency AddSum{};
};
// By key when one is given, else by name without regard to case.
std::optional<TStreetRow> FindStreet(const db::Recordset& streets, std::int32_t key, const QString& name);

// One end of the trip as the street look-up leaves it.
struct TTripEnd {
    std::int32_t zone = 0;
    std::int32_t geoRegion = 0;
    std::int32_t streetKey = 0;
};
struct TStreetLookupContext {
    bool zonePanelVisible = true;
    bool regionPanelVisible = true;
    bool isSingleCity = false;
    // Whether a zone is in the card's zone list of that end.
    std::function<bool(std::int32_t)> zoneInList;
};
struct TStreetLookupResult {
    TTripEnd end;
    bool found = false;
    // IsSingleCity: the region was cleared; the card refills that end's zones for all regions
    // (start street) or refreshes the destination zones.
    bool refillZones = false;
};
// The start street typed or picked (key 0: by the typed name).
TStreetLookupResult LookupStartStreet(const db::Recordset& streets, const QString& text, std::int32_t key,
                                      TTripEnd current, const TStreetLookupContext& ctx);
// The destination street typed (the card clears the destination coordinates itself).
TStreetLookupResult LookupDestStreet(const db::Recordset& streets, const QString& text, TTripEnd current,
                                     const TStreetLookupContext& ctx);

// "NameGeoRegion(NAMEZONE)" of one end; empty without a zone and a region.
QString GeoRegionText(const db::Recordset& zones, const db::Recordset& geoRegions, std::int32_t zone,
                      std::int32_t geoRegion, bool withZone);

struct TZonePriceInputs {
    const db::Recordset* zones = nullptr;        // UniKey, AddSum
    const db::Recordset* zoneRange = nullptr;    // ZoneFrom, ZoneTO, Price
    const db::Recordset* streetsFrom = nullptr;  // NAME_STREET, ZONE, AddSum
    const db::Recordset* streetsTo = nullptr;
    std::int32_t zoneFrom = 0;
    std::int32_t zoneTo = 0;
    QString streetFrom;
    QString streetTo;
    double base_price = 0;  // tariff factor
    db::Currency base_sum_add{};
};
// Matrix price x base_price + base_sum_add + both zones' and both streets' surcharges; 0
// without both zones or a matrix row.
db::Currency ZonePrice(const TZonePriceInputs& in);

// ---- the route for the map ----
// The points in use as map stops: the first carries the departure city, every later one the
// destination city.
std::vector<MapRouteStop> RouteStops(const std::vector<TComplexTrack>& route, const QString& cityFrom,
                                     const QString& cityTo);
// The GETKM command of a route of several points, built by the JSON writer.
QString RouteGetKmCommand(const std::vector<TComplexTrack>& route, const QString& cityFrom,
                          const QString& cityTo);

// ---- lists of an order ----
std::vector<TFine> LoadFines(const TOrderRoad& road, std::int32_t orderKey);
std::vector<TAdditionalService> LoadServices(const TOrderRoad& road, std::int32_t orderKey);
// The services a tariff includes, as new entries for a new order.
std::vector<TAdditionalService> LoadRateServices(const TOrderRoad& road, std::int32_t rateKey);
// Every requirement, selected where the order has it.
std::vector<TCarRequirement> LoadRequirements(const TOrderRoad& road, std::int32_t orderKey);
std::vector<TComplexTrack> LoadRoute(const TOrderRoad& road, std::int32_t orderKey);
// ActionKey, isSetDriverManual, FIO, ACTIONNAME, ACTIONDATE, zakazplace: one row per write.
db::Recordset LoadHistory(const TOrderRoad& road, std::int32_t orderKey);

// ---- driver by call sign ----
struct TTaxiNumDriver {
    std::int32_t driver = 0;  // 0: none may be bound
    QString answer;           // ret
    QString error;
    QString DriverFIO;
    std::int32_t DriverCarType = 0;
};
// The driver answering to the call sign at the moment; isControlTaxiNum refuses a driver
// whose row carries an error text.
TTaxiNumDriver FindDriverByTaxiNum(const TOrderRoad& road, int taxiNum, const db::DateTime& moment,
                                   bool isControlTaxiNum);
// The driver holding the order now (0 when none) and his name.
std::int32_t GetCurrentDriver(const TOrderRoad& road, std::int32_t orderKey, QString& name);

// ---- PIN codes and legal persons ----
struct TPinCheck {
    std::optional<QString> comments;  // the database's reason when the code is refused
    std::int32_t codeKey = 0;
    std::int32_t contract = 0;
    std::optional<std::int32_t> rateDefault;
};
// Checks a code against the packs; it is taken only when the order is saved.
TPinCheck CheckPinCode(const TOrderRoad& road, const QString& code, db::Currency price);
struct TLegalPersonInfo {
    std::int32_t UniKey = 0;  // 0: none
    QString OrgName;
    QString BOSS;
};
TLegalPersonInfo LoadLegalPersonOfContract(const TOrderRoad& road, std::int32_t contract);
// The amount the contract's company pays for the price.
db::Currency ContractClearingPrice(const TOrderRoad& road, std::int32_t contract, db::Currency price);

// Whether a contract picked in the card may pay the order: a prepaid contract (type 0) needs
// money on its balance ("Недостаточно средств на балансе"); a credit contract (type 1) whose
// limit plus balance, rounded to whole roubles half to even, is not above 0 is taken only after the question
// "Кредитный лимит договора превышен". Any other type pays as it is.
enum class TContractChoice { Take, NoFunds, AskCreditLimit };
TContractChoice CheckContractChoice(int contractType, db::Currency curBalance, db::Currency creditSum);

// ---- VIP clients and discounts ----
struct TVIPInfo {
    bool found = false;
    QString FIO, NUM, PhoneList, Comment;
    double Discount = 0;
    std::int32_t DiscountCount = 0;
    std::int32_t DiscountVIPKey = 0;
    std::optional<db::DateTime> BirthDay;
    std::int32_t StartTravelCount = 0;
};
TVIPInfo LoadVIP(const TOrderRoad& road, std::int32_t vipKey, std::int32_t orderKey);
// The VIP client with that card number; 0 when none.
std::int32_t FindVIPByNumber(const TOrderRoad& road, const QString& number);
TDiscountRule LoadVIPDiscountRule(const TOrderRoad& road, std::int32_t discountKey);
TDiscountRule LoadPhoneDiscountRule(const TOrderRoad& road, std::int32_t discountKey);
struct TPhoneDiscount {
    std::int32_t DiscountPhoneKey = 0;
    std::int32_t DiscountCount = 0;
};
TPhoneDiscount LoadPhoneDiscount(const TOrderRoad& road, std::int32_t phoneKey, std::int32_t orderKey);

// ---- a driver's telephone for an SMS: his first mobile number (PhoneType 0), none without one ----
struct TDriverPhone {
    QString number;
    std::int32_t phoneKey = 0;
};
std::optional<TDriverPhone> DriverMobilePhone(const TOrderRoad& road, std::int32_t driver);

}  // namespace dorvik::desktop
