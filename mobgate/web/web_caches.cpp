// The reloads of the web server's reference caches and accounts, on the main worker
// thread's settings tick. Each builds its new list from the old one and the rows read,
// and only a load that ran to the end replaces the list; the readers then get a new
// snapshot in one step.
#include "mobgate/web/web_caches.h"
#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_LPSrcGeoLink.h"
#include "database/procedures/codes/P_WEB_NEW.h"

#include <locale.h>
#include <clocale>
#include <cwchar>
#include <cwctype>

#include "mobgate/web/web_server.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

// Indexes ------------------------------------------------------------------------------

void WebStreetList::Index() {
    // Clearing first lets Index run again on the same list. The map holds positions in rows, so it
    // must be rebuilt after any change to rows; a name maps to several positions because different
    // streets can share it.
    byUpperName.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) byUpperName[rows[i].NAME_STREET_UPPER_CASE].push_back(i);
}

namespace {
// Packs two ints into one map key, the first in the upper 32 bits and the second in the lower: (2,
// 3) gives 2 * 4294967296 + 3 = 8589934595. The casts to unsigned matter for negative values: a
// plain -1 as the second would widen to all ones and wipe out the first. The order counts, so (2,
// 3) and (3, 2) are different keys.
long long PairKey(int from, int to) {
    return (static_cast<long long>(static_cast<unsigned>(from)) << 32) | static_cast<unsigned>(to);
}
}  // namespace

void WebZoneRanges::Index() {
    byPair.clear();
    // emplace does not overwrite, so if a pair occurs twice the earlier row is the one Find
    // returns.
    for (std::size_t i = 0; i < rows.size(); ++i)
        byPair.emplace(PairKey(rows[i].ZONEFROM, rows[i].ZONETO), i);
}

// Looks up one direction only; a price from A to B is not found when asking from B to A. The
// pointer leads into rows, so it holds only while this list is alive and unchanged.
const WebZoneRangeRecord* WebZoneRanges::Find(int from, int to) const {
    auto it = byPair.find(PairKey(from, to));
    return it == byPair.end() ? nullptr : &rows[it->second];
}

// Groups the houses by street key, as positions in rows that keep the order of the list. Run it
// after the rows are final.
void WebHouseList::Index() {
    byStreet.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) byStreet[rows[i].Street].push_back(i);
}

// A plain scan that returns the first match, disabled rates included, so the caller checks the
// flags. The pointer belongs to the shared list: keep the snapshot while using it.
const WebRateRecord* WebReference::FindRate(int key) const {
    for (const WebRateRecord& r : *rates)
        if (r.UniKey == key)
            return &r;
    return nullptr;
}

const WebCityRecord* WebReference::FindCity(int key) const {
    for (const WebCityRecord& c : *cities)
        if (c.UniKey == key)
            return &c;
    return nullptr;
}

// Upper-cases text character by character, decoding UTF-8 to wide characters and encoding them
// back, independently of the locale the process runs in. The locale object is made once, on the
// first call, and kept for the life of the process.
std::string UpperUtf8(std::string_view text) {
    static locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out;
    out.reserve(text.size());
    // Without the UTF-8 locale only a to z are changed, by the fixed distance of 32 ('a' 97 to 'A'
    // 65); bytes of other letters are copied untouched.
    if (!utf8) {
        for (char c : text) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        return out;
    }
    // uselocale switches the calling thread only, so other threads are not disturbed. The previous
    // locale must be put back before returning, or later code on this thread would run under this
    // one.
    const locale_t previous = ::uselocale(utf8);
    std::mbstate_t in{}, outState{};
    std::size_t i = 0;
    char buf[MB_LEN_MAX];
    while (i < text.size()) {
        wchar_t wc = 0;
        // n is the number of bytes the character took: "é" is C3 A9, so n is 2. Zero means a NUL,
        // -1 an invalid sequence and -2 one cut off by the end of the text. In those cases one
        // byte is copied and the decoder state reset, since it can't be relied on after an error.
        const std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &in);
        if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            // Not UTF-8 here (or a NUL): the byte stays as it is.
            out += text[i++];
            in = std::mbstate_t{};
            continue;
        }
        // The capital may need a different number of bytes than the small letter, so m is used for
        // the output and n for the step through the input. If it can't be encoded, the original
        // bytes are kept.
        const std::size_t m =
            std::wcrtomb(buf, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wc))), &outState);
        if (m == static_cast<std::size_t>(-1))
            out.append(text.data() + i, n);
        else
            out.append(buf, m);
        i += n;
    }
    ::uselocale(previous);
    return out;
}

// Reloads ------------------------------------------------------------------------------

namespace {

// Steps back by twice the overlap, so an overlap of 30 seconds makes the next read start 60
// seconds before now. Rows stamped slightly late are thus still caught, at the cost of reading
// some rows again, and the reloads that use the date merge by key so that a repeat does no harm.
// The 2LL makes the product 64-bit.
db::DateTime NextSince(int overlapSeconds) {
    return db::DateTime{db::Now().secs - 2LL * overlapSeconds};
}

// A since-date up to the start of 2000 stands for "nothing loaded yet".
bool IsFirst(const db::DateTime& since) {
    return since <= db::DateTime::FromCivil(2000, 1, 1);
}

// Rows whose stamp is later than the since-date; on the first load also the rows that
// never got a stamp (written before the column existed).
std::string ChangedSince(const char* column, const db::DateTime& since) {
    // The parentheses keep the OR together if the condition is joined with others. Both forms hold
    // exactly one placeholder, for which the caller binds the same since-date. The column name is
    // pasted into the SQL, so pass only names fixed in the code.
    return IsFirst(since) ? std::string("(") + column + " > ? OR " + column + " IS NULL)"
                          : std::string(column) + " > ?";
}

// Merges rows into a copy of the list by key: a known key is overwritten in place, a new
// one appended.
template <class Row, class KeyOf>
std::vector<Row> MergeByKey(const std::vector<Row>& old, std::vector<Row> rows, KeyOf keyOf) {
    // Works on a copy because readers may still hold the old list through a published snapshot.
    // Nothing is ever dropped here, so a row deleted in the database stays in the merged list.
    std::vector<Row> out = old;
    std::unordered_map<long long, std::size_t> at;
    for (std::size_t i = 0; i < out.size(); ++i) at.emplace(keyOf(out[i]), i);
    for (Row& r : rows) {
        // out.size() is the place a new row would take; for a known key emplace ignores it and
        // returns the existing place. With old keys 5, 7 and rows 7, 9, the 7 replaces place 1 and
        // the 9 is appended at place 2. A key repeated within rows ends with the last one.
        auto [it, fresh] = at.emplace(keyOf(r), out.size());
        if (fresh)
            out.push_back(std::move(r));
        else
            out[it->second] = std::move(r);
    }
    return out;
}

}  // namespace

// The next since-date of a reload is taken before its read: a row changed while it reads
// is read again the next time.
ReloadStep TKelvorWeb::StreetListStep() {
    using Rows = std::vector<WebStreetRecord>;
    // A step has two halves: the first reads rows over the connection, the second puts them into
    // next_. The first captures the since-date by value and no this, so it works without touching
    // the server's members; all changes to them belong in the second.
    return MakeReloadStep<Rows>(
        "ProcessUpdateStreetList", "SQL: ",
        [since = streetsSince_](db::Connection& c, Rows& rows) {
            auto rs = c.query(
                "SELECT S.AddSum, S.Zone, S.UniKey, S.NAME_STREET, Z.GeoRegion, S.Patterns, S.Parity "
                "FROM COD_STREET S LEFT JOIN Zone Z ON Z.UniKey = S.Zone WHERE " +
                    ChangedSince("S.UpdateDate", since) + " ORDER BY S.NAME_STREET, S.UniKey",
                {db::Value(since)});
            for (rs.first(); !rs.eof(); rs.next()) {
                WebStreetRecord s;
                s.UniKey = rs.value("UniKey").asInt32();
                s.NAME_STREET = rs.value("NAME_STREET").asText();
                // The upper-case name is worked out once here, as it is the key under which Index
                // files the street.
                s.NAME_STREET_UPPER_CASE = UpperUtf8(s.NAME_STREET);
                s.Patterns = rs.value("Patterns").asText();
                s.Parity = rs.value("Parity").asInt32();
                s.GeoRegion = rs.value("GeoRegion").asInt32();
                s.ZONE = rs.value("Zone").asInt32();
                s.AddSum = rs.value("AddSum").asCurrency();
                rows.push_back(std::move(s));
            }
        },
        [this, next = NextSince(overlapSeconds_)](Rows& rows) {
            // With no changed rows the current list and its index stay shared as they are, and
            // only the since-date moves on.
            if (!rows.empty()) {
                auto list = std::make_shared<WebStreetList>();
                list->rows =
                    MergeByKey(next_.streets->rows, std::move(rows), [](const auto& s) { return s.UniKey; });
                // The index must be built before the list goes into next_: once published, the
                // list is shared with readers and must not change.
                list->Index();
                next_.streets = std::move(list);
            }
            streetsSince_ = next;
        });
}

// Cities are read whole each time: a region removed, or single-city mode switched off,
// is gone from the list at once.
ReloadStep TKelvorWeb::CityListStep() {
    using Rows = std::vector<WebCityRecord>;
    // In single-city mode the read half does nothing and the list becomes one entry with key 0,
    // the configured name and zero coordinates. The name is captured when the step is built, so a
    // later settings change can't alter a step already made.
    if (settings_.IsSingleCity)
        return MakeReloadStep<Rows>(
            "ProcessUpdateCityList", "SQL: ", [](db::Connection&, Rows&) {},
            [this, city = settings_.SINGLE_CITY_NAME](Rows&) {
                next_.cities = std::make_shared<Rows>(Rows{WebCityRecord{0, city, 0, 0}});
            });
    return MakeReloadStep<Rows>(
        "ProcessUpdateCityList", "SQL: ",
        [](db::Connection& c, Rows& rows) {
            // There is no since-date: the result replaces the list completely, so an empty table
            // gives an empty list.
            auto rs = c.query(
                "SELECT GR.UniKey, GR.lat, GR.lon, GR.NameGeoRegion FROM GeoRegions GR "
                "ORDER BY GR.NameGeoRegion, GR.UniKey");
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back(WebCityRecord{rs.value("UniKey").asInt32(), rs.value("NameGeoRegion").asText(),
                                             rs.value("lat").asDouble(), rs.value("lon").asDouble()});
        },
        [this](Rows& rows) { next_.cities = std::make_shared<Rows>(std::move(rows)); });
}

ReloadStep TKelvorWeb::HouseListStep() {
    Log("WEB: ProcessUpdateHouseList BEGIN from" + SinceText(housesSince_), 1);
    using Rows = std::vector<WebHouseRecord>;
    return MakeReloadStep<Rows>(
        "ProcessUpdateHouseList", "SQL: ",
        [since = housesSince_](db::Connection& c, Rows& rows) {
            auto rs = c.query(
                "SELECT CH.UniKey, CH.House, CH.lat, CH.lon, CH.Street, ZZ.GeoRegion FROM COD_HOUSE CH "
                "LEFT JOIN COD_STREET CS ON CS.UniKey = CH.Street LEFT JOIN Zone ZZ ON ZZ.UniKey = CS.Zone "
                "WHERE " +
                    ChangedSince("CH.DateUpdate", since),
                {db::Value(since)});
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back(WebHouseRecord{rs.value("UniKey").asInt32(), rs.value("Street").asInt32(),
                                              rs.value("GeoRegion").asInt32(), rs.value("House").asText(),
                                              rs.value("lat").asDouble(), rs.value("lon").asDouble()});
        },
        [this, next = NextSince(overlapSeconds_)](Rows& rows) {
            // The count is taken now because the rows are moved away below and the closing log
            // line still needs it.
            const std::size_t read = rows.size();
            if (!rows.empty()) {
                auto list = std::make_shared<WebHouseList>();
                // The first load takes the rows over directly, which saves building a key map for
                // the whole house table. Later loads merge, since they bring only the changed
                // rows.
                if (!housesLoaded_ && next_.houses->rows.empty())
                    list->rows = std::move(rows);  // the first load: every row is new
                else
                    list->rows = MergeByKey(next_.houses->rows, std::move(rows),
                                            [](const auto& h) { return h.UniKey; });
                list->Index();
                next_.houses = std::move(list);
            }
            // Set even when no rows came, as the load itself has run to its end.
            housesLoaded_ = true;
            housesSince_ = next;
            Log("WEB: ProcessUpdateHouseList END " + std::to_string(read), 1);
        });
}

ReloadStep TKelvorWeb::LPSrcListStep() {
    using Rows = std::vector<WebLPSrcRecord>;
    return MakeReloadStep<Rows>(
        "ProcessUpdateLPSrcList", "SQL: ",
        [](db::Connection& c, Rows& rows) {
            db::Call call("P_LPSrcGeoLink");
            call.set("@R", proc::P_LPSrcGeoLink::Enabled);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back(WebLPSrcRecord{rs.value("LPSrc").asInt32(), rs.value("GeoRegion").asInt32(),
                                              rs.value("TaxiName").asText(), rs.value("WEBPhone").asText()});
        },
        [this](Rows& rows) {
            // A full copy: what the database no longer lists goes, in the order the list had it.
            auto list = std::make_shared<std::vector<WebLPSrcRecord>>();
            // Maps each pair of LPSrc and GeoRegion to the first row that has it; emplace ignores
            // later rows with the same pair.
            std::unordered_map<long long, std::size_t> fresh;
            for (std::size_t i = 0; i < rows.size(); ++i)
                fresh.emplace(PairKey(rows[i].LPSrc, rows[i].GeoRegion), i);
            // Two passes keep the order stable: first the old entries that still exist, with their
            // new contents, then the newcomers. An old list A, B, C and a database result C, D, A
            // give A, C, D.
            std::vector<bool> placed(rows.size(), false);
            for (const WebLPSrcRecord& old : *next_.lpsrcs) {
                auto it = fresh.find(PairKey(old.LPSrc, old.GeoRegion));
                if (it == fresh.end()) {
                    Log("PROGRAM: LPSrc " + std::to_string(old.GeoRegion) + " deleted", 1);
                    continue;
                }
                // If the old list held the same pair twice, only its first occurrence is carried
                // over.
                if (placed[it->second])
                    continue;
                placed[it->second] = true;
                list->push_back(rows[it->second]);
            }
            // A row is added only if no old entry claimed it and it is the first of its pair; a
            // repeated pair fails the comparison with i because the map holds the earlier
            // position.
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (!placed[i] && fresh[PairKey(rows[i].LPSrc, rows[i].GeoRegion)] == i)
                    list->push_back(rows[i]);
            next_.lpsrcs = std::move(list);
        });
}

// Zone prices serve both zone methods: by the streets' patterns and by the house list.
ReloadStep TKelvorWeb::ZoneRangeListStep() {
    using Rows = std::vector<WebZoneRangeRecord>;
    // Other price methods don't use this table, so it is not read. The since-date is not moved
    // either, so after a switch to one of these methods the read takes up from the last completed
    // load.
    if (settings_.WEB_CALC_PRICE_TYPE != PassengerPrice::ByHouseRanges &&
        settings_.WEB_CALC_PRICE_TYPE != PassengerPrice::ByHouseList)
        return SkippedReloadStep("ProcessUpdateZoneRangeList");
    Log("WEB: ProcessUpdateZoneRangeList BEGIN from " + SinceText(zoneRangesSince_), 1);
    return MakeReloadStep<Rows>(
        "ProcessUpdateZoneRangeList", "SQL: ",
        [since = zoneRangesSince_](db::Connection& c, Rows& rows) {
            auto rs = c.query("SELECT ZoneFrom, ZoneTo, Price FROM ZONERANGE WHERE " +
                                  ChangedSince("DateUpdate", since) + " ORDER BY UniKey",
                              {db::Value(since)});
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back(WebZoneRangeRecord{rs.value("ZoneFrom").asInt32(),
                                                  rs.value("ZoneTo").asInt32(),
                                                  rs.value("Price").asCurrency()});
        },
        [this, next = NextSince(overlapSeconds_)](Rows& rows) {
            if (!rows.empty()) {
                auto list = std::make_shared<WebZoneRanges>();
                // As with the houses, the first load is taken whole. Later ones merge by the pair
                // of zones, not by the row's own key, so a changed price replaces the one held for
                // the same pair.
                if (!zoneRangesLoaded_ && next_.zoneRanges->rows.empty())
                    list->rows = std::move(rows);
                else
                    list->rows = MergeByKey(next_.zoneRanges->rows, std::move(rows),
                                            [](const auto& z) { return PairKey(z.ZONEFROM, z.ZONETO); });
                list->Index();
                next_.zoneRanges = std::move(list);
            }
            zoneRangesLoaded_ = true;
            zoneRangesSince_ = next;
        });
}

// The links are few: read whole on every tick, so a taxi service's tariffs changed on the
// desktop reach the passengers without a restart.
ReloadStep TKelvorWeb::LPSrcRateLinkListStep() {
    Log("WEB: ProcessUpdateLPSrcRateLinkList BEGIN from " + SinceText(rateLinksSince_), 1);
    using Rows = std::vector<WebRateLinkRecord>;
    return MakeReloadStep<Rows>(
        "ProcessUpdateLPSrcRateLinkList", "SQL: ",
        [](db::Connection& c, Rows& rows) {
            // Pos orders the tariffs within each LPSrc, and the list keeps that order for its
            // readers. The since-date has no part in this query; it only appears in the log line
            // above.
            auto rs = c.query("SELECT Rate, LPSrc FROM LPSrcRateLink ORDER BY LPSrc, Pos, UniKey");
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back(WebRateLinkRecord{rs.value("Rate").asInt32(), rs.value("LPSrc").asInt32()});
        },
        [this, next = NextSince(overlapSeconds_)](Rows& rows) {
            next_.rateLinks = std::make_shared<Rows>(std::move(rows));
            rateLinksLoaded_ = true;
            rateLinksSince_ = next;
        });
}

ReloadStep TKelvorWeb::RequirementListStep() {
    using Rows = std::vector<WebRequirementRecord>;
    // Requirements are read only when both settings are on; with either off, no query is made.
    if (!settings_.isLoadDriversFromTask || !settings_.WEBRequirementsAllow)
        return SkippedReloadStep("GetRequirementListFromDatabase");
    return MakeReloadStep<Rows>(
        "GetRequirementListFromDatabase", "SQL: ",
        [](db::Connection& c, Rows& rows) {
            db::Call call("P_CarRequirements");
            call.set("@R", proc::P_CarRequirements::List);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back(WebRequirementRecord{rs.value("UniKey").asInt32(),
                                                    rs.value("RequireName").asText(),
                                                    rs.value("isRangeValue").asBool(), 0});
        },
        [this](Rows& rows) { next_.requirements = std::make_shared<Rows>(std::move(rows)); });
}

// Copies the office settings and tariffs from the driver side into this server's own state. It has
// to run before the steps are built, because they read settings_ to decide what to load and how.
void TKelvorWeb::TakeServerState(const DriverSide& drivers) {
    const ServerProperties& office = drivers.OfficeSettings();
    // The comparison must come before settings_ is overwritten, and the new index after it, since
    // the national form of a number is derived from settings_. Other settings don't affect how
    // accounts are found, so the index is left alone for them.
    const bool forms = settings_.PhoneFederalPrefix != office.PhoneFederalPrefix ||
                       settings_.PhoneInternationalPrefix != office.PhoneInternationalPrefix ||
                       settings_.NumPhoneDigitsFederal != office.NumPhoneDigitsFederal ||
                       settings_.NumPhoneDigitsInternational != office.NumPhoneDigitsInternational;
    settings_ = office;
    // The office's number forms changed: the accounts are found by the new ones.
    if (forms)
        IndexClients();
    guard_.Configure(GuardSettingsOf(settings_));
    // The limit depends on the number of drivers as well as on the setting, so it is worked out
    // again on each call.
    SetMaxClients(WebConnectionLimit(settings_.WEBMaxConnections, drivers.AllDrivers().size()));
    // A negative setting is raised to 0 first: cast straight to size_t, -1 would become the
    // largest possible number.
    SetMaxClientsPerAddress(static_cast<std::size_t>(std::max(settings_.WEBAddressConnections, 0)));
    // A new object is made each time instead of editing the current one, which a published
    // snapshot may still share.
    auto settings = std::make_shared<WebPriceSettings>();
    settings->WEB_CALC_PRICE_TYPE = settings_.WEB_CALC_PRICE_TYPE;
    settings->IsSingleCity = settings_.IsSingleCity;
    settings->SINGLE_CITY_NAME = settings_.SINGLE_CITY_NAME;
    settings->NationalCurrencyStr = settings_.NationalCurrencyStr;
    next_.settings = std::move(settings);
    auto rates = std::make_shared<std::vector<WebRateRecord>>();
    rates->reserve(drivers.Rates().size());
    // Every rate is copied, with isEnabled and isWEB carried along, so filtering is left to the
    // readers. A field added to WebRateRecord has to be copied here too, or it keeps its default.
    for (const RateRecord& r : drivers.Rates()) {
        WebRateRecord w;
        w.UniKey = r.UniKey;
        w.isEnabled = r.isEnabled;
        w.isAddMinPrice = r.isAddMinPrice;
        w.isWEB = r.isWEB;
        w.base_price = r.base_price;
        w.MinHourPrice = r.MinHourPrice;
        w.OneKmHourPrice = r.OneKmHourPrice;
        w.DefaultPrice = r.DefaultPrice;
        w.PriceLanding = r.PriceLanding;
        w.KmIncluded = r.KmIncluded;
        w.RateNameWEB = r.RateNameWEB;
        w.RateWEBComments = r.RateWEBComments;
        rates->push_back(std::move(w));
    }
    next_.rates = std::move(rates);
}

// Publishes a copy of next_, which stays behind as the working version for later reloads. Sharing
// the lists by pointer keeps the copy cheap, but it also means that a list in next_ may be
// replaced and never edited.
void TKelvorWeb::PublishReference() {
    reference_.Publish(std::make_shared<WebReference>(next_));
}

// Builds the steps without running them. Whoever runs them must call PublishReference afterwards,
// or readers keep the old snapshot. All since-dates for the next reload are taken while building,
// so a step that runs late still has one from before its read.
std::vector<ReloadStep> TKelvorWeb::ReloadSteps(const DriverSide& drivers) {
    TakeServerState(drivers);
    std::vector<ReloadStep> steps;
    steps.push_back(WEBClientsStep());
    steps.push_back(StreetListStep());
    steps.push_back(CityListStep());
    steps.push_back(HouseListStep());
    steps.push_back(LPSrcListStep());
    steps.push_back(ZoneRangeListStep());
    steps.push_back(LPSrcRateLinkListStep());
    steps.push_back(RequirementListStep());
    return steps;
}

void TKelvorWeb::ReloadCaches(const DriverSide& drivers) {
    // Publishing once after the last step lets readers see the results of the whole round
    // together.
    for (const ReloadStep& step : ReloadSteps(drivers)) RunReloadStep(step);
    PublishReference();
}

// Accounts -----------------------------------------------------------------------------

ReloadStep TKelvorWeb::WEBClientsStep() {
    // Keeps the disabled flag beside the record, as it only steers the merge and is not stored
    // with the account.
    struct Row {
        WebClientRecord record;
        bool disabled = false;
    };
    using Rows = std::vector<Row>;
    return MakeReloadStep<Rows>(
        "ProcessUpdateWEBClients", "SQL: ",
        [since = clientsSince_](db::Connection& c, Rows& rows) {
            db::Call call("P_WEB_NEW");
            call.set("@R", proc::P_WEB_NEW::ChangedAccounts).set("@UpdateDate", since);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next()) {
                Row r;
                r.record.UniKey = rs.value("UniKey").asInt32();
                r.record.NUMTEL = rs.value("NUMTEL").asText();
                r.record.Word1 = rs.value("Word1").asText();
                r.record.Code = rs.value("WEBCode").asText();
                // A code counts only together with the time it was sent; without a date it is
                // cleared, so its age can always be told.
                if (auto sent = rs.value("WEBCodeDate").asOptionalDateTime(); sent && !r.record.Code.empty())
                    r.record.CodeSent = sent->secs;
                else
                    r.record.Code.clear();
                r.record.GeoRegionFrom = rs.value("GeoRegionFrom").asInt32();
                r.record.StatCallAll = rs.value("StatCallAll").asInt32();
                r.record.StatRefusal = rs.value("StatRefusal").asInt32();
                r.disabled = rs.value("isDisabled").asBool();
                rows.push_back(std::move(r));
            }
        },
        [this, next = NextSince(overlapSeconds_)](Rows& rows) {
            // Set when the indexes can no longer be patched in place: an account was dropped or a
            // phone number changed.
            bool removed = false;
            for (Row& r : rows) {
                // Looked up again for each row, because a push_back below may move the whole
                // vector and leave older pointers dangling.
                WebClientRecord* known = FindWebClientByKey(r.record.UniKey);
                if (r.disabled) {
                    // A deleted or disabled account logs in no more, and its connection is no
                    // longer logged in.
                    if (known) {
                        // Key 0 only marks the account. Erasing it inside the loop would shift the
                        // accounts behind it and spoil the positions stored in the indexes.
                        known->UniKey = 0;
                        removed = true;
                    }
                    continue;
                }
                if (!known) {
                    clients_.push_back(std::move(r.record));
                    // The row was moved from, so the index keys are read from the stored account.
                    // emplace keeps an existing entry: if two accounts share a number, the earlier
                    // one stays the one found by it.
                    const std::size_t at = clients_.size() - 1;
                    clientByPhone_.emplace(clients_[at].NUMTEL, at);
                    clientByNational_.emplace(NationalNumber(clients_[at].NUMTEL, settings_), at);
                    clientByKey_.emplace(clients_[at].UniKey, at);
                    continue;
                }
                // The overlap of the reloads brings a row back unchanged: that is no edit, and the
                // client stays logged in. An edited account must log in again.
                const bool same = known->NUMTEL == r.record.NUMTEL && known->Word1 == r.record.Word1 &&
                                  known->GeoRegionFrom == r.record.GeoRegionFrom &&
                                  known->StatCallAll == r.record.StatCallAll &&
                                  known->StatRefusal == r.record.StatRefusal;
                // A code asked or used changes no password in use: the client stays logged in.
                known->Code = r.record.Code;
                known->CodeSent = r.record.CodeSent;
                // The code and its time take no part in the comparison and were copied just above,
                // so an account that differs only in them ends here with its login intact.
                if (same)
                    continue;
                // Compared before the record is overwritten, as the old number is gone after that.
                // The socket link is likewise dropped first: the row carries no socket, so the
                // assignment loses the number needed to find the link.
                const bool phoneChanged = known->NUMTEL != r.record.NUMTEL;
                if (known->BoundSocket != 0)
                    clientBySocket_.erase(known->BoundSocket);
                *known = std::move(r.record);
                if (phoneChanged)
                    removed = true;  // the phone index is made again below
            }
            // The marked accounts go in one sweep. This shifts the positions of those that follow,
            // so the indexes have to be rebuilt after the erase and not before.
            if (removed) {
                std::erase_if(clients_, [](const WebClientRecord& c) { return c.UniKey == 0; });
                IndexClients();
            }
            // Reached only after all rows were applied, and also when there were none.
            clientsSince_ = next;
        });
}

}  // namespace mobgate
