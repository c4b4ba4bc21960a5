// Items of a driver tariff group and the time windows of an item.
#include "database/procedures/codes/P_DriverTaksaItem.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the items of a driver tariff group and their time windows, with the @R code choosing the
// action in Body. The column list built here is shared: registration turns it into the procedure's
// extra parameters, and adding and saving hand it to the row helpers, so a new column is declared
// once for all three. Adding an item returns its key in @UniKeyDTI, and a window added afterwards
// can name that key or fall back on the group's newest item. Deleting first checks whether the
// item's group is in use, then removes the windows and the item.
const std::vector<ColumnDecl>& Columns() {
    // Built on the first call and then kept, so the returned reference stays valid. The
    // registration below already calls this while the program's static objects are being set up.
    static const std::vector<ColumnDecl> cols{
        {"TaksaCash", Kind::Key},        {"TaksaCashIn", Kind::Key},        {"TaksaType", Kind::Key},
        {"TaksaPercent", Kind::Number},  {"TaksaFixed", Kind::Number},      {"TaksaCalc", Kind::Number},
        {"MinBalance", Kind::Number},    {"TaksaW1", Kind::Number},         {"TaksaW2", Kind::Number},
        {"TaksaW3", Kind::Number},       {"TaksaW4", Kind::Number},         {"TaksaW5", Kind::Number},
        {"TaksaW6", Kind::Number},       {"TaksaW7", Kind::Number},         {"ClearingPercent", Kind::Number},
        {"ClearingFixed", Kind::Number}, {"WeekDayTimeBegin", Kind::Time},  {"WeekDayTimeEnd", Kind::Time},
        {"isOrderExists", Kind::Flag},   {"isCheckMinBalance", Kind::Flag}, {"DateBegin", Kind::Time},
        {"DateEnd", Kind::Time},         {"WeekDayBegin", Kind::Whole},     {"WeekDayEnd", Kind::Whole},
        {"DayTaksaType", Kind::Whole},   {"Comment", Kind::Text},           {"Rate", Kind::Key},
        {"ClearingX", Kind::Number},     {"isCheckTime", Kind::Flag}};
    return cols;
}

Value Int(const ProcContext& p, const char* name) {
    return Value(p.in(name).asInt());
}

// The join goes from the item to its group and looks for a TAKSA row naming that group, so all
// items of a group count as in use together. An unknown item key joins nothing and counts as not
// in use.
bool InUse(ProcContext& p, const Value& item) {
    return !p.db.query(
                    "SELECT T.UNIKEY FROM TAKSA T JOIN DriverTaksaItem I ON I.DriverTaksaGroup = "
                    "T.DriverTaksaGroupKey "
                    "WHERE I.UniKeyDTI = ? LIMIT 1",
                    {item})
                .empty();
}

void Body(ProcContext& p) {
    const Value user = Stored(p.in("@UserUpdate"), Kind::Key);
    switch (p.R()) {
        case proc::P_DriverTaksaItem::List:
            // The outer joins keep an item whose tariff type or rate has no matching row; its name
            // columns are then NULL. The key in the sort gives items with the same start a fixed
            // order.
            p.setResult(
                p.db.query("SELECT I.UniKeyDTI, I.DriverTaksaGroup, T.TaksaName, I.DateBegin, I.DateEnd, "
                           "R.RateName, I.Comment FROM DriverTaksaItem I "
                           "LEFT JOIN DriverTaksaType T ON T.UniKeyDTT = I.TaksaType "
                           "LEFT JOIN Rates R ON R.UniKey = I.Rate WHERE I.DriverTaksaGroup = ? "
                           "ORDER BY I.DateBegin, I.UniKeyDTI",
                           {Int(p, "@DriverTaksaGroup")}));
            return;
        case proc::P_DriverTaksaItem::Add: {
            // The group is set only here. Save passes neither a group value nor a group column, so
            // an item stays in the group it was added to.
            p.setOut("@UniKeyDTI", Value(InsertRow(p, "DriverTaksaItem", Columns(),
                                                   {{"DriverTaksaGroup", Int(p, "@DriverTaksaGroup")},
                                                    {"DateUpdate", Value(p.now())},
                                                    {"UserUpdate", user}},
                                                   "UniKeyDTI")));
            return;
        }
        case proc::P_DriverTaksaItem::Save: {
            UpdateRow(p, "DriverTaksaItem", Columns(), {{"DateUpdate", Value(p.now())}, {"UserUpdate", user}},
                      "UniKeyDTI = ?", {Int(p, "@UniKeyDTI")});
            return;
        }
        case proc::P_DriverTaksaItem::One:
            p.setResult(
                p.db.query("SELECT I.*, U.FIO AS UserUpdateFIO FROM DriverTaksaItem I "
                           "LEFT JOIN Users U ON U.UniKey = I.UserUpdate WHERE I.UniKeyDTI = ?",
                           {Int(p, "@UniKeyDTI")}));
            return;
        case proc::P_DriverTaksaItem::Delete: {  // an item of a group drivers have stays; its key comes back
            const Value item = Int(p, "@UniKeyDTI");
            if (InUse(p, item))
                return;
            // The windows go first because they refer to the item by its key; in the other order
            // they would for a moment belong to an item that no longer exists.
            p.db.exec("DELETE FROM DriverTaksaItemTime WHERE DriverTaksaItem = ?", {item});
            p.db.exec("DELETE FROM DriverTaksaItem WHERE UniKeyDTI = ? AND DriverTaksaGroup = ?",
                      {item, Int(p, "@DriverTaksaGroup")});
            // NULL tells the caller that the delete was carried out; the early return above leaves
            // the incoming key in place.
            p.setOut("@UniKeyDTI", Value());
            return;
        }
        case proc::P_DriverTaksaItem::AddTime: {
            // The period belongs to the item just inserted: the one named, else the group's newest.
            Value item = Int(p, "@UniKeyDTI");
            // With @UniKeyDTI at 0 and a group holding items 12, 15 and 19, the window goes to 19.
            // This relies on keys growing with each insert.
            if (item.asInt() <= 0)
                item = Value(p.db.query("SELECT COALESCE(MAX(UniKeyDTI), 0) AS k FROM DriverTaksaItem WHERE "
                                        "DriverTaksaGroup = ?",
                                        {Int(p, "@DriverTaksaGroup")})["k"]
                                 .asInt());
            // A window has no parameters of its own: its bounds arrive in @DateBegin and @DateEnd,
            // the names that Columns() declares for the item's period.
            p.db.exec(
                "INSERT INTO DriverTaksaItemTime (DriverTaksaItem, TimeBegin, TimeEnd) VALUES (?, ?, ?)",
                {item, Stored(p.in("@DateBegin"), Kind::Time), Stored(p.in("@DateEnd"), Kind::Time)});
            return;
        }
        case proc::P_DriverTaksaItem::Times:
            p.setResult(
                p.db.query("SELECT TimeBegin, TimeEnd FROM DriverTaksaItemTime WHERE DriverTaksaItem = ? "
                           "ORDER BY TimeBegin, UniKey",
                           {Int(p, "@UniKeyDTI")}));
            return;
        default:
            p.unknownCode();
    }
}

// Every case of Body is listed under reads or writes, so a new code has to be entered here as well
// as in the switch.
const db::RegisterProcedure reg{
    {"P_DriverTaksaItem",
     JoinParams({{"@R", Type::Int},
                 {"@SelectOrder", Type::Text, db::Direction::InOut},
                 {"@UniKeyDTI", Type::Int, db::Direction::InOut},
                 {"@DriverTaksaGroup", Type::Int},
                 {"@UserUpdate", Type::Int}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_DriverTaksaItem::List, proc::P_DriverTaksaItem::One,
                         proc::P_DriverTaksaItem::Times},
               .writes = {proc::P_DriverTaksaItem::Add, proc::P_DriverTaksaItem::Save,
                          proc::P_DriverTaksaItem::Delete, proc::P_DriverTaksaItem::AddTime}}}};

}  // namespace
}  // namespace dorvik::procedures
