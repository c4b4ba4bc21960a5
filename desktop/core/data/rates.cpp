// The tariff record: a tariff chosen by key, by time of day, by the taxi service's
// linked tariff or as the first enabled one.
#include "desktop/core/data/rates.h"

#include "desktop/core/data/rate_record.h"
#include "desktop/core/data/references.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

namespace {

// Drops the date, so that moments of different days compare by clock time alone: 22:30:15 gives
// 79200 + 1800 + 15 = 81015.
int SecondsOfDay(const db::DateTime& d) {
    int y, mo, da, h, mi, s;
    d.ToCivil(y, mo, da, h, mi, s);
    return h * 3600 + mi * 60 + s;
}

// Tells whether `now`, in seconds of the day, falls in the current row's window. Both ends belong
// to it, so equal begin and end make a window one second long.
bool InWindow(const db::Recordset& r, int now) {
    const int begin = SecondsOfDay(r["TimeBegin"].asDateTime());
    const int end = SecondsOfDay(r["TimeEnd"].asDateTime());
    // An end before the begin means the window passes midnight and is tested as two pieces. For
    // 22:00 to 06:00 (79200 and 21600), 23:00 (82800) passes the first piece, 05:00 (18000) the
    // second, and 12:00 (43200) neither.
    if (end >= begin)
        return begin <= now && now <= end;
    return (begin <= now && now <= 23 * 3600 + 59 * 60 + 59) || now <= end;  // across midnight
}

// Reads the row the cursor stands on, so the caller must have placed it on one. A field added to
// TRateRecord has to be added here too, or it keeps its default.
void Copy(const db::Recordset& r, TRateRecord& rec) {
    rec.UniKey = r["UniKey"].asInt32();
    rec.TimeBegin = r["TimeBegin"].asDateTime();
    rec.TimeEnd = r["TimeEnd"].asDateTime();
    rec.TimeEnabled = r["TimeEnabled"].asBool();
    rec.base_price = r["base_price"].asDouble();
    rec.HourPrice = r["HourPrice"].asCurrency();
    rec.MinHourPrice = r["MinHourPrice"].asCurrency();
    rec.OneKmHourPrice = r["OneKmHourPrice"].asCurrency();
    rec.ZaezdPrice = r["ZaezdPrice"].asCurrency();
    rec.BigZaezdPrice = r["BigZaezdPrice"].asCurrency();
    rec.MaxKm = r["MaxKm"].asInt32();
    rec.DefaultPrice = r["DefaultPrice"].asCurrency();
    rec.MaxDiscountPercent = r["MaxDiscountPercent"].asInt32();
    rec.isCreateComplexTrackAuto = r["isCreateComplexTrackAuto"].asBool();
    rec.hourpayDef = r["hourpayDef"].asBool();
    rec.isKmEnabledDef = r["isKmEnabledDef"].asBool();
    rec.HourPayType = r["HourPayType"].asInt32();
    rec.isComplexEnabled = r["isComplexEnabled"].asBool();
    rec.isClearing = r["isClearing"].asBool();
    rec.ZAKAZ_TYPE = r["ZAKAZ_TYPE"].asInt32();
    rec.RateName = QString::fromStdString(r["RateName"].asText());
    rec.isEnabled = r["isEnabled"].asBool();
    rec.taxi_taksa = r["taxi_taksa"].asCurrency();
    rec.TaksaType = r["TaksaType"].asInt32();
    rec.taxi_calc = r["taxi_calc"].asCurrency();
    rec.taxi_percent = static_cast<float>(r["taxi_percent"].asDouble());
    rec.isAutoStartGPS = r["isAutoStartGPS"].asBool();
    rec.GPSLimitSpeedTo = r["GPSLimitSpeedTo"].asInt32();
    rec.GPSLimitTimeTo = r["GPSLimitTimeTo"].asInt32();
    rec.GPSLimitSpeedFrom = r["GPSLimitSpeedFrom"].asInt32();
    rec.GPSLimitTimeFrom = r["GPSLimitTimeFrom"].asInt32();
    rec.StopPrice = r["StopPrice"].asCurrency();
    rec.GPSNoSatTime = r["GPSNoSatTime"].asInt32();
    rec.OtherServiceCount = r["OtherServiceCount"].asInt32();
    rec.isAddMinPrice = r["isAddMinPrice"].asBool();
    rec.KmIncluded = r["KmIncluded"].asDouble();
    rec.TIMETOCLIENT = r["TIMETOCLIENT"].asInt32();
    rec.PriceRoundType = r["PriceRoundType"].asInt32();
    rec.TaximeterStartZakazPlaceBegin = r["TaximeterStartZakazPlaceBegin"].asInt32();
    rec.isDiscountZeroPrice = r["isDiscountZeroPrice"].asBool();
    rec.base_sum_add = r["base_sum_add"].asCurrency();
    rec.isTaximeter = r["isTaximeter"].asBool();
    rec.PriceLanding = r["PriceLanding"].asCurrency();  // NULL reads 0
    rec.isCheckGPSExists = r["isCheckGPSExists"].asBool();
    rec.isDisableTaximeterByPrice = r["isDisableTaximeterByPrice"].asBool();
    rec.PriceRoundMethod = r["PriceRoundMethod"].asInt32();
    rec.isSetGeoTo = r["isSetGeoTo"].asBool();
    rec.PriceRoundValue = r["PriceRoundValue"].asInt32();
    rec.MinutesIncluded = r["MinutesIncluded"].asInt32();
}

}  // namespace

// Walks the shared link list and leaves its cursor where the search ended, so a caller must not be
// in the middle of its own walk over LPSrcRateLink. A list that is not loaded gives false.
bool IsRateOfTaxiService(std::int32_t rateKey, std::int32_t taxiService) {
    db::Recordset& links = Refs().ref("LPSrcRateLink");
    for (links.first(); !links.eof(); links.next())
        if (links["LPSrc"].asInt() == taxiService && links["Rate"].asInt() == rateKey)
            return true;
    return false;
}

// Tries the key first, then the time of day, then the service's linked tariff or, without one, the
// first enabled tariff; the last row is what remains when these find nothing. A taxiService of 0
// means no service, which drops the link conditions. The shared P_Rates cursor is moved and not
// put back.
void GetRateRecord(std::int32_t rateKey, std::int32_t taxiService, TRateRecord& rec) {
    // Cleared before the empty check, so that an empty list gives defaults and not what the
    // caller's record held before.
    rec = TRateRecord{};
    db::Recordset& rates = Refs().ref("P_Rates");
    if (rates.empty())
        return;
    bool found = false;
    for (rates.first(); !rates.eof(); rates.next()) {
        // A key match is final: neither the time window, isEnabled nor the link to the taxi
        // service is looked at.
        if (rates["UniKey"].asInt() == rateKey) {
            found = true;
            break;
        }
    }
    if (!found) {
        // The clock is read once, so that all rows are compared with the same moment.
        const int now = SecondsOfDay(db::Now());
        for (rates.first(); !rates.eof(); rates.next()) {
            if (!rates["TimeEnabled"].asBool())
                continue;
            // With a service given, only tariffs linked to it qualify. Where several windows cover
            // the moment, the first in list order wins.
            if (taxiService != 0 && !IsRateOfTaxiService(rates["UniKey"].asInt32(), taxiService))
                continue;
            if (InWindow(rates, now)) {
                found = true;
                break;
            }
        }
    }
    if (!found) {
        // The walk left the list on its last row; a fallback that finds nothing keeps it there.
        rates.last();
        // 0 stands for no link, so a service without links goes on to the first enabled tariff.
        std::int64_t linked = 0;
        if (taxiService != 0) {
            db::Recordset& links = Refs().ref("LPSrcRateLink");
            for (links.first(); !links.eof(); links.next()) {
                // The first link of the service decides, whatever the time window of its tariff.
                if (links["LPSrc"].asInt() == taxiService) {
                    linked = links["Rate"].asInt();
                    break;
                }
            }
        }
        if (linked != 0) {
            for (rates.first(); !rates.eof(); rates.next())
                if (rates["UniKey"].asInt() == linked)
                    break;
            // A search that fails ends past the rows, where Copy would have nothing to read, so
            // the cursor is brought back to a row.
            if (rates.eof())
                rates.last();
        } else {
            for (rates.first(); !rates.eof(); rates.next())
                if (rates["isEnabled"].asBool())
                    break;
            if (rates.eof())
                rates.last();
        }
    }
    // The list is not empty here and each branch above leaves the cursor on a row, as Copy
    // requires.
    Copy(rates, rec);
}

}  // namespace dorvik::desktop
