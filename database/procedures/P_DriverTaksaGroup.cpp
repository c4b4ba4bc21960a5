// Driver tariff groups ("complex tariffs" of drivers).
#include "database/procedures/codes/P_DriverTaksaGroup.h"
#include "database/procedures/lists.h"
#include "database/procedures/new_records.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps the tariff groups and gives them to drivers by way of dated rows in TAKSA. The column list
// here serves both the registration, which joins it to the other parameters, and Change, which
// updates from it. @UniKeyDTG works in both directions: it brings in a group's key and takes back
// the new key from Add, NULL after a deletion, or the number of drivers from SetToDrivers.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{
        {"ShortName", Kind::Text},         {"LongName", Kind::Text},        {"isEnabled", Kind::Flag},
        {"ClearingPercent", Kind::Number}, {"ClearingFixed", Kind::Number}, {"TimeChanging", Kind::Time},
        {"HoursChanging", Kind::Whole}};
    return cols;
}

// Any tariff row counts, ended and future ones included, since there is no test of dates.
bool InUse(ProcContext& p, const Value& group) {
    return !p.db.query("SELECT UNIKEY FROM TAKSA WHERE DriverTaksaGroupKey = ? LIMIT 1", {group}).empty();
}

// Drivers matching the filter get the group from the start on: a current tariff row of
// theirs ends there, and a driver without one gets the group all the same.
void SetToDrivers(ProcContext& p) {
    // @TimeChanging is here the moment the group starts, not the group's own column. @UniKeyDTG is
    // the group to give, while @DTG further down only filters by the group a driver has now.
    const Value start = Stored(p.in("@TimeChanging"), Kind::Time), group = GivenInt(p.in("@UniKeyDTG")),
                now(p.now());
    Select matching{"SELECT D.UniKey FROM DRIVERS D WHERE (D.v_date_end IS NULL OR D.v_date_end > ?)", {now}};
    AndDriverKind(matching, p);
    // The condition holds two placeholders, so each filter using it must add the present moment
    // twice before its own key. The filters are separate EXISTS tests, so two different current
    // rows of a driver may satisfy them.
    const char* current = "T.DRIVER = D.UniKey AND T.DATEIN <= ? AND (T.DATEOUT IS NULL OR T.DATEOUT > ?)";
    if (!p.in("@TaksaType").isNull()) {
        matching.sql +=
            std::string(" AND EXISTS (SELECT 1 FROM TAKSA T WHERE ") + current + " AND T.TaksaType = ?)";
        for (const Value& x : {now, now, GivenInt(p.in("@TaksaType"))}) matching.args.push_back(x);
    }
    if (!p.in("@DTG").isNull()) {
        matching.sql += std::string(" AND EXISTS (SELECT 1 FROM TAKSA T WHERE ") + current +
                        " AND T.DriverTaksaGroupKey = ?)";
        for (const Value& x : {now, now, GivenInt(p.in("@DTG"))}) matching.args.push_back(x);
    }
    // The drivers are selected before any row changes, so the new tariff rows cannot affect who
    // matches.
    db::Recordset drivers = p.db.query(matching.sql + " ORDER BY D.UniKey", matching.args);
    int count = 0;
    for (; !drivers.eof(); drivers.next(), ++count) {
        const Value d(drivers["UniKey"].asInt());
        // Ends the rows that began before the start and would still run at it. For a start of 10
        // March, an open row from 1 March ends on 10 March, where the new row begins; a row that
        // ended on 5 March keeps its date.
        p.db.exec(
            "UPDATE TAKSA SET DATEOUT = ? WHERE DRIVER = ? AND (DATEOUT IS NULL OR DATEOUT > ?) AND DATEIN < "
            "?",
            {start, d, start, start});
        p.db.exec(
            "INSERT INTO TAKSA (DRIVER, DATEIN, TaksaType, isDefault, DriverTaksaGroupKey) VALUES (?, ?, 5, "
            "0, ?)",
            {d, start, group});
    }
    p.setOut("@UniKeyDTG", Value(count));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverTaksaGroup::Types:
            p.setResult(
                p.db.query("SELECT UniKeyDTT, TaksaName, ViewO, ViewD, ViewDW, ViewCash, TaksaComment "
                           "FROM DriverTaksaType ORDER BY UniKeyDTT"));
            return;
        case proc::P_DriverTaksaGroup::Groups: {
            // Enabled groups only when asked, and the given group whatever it is.
            std::string sql =
                "SELECT G.*, U.FIO AS UserCreateFIO FROM DriverTaksaGroup G LEFT JOIN Users U ON U.UniKey = "
                "G.UserCreate";
            std::vector<Value> v;
            if (p.in("@isEnabled").asBool()) {
                sql += " WHERE (G.isEnabled = 1 OR G.UniKeyDTG = ?)";
                // Without a given key 0 is bound, to leave just the enabled groups.
                v.push_back(p.in("@UniKeyDTG").isNull() ? Value(0) : GivenInt(p.in("@UniKeyDTG")));
            }
            db::Recordset rs = p.db.query(sql + " ORDER BY G.ShortName, G.UniKeyDTG", v);
            const int t = rs.columnIndex("TimeChanging");
            p.setResult(WithColumn(rs, "TimeChangingStr", [t](const std::vector<Value>& r) {
                std::string s = TimeOfDayText(r[t]);
                // An empty time text stays empty instead of becoming bare seconds.
                if (!s.empty()) {
                    int y, mo, d, h, mi, sec;
                    r[t].asDateTime().ToCivil(y, mo, d, h, mi, sec);
                    // Room for the colon, two digits and the closing zero.
                    char buf[4];
                    std::snprintf(buf, sizeof buf, ":%02d", sec);
                    s += buf;
                }
                return Value(s);
            }));
            return;
        }
        case proc::P_DriverTaksaGroup::Change:
            UpdateRow(p, "DriverTaksaGroup", Columns(), {}, "UniKeyDTG = ?", {GivenInt(p.in("@UniKeyDTG"))});
            return;
        case proc::P_DriverTaksaGroup::Add: {
            // A new group starts disabled and nameless, so a list of enabled groups leaves it out
            // unless its key is given. Its time is 23:59:59 on 30 December 1899, the zero day of
            // OLE dates.
            db::Recordset r = p.db.query(
                "INSERT INTO DriverTaksaGroup (isEnabled, ShortName, LongName, TimeChanging, DateCreate, "
                "UserCreate) "
                "VALUES (0, '', '', ?, ?, ?) RETURNING UniKeyDTG",
                {Value(db::DateTime::FromCivil(1899, 12, 30, 23, 59, 59)), Value(p.now()),
                 GivenInt(p.in("@UserCreate"))});
            p.setOut("@UniKeyDTG", Value(r["UniKeyDTG"].asInt()));
            return;
        }
        case proc::P_DriverTaksaGroup::Delete: {  // a group drivers have stays; its key comes back
            const Value group = GivenInt(p.in("@UniKeyDTG"));
            // Returning here leaves @UniKeyDTG as it came in, which tells the caller that the
            // group was kept.
            if (InUse(p, group))
                return;
            DropNewRecord(p, NewRecord::DriverTariffGroup, group.asInt());
            p.setOut("@UniKeyDTG", Value());
            return;
        }
        case proc::P_DriverTaksaGroup::SetToDrivers:
            SetToDrivers(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_DriverTaksaGroup",
     JoinParams({{"@R", Type::Int},
                 {"@SelectOrder", Type::Text, db::Direction::InOut},
                 {"@UniKeyDTG", Type::Int, db::Direction::InOut},
                 {"@UserCreate", Type::Int},
                 {"@CarType", Type::Int},
                 {"@GeoRegion", Type::Int},
                 {"@TaksaType", Type::Int},
                 {"@DTG", Type::Int}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_DriverTaksaGroup::Types, proc::P_DriverTaksaGroup::Groups},
               .writes = {proc::P_DriverTaksaGroup::Change, proc::P_DriverTaksaGroup::Add,
                          proc::P_DriverTaksaGroup::Delete, proc::P_DriverTaksaGroup::SetToDrivers}}}};

}  // namespace
}  // namespace dorvik::procedures
