/*
 * Turns rows of already opened recordsets into the records the server keeps in memory, and holds
 * the rules by which a freshly read order meets its cached copy. An order row goes through
 * ReadOrderRow into a new record; OrderRecordEquals tells whether it differs from the cached one,
 * AwaitsServerPredvMove whether the row merely lags behind a move the server made, and
 * CopyOrderRecord merges it without losing the server's own state. OrdersList owns the cached
 * orders and keeps a list and a key index in step. The remaining readers build order types,
 * circles and tariffs, where each column is either required or has a stated value for NULL.
 */
#include "mobgate/cache/orders.h"
#include "database/procedures/codes/ZakazPlace.h"

#include <cstdio>

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/recordset.h"

namespace mobgate {

namespace db = dorvik::db;

std::int64_t NowSecs() {
    return db::Now().secs;
}

// The seconds already are civil time, so they are split into fields with no zone shift. 5 March
// 2024, 14:07:09 gives "05.03.24 14:07:09" with seconds and "05.03.24 14:07" without. NULL,
// unreadable and zero dates all give the empty text.
std::string FormatOrderDate(const OrderDate& d, bool seconds) {
    if (!d.IsSet())
        return "";
    int y, mo, da, h, mi, s;
    db::DateTime{d.secs}.ToCivil(y, mo, da, h, mi, s);
    char buf[32];
    if (seconds)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d:%02d", da, mo, y % 100, h, mi, s);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d", da, mo, y % 100, h, mi);
    return buf;
}

// The counts are asked first, so a driver the order was not offered to costs no pass over the
// vector. Add may record the same driver several times, and all the entries go together: keys 7,
// 9, 7 with counts 7:2 and 9:1 become just 9 after RemoveAll(7). Both containers must change
// together, or Contains and Keys would disagree.
void OfferedList::RemoveAll(int driver) {
    if (counts_.erase(driver) == 0)
        return;
    std::erase(keys_, driver);
}

// A difference in a field left out of this test goes unreported, so a new field that drivers
// should see must be added here as well as in ReadOrderRow. The price counts through PriceValue,
// not through its text. One unreadable date among the compared ones makes the records differ, even
// when both sides came from the same row.
bool OrderRecordEquals(const ZakazRecord& a, const ZakazRecord& b) {
    // The cheap and most often changed fields first: the test stops at the first difference.
    return a.UniKey == b.UniKey && a.isClearing == b.isClearing && a.DateBeginHourPay == b.DateBeginHourPay &&
           a.DateEndHourPay == b.DateEndHourPay && a.TimeToClientUpdate == b.TimeToClientUpdate &&
           a.ZAKAZPLACE == b.ZAKAZPLACE && a.ZAKAZ_TYPE == b.ZAKAZ_TYPE && a.hourpay == b.hourpay &&
           a.TIMETOCLIENT == b.TIMETOCLIENT && a.OTKAZCLIENTA == b.OTKAZCLIENTA && a.ZoneFrom == b.ZoneFrom &&
           a.PriceValue == b.PriceValue && a.Driver == b.Driver && a.LOCKBAS == b.LOCKBAS &&
           a.isPredv == b.isPredv && a.isDiscount == b.isDiscount && a.PLACE == b.PLACE &&
           a.FullTrace == b.FullTrace && a.VIPFIO == b.VIPFIO && a.OrgName == b.OrgName &&
           a.PREDV_DATETIME == b.PREDV_DATETIME && a.isComplexEnabled == b.isComplexEnabled &&
           a.Rate == b.Rate && a.isTaximeter == b.isTaximeter && a.PREDV_MIN == b.PREDV_MIN &&
           a.Phone == b.Phone && a.isKmEnabled == b.isKmEnabled && a.Debt == b.Debt &&
           a.PriceFull == b.PriceFull && a.DiscountString == b.DiscountString &&
           a.DateTaxiWait == b.DateTaxiWait && a.DateTaxiGo == b.DateTaxiGo &&
           a.isDiscountNS == b.isDiscountNS && a.Discount == b.Discount &&
           a.DiscountLimit == b.DiscountLimit && a.DiscountPercent == b.DiscountPercent &&
           a.LatFrom == b.LatFrom && a.LonFrom == b.LonFrom && a.LatTo == b.LatTo && a.LonTo == b.LonTo &&
           a.Card == b.Card && a.CardSum == b.CardSum && a.CardActiveBalance == b.CardActiveBalance &&
           a.CardDiscount == b.CardDiscount && a.CardisHasCash == b.CardisHasCash && a.LPSrc == b.LPSrc &&
           a.isOwn == b.isOwn && a.ZembaKey == b.ZembaKey && a.ZembaCar == b.ZembaCar &&
           a.ZembaAcceptor == b.ZembaAcceptor && a.ZembaOrderState == b.ZembaOrderState &&
           a.ZembaCarrierType == b.ZembaCarrierType && a.ZembaCityFrom == b.ZembaCityFrom &&
           a.ZembaCityTo == b.ZembaCityTo && a.ZembaExchange == b.ZembaExchange &&
           a.NameGeoRegionTo == b.NameGeoRegionTo && a.NameZoneTo == b.NameZoneTo &&
           a.OtherServiceCount == b.OtherServiceCount;
}

// Works by setting the target's own fields aside, assigning the whole source and putting them
// back. A new field of the record therefore comes from the source by default; one that belongs to
// the server needs both a line before the assignment and a line after it. The source must carry
// the same UniKey, because the key is overwritten too and the OrdersList index would not follow a
// change.
void CopyOrderRecord(ZakazRecord& t, const ZakazRecord& s) {
    const int moduleType = t.ModuleType;
    const std::string zoneName = t.NAMEZONE;
    const OrderDate dateIn = t.DateIn, dateBegin = t.DateBegin;
    const int color = t.TaxiNameColor;
    // The distribution's fields stay the target's own.
    const auto iterationStart = t.IterationStart;
    const auto circleStart = t.CircleStartTime;
    const bool inCircle = t.isInCircle, seen = t.isSeen, changed = t.isChangedByServer,
               reminded = t.isReservationReminded, confirmed = t.isReservationConfirmed,
               prei = t.isPreiAnswered;
    const int random = t.RandomKey, iterations = t.IterationCount, circle = t.CircleNumber;
    const bool published = t.isPublished, closingTold = t.isClosingTold;
    // Moved rather than copied: the assignment below overwrites the member anyway, and the list is
    // moved back afterwards.
    OfferedList offered = std::move(t.OfferedDrivers);
    // While the exchange is asked about a driver's take, the driver is only in the cache.
    const std::int64_t zembaRequest = t.ZembaRequestTime;
    // Must be read before the assignment, which replaces it with the row's driver.
    const int pendingDriver = t.Driver;

    t = s;
    t.ModuleType = moduleType;
    t.NAMEZONE = zoneName;
    t.DateIn = dateIn;
    t.DateBegin = dateBegin;
    t.TaxiNameColor = color;
    t.IterationStart = iterationStart;
    t.CircleStartTime = circleStart;
    t.isInCircle = inCircle;
    t.isSeen = seen;
    t.isChangedByServer = changed;
    t.isReservationReminded = reminded;
    t.isReservationConfirmed = confirmed;
    t.isPreiAnswered = prei;
    t.RandomKey = random;
    t.IterationCount = iterations;
    t.CircleNumber = circle;
    t.isPublished = published;
    t.isClosingTold = closingTold;
    t.OfferedDrivers = std::move(offered);
    t.ZembaRequestTime = zembaRequest;
    // The cached driver survives only while a request is waiting and the row names nobody. With
    // driver 42 cached and a request pending, a row with driver 0 leaves 42, while a row with
    // driver 57 gives 57. With no request pending, the row's 0 clears the driver.
    if (zembaRequest != 0 && t.Driver == 0)
        t.Driver = pendingDriver;
}

bool AwaitsServerPredvMove(const ZakazRecord& cached, const ZakazRecord& loaded) {
    // The due date is taken from the loaded row, so a pre-order put off to a later time in the
    // database no longer matches and its row counts as news. IsSet has to stand beside the
    // comparison: a NULL date has 0 seconds and would otherwise pass as long due.
    return cached.isChangedByServer && cached.ZAKAZPLACE == proc::ZakazPlace::Distribution &&
           cached.Driver == 0 && loaded.ZAKAZPLACE == proc::ZakazPlace::OnTimer && loaded.isPredv &&
           loaded.Driver == 0 && loaded.PREDV.IsSet() && loaded.PREDV.secs <= NowSecs();
}

OrderDate ReadDate(const db::Value& v) {
    OrderDate d;
    // NULL is tested first so that it is kept apart from a value that is no date. The difference
    // matters in comparisons: two NULL dates are equal, two unreadable ones are not.
    if (v.isNull()) {
        d.state = OrderDate::State::Null;
        return d;
    }
    auto dt = v.asOptionalDateTime();
    // A bad date is recorded in the state instead of failing the row; IsSet is then false and the
    // seconds stay 0.
    if (!dt) {
        d.state = OrderDate::State::Invalid;
        return d;
    }
    d.secs = dt->secs;
    return d;
}

ZakazRecord ReadOrderRow(const db::Recordset& rs, std::vector<int>& columns) {
    // Every column is looked up by name once per result: the reads below come in the same
    // order on every row, so the k-th read of a row is the k-th column found on the first.
    static const db::Value kNull;
    // Fixed before the first read, since the first push_back makes the vector non-empty; testing
    // empty() inside the lambda would stop the learning after one column.
    const bool learning = columns.empty();
    const auto& row = rs.row(rs.position());
    std::size_t k = 0;
    // Each call uses up one position, so every read must run on every row, whatever the values
    // are. A read placed in a branch would shift all the later ones to the wrong columns.
    auto v = [&](const char* c) -> const db::Value& {
        if (learning)
            columns.push_back(rs.columnIndex(c));
        // The checked access throws if a row makes more reads than the first one did, instead of
        // reading past the end.
        const int at = columns.at(k++);
        // A negative position stands for a column the result does not have, which then reads as
        // NULL. The NULL value is static because a reference to it is returned.
        return at < 0 ? kNull : row[static_cast<std::size_t>(at)];
    };
    ZakazRecord r;
    auto i = [&](const char* c) { return v(c).asInt32(); };
    auto t = [&](const char* c) { return v(c).asText(); };
    auto b = [&](const char* c) { return v(c).asBool(); };
    auto d = [&](const char* c) { return v(c).asDouble(); };
    r.UniKey = i("UniKey");
    r.ModuleType = i("ModuleType");
    r.ZAKAZPLACE = i("ZAKAZPLACE");
    r.ZAKAZ_TYPE = i("ZAKAZ_TYPE");
    r.Driver = i("Driver");
    r.ZoneFrom = i("ZoneFrom");
    r.GeoRegion = i("GeoRegion");
    r.NameGeoRegion = t("NameGeoRegion");
    r.NAMEZONE = t("NAMEZONE");
    r.NameGeoRegionTo = t("NameGeoRegionTo");
    r.NameZoneTo = t("NameZoneTo");
    r.hourpay = i("hourpay");
    r.isKmEnabled = b("isKmEnabled");
    r.isClearing = b("isClearing");
    r.Rate = i("Rate");
    r.TIMETOCLIENT = i("TIMETOCLIENT");
    r.OTKAZCLIENTA = i("OTKAZCLIENTA");
    r.LOCKBAS = i("LOCKBAS");
    r.Phone = t("Phone");
    r.StreetFrom = t("StreetFrom");
    r.HouseFrom = t("HouseFrom");
    r.StreetTo = t("StreetTo");
    r.HouseTo = t("HouseTo");
    // Held by reference and read once: a second v("Price") would use up another position. The text
    // and the number are both kept, and only the text tells a NULL price ("---") from a price of
    // zero.
    const db::Value& price = v("Price");
    if (price.isNull()) {
        r.Price = "---";
        r.PriceValue = 0;
    } else {
        r.Price = price.asText();
        r.PriceValue = static_cast<float>(price.asDouble());
    }
    r.FullTrace = t("FullTrace");
    r.VIPFIO = t("VIPFIO");
    r.OrgName = t("OrgName");
    r.KmBeginHourPay = i("KmBeginHourPay");
    r.KmEndHourPay = i("KmEndHourPay");
    r.DateBeginHourPay = ReadDate(v("DateBeginHourPay"));
    r.DateEndHourPay = ReadDate(v("DateEndHourPay"));
    r.DateIn = ReadDate(v("DateIn"));
    r.DateBegin = ReadDate(v("DateBegin"));
    r.DateTaxiWait = ReadDate(v("DateTaxiWait"));
    r.DateTaxiGo = ReadDate(v("DateTaxiGo"));
    r.PREDV = ReadDate(v("PREDV"));
    r.PREDV_DATETIME = ReadDate(v("PREDV_DATETIME"));
    r.TimeToClientUpdate = ReadDate(v("TimeToClientUpdate"));
    r.isPredv = b("isPredv");
    r.isDiscount = b("isDiscount");
    r.PLACE = t("PLACE");
    r.Fines = t("Fines");
    r.isComplexEnabled = b("isComplexEnabled");
    r.OtherServiceCount = i("OtherServiceCount");
    r.isTaximeter = b("isTaximeter");
    r.Debt = d("Debt");
    r.PriceFull = d("PriceFull");
    r.DiscountString = t("DiscountString");
    r.isDiscountNS = b("isDiscountNS");
    r.Discount = static_cast<float>(d("Discount"));
    r.DiscountLimit = static_cast<float>(d("DiscountLimit"));
    r.DiscountPercent = static_cast<float>(d("DiscountPercent"));
    r.LatFrom = d("LatFrom");
    r.LonFrom = d("LonFrom");
    r.LatTo = d("LatTo");
    r.LonTo = d("LonTo");
    r.TaxiName = t("TaxiName");
    r.TaxiNameColor = i("TaxiNameColor");
    r.LPSrc = i("LPSrc");
    // NULL counts as true here, and so does a result without the column, because v gives NULL for
    // it.
    const db::Value& own = v("isOwn");
    r.isOwn = own.isNull() ? true : own.asBool();
    r.CardNumber = t("CardNumber");
    r.Card = i("Card");
    r.CardSum = d("CardSum");
    r.CardActiveBalance = d("CardActiveBalance");
    r.CardDiscount = d("CardDiscount");
    r.CardisHasCash = b("CardisHasCash");
    r.PREDV_MIN = 20;
    // Exactly this name: an older database without the column gives every order 20.
    if (learning) {
        int found = -1;
        for (std::size_t c = 0; c < rs.columns().size(); ++c)
            if (rs.columns()[c] == "PREDV_MIN")
                found = static_cast<int>(c);
        // Stored even when it is -1, so that the missing column still takes its place in the
        // sequence and the Zemba reads after it stay aligned.
        columns.push_back(found);
    }
    // The increment sits in the initializer and so runs whether or not the column exists. A NULL
    // value leaves the 20 set above.
    if (const int at = columns.at(k++); at >= 0 && !row[static_cast<std::size_t>(at)].isNull())
        r.PREDV_MIN = row[static_cast<std::size_t>(at)].asInt32();
    r.ZembaKey = i("ZembaKey");
    r.ZembaCar = i("ZembaCar");
    r.ZembaAcceptor = i("ZembaAcceptor");
    r.ZembaOrderState = i("ZembaOrderState");
    r.ZembaCarrierType = i("ZembaCarrierType");
    r.ZembaCityFrom = i("ZembaCityFrom");
    r.ZembaCityTo = i("ZembaCityTo");
    r.OrderDetailJSON = t("OrderDetailJSON");
    r.ZembaExchange = i("ZembaExchange");
    return r;
}

// The pointer leads into a list node: it stays good while other orders are added, erased or
// sorted, and ends with the erasing of this order or with clear().
ZakazRecord* OrdersList::Find(int key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &*it->second;
}

ZakazRecord& OrdersList::Append(ZakazRecord r) {
    const int key = r.UniKey;
    list_.push_back(std::move(r));
    auto it = std::prev(list_.end());
    // emplace does not replace an entry. If the key is already there, the list holds both records
    // and the index stays on the earlier one, which is the one Find returns.
    index_.emplace(key, it);
    return *it;
}

// An unknown key does nothing. The iterator is passed on by value, so it outlives the index entry
// it was taken from, which the other Erase removes before it touches the list.
void OrdersList::Erase(int key) {
    if (auto found = index_.find(key); found != index_.end())
        Erase(found->second);
}

// Returns the order after the erased one, so a loop can go on from it; end() must not be passed
// in.
OrdersList::iterator OrdersList::Erase(iterator it) {
    auto found = index_.find(it->UniKey);
    // The entry is dropped only if it points at this very record, so erasing a second record with
    // the same key leaves the first one findable. This comes before the list erase, which destroys
    // the node.
    if (found != index_.end() && found->second == it)
        index_.erase(found);
    return list_.erase(it);
}

namespace {

// Only NULL takes the default; a stored zero stays. For LimitPredv, NULL gives 10 and 0 gives 0.
// BoolOr and FloatOr follow the same rule.
int IntOr(const db::Value& v, int def) {
    return v.isNull() ? def : v.asInt32();
}
bool BoolOr(const db::Value& v, bool def) {
    return v.isNull() ? def : v.asBool();
}
float FloatOr(const db::Value& v, float def) {
    return v.isNull() ? def : static_cast<float>(v.asDouble());
}
// For columns where a made-up value would mislead: NULL throws with the column's name, and the row
// gives no record.
int Required(const db::Recordset& rs, const char* column) {
    const db::Value& v = rs.value(column);
    if (v.isNull())
        throw db::DbError(std::string("column ") + column + " is NULL");
    return v.asInt32();
}

}  // namespace

// Only UniKey and LimitOrders must have a value. The defaults are spelled out because these
// assignments overwrite the initializers of the record, so changing an initializer alone does not
// change what a loaded row gets.
ZakazTypeRecord ReadZakazTypeRow(const db::Recordset& rs) {
    ZakazTypeRecord r;
    r.UniKey = Required(rs, "UniKey");
    r.ZAKAZ_TYPE = rs.value("ZAKAZ_TYPE").asText();
    r.GetFineOtkazSum = FloatOr(rs.value("GetFineOtkazSum"), 0);
    r.LimitValue = IntOr(rs.value("LimitValue"), 0);
    r.JShowFreeZakazTC = BoolOr(rs.value("JShowFreeZakazTC"), false);
    r.ClearZoneNoGPS = IntOr(rs.value("ClearZoneNoGPS"), 0);
    r.LimitPredv = IntOr(rs.value("LimitPredv"), 10);
    r.isOrderCreate = BoolOr(rs.value("isOrderCreate"), false);
    r.OrderCreateRate = IntOr(rs.value("OrderCreateRate"), 0);
    r.OrderCreatePlace = IntOr(rs.value("OrderCreatePlace"), 8);
    r.OrderCreateSrc = IntOr(rs.value("OrderCreateSrc"), 0);
    // For this flag and the next two NULL means true, unlike isOrderCreate above.
    r.JShowTaximeterStart = BoolOr(rs.value("JShowTaximeterStart"), true);
    r.JShowTaximeterStop = BoolOr(rs.value("JShowTaximeterStop"), true);
    r.isMakePhoto = BoolOr(rs.value("isMakePhoto"), true);
    r.PhotoNeedPhotoTime = IntOr(rs.value("PhotoNeedPhotoTime"), 0);
    r.JShowEnterPIN = BoolOr(rs.value("JShowEnterPIN"), false);
    r.LimitOrders = Required(rs, "LimitOrders");
    r.TaksaGroupCount = IntOr(rs.value("TaksaGroupCount"), 0);
    r.CellColor = IntOr(rs.value("CellColor"), 0);
    r.JToEndQueueOnlyMyParking = BoolOr(rs.value("JToEndQueueOnlyMyParking"), false);
    r.JToEndQueueOnlyMyParkingSkip = BoolOr(rs.value("JToEndQueueOnlyMyParkingSkip"), false);
    r.PhotoNeedWarningInterval = IntOr(rs.value("PhotoNeedWarningInterval"), 0);
    r.PhotoNeedWarningTime = IntOr(rs.value("PhotoNeedWarningTime"), 0);
    r.JShowNewOrderMultiple = BoolOr(rs.value("JShowNewOrderMultiple"), true);
    r.OrderCreateGetTo = BoolOr(rs.value("OrderCreateGetTo"), true);
    r.ColorFontTrace = IntOr(rs.value("ColorFontTrace"), 0);
    r.JToEndQueueNewOrderDisconnect = IntOr(rs.value("JToEndQueueNewOrderDisconnect"), 0);
    return r;
}

// Every number is required and every flag is false when NULL. A zero put in for a missing number
// could pass for a real setting: in JWhereDriver, 0 is Nobody.
ZakazDistributionRecord ReadDistributionRow(const db::Recordset& rs) {
    ZakazDistributionRecord r;
    auto i = [&](const char* c) { return Required(rs, c); };
    auto b = [&](const char* c) { return BoolOr(rs.value(c), false); };
    r.UniKey = i("UniKey");
    r.JNewDriverCount = i("JNewDriverCount");
    r.JShowFreeZakazTC = b("JShowFreeZakazTC");
    r.JSendToGPSNear = b("JSendToGPSNear");
    r.isDriverAutoAssign = b("isDriverAutoAssign");
    r.AddEqualRatingDrivers = b("AddEqualRatingDrivers");
    r.JGPSAvailable = b("JGPSAvailable");
    r.JSendToZTAnalogAdd = b("JSendToZTAnalogAdd");
    r.isZembaPublish = b("isZembaPublish");
    r.JUseAddressTo = b("JUseAddressTo");
    r.RadiusGPS = i("RadiusGPS");
    r.JNewRepeat = i("JNewRepeat");
    r.JNewTime = i("JNewTime");
    r.JNewWaitTime = i("JNewWaitTime");
    r.JWhereDriver = i("JWhereDriver");
    r.JCheckZakazType = b("JCheckZakazType");
    r.JNumCircle = i("JNumCircle");
    r.JRepeateNotify = b("JRepeateNotify");
    r.ZAKAZ_TYPE = i("ZAKAZ_TYPE");
    r.JSendToZTAnalog = b("JSendToZTAnalog");
    r.JExitEmpty = b("JExitEmpty");
    r.JChangeZakazPlace = b("JChangeZakazPlace");
    r.JChangeZakazPlaceKey = i("JChangeZakazPlaceKey");
    r.JShowAsFree = b("JShowAsFree");
    r.JSendToZoneNear = b("JSendToZoneNear");
    return r;
}

// Fields not set here keep the record's initializers, such as RadiusGPS 0 and UniKey 0. ZAKAZ_TYPE
// is a fixed 1 whichever type the circle stands in for, so the order's type must not be read back
// from it.
ZakazDistributionRecord DefaultDistribution() {
    ZakazDistributionRecord r;
    r.JExitEmpty = true;
    r.JChangeZakazPlace = true;
    r.JChangeZakazPlaceKey = 1;
    r.JNewDriverCount = 1;
    r.JNewRepeat = 1;
    r.JNewTime = 25;
    r.JNewWaitTime = 28;
    r.JRepeateNotify = true;
    r.JNumCircle = 1;
    r.ZAKAZ_TYPE = 1;
    return r;
}

// Only UniKey is required. GPXR is not read and comes back empty: the price rows have their own
// loader, so whoever replaces the tariff list has to carry them over.
RateRecord ReadRateRow(const db::Recordset& rs) {
    RateRecord r;
    // Without a default of its own, a NULL column reads as 0 or false; the calls below with a
    // second argument are the exceptions.
    auto f = [&](const char* c) { return FloatOr(rs.value(c), 0); };
    auto i = [&](const char* c, int def = 0) { return IntOr(rs.value(c), def); };
    auto b = [&](const char* c, bool def = false) { return BoolOr(rs.value(c), def); };
    r.UniKey = Required(rs, "UniKey");
    r.isEnabled = b("isEnabled");
    // Gives a NULL name the same placeholder as the record's initializer; RateNameWEB below gets
    // none.
    r.RateName = rs.value("RateName").isNull() ? "===" : rs.value("RateName").asText();
    r.base_price = f("base_price");
    r.HourPrice = f("HourPrice");
    r.MinHourPrice = f("MinHourPrice");
    r.OneKmHourPrice = f("OneKmHourPrice");
    r.ZaezdPrice = f("ZaezdPrice");
    r.BigZaezdPrice = f("BigZaezdPrice");
    r.MaxKm = i("MaxKm");
    r.DefaultPrice = f("DefaultPrice");
    r.MaxDiscountPercent = i("MaxDiscountPercent");
    r.isAutoStartGPS = b("isAutoStartGPS");
    r.GPSLimitSpeedTo = i("GPSLimitSpeedTo");
    r.GPSLimitTimeTo = i("GPSLimitTimeTo");
    r.GPSLimitSpeedFrom = i("GPSLimitSpeedFrom");
    r.GPSLimitTimeFrom = i("GPSLimitTimeFrom");
    r.StopPrice = f("StopPrice");
    r.KmIncluded = f("KmIncluded");
    r.JMinPrice = f("JMinPrice");
    r.OrderPlaceEnterKmBegin = i("OrderPlaceEnterKmBegin");
    r.PriceLanding = f("PriceLanding");
    r.GPSNoSatTime = i("GPSNoSatTime");
    // NULL gives 8, while a stored 0 stays 0.
    r.TaximeterStartZakazPlaceBegin = i("TaximeterStartZakazPlaceBegin", 8);
    r.OSCOUNT = i("OSCOUNT");
    r.OrderExitTypeCount = i("OrderExitTypeCount");
    r.PriceRoundType = i("PriceRoundType");
    r.PriceRoundMethod = i("PriceRoundMethod");
    r.PriceRoundValue = i("PriceRoundValue");
    r.RecalcInterCity = b("RecalcInterCity");
    // This flag and the three after it are on when NULL, as is isWEB further down; the other flags
    // of a tariff are off.
    r.isClearingShowPrice = b("isClearingShowPrice", true);
    r.isKmEnabledDef = b("isKmEnabledDef", true);
    r.isAddMinPrice = b("isAddMinPrice", true);
    r.isCheckGPSExists = b("isCheckGPSExists", true);
    r.isTaximeterStartGPXCalcType = i("isTaximeterStartGPXCalcType", 3);
    r.ClientRadiusTaximeterStart = i("ClientRadiusTaximeterStart");
    r.isEnterClientCard = b("isEnterClientCard");
    r.isShowClientCard = b("isShowClientCard");
    r.isShowDiscount = b("isShowDiscount");
    r.isPredvWaitConfirm = b("isPredvWaitConfirm");
    r.isPredvTimerSetActive = b("isPredvTimerSetActive");
    r.PredvWaitConfirm = i("PredvWaitConfirm", 60);
    r.isWEB = b("isWEB", true);
    r.RateNameWEB = rs.value("RateNameWEB").asText();
    r.RateWEBComments = rs.value("RateWEBComments").asText();
    return r;
}

}  // namespace mobgate
