// Zones (parkings), their polygons and the geo regions; the zone price matrix with its
// journal of price changes; near zones.
#include <cmath>

#include "database/procedures/codes/zone_up.h"
#include "database/procedures/keys.h"
#include "database/procedures/user_regions.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// A caller's fragment for a list wrapped as a derived table: conditions that begin with
// " AND " get a WHERE of their own, one that brings its own WHERE (the fast entry's
// " WHERE ZoneFrom=...") is appended as it stands.
std::string Filtered(const ProcContext& p, const std::string& inner, std::string_view alias,
                     std::string_view defaultSort) {
    // The caller's conditions and sort end up in the outer query, so they name the inner query's
    // output columns, including computed ones such as NAMEZONEFROM that a WHERE of the inner query
    // could not use.
    std::string tail = p.selectOrder(defaultSort);
    std::size_t i = 0;
    while (i < tail.size() && tail[i] == ' ') ++i;
    // The first five characters after any leading spaces decide the case: "  where ZoneFrom=5"
    // gives "WHERE" and is appended as it stands, while " AND ZoneTo=3" gives "AND Z" and follows
    // WHERE 1=1. An empty or blank tail is fine too, since substr accepts a start equal to the
    // length and returns an empty string.
    std::string head = tail.substr(i, 5);
    // The cast to unsigned char matters for text outside ASCII, because toupper is undefined for
    // negative values other than EOF.
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string from = "SELECT * FROM (" + inner + ") " + std::string(alias);
    // The untrimmed tail is used, so its own leading spaces keep WHERE or AND apart from what
    // stands before it. With a bare sort the WHERE 1=1 does no harm: "WHERE 1=1 ORDER BY ..." is
    // still valid.
    return head == "WHERE" ? from + tail : from + " WHERE 1=1" + tail;
}

// The user a journal entry names: the caller's user, else the login's user, else the login.
std::string UserName(ProcContext& p) {
    // A key that matches no user does not end the search; it falls through to the lookup by login
    // below.
    const Value& user = p.in("@CurrentUserUniKey");
    if (!user.isNull()) {
        db::Recordset u = p.db.query("SELECT FIO FROM Users WHERE UniKey = ?", {Value(user.asInt())});
        if (!u.empty())
            return u["FIO"].asText();
    }
    db::Recordset u = p.db.query("SELECT FIO FROM Users WHERE UserName = ?", {Value(p.db.login())});
    return u.empty() ? p.db.login() : u["FIO"].asText();
}

// Writes one entry about a route, and only when the caller asked for it with @isSaveJournal, so
// the route methods can call it unconditionally after their change. The type is 1 for an added
// route, 2 for a changed one and 3 for a deleted one. A null old price means that the route did
// not exist before.
void Journal(ProcContext& p, int from, int to, const Value& oldPrice, const Value& price, int type) {
    if (!p.in("@isSaveJournal").asBool())
        return;
    // The user is stored as a name and not as a key, so an entry keeps the name that was valid at
    // the time of the change. The zones are stored by number, and their names are looked up when
    // the journal is read.
    p.db.exec(
        "INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, TypeOfChange) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {Value(from), Value(to), oldPrice, price, Value(p.now()), Value(UserName(p)), Value(type)});
}

// Builds the small answer of the codes that report success or a count: one row with one named
// column.
db::Recordset OneRow(const char* column, Value v) {
    db::Recordset out({column});
    out.addRow({std::move(v)});
    return out;
}

// Finds the row of one direction only; 3 to 8 and 8 to 3 are separate routes with prices of their
// own. The result is empty when there is no such route, and callers test that before they read the
// key or the old price.
db::Recordset Pair(ProcContext& p, int from, int to) {
    return p.db.query("SELECT UniKey, Price FROM ZONERANGE WHERE ZoneFrom = ? AND ZoneTo = ?",
                      {Value(from), Value(to)});
}

// Adds the route without looking for an existing one, so callers check with Pair first. The
// direction comes from the arguments, while price, distance and time are taken from the call's
// parameters.
void InsertRange(ProcContext& p, int from, int to) {
    p.db.exec(
        "INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, Price, KmBetweenZone, MinBetweenZone, DateUpdate) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {Value(from), Value(to), Value(db::Currency::FromDouble(p.in("@Price").asDouble())),
         Value(p.in("@KmBetweenZone").asDouble()), Value(p.in("@MinBetweenZone").asInt()), Value(p.now())});
    Journal(p, from, to, Value(), Value(p.in("@Price").asDouble()), 1);
}

// A changed route without a row gets one, so that changing a route together with its
// reverse never leaves the reverse missing.
void ChangeRange(ProcContext& p) {
    const int from = p.in("@ZoneFrom").asInt32(), to = p.in("@ZoneTo").asInt32();
    // The old row is read before the update because the journal entry at the end needs the price
    // that the update overwrites.
    db::Recordset old = Pair(p, from, to);
    if (old.empty()) {
        InsertRange(p, from, to);
        return;
    }
    // A null time keeps the stored minutes through COALESCE, while a zero is a value and replaces
    // them. Price and distance have no such fallback, so a caller has to send both even if it
    // changes only one.
    const Value minutes = p.in("@MinBetweenZone");
    p.db.exec(
        "UPDATE ZONERANGE SET Price = ?, KmBetweenZone = ?, MinBetweenZone = COALESCE(?, MinBetweenZone), "
        "DateUpdate = ? "
        "WHERE UniKey = ?",
        {Value(db::Currency::FromDouble(p.in("@Price").asDouble())), Value(p.in("@KmBetweenZone").asDouble()),
         minutes.isNull() ? Value() : Value(minutes.asInt()), Value(p.now()), Value(old["UniKey"].asInt())});
    Journal(p, from, to, Value(old["Price"].asDouble()), Value(p.in("@Price").asDouble()), 2);
}

// Unlike ChangeRange, this never touches an existing route: it answers ret 0 and leaves the row
// and the journal alone. An added route answers ret 1.
void NewRange(ProcContext& p) {
    const int from = p.in("@ZoneFrom").asInt32(), to = p.in("@ZoneTo").asInt32();
    if (!Pair(p, from, to).empty()) {
        p.setResult(OneRow("ret", Value(0)));
        return;
    }
    InsertRange(p, from, to);
    p.setResult(OneRow("ret", Value(1)));
}

// Deleting a route that does not exist is no error; the method returns without a journal entry or
// an answer. The row is read first, since both its key and its last price are needed after that.
void DeleteRange(ProcContext& p) {
    const int from = p.in("@ZoneFrom").asInt32(), to = p.in("@ZoneTo").asInt32();
    db::Recordset old = Pair(p, from, to);
    if (old.empty())
        return;
    p.db.exec("DELETE FROM ZONERANGE WHERE UniKey = ?", {Value(old["UniKey"].asInt())});
    // A deleted route is journalled with 0 as its new price, and type 3 tells it from a change to
    // a zero price.
    Journal(p, from, to, Value(old["Price"].asDouble()), Value(0.0), 3);
}

// Every route without its way back gets one with the same coefficient, distance
// and time.
void AddReverseRoutes(ProcContext& p) {
    // A route inside one zone, such as 5 to 5, is its own way back: the subquery finds the row
    // itself, so it is not picked.
    db::Recordset missing = p.db.query(
        "SELECT R.ZoneFrom, R.ZoneTo, R.Price, R.KmBetweenZone, R.MinBetweenZone FROM ZONERANGE R "
        "WHERE NOT EXISTS (SELECT 1 FROM ZONERANGE X WHERE X.ZoneFrom = R.ZoneTo AND X.ZoneTo = R.ZoneFrom) "
        "ORDER BY R.ZoneFrom, R.ZoneTo");
    for (missing.first(); !missing.eof(); missing.next()) {
        // The ends are swapped here: a lone route 3 to 8 gives from = 8 and to = 3. From this
        // point on the variables describe the new row and not the one that was read.
        const int from = missing["ZoneTo"].asInt32(), to = missing["ZoneFrom"].asInt32();
        p.db.exec(
            "INSERT INTO ZONERANGE (ZoneFrom, ZoneTo, Price, KmBetweenZone, MinBetweenZone, DateUpdate) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {Value(from), Value(to), Value(missing["Price"].asCurrency()),
             Value(missing["KmBetweenZone"].asDouble()), Value(missing["MinBetweenZone"].asInt()),
             Value(p.now())});
        Journal(p, from, to, Value(), Value(missing["Price"].asDouble()), 1);
    }
    // Each missing row leads to one insert, so the record count is the number of routes added, and
    // 0 means that every route already had its way back.
    p.setResult(OneRow("RES", Value(static_cast<long long>(missing.recordCount()))));
}

// The coefficients of the chosen routes change by the entered number of percent.
// Routes of one zone: direct ones leave it, reverse ones come into it. Routes of all
// zones: direct ones go from a lower number to a higher one (or stay in the zone),
// reverse ones the other way.
void ChangeCoefficients(ProcContext& p) {
    // Two parameters have a special meaning for this code: @UniKey chooses the routes (1 direct, 2
    // reverse, any other value both) and @Price is a percentage. A null @ZoneFrom means all zones.
    const Value& zone = p.in("@ZoneFrom");
    const int routes = p.in("@UniKey").asInt32();
    std::string where;
    std::vector<Value> args;
    if (!zone.isNull()) {
        // With a zone given, a route inside it counts as direct and as reverse, since it both
        // leaves and enters the zone. Run for 1 and then for 2, the change would reach that route
        // twice; the combined choice below selects it once.
        const Value z(zone.asInt());
        if (routes == 1) {
            where = "ZoneFrom = ?";
            args = {z};
        } else if (routes == 2) {
            where = "ZoneTo = ?";
            args = {z};
        } else {
            where = "(ZoneFrom = ? OR ZoneTo = ?)";
            // The key is listed twice because the condition has two placeholders, one for each end
            // of the route.
            args = {z, z};
        }
    } else {
        where = routes == 1 ? "ZoneFrom <= ZoneTo" : routes == 2 ? "ZoneFrom > ZoneTo" : "1=1";
    }
    // The percentage may be negative: 15 gives a factor of 1.15, -10 gives 0.9, and 0 leaves the
    // prices as they are apart from rounding.
    const double factor = 1.0 + p.in("@Price").asDouble() / 100.0;
    db::Recordset rows = p.db.query(
        "SELECT UniKey, ZoneFrom, ZoneTo, Price FROM ZONERANGE WHERE " + where + " ORDER BY UniKey", args);
    // The routes are updated one by one, because each needs its own journal entry with its own old
    // and new price.
    for (rows.first(); !rows.eof(); rows.next()) {
        const double old = rows["Price"].asDouble();
        // Rounds to four decimals: 1.2345 raised by 15 percent is 1.419675, which scales to
        // 14196.75, rounds to 14197 and becomes 1.4197. The route and its journal entry both get
        // this rounded figure, so repeated changes start from what the journal shows.
        const double price = std::round(old * factor * 10000.0) / 10000.0;
        p.db.exec("UPDATE ZONERANGE SET Price = ?, DateUpdate = ? WHERE UniKey = ?",
                  {Value(db::Currency::FromDouble(price)), Value(p.now()), Value(rows["UniKey"].asInt())});
        Journal(p, rows["ZoneFrom"].asInt32(), rows["ZoneTo"].asInt32(), Value(old), Value(price), 2);
    }
}

// The new region's key is not handed back to the caller. isEnabled is not among the columns, so a
// new region starts with whatever the table itself gives it.
void InsertRegion(ProcContext& p) {
    p.db.exec(
        "INSERT INTO GeoRegions (NameGeoRegion, lat, lon, CityId, radius, OrderSrcWEB) VALUES (?, ?, ?, ?, "
        "?, ?)",
        {Value(p.in("@NameGeoRegion").asText()), Value(p.in("@lat").asDouble()),
         Value(p.in("@lon").asDouble()), KeyOrNull(p.in("@CityId")), Value(p.in("@radius").asDouble()),
         KeyOrNull(p.in("@OrderSrcWEB"))});
}

// Writes all six columns on each call, so the caller sends the whole card and not just the changed
// field. isEnabled stays as it was, and a key without a region changes nothing and is not
// reported.
void UpdateRegion(ProcContext& p) {
    p.db.exec(
        "UPDATE GeoRegions SET NameGeoRegion = ?, lat = ?, lon = ?, radius = ?, CityId = ?, OrderSrcWEB = ? "
        "WHERE UniKey = ?",
        {Value(p.in("@NameGeoRegion").asText()), Value(p.in("@lat").asDouble()),
         Value(p.in("@lon").asDouble()), Value(p.in("@radius").asDouble()), KeyOrNull(p.in("@CityId")),
         KeyOrNull(p.in("@OrderSrcWEB")), Value(p.in("@UniKey").asInt())});
}

// A region that zones, streets or taxi services still name stays.
void DeleteRegion(ProcContext& p) {
    // The checks run in turn and stop at the first hit, so a region tied to both zones and streets
    // is refused with the message about zones. Each query needs only to know whether a row exists,
    // hence LIMIT 1.
    const Value key(p.in("@UniKey").asInt());
    const char* reason = nullptr;
    if (!p.db.query("SELECT UniKey FROM Zone WHERE GeoRegion = ? LIMIT 1", {key}).empty())
        reason = "Удаление невозможно: к району/городу привязаны зоны.";
    else if (!p.db.query("SELECT UniKey FROM COD_STREET WHERE GeoRegion = ? LIMIT 1", {key}).empty())
        reason = "Удаление невозможно: к району/городу привязаны улицы.";
    else if (!p.db.query("SELECT UniKey FROM LPSrcGeoLink WHERE GeoRegion = ? LIMIT 1", {key}).empty())
        reason = "Удаление невозможно: район/город привязан к службе такси.";
    if (reason) {
        // A refusal travels in the output parameters: @UniKey becomes 0 and @SelectOrder carries
        // the text for the user. After a deletion @SelectOrder is null and @UniKey is not set
        // here, so callers can tell the two outcomes apart.
        p.setOut("@UniKey", Value(0));
        p.setOut("@SelectOrder", Value(reason));
        return;
    }
    // The users' links to the region do not block the deletion; they go first, so that none is
    // left naming a region that is gone.
    p.db.exec("DELETE FROM UserGeoRegions WHERE GeoRegion = ?", {key});
    p.db.exec("DELETE FROM GeoRegions WHERE UniKey = ?", {key});
    p.setOut("@SelectOrder", Value());
}

// A user limited to his own geo regions sees only those; without a user, or for
// one who sees all territories, every region is listed. The caller's conditions narrow
// that further.
void ListRegions(ProcContext& p) {
    std::vector<Value> args;
    // Cities are grouped by CityId before the join, because several rows with one CityId would
    // otherwise list the region several times. WHERE 1=1 gives the user condition something to be
    // joined to, and args receives the values for its placeholders, so this text must be built
    // before the query runs.
    const std::string inner =
        "SELECT G.UniKey, G.NameGeoRegion, G.isEnabled, G.lat, G.lon, G.radius, G.CityId, C.CityName, "
        "G.OrderSrcWEB "
        "FROM GeoRegions G LEFT JOIN (SELECT CityId, MIN(CityName) AS CityName FROM ZembaCity GROUP BY "
        "CityId) C "
        "ON C.CityId = G.CityId WHERE 1=1" +
        UserRegionCondition(p, p.in("@CurrentUserUniKey"), "G.UniKey", args);
    p.setResult(p.db.query(Filtered(p, inner, "GR", "GR.NameGeoRegion"), args));
}

// Serves both adding and saving a zone, with one list of values for the two statements. Only
// adding gives an answer in ret; saving an unknown key updates no row and reports nothing.
void SaveZone(ProcContext& p, bool isNew) {
    const Value key(p.in("@UniKey").asInt());
    const bool exists = !p.db.query("SELECT UniKey FROM Zone WHERE UniKey = ?", {key}).empty();
    // The order of these values must match the column order of both statements below. The geo
    // region arrives in @ZoneFrom. The radius is rounded to a whole number, so 150.5 is stored as
    // 151, and a missing colour becomes 65535.
    std::vector<Value> fields{Value(p.in("@ZoneName").asText()),
                              Value(p.in("@ZoneFrom").asInt()),
                              Value(p.in("@lat").asDouble()),
                              Value(p.in("@lon").asDouble()),
                              Value(static_cast<long long>(std::llround(p.in("@radius").asDouble()))),
                              p.in("@Comment").isNull() ? Value() : Value(p.in("@Comment").asText()),
                              Value(p.in("@AddSum").asCurrency()),
                              Value(p.in("@PolygonColor").isNull() ? 65535 : p.in("@PolygonColor").asInt())};
    if (isNew) {
        // The caller chooses the number of a new zone, so a taken number or 0 is refused with ret
        // 0 before anything is written.
        if (exists || key.asInt() == 0) {
            p.setResult(OneRow("ret", Value(0)));
            return;
        }
        // INSERT names UniKey first, so the key goes to the front; UPDATE uses it in the WHERE at
        // the end, so there it is appended instead.
        fields.insert(fields.begin(), key);
        p.db.exec(
            "INSERT INTO Zone (UniKey, NAMEZONE, GeoRegion, LAT, LON, Radius, Comment, AddSum, PolygonColor) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            fields);
        p.setResult(OneRow("ret", Value(1)));
        return;
    }
    fields.push_back(key);
    p.db.exec(
        "UPDATE Zone SET NAMEZONE = ?, GeoRegion = ?, LAT = ?, LON = ?, Radius = ?, Comment = ?, AddSum = ?, "
        "PolygonColor = ? WHERE UniKey = ?",
        fields);
}

// A deleted zone takes its polygon, its near pairs and its routes along.
void DeleteZone(ProcContext& p) {
    // Everything that refers to the zone goes before the zone itself, and near pairs and routes go
    // whichever side names it. The removed routes get no journal entries here, and earlier entries
    // stay; when read, they show an empty name for the deleted zone.
    const Value key(p.in("@UniKey").asInt());
    p.db.exec("DELETE FROM ZoneRect WHERE Zone = ?", {key});
    p.db.exec("DELETE FROM ZoneNear WHERE ZoneMain = ? OR ZoneNear = ?", {key, key});
    p.db.exec("DELETE FROM ZONERANGE WHERE ZoneFrom = ? OR ZoneTo = ?", {key, key});
    p.db.exec("DELETE FROM Zone WHERE UniKey = ?", {key});
}

// Picks the operation by the code in @R. The codes share one set of parameters, so @UniKey,
// @ZoneFrom and @Price change meaning from case to case; check the case before reusing one. Rows
// go back through setResult and single values through setOut.
void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::zone_up::Routes:
            // @Price is a rate per kilometre here and fills the only placeholder of the inner
            // query: with 20, a route of 12.5 km shows a CalBasePrice of 250. The left joins keep
            // routes whose zone is no longer there.
            p.setResult(p.db.query(Filtered(p,
                                            "SELECT R.UniKey, R.ZoneFrom, R.ZoneTo, ZF.NAMEZONE AS "
                                            "NAMEZONEFROM, ZT.NAMEZONE AS NAMEZONETO, "
                                            "R.Price, R.KmBetweenZone, R.MinBetweenZone, R.DateUpdate, "
                                            "R.KmBetweenZone * ? AS CalBasePrice "
                                            "FROM ZONERANGE R LEFT JOIN Zone ZF ON ZF.UniKey = R.ZoneFrom "
                                            "LEFT JOIN Zone ZT ON ZT.UniKey = R.ZoneTo",
                                            "zr", "zr.ZoneFrom, zr.ZoneTo"),
                                   {Value(p.in("@Price").asDouble())}));
            return;
        case proc::zone_up::ChangeRoute:
            ChangeRange(p);
            return;
        case proc::zone_up::AddRoute:
            NewRange(p);
            return;
        case proc::zone_up::DeleteRoute:
            DeleteRange(p);
            return;
        case proc::zone_up::AddReverseRoutes:
            AddReverseRoutes(p);
            return;
        case proc::zone_up::Zones:
            // The key order is the order in which overlapping polygons are tried when a
            // point is bound to a zone, so it must not change with a zone's name.
            p.setResult(p.db.query("SELECT UniKey AS UNIKEY, NAMEZONE, GeoRegion FROM Zone ORDER BY UniKey"));
            return;
        case proc::zone_up::ChangeCoefficients:
            ChangeCoefficients(p);
            return;
        case proc::zone_up::AddRegion:
            InsertRegion(p);
            return;
        case proc::zone_up::DeleteRegion:
            DeleteRegion(p);
            return;
        case proc::zone_up::SaveRegion:
            UpdateRegion(p);
            return;
        case proc::zone_up::Regions:
            ListRegions(p);
            return;
        case proc::zone_up::ZoneCards:
            p.setResult(p.db.query(
                Filtered(p,
                         "SELECT Z.UniKey AS UNIKEY, Z.NAMEZONE, Z.GeoRegion, G.NameGeoRegion, Z.lat, Z.lon, "
                         "Z.Radius AS radius, Z.Comment, Z.AddSum, Z.PolygonColor FROM Zone Z "
                         "LEFT JOIN GeoRegions G ON G.UniKey = Z.GeoRegion",
                         "zzz", "zzz.UniKey")));
            return;
        case proc::zone_up::AddZone:
            SaveZone(p, true);
            return;
        case proc::zone_up::DeleteZone:
            DeleteZone(p);
            return;
        case proc::zone_up::SaveZone:
            SaveZone(p, false);
            return;
        case proc::zone_up::Journal:
            p.setResult(p.db.query(Filtered(
                p,
                "SELECT J.UniKey, J.ZoneFrom, J.ZoneTo, ZF.NAMEZONE AS NAMEZONEFROM, ZT.NAMEZONE AS "
                "NAMEZONETO, J.OldPrice, "
                "J.Price, J.DateChange AS DATECHANGE, J.UserFIO, J.TypeOfChange FROM ZoneRangeJournal J "
                "LEFT JOIN Zone ZF ON ZF.UniKey = J.ZoneFrom LEFT JOIN Zone ZT ON ZT.UniKey = J.ZoneTo",
                "jjj", "jjj.NAMEZONEFROM, jjj.NAMEZONETO, jjj.UniKey")));
            return;
        case proc::zone_up::DeleteJournalEntry:
            // Removes only the record of the change; the route keeps its current price.
            p.db.exec("DELETE FROM ZoneRangeJournal WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::zone_up::LastZoneNumber:
            // MAX over an empty table still returns one row, holding NULL, so the column can be
            // read without a check for rows. The number is only reported and not reserved, and
            // AddZone checks again whether the chosen one is free.
            p.setOut("@UniKey", Value(p.db.query("SELECT MAX(UniKey) AS n FROM Zone")["n"].asInt()));
            return;
        case proc::zone_up::NearZones:
            p.setResult(
                p.db.query("SELECT N.UniKey, N.ZoneNear, Z.NAMEZONE AS NameZone FROM ZoneNear N LEFT JOIN "
                           "Zone Z ON Z.UniKey = N.ZoneNear "
                           "WHERE N.ZoneMain = ? ORDER BY N.ZoneNear",
                           {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::zone_up::AddNear: {
            const Value zone(p.in("@UniKey").asInt()), nearZone(p.in("@ZoneFrom").asInt());
            // A pair has a direction: @UniKey is the main zone and @ZoneFrom its neighbour, and
            // the opposite pair needs a call of its own. The lookup makes a repeated call harmless
            // instead of adding the pair twice.
            if (p.db.query("SELECT UniKey FROM ZoneNear WHERE ZoneMain = ? AND ZoneNear = ?",
                           {zone, nearZone})
                    .empty())
                p.db.exec("INSERT INTO ZoneNear (ZoneMain, ZoneNear) VALUES (?, ?)", {zone, nearZone});
            return;
        }
        case proc::zone_up::Neighbours:  // every neighbour pair, for the drivers' server
            p.setResult(p.db.query("SELECT ZoneMain, ZoneNear FROM ZoneNear ORDER BY UniKey"));
            return;
        case proc::zone_up::DeleteNear:
            p.db.exec("DELETE FROM ZoneNear WHERE ZoneMain = ? AND ZoneNear = ?",
                      {Value(p.in("@UniKey").asInt()), Value(p.in("@ZoneFrom").asInt())});
            return;
        case proc::zone_up::AddPoint: {  // a polygon point appended to a zone
            const Value zone(p.in("@ZoneFrom").asInt());
            // The next position follows the highest one and not the number of points. After a
            // deletion leaves 1, 2 and 4, the new point gets 5, whereas a count would give 4
            // again.
            db::Recordset last = p.db.query("SELECT MAX(Pos) AS Pos FROM ZoneRect WHERE Zone = ?", {zone});
            p.db.exec("INSERT INTO ZoneRect (Zone, Pos, LAT, LON) VALUES (?, ?, ?, ?)",
                      {zone, Value(last["Pos"].asInt() + 1), Value(p.in("@lat").asDouble()),
                       Value(p.in("@lon").asDouble())});
            return;
        }
        case proc::zone_up::Points:
            p.setResult(p.db.query(
                "SELECT UniKey, LAT AS lat, LON AS lon FROM ZoneRect WHERE Zone = ? ORDER BY Pos, UniKey",
                {Value(p.in("@ZoneFrom").asInt())}));
            return;
        case proc::zone_up::MovePoint:
            // Pos is left alone, so the moved point keeps its place in the outline.
            p.db.exec("UPDATE ZoneRect SET LAT = ?, LON = ? WHERE UniKey = ?",
                      {Value(p.in("@lat").asDouble()), Value(p.in("@lon").asDouble()),
                       Value(p.in("@UniKey").asInt())});
            return;
        case proc::zone_up::DeletePoint:
            p.db.exec("DELETE FROM ZoneRect WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::zone_up::ClearPolygon:  // a zone's polygon cleared
            p.db.exec("DELETE FROM ZoneRect WHERE Zone = ?", {Value(p.in("@ZoneFrom").asInt())});
            return;
        case proc::zone_up::Polygons:
            // The zone's region comes along, so the map can be sent one region's polygons.
            p.setResult(
                p.db.query("SELECT R.UniKey, R.Zone, R.Pos, R.LAT, R.LON, Z.GeoRegion FROM ZoneRect R "
                           "LEFT JOIN Zone Z ON Z.UniKey = R.Zone ORDER BY R.Zone, R.Pos, R.UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

// Constructed before main, this object registers the procedure without a call from elsewhere.
// @UniKey and @SelectOrder are InOut because DeleteRegion and LastZoneNumber answer through them.
// Every code handled in Body stands in either reads or writes, so a new case needs an entry in one
// of the lists as well.
const db::RegisterProcedure reg{
    {"zone_up",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@CurrentUserUniKey", Type::Int},
      {"@ZoneName", Type::Text},
      {"@ZoneFrom", Type::Int},
      {"@ZoneTo", Type::Int},
      {"@Price", Type::Float},
      {"@KmBetweenZone", Type::Float},
      {"@MinBetweenZone", Type::Int},
      {"@isSaveJournal", Type::Bool},
      {"@Comment", Type::Text},
      {"@lat", Type::Float},
      {"@lon", Type::Float},
      {"@radius", Type::Float},
      {"@AddSum", Type::Currency},
      {"@PolygonColor", Type::Int},
      {"@NameGeoRegion", Type::Text},
      {"@CityId", Type::Int},
      {"@OrderSrcWEB", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::zone_up::Routes, proc::zone_up::Zones, proc::zone_up::Regions,
                         proc::zone_up::ZoneCards, proc::zone_up::Journal, proc::zone_up::LastZoneNumber,
                         proc::zone_up::NearZones, proc::zone_up::Neighbours, proc::zone_up::Points,
                         proc::zone_up::Polygons},
               .writes = {proc::zone_up::ChangeRoute, proc::zone_up::AddRoute, proc::zone_up::DeleteRoute,
                          proc::zone_up::AddReverseRoutes, proc::zone_up::ChangeCoefficients,
                          proc::zone_up::AddRegion, proc::zone_up::DeleteRegion, proc::zone_up::SaveRegion,
                          proc::zone_up::AddZone, proc::zone_up::DeleteZone, proc::zone_up::SaveZone,
                          proc::zone_up::DeleteJournalEntry, proc::zone_up::AddNear,
                          proc::zone_up::DeleteNear, proc::zone_up::AddPoint, proc::zone_up::MovePoint,
                          proc::zone_up::DeletePoint, proc::zone_up::ClearPolygon}}}};

}  // namespace
}  // namespace dorvik::procedures
