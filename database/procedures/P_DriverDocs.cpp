// Waybills: the document under which a driver takes a car out for the day.
#include <string>
#include <vector>

#include "database/procedures/codes/P_DriverDocs.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the waybills in DriverDocs: lists them, reads one, adds, saves and deletes them, and
// proposes the next number of a series. List and One share kSelect, which joins the driver, the
// car and the users who created and changed the document. Its LEFT JOINs keep a waybill whose
// driver, car or user is not found, and its trailing space lets One append WHERE directly. Insert
// and Update both build their SQL from kColumns and bind what Values returns, so the two must keep
// the same order.
constexpr const char* kSelect =
    "SELECT DD.UniKey AS UNIKEY, DD.DocDate, DD.DocSerial, DD.DocNumber, DD.DateDocBegin, DD.DateDocEnd, "
    "DD.Driver, DD.Car, "
    "DD.DateTaxiPlanStart, DD.DateTaxiFactStart, DD.DateTaxiPlanEnd, DD.DateTaxiFactEnd, DD.OdometerStart, "
    "DD.OdometerEnd, "
    "DD.Operator, DD.Mehanic, DD.SummaCash, DD.DateCreate, DD.DateUpdate, UC.FIO AS UserCreateFIO, UU.FIO AS "
    "UserUpdateFIO, "
    "D.TaxiNum, D.FA || ' ' || D.IM || ' ' || D.OT AS DriverFIO, CC.GOV_NUMBER "
    "FROM DriverDocs DD LEFT JOIN DRIVERS D ON D.UniKey = DD.Driver LEFT JOIN Cars CC ON CC.UniKey = DD.Car "
    "LEFT JOIN Users UC ON UC.UniKey = DD.UserCreate LEFT JOIN Users UU ON UU.UniKey = DD.UserUpdate ";

// Turns an optional parameter into a value to store. Null stays null, and an integer 0 becomes
// null too, so @Mehanic = 0 is saved as no one rather than as key 0.
Value Opt(const ProcContext& p, std::string_view name, Type t) {
    const Value& v = p.in(name);
    if (v.isNull())
        return {};
    switch (t) {
        case Type::DateTime:
            return Value(v.asDateTime());
        case Type::Int:
            return v.asInt() == 0 ? Value() : Value(v.asInt());
        default:
            return Value(v.asText());
    }
}

// The values of a save in the order of kColumns, the user last.
std::vector<Value> Values(const ProcContext& p) {
    // Gives 18 values: 16 for kColumns, then the time and the user for DateUpdate and UserUpdate.
    // Driver and Car do not pass through Opt, so a 0 in them is stored as 0.
    return {Value(p.in("@DocDate").asDateTime()),
            Value(p.in("@DocSerial").asText()),
            Value(p.in("@DocNumber").asText()),
            Opt(p, "@DateDocBegin", Type::DateTime),
            Opt(p, "@DateDocEnd", Type::DateTime),
            Value(p.in("@Driver").asInt()),
            Value(p.in("@Car").asInt()),
            Opt(p, "@DateTaxiPlanStart", Type::DateTime),
            Opt(p, "@DateTaxiFactStart", Type::DateTime),
            Opt(p, "@DateTaxiPlanEnd", Type::DateTime),
            Opt(p, "@DateTaxiFactEnd", Type::DateTime),
            Value(p.in("@OdometerStart").asDouble()),
            Value(p.in("@OdometerEnd").asDouble()),
            Opt(p, "@Operator", Type::Int),
            Opt(p, "@Mehanic", Type::Int),
            Value(p.in("@SummaCash").asCurrency()),
            Value(p.now()),
            Opt(p, "@UserUpdate", Type::Int)};
}

// A column added here needs its value at the same place in Values; otherwise the later values land
// in the wrong columns or the number of marks no longer fits.
constexpr const char* kColumns[] = {
    "DocDate",         "DocSerial",     "DocNumber",         "DateDocBegin",      "DateDocEnd",
    "Driver",          "Car",           "DateTaxiPlanStart", "DateTaxiFactStart", "DateTaxiPlanEnd",
    "DateTaxiFactEnd", "OdometerStart", "OdometerEnd",       "Operator",          "Mehanic",
    "SummaCash"};

void Insert(ProcContext& p) {
    std::string cols, marks;
    for (const char* c : kColumns) {
        cols += std::string(c) + ", ";
        marks += "?, ";
    }
    std::vector<Value> v = Values(p);
    // Values ends with time and user, at 16 and 17. Each push lengthens the vector by one, so the
    // same size() - 2 picks the time first and the user next, giving 20 values for 20 marks.
    v.push_back(v[v.size() - 2]);  // created when changed
    v.push_back(v[v.size() - 2]);  // by the same user
    db::Recordset r = p.db.query("INSERT INTO DriverDocs (" + cols +
                                     "DateUpdate, UserUpdate, DateCreate, UserCreate) VALUES (" + marks +
                                     "?, ?, ?, ?) RETURNING UniKey",
                                 v);
    p.setOut("@UniKey", Value(r["UniKey"].asInt()));
}

// DateCreate and UserCreate are left out, so a save keeps who made the waybill and when.
void Update(ProcContext& p) {
    std::string sets;
    for (const char* c : kColumns) sets += std::string(c) + " = ?, ";
    std::vector<Value> v = Values(p);
    // The key goes last because its mark is in the WHERE, after all those of the SET.
    v.emplace_back(p.in("@UniKey").asInt());
    p.db.exec("UPDATE DriverDocs SET " + sets + "DateUpdate = ?, UserUpdate = ? WHERE UniKey = ?", v);
}

// The next number of a series: one above the largest number written in it.
void NextNumber(ProcContext& p) {
    // The numbers are text, so they are compared here as integers; as text "9" would rank above
    // "12".
    db::Recordset rs = p.db.query("SELECT DocNumber FROM DriverDocs WHERE DocSerial = ?",
                                  {Value(p.in("@DocSerial").asText())});
    long long best = 0;
    for (rs.first(); !rs.eof(); rs.next()) {
        const std::string n = rs["DocNumber"].asText();
        // Numbers with anything but digits are passed over. The limit of 18 digits keeps stoll,
        // and the one added later, within long long.
        if (n.empty() || n.size() > 18 || n.find_first_not_of("0123456789") != std::string::npos)
            continue;
        best = std::max(best, std::stoll(n));
    }
    // The number is returned in @UniKey, though it is not a key. A series holding "7", "12" and
    // "A-3" gives 13; an empty one gives 1.
    p.setOut("@UniKey", Value(best + 1));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverDocs::List:  // the caller's conditions name the list's own columns, as DD
            // Wrapping the query makes joined columns such as DriverFIO and GOV_NUMBER usable as
            // DD columns in those conditions.
            SelectList(p, "SELECT * FROM (" + std::string(kSelect) + ") DD WHERE 1=1", "DD.DocDate");
            return;
        case proc::P_DriverDocs::Add:
            Insert(p);
            return;
        case proc::P_DriverDocs::One:
            p.setResult(
                p.db.query(std::string(kSelect) + "WHERE DD.UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_DriverDocs::Save:
            Update(p);
            return;
        case proc::P_DriverDocs::Delete:
            p.db.exec("DELETE FROM DriverDocs WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_DriverDocs::NextNumber:
            NextNumber(p);
            return;
        default:
            p.unknownCode();
    }
}

// NextNumber is among the reads, since it only looks the number up and stores nothing.
const db::RegisterProcedure reg{
    {"P_DriverDocs",
     ListParams({{"@DocDate", Type::DateTime},
                 {"@DocSerial", Type::Text},
                 {"@DocNumber", Type::Text},
                 {"@DateDocBegin", Type::DateTime},
                 {"@DateDocEnd", Type::DateTime},
                 {"@Driver", Type::Int},
                 {"@Car", Type::Int},
                 {"@DateTaxiPlanStart", Type::DateTime},
                 {"@DateTaxiFactStart", Type::DateTime},
                 {"@DateTaxiPlanEnd", Type::DateTime},
                 {"@DateTaxiFactEnd", Type::DateTime},
                 {"@OdometerStart", Type::Float},
                 {"@OdometerEnd", Type::Float},
                 {"@Operator", Type::Int},
                 {"@Mehanic", Type::Int},
                 {"@SummaCash", Type::Currency},
                 {"@UserUpdate", Type::Int}}),
     Body,
     db::Codes{.reads = {proc::P_DriverDocs::List, proc::P_DriverDocs::One, proc::P_DriverDocs::NextNumber},
               .writes = {proc::P_DriverDocs::Add, proc::P_DriverDocs::Save, proc::P_DriverDocs::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
