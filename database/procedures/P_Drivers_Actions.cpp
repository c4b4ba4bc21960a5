// Driver events written by the drivers' server and the desktop program: logins, going
// offline, journal entries, the drivers changed since a moment, and what drivers do with
// orders (take, give back, set states and prices, odometer readings).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/contract_orders.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/order_takes.h"
#include "database/procedures/soft_locks.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Online state of a driver: one DriversPlace row per driver, made on first use.
void EnsurePlace(ProcContext& p, const Value& driver) {
    // An existing row is left untouched, so this can run before any update of the driver's state.
    // Without the row such an UPDATE would match nothing and the change would be lost. The
    // conflict clause needs Driver to be unique in DriversPlace.
    p.db.exec("INSERT INTO DriversPlace (Driver) VALUES (?) ON CONFLICT (Driver) DO NOTHING", {driver});
}

// Moves the driver to the end of the queue of the place he stands at.
void ToQueueEnd(ProcContext& p, const Value& driver, const Value& now) {
    EnsurePlace(p, driver);
    // The driver's own number counts in the maximum: with 1, 2 and 5 in the zone he gets 6, even
    // if the 5 was his. The gaps this leaves are closed when MoveInQueue renumbers the zone. If
    // his zone is NULL the comparison matches no row, and COALESCE makes his number 1.
    auto last = p.db.query(
        "SELECT COALESCE(MAX(Queue), 0) AS Q FROM DriversPlace WHERE Zone = "
        "(SELECT Zone FROM DriversPlace WHERE Driver = ?)",
        {driver});
    p.db.exec("UPDATE DriversPlace SET Queue = ?, DateUpdate = ? WHERE Driver = ?",
              {Value(last.value("Q").asInt() + 1), now, driver});
}

// Moves a driver within the queue of his zone: up (-1), down (+1), to the start (-1000000);
// the zone's queue is renumbered from 1 in its new order.
void MoveInQueue(ProcContext& p, long long step, const Value& now) {
    const Value driver(p.in("@Driver").asInt());
    EnsurePlace(p, driver);
    // Rows with the same queue number are ordered by driver key, so that the starting order is the
    // same on each call. The zone's rows are taken whether the drivers are on line or not.
    auto rows = p.db.query(
        "SELECT Driver FROM DriversPlace WHERE Zone = (SELECT Zone FROM DriversPlace WHERE Driver = ?) "
        "ORDER BY Queue, Driver",
        {driver});
    std::vector<long long> queue;
    for (rows.first(); !rows.eof(); rows.next()) queue.push_back(rows["Driver"].asInt());
    long long at = -1;
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (queue[i] == driver.asInt())
            at = static_cast<long long>(i);
    // A driver whose zone is NULL is not in the list, because an SQL comparison with NULL matches
    // nothing; there is then no queue to move him in.
    if (at < 0)
        return;
    // In a queue of four, index 2 with step -1 gives 1, and step -1000000 gives -999998, which is
    // raised to 0. Index 3 with step +1 gives 4, is lowered to 3, and the call ends below without
    // a write. The list holds at least this driver here, so the upper bound is never below the
    // lower one, as std::clamp requires.
    const long long to = std::clamp(at + step, 0LL, static_cast<long long>(queue.size()) - 1);
    if (to == at)
        return;
    // After the erase, the target is his index in the finished list, whichever way he moves. From
    // A, B, C with B going from 1 to 2, the erase leaves A, C and the insert gives A, C, B.
    queue.erase(queue.begin() + at);
    queue.insert(queue.begin() + to, driver.asInt());
    // Every row is written, not just the two that changed places, since the stored numbers may
    // have gaps or repeats and swapping two of them would not then be sure to change the order.
    for (std::size_t i = 0; i < queue.size(); ++i)
        p.db.exec("UPDATE DriversPlace SET Queue = ? WHERE Driver = ?",
                  {Value(static_cast<long long>(i + 1)), Value(queue[i])});
    // Only the driver who was moved is stamped. ForgetSilent takes an old DateUpdate as a sign of
    // silence, so stamping the neighbours as well would keep silent drivers on the list.
    p.db.exec("UPDATE DriversPlace SET DateUpdate = ? WHERE Driver = ?", {now, driver});
}

// An order key is stored only when it is above zero, else the column is NULL, so an entry about
// the driver alone does not point at an order 0.
void Journal(ProcContext& p, int type, const Value& driver, const Value& order, const Value& now) {
    p.db.exec("INSERT INTO DriverJournal (Driver, JournalType, Zakaz, DateCreate) VALUES (?, ?, ?, ?)",
              {driver, Value(type), order.asInt() > 0 ? Value(order.asInt()) : Value(), now});
}

// A driver takes an order: it is his, in state 13, and he is busy.
void TakeOrder(ProcContext& p, const Value& now) {
    const Value driver(p.in("@Driver").asInt());
    const Value order(p.in("@Zakaz").asInt());
    // A result of 0 ends the call before the driver's online state is touched, so that he is not
    // marked busy with an order he was not given.
    if (GiveOrderToDriver(p, order, driver, TakeKind::Trip) == 0)
        return;
    EnsurePlace(p, driver);
    // This update leaves ActiveZakaz alone; the CurrentOrder code is the one that writes the
    // order's key there.
    p.db.exec("UPDATE DriversPlace SET isFree = 0, DateUpdate = ? WHERE Driver = ?", {now, driver});
}

// A state, price, exit type, time or mobile key the driver set for an order he holds.
// Orders of other drivers are left alone; the application is still confirmed.
void SetState(ProcContext& p, const Value& now) {
    const int state = p.in("@ZakazPlace").asInt32();
    const Value order(p.in("@Zakaz").asInt());
    // Without a driver the change is not tied to one: the UPDATE gets no Driver condition, and
    // closing the order leaves the online state of its driver as it was.
    const bool byDriver = !p.in("@Driver").isNull() && p.in("@Driver").asInt() != 0;
    // The statement grows one column at a time, and each value is appended in the same step as its
    // question mark. That order must be kept, with the order key and the driver last. With only
    // @Price given, the values are state, price, order, driver. A price or mobile key left NULL
    // does not touch its column.
    std::string sql = "UPDATE base SET ZAKAZPLACE = ?";
    std::vector<Value> params{Value(state)};
    if (!p.in("@Price").isNull()) {
        sql += ", Price = ?";
        params.emplace_back(p.in("@Price").asCurrency());
    }
    if (!p.in("@PriceFull").isNull()) {
        sql += ", PriceFull = ?";
        params.emplace_back(p.in("@PriceFull").asCurrency());
    }
    // Here the test is for a value above zero, so an exit type of 0 leaves the stored one in
    // place, while a price of 0 is written.
    if (p.in("@OrderExitType").asInt() > 0) {
        sql += ", OrderExitType = ?";
        params.emplace_back(p.in("@OrderExitType").asInt());
    }
    if (!p.in("@MobileKey").isNull()) {
        sql += ", MobileKey = ?";
        params.emplace_back(p.in("@MobileKey").asText());
    }
    if (state == proc::ZakazPlace::TaxiWaiting) {
        // COALESCE keeps the first moment: if the driver reports the same state again, the
        // recorded start of the waiting does not move. DateTaxiGo below follows the same rule.
        sql += ", DateTaxiWait = COALESCE(DateTaxiWait, ?)";
        params.push_back(now);
    } else if (state == proc::ZakazPlace::WithClient) {
        sql += ", DateTaxiGo = COALESCE(DateTaxiGo, ?)";
        params.push_back(now);
    } else if (state == proc::ZakazPlace::Closed) {
        // The application's own moment of the end when it sent one, else now.
        auto when =
            p.in("@time").isNull() ? std::optional<db::DateTime>() : p.in("@time").asOptionalDateTime();
        // The end can be written plainly, without COALESCE, because the WHERE clause leaves out
        // orders already closed.
        sql += ", DateEnd = ?";
        params.emplace_back(when ? *when : now.asDateTime());
    }
    // A closed order is final for this code. A repeated closing report matches no row, so it
    // cannot move DateEnd, and the count of changed rows keeps it from adding to the driver's
    // ZakazCount a second time.
    sql += " WHERE UniKey = ? AND ZAKAZPLACE <> " + InSql(proc::ZakazPlace::Closed) + "";
    params.push_back(order);
    if (byDriver) {
        sql += " AND Driver = ?";
        params.emplace_back(p.in("@Driver").asInt());
    }
    const auto changed = p.db.exec(sql, params);
    // Skipped when no row matched, so a report about a closed order or another driver's order
    // settles nothing.
    if (changed > 0)
        SettleContractOrder(p, order.asInt());
    if (changed > 0 && state == proc::ZakazPlace::Closed && byDriver) {
        const Value driver(p.in("@Driver").asInt());
        EnsurePlace(p, driver);
        // The driver is freed only if his current order is this one or none is recorded. If he
        // closes order 5 while ActiveZakaz is 7, no row matches and he stays busy with 7. Zero has
        // to be let in because taking an order can mark him busy before CurrentOrder has named it.
        p.db.exec(
            "UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0, ZakazCount = ZakazCount + 1, DateUpdate = "
            "? "
            "WHERE Driver = ? AND ActiveZakaz IN (0, ?)",
            {now, driver, order});
    }
}

// The driver set himself free or busy in his application.
void SetFree(ProcContext& p, const Value& now) {
    const Value driver(p.in("@Driver").asInt());
    EnsurePlace(p, driver);
    // Any non-zero @isFree is stored as 1, whereas @isManual is stored as the number given.
    p.db.exec("UPDATE DriversPlace SET isFree = ?, isManual = ?, DateUpdate = ? WHERE Driver = ?",
              {Value(p.in("@isFree").asInt() != 0 ? 1 : 0), Value(p.in("@isManual").asInt()), now, driver});
}

// A position the driver's application reported, at the moment the server received it: the
// driver's last position and one more row of his positions.
void StorePosition(ProcContext& p, const Value& now) {
    const Value driver(p.in("@Driver").asInt());
    // Without a time from the caller, the moment of this call is used. The same value goes into
    // both tables, so the last position and its row in DriversGPS carry the same time.
    const Value when = p.in("@time").isNull() ? now : Value(p.in("@time").asDateTime());
    const Value lat(p.in("@lat").asDouble()), lon(p.in("@lon").asDouble()), alt(p.in("@alt").asDouble());
    EnsurePlace(p, driver);
    p.db.exec("UPDATE DriversPlace SET lat = ?, lon = ?, alt = ?, GPSTime = ? WHERE Driver = ?",
              {lat, lon, alt, when, driver});
    p.db.exec("INSERT INTO DriversGPS (Driver, GPSTime, lat, lon, alt) VALUES (?, ?, ?, ?, ?)",
              {driver, when, lat, lon, alt});
}

// The message column holds this many characters; a longer text keeps its beginning, cut
// between characters, never inside one.
constexpr std::size_t kDriverMessageChars = 2000;

// With a limit of 2, take a one-byte letter, a two-byte letter and another one-byte letter. The
// first two bring the count to 2, the continuation byte is passed over, and the third letter
// starts at index 3, so the first three bytes are returned.
std::string CutToChars(const std::string& text, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Count lead bytes only: a UTF-8 continuation byte is 10xxxxxx.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // The count is compared before it is raised, so it is the number of characters already
        // passed. A text of exactly the limit never meets the condition and is returned whole.
        if (count++ == chars)
            return text.substr(0, i);
    }
    return text;
}

// A message the driver sent to the office: incoming, and already delivered.
void StoreDriverMessage(ProcContext& p, const Value& now) {
    // The message is stored with isSend 1 and a send time at once, so it does not look like one
    // still waiting for delivery. InOut 0 also keeps it out of reach of MessageAgain, which resets
    // only rows with InOut 1.
    p.db.exec(
        "INSERT INTO DriverMessages (Driver, Message, InOut, isSend, DateCreate, DateSend) VALUES (?, ?, 0, "
        "1, ?, ?)",
        {Value(p.in("@Driver").asInt()), Value(CutToChars(p.in("@Message").asText(), kDriverMessageChars)),
         now, now});
}

// ---- the office's screens of drivers ----

// Every write the drivers' server must reload stamps the driver's row.
void TouchDriver(ProcContext& p, const Value& driver, const Value& now) {
    // ChangedSince selects drivers by this column, so a change made without the stamp could stay
    // unnoticed there.
    p.db.exec("UPDATE DRIVERS SET DateUpdate = ? WHERE UniKey = ?", {now, driver});
}

// The reason of the driver's open ban, or NULL: the drivers' server refuses orders to a
// driver whose row carries one.
void SyncBanReason(ProcContext& p, const Value& driver, const Value& now) {
    // A ban is open while its DateEnd is NULL. Several can be open at once; the newest one gives
    // the reason, and the higher key decides between two with the same start.
    db::Recordset open = p.db.query(
        "SELECT Reason FROM DriversBan WHERE Driver = ? AND DateEnd IS NULL ORDER BY DateBegin DESC, UniKey "
        "DESC LIMIT 1",
        {driver});
    p.db.exec("UPDATE DRIVERS SET BanReason = ?, DateUpdate = ? WHERE UniKey = ?",
              {open.empty() ? Value() : Value(open["Reason"].asText()), now, driver});
}

// Adds a ban without ending an earlier open one. The driver's row is brought up to date after the
// insert, because SyncBanReason reads the reason back from the table.
void BanBegin(ProcContext& p, const Value& now) {
    const Value driver(p.in("@Driver").asInt());
    // A missing reason becomes an empty text and not NULL, because the text is copied to the
    // driver's row, where NULL stands for no open ban.
    std::string reason = p.in("@Reason").isNull() ? std::string() : p.in("@Reason").asText();
    p.db.exec("INSERT INTO DriversBan (Driver, DateBegin, Reason, UserBegin) VALUES (?, ?, ?, ?)",
              {driver, now, Value(reason), GivenInt(p.in("@CurrentUserUniKey"))});
    SyncBanReason(p, driver, now);
}

// Ends all open bans of the driver in one statement, so the SyncBanReason call after it finds none
// and clears the reason. That call also runs when no ban was open, which corrects a reason left
// behind on the driver's row.
void BanEnd(ProcContext& p, const Value& now) {
    const Value driver(p.in("@Driver").asInt());
    p.db.exec("UPDATE DriversBan SET DateEnd = ?, UserEnd = ? WHERE Driver = ? AND DateEnd IS NULL",
              {now, GivenInt(p.in("@CurrentUserUniKey")), driver});
    SyncBanReason(p, driver, now);
}

// On line at a place (with the end of its queue), or off line; the on-line history keeps
// one open row while the driver is on line.
void SetOnline(ProcContext& p, const Value& now) {
    const Value driver(p.in("@Driver").asInt());
    EnsurePlace(p, driver);
    // The old state has to be read before the update below overwrites it, since only a change from
    // off line to on line opens a history row. EnsurePlace has already made sure there is a row to
    // read.
    db::Recordset was =
        p.db.query("SELECT isOnline, ClientType FROM DriversPlace WHERE Driver = ?", {driver});
    const bool wasOnline = was["isOnline"].asBool();
    const bool online = p.in("@isOnline").asBool();
    // Zone and region are written in both directions, so a call that leaves them out sets them to
    // 0, also when the driver goes off line. The free flag and client type below keep their stored
    // values when not given.
    const Value zone(p.in("@Zone").isNull() ? 0 : p.in("@Zone").asInt());
    const Value region(p.in("@GeoRegion").isNull() ? 0 : p.in("@GeoRegion").asInt());
    std::string sql = "UPDATE DriversPlace SET isOnline = ?, Zone = ?, GeoRegion = ?, DateUpdate = ?";
    std::vector<Value> args{Value(online ? 1 : 0), zone, region, now};
    if (!p.in("@isFree").isNull()) {
        sql += ", isFree = ?";
        args.emplace_back(p.in("@isFree").asBool() ? 1 : 0);
    }
    if (!p.in("@ClientType").isNull()) {
        sql += ", ClientType = ?";
        args.emplace_back(p.in("@ClientType").asInt());
    }
    if (online) {
        // The driver's own row is left out, unlike in ToQueueEnd, because his old number may come
        // from another place. With others at 1 and 4 he gets 5, and in an empty zone 1. A driver
        // already on line who reports again also goes behind the others. Going off line leaves the
        // number unchanged.
        db::Recordset last =
            p.db.query("SELECT COALESCE(MAX(Queue), 0) AS Q FROM DriversPlace WHERE Zone = ? AND Driver <> ?",
                       {zone, driver});
        sql += ", Queue = ?";
        args.emplace_back(last["Q"].asInt() + 1);
    }
    args.push_back(driver);
    p.db.exec(sql + " WHERE Driver = ?", args);
    // A repeated on-line call adds no second history row. The off-line branch needs no such check:
    // with no open row its update matches nothing.
    if (online && !wasOnline) {
        p.db.exec(
            "INSERT INTO DriverOnlineHistory (Driver, DateBegin, isManual, ClientType) VALUES (?, ?, ?, ?)",
            {driver, now, Value(p.in("@isManual").asBool() ? 1 : 0), Value(was["ClientType"].asInt())});
    } else if (!online) {
        p.db.exec("UPDATE DriverOnlineHistory SET DateEnd = ? WHERE Driver = ? AND DateEnd IS NULL",
                  {now, driver});
    }
    // The changes above went to DriversPlace, but ChangedSince looks at the stamp in DRIVERS, so
    // that row has to be stamped as well for the driver to be picked up.
    TouchDriver(p, driver, now);
}

// Ends with a space and without a WHERE, so that one code can append its condition and another can
// wrap the whole text as a subquery. The outer joins keep messages that have no matching driver or
// user; StoreDriverMessage, for one, records no user.
constexpr const char* kMessageSelect =
    "SELECT M.UniKey AS UNIKEY, M.Driver, '(' || D.TaxiNum || ') ' || D.FA || ' ' || D.IM || ' ' || D.OT AS "
    "DriverFIO, "
    "M.Message, M.InOut, M.isSend, M.DateCreate, M.DateSend, U.FIO, M.UserCreate, M.isProcessed "
    "FROM DriverMessages M LEFT JOIN DRIVERS D ON D.UniKey = M.Driver LEFT JOIN Users U ON U.UniKey = "
    "M.UserCreate ";

void Body(ProcContext& p) {
    // Taken once for the whole call, so rows that one code writes to several tables carry the same
    // moment.
    const Value now(p.now());
    switch (p.R()) {
        case proc::P_Drivers_Actions::Bans:  // the bans of a driver
            // The condition 1=1 is there so that further ones can be added with AND. The statement
            // itself does not limit the list to one driver.
            SelectList(p,
                       "SELECT DB.UniKey AS UNIKEY, DB.Driver, DB.DateBegin, DB.DateEnd, DB.Reason, UB.FIO "
                       "AS FIOBegin, "
                       "UE.FIO AS FIOEnd FROM DriversBan DB LEFT JOIN Users UB ON UB.UniKey = DB.UserBegin "
                       "LEFT JOIN Users UE ON UE.UniKey = DB.UserEnd WHERE 1=1",
                       "DB.DateBegin DESC");
            return;
        case proc::P_Drivers_Actions::BanBegin:
            BanBegin(p, now);
            return;
        case proc::P_Drivers_Actions::OrderReason: {  // a reason or remark about an order, kept in the
                                                      // order's history
            const Value zakaz(p.in("@Zakaz").asInt());
            // The order's present state is read because it is stored as the ActionKey of the
            // history row. For an unknown order nothing is written.
            db::Recordset o = p.db.query("SELECT ZAKAZPLACE FROM base WHERE UniKey = ?", {zakaz});
            if (o.empty())
                return;
            const std::int64_t driver = p.in("@Driver").asInt();
            p.db.exec(
                "INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, Driver) VALUES (?, ?, ?, "
                "?, ?)",
                {zakaz, Value(o["ZAKAZPLACE"].asInt()),
                 Value(CutToChars(p.in("@Reason").isNull() ? std::string() : p.in("@Reason").asText(), 255)),
                 now, driver > 0 ? Value(driver) : Value()});
            return;
        }
        case proc::P_Drivers_Actions::BanEnd:
            BanEnd(p, now);
            return;
        case proc::P_Drivers_Actions::SetOnline:
            SetOnline(p, now);
            return;
        case proc::P_Drivers_Actions::MessageJournal:  // the message journal
            // The caller's conditions name the journal's own columns.
            SelectList(p, "SELECT * FROM (" + std::string(kMessageSelect) + ") MM WHERE 1=1",
                       "DateCreate DESC");
            return;
        case proc::P_Drivers_Actions::OneMessage:
            p.setResult(p.db.query(std::string(kMessageSelect) + "WHERE M.UniKey = ?",
                                   {Value(p.in("@UniKey").asInt())}));
            return;
        // InOut 1 with isSend 0 marks an outgoing message that still waits for delivery.
        // MessageAgain puts a message back into this same condition.
        case proc::P_Drivers_Actions::NewMessage:  // a new message to the driver; the drivers' server
                                                   // delivers it
            p.db.exec(
                "INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, InOut, UserCreate) VALUES "
                "(?, ?, 0, ?, 1, ?)",
                {Value(p.in("@Driver").asInt()), Value(p.in("@Message").asText()), now,
                 GivenInt(p.in("@CurrentUserUniKey"))});
            return;
        case proc::P_Drivers_Actions::MessageHandled:  // an incoming message handled
            p.db.exec(
                "UPDATE DriverMessages SET isProcessed = 1, UserProcessed = ?, DateProcessed = ? WHERE "
                "UniKey = ?",
                {GivenInt(p.in("@CurrentUserUniKey")), now, Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_Drivers_Actions::MessageAgain:  // delivered again
            // The InOut condition leaves messages from drivers alone, as those were stored as
            // delivered on arrival.
            p.db.exec("UPDATE DriverMessages SET isSend = 0, DateSend = NULL WHERE UniKey = ? AND InOut = 1",
                      {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_Drivers_Actions::TakeOrder:  // the driver accepted an offered order or took one from the
                                                  // free list
            TakeOrder(p, now);
            return;
        case proc::P_Drivers_Actions::ReservePreOrder:  // the driver reserved a pre-order: it keeps its state
                                                        // and he stays free
            GiveOrderToDriver(p, Value(p.in("@Zakaz").asInt()), Value(p.in("@Driver").asInt()),
                              TakeKind::Reservation);
            return;
        case proc::P_Drivers_Actions::SetOrderState:
            SetState(p, now);
            return;
        case proc::P_Drivers_Actions::SetFree:
            SetFree(p, now);
            return;
        case proc::P_Drivers_Actions::Position:
            StorePosition(p, now);
            return;
        case proc::P_Drivers_Actions::Alarm:  // the driver pressed the alarm button
            Journal(p, proc::P_Drivers_Actions::AlarmPressed, Value(p.in("@Driver").asInt()), Value(), now);
            return;
        case proc::P_Drivers_Actions::DriverMessage:
            StoreDriverMessage(p, now);
            return;
        case proc::P_Drivers_Actions::MoveToPlace: {  // the driver stands at another place: the end of its
                                                      // queue
            const Value driver(p.in("@Driver").asInt());
            EnsurePlace(p, driver);
            // When both are given, the region wins over the zone, and only the chosen column is
            // used for the queue and written.
            const bool byRegion = !p.in("@GeoRegion").isNull();
            const Value place = byRegion ? p.in("@GeoRegion") : p.in("@Zone");
            // A column name cannot be bound as a parameter, so it is joined into the text, but
            // only as one of these two fixed words. The place key itself is bound.
            const char* column = byRegion ? "GeoRegion" : "Zone";
            const Value placeValue = place.isNull() ? Value(0) : Value(place.asInt());
            // His own old number does not count: with others at 2 and 3 he gets 4, and where
            // nobody else stands he gets 1.
            auto last =
                p.db.query(std::string("SELECT COALESCE(MAX(Queue), 0) AS Q FROM DriversPlace WHERE ") +
                               column + " = ? AND Driver <> ?",
                           {placeValue, driver});
            p.db.exec(std::string("UPDATE DriversPlace SET ") + column +
                          " = ?, Queue = ?, DateUpdate = ? WHERE Driver = ?",
                      {placeValue, Value(last.value("Q").asInt() + 1), now, driver});
            return;
        }
        case proc::P_Drivers_Actions::GiveOrderBack: {  // the driver gave his order back: it is offered again
            const Value driver(p.in("@Driver").asInt());
            // The conditions ask that the order is still his and not closed, so a late or repeated
            // request changes nothing. The driver and his number are cleared together with the
            // change of state, so the order does not go back on offer under his name.
            const auto changed = p.db.exec("UPDATE base SET Driver = NULL, TAXINUM = 0, ZAKAZPLACE = " +
                                               InSql(proc::ZakazPlace::Distribution) +
                                               " WHERE UniKey = ? AND Driver = ? "
                                               "AND ZAKAZPLACE <> " +
                                               InSql(proc::ZakazPlace::Closed) + "",
                                           {Value(p.in("@Zakaz").asInt()), driver});
            // He is freed only if the order really left him. Otherwise a stale request could free
            // a driver who is already busy with another order.
            if (changed > 0) {
                EnsurePlace(p, driver);
                p.db.exec(
                    "UPDATE DriversPlace SET isFree = 1, ActiveZakaz = 0, DateUpdate = ? WHERE Driver = ?",
                    {now, driver});
            }
            return;
        }
        case proc::P_Drivers_Actions::CurrentOrder: {  // the driver's current order (0: none, and he is free
                                                       // again)
            const Value driver(p.in("@Driver").asInt());
            EnsurePlace(p, driver);
            const auto order = p.in("@Zakaz").asInt();
            // The order key and the free flag change in one statement, so the two do not disagree
            // in between.
            if (order == 0)
                p.db.exec(
                    "UPDATE DriversPlace SET ActiveZakaz = 0, isFree = 1, DateUpdate = ? WHERE Driver = ?",
                    {now, driver});
            else
                p.db.exec(
                    "UPDATE DriversPlace SET ActiveZakaz = ?, isFree = 0, DateUpdate = ? WHERE Driver = ?",
                    {Value(order), now, driver});
            return;
        }
        case proc::P_Drivers_Actions::Odometer: {  // odometer readings of the order the driver holds
            // Setting UniKey to itself changes nothing, but it gives the SET list a first entry,
            // so each reading can be appended with a leading comma and the statement stays valid
            // when neither is given. With only the end reading it becomes SET UniKey = UniKey,
            // KmEndHourPay = ?.
            std::string sql = "UPDATE base SET UniKey = UniKey";
            std::vector<Value> params;
            if (!p.in("@KmBeginHourPay").isNull()) {
                sql += ", KmBeginHourPay = ?";
                params.emplace_back(p.in("@KmBeginHourPay").asInt());
            }
            if (!p.in("@KmEndHourPay").isNull()) {
                sql += ", KmEndHourPay = ?";
                params.emplace_back(p.in("@KmEndHourPay").asInt());
            }
            // The driver condition keeps readings away from an order that has since passed to
            // someone else.
            sql += " WHERE UniKey = ? AND Driver = ?";
            params.emplace_back(p.in("@Zakaz").asInt());
            params.emplace_back(p.in("@Driver").asInt());
            p.db.exec(sql, params);
            return;
        }
        case proc::P_Drivers_Actions::OffersMissed: {  // too many offers missed: to the end of the queue
            const Value driver(p.in("@Driver").asInt());
            ToQueueEnd(p, driver, now);
            Journal(p, proc::P_Drivers_Actions::QueueEndForMisses, driver, Value(), now);
            return;
        }
        case proc::P_Drivers_Actions::ReservationLapsed: {  // a reserved pre-order its driver did not
                                                            // confirm: back without driver
            const Value driver(p.in("@Driver").asInt());
            // Unlike GiveOrderBack, this leaves ZAKAZPLACE alone: a reservation did not change the
            // order's state, so there is none to put back.
            const auto changed = p.db.exec(
                "UPDATE base SET Driver = NULL, TAXINUM = 0 WHERE UniKey = ? AND Driver = ? AND ZAKAZPLACE "
                "<> " +
                    InSql(proc::ZakazPlace::Closed),
                {Value(p.in("@Zakaz").asInt()), driver});
            if (changed > 0) {
                EnsurePlace(p, driver);
                // The last condition protects a trip in progress: if reservation 30 lapses while
                // the driver works on order 12, no row matches and he stays busy with 12.
                p.db.exec(
                    "UPDATE DriversPlace SET ActiveZakaz = 0, isFree = 1, DateUpdate = ? WHERE Driver = ? "
                    "AND "
                    "ActiveZakaz = ?",
                    {now, driver, Value(p.in("@Zakaz").asInt())});
            }
            return;
        }
        case proc::P_Drivers_Actions::ToQueueEnd: {  // to the end of the queue of the driver's zone
            const Value driver(p.in("@Driver").asInt());
            ToQueueEnd(p, driver, now);
            // Here the caller chooses the journal type, and without one above zero the move leaves
            // no entry. OffersMissed makes the same move but writes its own fixed type.
            if (p.in("@JournalType").asInt() > 0)
                Journal(p, p.in("@JournalType").asInt32(), driver, Value(), now);
            return;
        }
        case proc::P_Drivers_Actions::Login: {  // logged in from the application
            const Value driver = p.in("@Driver");
            EnsurePlace(p, driver);
            // The free flag, zone and queue number are not in this update, so a driver who
            // reconnects keeps his turn.
            p.db.exec(
                "UPDATE DriversPlace SET isOnline = 1, lat = ?, lon = ?, LastVersion = ?, ClientType = ?, "
                "LastActivity = ?, DateUpdate = ? WHERE Driver = ?",
                {Value(p.in("@lat").asDouble()), Value(p.in("@lon").asDouble()),
                 Value(p.in("@LastVersion").asText()), Value(p.in("@ClientType").asInt()), now, now, driver});
            return;
        }
        case proc::P_Drivers_Actions::Offline: {  // connection closed: offline
            const Value driver = p.in("@Driver");
            EnsurePlace(p, driver);
            // Only the on-line flag and the two times change; the last position and the place in
            // the queue stay stored.
            p.db.exec(
                "UPDATE DriversPlace SET isOnline = 0, LastActivity = ?, DateUpdate = ? WHERE Driver = ?",
                {now, now, driver});
            return;
        }
        case proc::P_Drivers_Actions::Journal: {  // journal entry
            const Value zakaz = p.in("@Zakaz").asInt() > 0 ? Value(p.in("@Zakaz").asInt()) : Value();
            p.db.exec(
                "INSERT INTO DriverJournal (Driver, JournalType, Zakaz, DateCreate) VALUES (?, ?, ?, ?)",
                {Value(p.in("@Driver").asInt()), Value(p.in("@JournalType").asInt()), zakaz, now});
            return;
        }
        // The lower bound is inclusive, so a driver stamped exactly at @time comes again instead
        // of being missed, and the caller must cope with repeats. A driver without a DriversPlace
        // row is still returned, as free and with queue 0. A change in DriversPlace alone does not
        // bring a driver into this list, since only the stamp in DRIVERS is compared.
        case proc::P_Drivers_Actions::ChangedSince:  // drivers changed since @time (rows never stamped come
                                                     // every time)
            p.setResult(p.db.query(
                "SELECT D.UniKey, D.FA, D.IM, D.OT, D.JLogin, D.JPassword, D.v_date_end, D.CarType, "
                "D.DriverRatesStr, "
                "D.GOV_NUMBER, D.ZALOGSUMMA, D.TaxiNum, D.JEnterPrice, D.ControlBalanceSum, "
                "D.ControlBalance, "
                "D.ControlBalanceClearing, D.Car, D.isJLockGeoRegion, D.JLockGeoRegion, D.DateUpdate, "
                "D.v_state, "
                "D.DriverPhotoKey, D.DriverPhone, D.PROMOCODE, D.BanReason, COALESCE(P.isFree, 1) AS isFree, "
                "COALESCE(P.Queue, 0) AS Queue, COALESCE(P.ActiveBalance, 0) AS ActiveBalance, "
                "COALESCE(P.RatingFinal, 0) AS RatingFinal, "
                "COALESCE(P.RatingFinalInvisible, 0) AS RatingFinalInvisible "
                "FROM DRIVERS D LEFT JOIN DriversPlace P ON P.Driver = D.UniKey "
                "WHERE D.DateUpdate IS NULL OR D.DateUpdate >= ? ORDER BY D.UniKey",
                {Value(p.in("@time").asDateTime())}));
            return;
        case proc::P_Drivers_Actions::LockMessage:
            SoftLockCode(p, "DriverMessage", "@isLocked");
            return;  // a driver's message being read
        case proc::P_Drivers_Actions::QueueUp:
            MoveInQueue(p, -1, now);
            return;  // the operator moves a driver one place up
        case proc::P_Drivers_Actions::QueueDown:
            MoveInQueue(p, +1, now);
            return;
        case proc::P_Drivers_Actions::QueueStart:
            MoveInQueue(p, -1000000, now);
            return;                                    // to the start of the queue
        case proc::P_Drivers_Actions::ForgetSilent: {  // drivers not heard of for @UniKey minutes leave the
                                                       // operators' list
            const db::DateTime cutoff{now.asDateTime().secs -
                                      60 * std::max<long long>(0, p.in("@UniKey").asInt())};
            // Here @UniKey is a number of minutes: 15 puts the cutoff 900 seconds before now, and
            // a negative number counts as 0. A row that was never stamped counts as silent too.
            // DateUpdate is not renewed, because nothing was heard from the driver.
            p.db.exec(
                "UPDATE DriversPlace SET isOnline = 0 WHERE isOnline = 1 AND (DateUpdate IS NULL OR "
                "DateUpdate < ?)",
                {Value(cutoff)});
            return;
        }
        default:
            p.unknownCode();
    }
}

// One parameter list serves all codes, so a name can change its meaning: @UniKey is a message key
// for OneMessage but minutes for ForgetSilent, and @time is an order's end, a position's moment or
// the start of a period. Each case of Body is entered under reads or writes, and a new one belongs
// in both places.
const db::RegisterProcedure reg{
    {"P_Drivers_Actions",
     {{"@R", Type::Int},
      {"@Driver", Type::Int},
      {"@Zakaz", Type::Int},
      {"@JournalType", Type::Int},
      {"@lat", Type::Float},
      {"@lon", Type::Float},
      {"@LastVersion", Type::Text},
      {"@ClientType", Type::Int},
      {"@time", Type::DateTime},
      {"@Zone", Type::Int},
      {"@GeoRegion", Type::Int},
      {"@ZakazPlace", Type::Int},
      {"@Price", Type::Currency},
      {"@PriceFull", Type::Currency},
      {"@OrderExitType", Type::Int},
      {"@MobileKey", Type::Text},
      {"@KmBeginHourPay", Type::Int},
      {"@KmEndHourPay", Type::Int},
      {"@isFree", Type::Int},
      {"@isManual", Type::Int},
      {"@isOnline", Type::Int},
      {"@alt", Type::Float},
      {"@Message", Type::Text},
      {"@UniKey", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@Reason", Type::Text},
      {"@isLocked", Type::Int},
      {"@ret", Type::Int, db::Direction::InOut},
      {"@CurrentUserUniKey", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_Drivers_Actions::Bans, proc::P_Drivers_Actions::MessageJournal,
                         proc::P_Drivers_Actions::OneMessage, proc::P_Drivers_Actions::ChangedSince},
               .writes = {proc::P_Drivers_Actions::BanBegin,         proc::P_Drivers_Actions::BanEnd,
                          proc::P_Drivers_Actions::SetOnline,        proc::P_Drivers_Actions::ForgetSilent,
                          proc::P_Drivers_Actions::TakeOrder,        proc::P_Drivers_Actions::SetOrderState,
                          proc::P_Drivers_Actions::MoveToPlace,      proc::P_Drivers_Actions::DriverMessage,
                          proc::P_Drivers_Actions::LockMessage,      proc::P_Drivers_Actions::NewMessage,
                          proc::P_Drivers_Actions::MessageHandled,   proc::P_Drivers_Actions::MessageAgain,
                          proc::P_Drivers_Actions::GiveOrderBack,    proc::P_Drivers_Actions::OrderReason,
                          proc::P_Drivers_Actions::QueueUp,          proc::P_Drivers_Actions::QueueDown,
                          proc::P_Drivers_Actions::ToQueueEnd,       proc::P_Drivers_Actions::Login,
                          proc::P_Drivers_Actions::SetFree,          proc::P_Drivers_Actions::Position,
                          proc::P_Drivers_Actions::Offline,          proc::P_Drivers_Actions::Alarm,
                          proc::P_Drivers_Actions::Journal,          proc::P_Drivers_Actions::ReservePreOrder,
                          proc::P_Drivers_Actions::CurrentOrder,     proc::P_Drivers_Actions::QueueStart,
                          proc::P_Drivers_Actions::Odometer,         proc::P_Drivers_Actions::OffersMissed,
                          proc::P_Drivers_Actions::ReservationLapsed}}}};

}  // namespace
}  // namespace dorvik::procedures
