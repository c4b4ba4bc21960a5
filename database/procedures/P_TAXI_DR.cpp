// Taxi numbers (call signs) given to drivers for a period.
#include <cstdio>

#include "database/procedures/codes/P_TAXI_DR.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Maintains the periods in TAXI_DR during which a driver holds a number, and mirrors the number in
// force into the driver's own row. A number can be given in two ways: Assign refuses when another
// driver's period collides, while NewPeriod ends the colliding periods and takes the number over.
// Changes to periods are followed by an update of the mirror, mostly through RefreshDriverNumber,
// which reads TAXI_DR and so has to run after the writes. The lookups go from a number, an order
// or a driver to the matching periods or names. Both ends of a period count as inside it.
std::string DateText(const db::DateTime& d) {
    int y, mo, da, h, mi, s;
    d.ToCivil(y, mo, da, h, mi, s);
    // The text takes 10 characters and a terminator, 11 of the 16 bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", da, mo, y);
    return buf;
}

// Answers through the parameters: @R is 1 with the reason in @SelectOrder on refusal, or 0 with
// the key in @UniKey once stored. A positive key changes that period, otherwise a new one is
// inserted.
void Assign(ProcContext& p) {
    const long long key = p.in("@UniKey").asInt();
    const long long driver = p.in("@DRIVER").asInt();
    const long long taxi = p.in("@TAXI").asInt();
    // Without a start the period begins now.
    const Value from(p.in("@DATEIN").isNull() ? p.now() : p.in("@DATEIN").asDateTime());
    const Value to = p.in("@DATEOUT").isNull() ? Value() : Value(p.in("@DATEOUT").asDateTime());
    // A period without an end is open; two periods overlap unless one ends before the other begins.
    Select others{
        "SELECT T.DRIVER, T.DATEIN, D.FA, D.IM FROM TAXI_DR T LEFT JOIN DRIVERS D ON D.UniKey = T.DRIVER "
        "WHERE T.TAXI = ? AND T.DRIVER <> ? AND T.UniKey <> ? AND (T.DATEOUT IS NULL OR T.DATEOUT >= ?)",
        {Value(taxi), Value(driver), Value(key), from}};
    // Both comparisons include equality, so a period ending at 12:00 collides with one beginning
    // at 12:00. Only other drivers' periods are looked at; the same driver may hold overlapping
    // ones.
    others.andIf("T.DATEIN <= ?", to);
    // Of several collisions the earliest one is named in the message.
    db::Recordset busy = p.db.query(others.sql + " ORDER BY T.DATEIN LIMIT 1", others.args);
    // Nothing has been written up to here, so a refusal leaves the tables as they were.
    if (!busy.empty()) {
        p.setOut("@R", Value(1));
        p.setOut("@SelectOrder",
                 Value("Позывной " + std::to_string(taxi) + " уже назначен водителю " + busy["FA"].asText() +
                       " " + busy["IM"].asText() + " с " + DateText(busy["DATEIN"].asDateTime())));
        return;
    }
    const Value car = p.in("@Car").isNull() ? Value() : Value(p.in("@Car").asInt());
    if (key > 0) {
        p.db.exec(
            "UPDATE TAXI_DR SET DRIVER = ?, Car = ?, TAXI = ?, DATEIN = ?, DATEOUT = ? WHERE UniKey = ?",
            {Value(driver), car, Value(taxi), from, to, Value(key)});
        p.setOut("@UniKey", Value(key));
    } else {
        // RETURNING hands back the new key from the insert itself, without a second query.
        db::Recordset r = p.db.query(
            "INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN, DATEOUT) VALUES (?, ?, ?, ?, ?) RETURNING "
            "UniKey",
            {Value(driver), car, Value(taxi), from, to});
        p.setOut("@UniKey", Value(r["UniKey"].asInt()));
    }
    // The drivers' server reads the number in force from the driver's row.
    const db::DateTime now = p.now();
    // Only a period that contains the present moment changes the driver's row. With a period from
    // 10:00 to 18:00, saving at 12:00 writes the number, saving at 09:00 does not.
    if (from.asDateTime() <= now && (to.isNull() || to.asDateTime() >= now))
        p.db.exec("UPDATE DRIVERS SET TaxiNum = ?, DateUpdate = ? WHERE UniKey = ?",
                  {Value(taxi), Value(now), Value(driver)});
    p.setOut("@R", Value(0));
    // Clears whatever text the caller passed in, so that it is not taken for a message.
    p.setOut("@SelectOrder", Value());
}

// The driver's row carries the number in force now, which the drivers' server shows.
void RefreshDriverNumber(ProcContext& p, const Value& driver) {
    const Value now(p.now());
    // When several periods are in force, the one that began last wins, and the higher key breaks a
    // tie. With number 12 since 08:00 and 40 since 10:00, both open, the result at 11:00 is 40.
    db::Recordset rs = p.db.query(
        "SELECT TAXI FROM TAXI_DR WHERE DRIVER = ? AND DATEIN <= ? AND (DATEOUT IS NULL OR DATEOUT >= ?) "
        "ORDER BY DATEIN DESC, UniKey DESC LIMIT 1",
        {driver, now, now});
    // Without a period in force the row keeps its last number and only DateUpdate moves.
    // DriverOfNumber can therefore still find the driver by that number.
    if (rs.empty())
        p.db.exec("UPDATE DRIVERS SET DateUpdate = ? WHERE UniKey = ?", {now, driver});
    else
        p.db.exec("UPDATE DRIVERS SET TaxiNum = ?, DateUpdate = ? WHERE UniKey = ?",
                  {Value(rs["TAXI"].asInt()), now, driver});
}

// Both NULL and 0 mean no car and are stored as NULL.
Value OptCar(const ProcContext& p) {
    return p.in("@Car").isNull() || p.in("@Car").asInt() == 0 ? Value() : Value(p.in("@Car").asInt());
}

// A new period; the periods of other drivers that it collides with end where it begins.
void NewPeriod(ProcContext& p) {
    const Value driver(p.in("@DRIVER").asInt());
    const Value taxi(p.in("@TAXI").asInt());
    const Value from(p.in("@DATEIN").isNull() ? p.now() : p.in("@DATEIN").asDateTime());
    // The end may be NULL for an open period. The search for an already stored period then has to
    // test IS NULL, because in SQL a comparison with NULL matches no row.
    const Value to = GivenTime(p.in("@DATEOUT"));
    Select others{
        "SELECT UniKey, DRIVER FROM TAXI_DR WHERE TAXI = ? AND DRIVER <> ? AND (DATEOUT IS NULL OR DATEOUT "
        ">= ?)",
        {taxi, driver, from}};
    others.andIf("DATEIN <= ?", to);
    // These rows are used twice: first to end the periods, later to refresh the drivers who held
    // them.
    db::Recordset colliding = p.db.query(others.sql, others.args);
    for (colliding.first(); !colliding.eof(); colliding.next())
        p.db.exec("UPDATE TAXI_DR SET DATEOUT = ? WHERE UniKey = ?",
                  {from, Value(colliding["UniKey"].asInt())});
    // The check of code 8 stores a period it accepts; the same period is not stored twice.
    db::Recordset same = p.db.query(
        std::string("SELECT UniKey FROM TAXI_DR WHERE DRIVER = ? AND TAXI = ? AND DATEIN = ? AND ") +
            (to.isNull() ? "DATEOUT IS NULL" : "DATEOUT = ?") + " ORDER BY UniKey DESC LIMIT 1",
        to.isNull() ? std::vector<Value>{driver, taxi, from} : std::vector<Value>{driver, taxi, from, to});
    long long key = 0;
    if (same.empty()) {
        db::Recordset r = p.db.query(
            "INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN, DATEOUT) VALUES (?, ?, ?, ?, ?) RETURNING "
            "UniKey",
            {driver, OptCar(p), taxi, from, to});
        key = r["UniKey"].asInt();
    } else {
        key = same["UniKey"].asInt();
        // Driver, number, start and end already match, so the car is the only field left to bring
        // up to date.
        p.db.exec("UPDATE TAXI_DR SET Car = ? WHERE UniKey = ?", {OptCar(p), Value(key)});
    }
    p.setOut("@UniKey", Value(key));
    // The first loop left the set at its end, hence the rewind. The refresh waits until the
    // periods are both ended and inserted, since it computes the number from the stored rows.
    for (colliding.first(); !colliding.eof(); colliding.next())
        RefreshDriverNumber(p, Value(colliding["DRIVER"].asInt()));
    RefreshDriverNumber(p, driver);
}

// The driver a call sign belongs to at a moment (an order's time, a waybill's date), with
// why he may not take it in Error: a ban, an ended permit, a dismissal, or a number that
// is not in force then. `ret` is the car he drives under it, as the order card shows it
// beside his name: the period's car, else the driver's own, else the number on his row.
void DriverOfNumber(ProcContext& p) {
    const Value taxi(p.in("@TAXI").asInt());
    const Value when(p.in("@DATEIN").isNull() ? p.now() : p.in("@DATEIN").asDateTime());
    // Both queries below return the same columns and differ only in the car expression. Whatever
    // FROM part is appended must define the aliases D and C, as well as the alias used in that
    // expression.
    const auto select = [](const char* car) {
        return std::string(
                   "SELECT D.UniKey, TRIM(COALESCE(D.FA, '') || ' ' || COALESCE(D.IM, '') || ' ' || "
                   "COALESCE(D.OT, '')) AS DriverFIO, D.CarType AS DriverCarType, D.BanReason, "
                   "D.v_date_end, D.v_state, ") +
               car + " AS Car, COALESCE(NULLIF(C.GOV_NUMBER, ''), D.GOV_NUMBER, '') AS Bort ";
    };
    // NULLIF turns a car key of 0 into NULL, so a period without a car falls through to the
    // driver's own. The inner join skips periods whose driver row is gone.
    db::Recordset rs =
        p.db.query(select("T.Car") +
                       "FROM TAXI_DR T JOIN DRIVERS D ON D.UniKey = T.DRIVER "
                       "LEFT JOIN Cars C ON C.UniKey = COALESCE(NULLIF(T.Car, 0), NULLIF(D.Car, 0)) "
                       "WHERE T.TAXI = ? AND T.DATEIN <= ? AND (T.DATEOUT IS NULL OR T.DATEOUT >= ?) "
                       "ORDER BY T.DATEIN DESC, T.UniKey DESC LIMIT 1",
                   {taxi, when, when});
    // The text is settled in steps: a later finding replaces an earlier one, so a message about
    // the number survives only if nothing is held against the driver himself.
    std::string error;
    if (rs.empty()) {
        // A number given outside the periods: the driver's row may still carry it.
        rs = p.db.query(select("D.Car") +
                            "FROM DRIVERS D LEFT JOIN Cars C ON C.UniKey = NULLIF(D.Car, 0) "
                            "WHERE D.TaxiNum = ? ORDER BY D.UniKey LIMIT 1",
                        {taxi});
        error = "Позывной " + std::to_string(taxi.asInt()) + " не действует на дату документа";
    }
    // The values in addRow are positional and must follow this column order.
    db::Recordset out({"ret", "DriverFIO", "Error", "UniKey", "DriverCarType", "Car"});
    // An unknown number still yields one row, with zero keys and a placeholder name, so the caller
    // reads the reason from Error instead of meeting an empty set.
    if (rs.empty()) {
        const std::string missing = "Позывной " + std::to_string(taxi.asInt()) + " не найден";
        out.addRow({Value(""), Value("---"), Value(missing), Value(0), Value(0), Value(0)});
        p.setResult(std::move(out));
        return;
    }
    // The first match wins: a driver both banned and dismissed is reported as banned. The permit
    // is compared with the requested moment, not with today, and one ending exactly then still
    // holds. An end whose secs is not above 0 counts as no end.
    if (!rs["BanReason"].asText().empty())
        error = "Водитель заблокирован: " + rs["BanReason"].asText();
    else if (rs["v_state"].asInt() == 1)
        error = "Водитель уволен";
    else if (auto end = rs["v_date_end"].asOptionalDateTime();
             end && end->secs > 0 && *end < when.asDateTime())
        error = "Срок допуска водителя истек " + DateText(*end);
    // The driver is returned even when there is an error; Error is NULL when there is no
    // objection.
    out.addRow({Value(rs["Bort"].asText()), rs["DriverFIO"], error.empty() ? Value() : Value(error),
                Value(rs["UniKey"].asInt()), Value(rs["DriverCarType"].asInt()), Value(rs["Car"].asInt())});
    p.setResult(std::move(out));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_TAXI_DR::DriverOfNumber:
            DriverOfNumber(p);
            return;
        case proc::P_TAXI_DR::OrderDriver: {  // the driver holding an order now
            // An unknown order and an order without a driver both give no row, and both outputs
            // become NULL. If the driver's row is missing, the key is still returned, with an
            // empty name.
            db::Recordset r = p.db.query(
                "SELECT B.Driver, TRIM(COALESCE(D.FA, '') || ' ' || COALESCE(D.IM, '') || ' ' || "
                "COALESCE(D.OT, '')) AS FIO "
                "FROM base B LEFT JOIN DRIVERS D ON D.UniKey = B.Driver WHERE B.UniKey = ? AND B.Driver > 0",
                {Value(p.in("@UniKey").asInt())});
            p.setOut("@UniKey", r.empty() ? Value() : Value(r["Driver"].asInt()));
            p.setOut("@SelectOrder", r.empty() ? Value() : Value(r["FIO"].asText()));
            return;
        }
        case proc::P_TAXI_DR::DriverPeriods:  // the periods of a driver
            // The outer joins keep periods that have no car; their plate and type are NULL.
            p.setResult(p.db.query(
                "SELECT T.UniKey AS UNIKEY, T.TAXI, T.DATEIN, T.DATEOUT, C.GOV_NUMBER, ZT.ZAKAZ_TYPE, T.Car "
                "FROM TAXI_DR T LEFT JOIN Cars C ON C.UniKey = T.Car LEFT JOIN ZAKAZ_TYPE ZT ON ZT.UniKey = "
                "C.CarType "
                "WHERE T.DRIVER = ? ORDER BY T.DATEIN DESC, T.UniKey DESC",
                {Value(p.in("@DRIVER").asInt())}));
            return;
        case proc::P_TAXI_DR::Save:
            // Stores the period as given; the collision query is part of Assign, not of this code.
            p.db.exec(
                "UPDATE TAXI_DR SET DRIVER = ?, Car = ?, TAXI = ?, DATEIN = ?, DATEOUT = ? WHERE UniKey = ?",
                {Value(p.in("@DRIVER").asInt()), OptCar(p), Value(p.in("@TAXI").asInt()),
                 Value(p.in("@DATEIN").asDateTime()), GivenTime(p.in("@DATEOUT")),
                 Value(p.in("@UniKey").asInt())});
            RefreshDriverNumber(p, Value(p.in("@DRIVER").asInt()));
            return;
        case proc::P_TAXI_DR::NewPeriod:
            NewPeriod(p);
            return;
        case proc::P_TAXI_DR::EndNow: {  // the open period ends now
            // The caller passes only the period's key, so the driver to refresh is looked up from
            // it.
            db::Recordset t =
                p.db.query("SELECT DRIVER FROM TAXI_DR WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            // A period that already has an end keeps it.
            p.db.exec("UPDATE TAXI_DR SET DATEOUT = ? WHERE UniKey = ? AND DATEOUT IS NULL",
                      {Value(p.now()), Value(p.in("@UniKey").asInt())});
            if (!t.empty())
                RefreshDriverNumber(p, Value(t["DRIVER"].asInt()));
            return;
        }
        case proc::P_TAXI_DR::Assign:
            Assign(p);
            return;
        case proc::P_TAXI_DR::OpenPeriods: {  // the driver's numbers not ended yet, in the order they begin
            // Periods that begin in the future are included, because only the end is tested.
            const Value now(p.now());
            db::Recordset rs = p.db.query(
                "SELECT TAXI FROM TAXI_DR WHERE DRIVER = ? AND (DATEOUT IS NULL OR DATEOUT >= ?) ORDER BY "
                "DATEIN, UniKey",
                {Value(p.in("@DRIVER").asInt()), now});
            std::string text;
            for (rs.first(); !rs.eof(); rs.next()) {
                const std::string n = rs["TAXI"].asText();
                // Lists a number once even if several periods carry it. The separators around both
                // sides prevent partial matches: with text "15, 20" and n "5", the search for ",
                // 5," in ", 15, 20," finds nothing.
                if ((", " + text + ",").find(", " + n + ",") != std::string::npos)
                    continue;
                text += (text.empty() ? "" : ", ") + n;
            }
            p.setOut("@SelectOrder", text.empty() ? Value() : Value(text));
            return;
        }
        default:
            p.unknownCode();
    }
}

// @R, @UniKey and @SelectOrder are InOut because the operations above return their status, key and
// text in them.
const db::RegisterProcedure reg{
    {"P_TAXI_DR",
     {{"@R", Type::Int, db::Direction::InOut},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@DRIVER", Type::Int},
      {"@Car", Type::Int},
      {"@DATEIN", Type::DateTime},
      {"@DATEOUT", Type::DateTime},
      {"@TAXI", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_TAXI_DR::DriverPeriods, proc::P_TAXI_DR::DriverOfNumber,
                         proc::P_TAXI_DR::OpenPeriods, proc::P_TAXI_DR::OrderDriver},
               .writes = {proc::P_TAXI_DR::Save, proc::P_TAXI_DR::NewPeriod, proc::P_TAXI_DR::Assign,
                          proc::P_TAXI_DR::EndNow}}}};

}  // namespace
}  // namespace dorvik::procedures
