// Deleting old data up to a date, by kind, in packs of rows. Kinds whose journals this
// database does not keep yet are accepted and leave nothing to do. Phone statistics are
// counted again on request.
#include <algorithm>
#include <cmath>

#include "database/procedures/cash_balances.h"
#include "database/procedures/codes/P_clear_database.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

struct Kind {
    const char* flag;  // the request's parameter
    const char* table;
    const char* condition;  // rows of the kind older than the date ("?")
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds{
        {"@isBase", "base", "DateIn < ?"},
        {"@isBaseNoDriver", "base", "(Driver IS NULL OR Driver = 0) AND DateIn < ?"},
        {"@isDriverOnlineHistory", "DriverOnlineHistory", "DateBegin < ?"},
        {"@isDriverJournal", "DriverJournal", "DateCreate < ?"},
        {"@isSMS", "SMS", "DateCreate < ?"},
        {"@isPhoneHistory", "PhoneHistory", "DateOfCall < ?"},
        {"@isDriverMessages", "DriverMessages", "DateCreate < ?"},
        {"@isZoneRangeJournal", "ZoneRangeJournal", "DateChange < ?"},
        {"@isPhoneHistoryAutoRobot", "ARobot", "DateCreate < ?"},
    };
    return kinds;
}

// Deletes pack after pack until no row is left.
long long DeleteInPacks(ProcContext& p, const std::string& table, const std::string& condition,
                        const Value& date, long long pack) {
    long long total = 0;
    for (;;) {
        const long long n = p.db.exec("DELETE FROM " + table + " WHERE UniKey IN (SELECT UniKey FROM " +
                                          table + " WHERE " + condition + " LIMIT ?)",
                                      {date, Value(pack)});
        total += n;
        if (n < pack)
            return total;
    }
}

// Old cash operations go, but no balance moves: each driver's deleted operations are
// replaced by one operation of the chosen desk and type, dated at the clearing date, that
// brings the same amount.
void ClearCash(ProcContext& p, const Value& date, long long pack) {
    const Value desk(p.in("@DriverTaksaCash").asInt());
    const Value type(p.in("@DriverTaksaCashIn").asInt());
    db::Recordset kind = p.db.query("SELECT DbKr FROM CashInT WHERE UniKey = ?", {type});
    if (kind.empty() || p.db.query("SELECT UniKey FROM CashTypes WHERE UniKey = ?", {desk}).empty())
        throw db::DbError("P_clear_database: the cash desk and type of the balance operations are missing.");
    const bool credit = kind["DbKr"].asInt() == 2;
    db::Recordset sums = p.db.query(std::string("SELECT I.DRIVER, SUM(") + kSignedSum +
                                        ") AS s FROM CashIn I JOIN CashInT T ON T.UniKey = I.TYPEOF "
                                        "WHERE I.DRIVER IS NOT NULL AND I.DATEOF < ? GROUP BY I.DRIVER",
                                    {date});
    DeleteInPacks(p, "CashIn", "DATEOF < ?", date, pack);
    p.db.exec(
        "UPDATE CashIn SET CashInParent = NULL WHERE CashInParent IS NOT NULL AND "
        "CashInParent NOT IN (SELECT UniKey FROM CashIn)");
    const Value user = p.in("@User").isNull() ? Value() : Value(p.in("@User").asInt());
    for (sums.first(); !sums.eof(); sums.next()) {
        const db::Currency s = sums["s"].asCurrency();
        if (s.units == 0)
            continue;
        p.db.exec(
            "INSERT INTO CashIn (DATEOF, SUMMA, CashType, TYPEOF, COMMENT, DRIVER, CreateDate, LastUpdate, "
            "UserCreated, "
            "UserUpdated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {date, Value(db::Currency{credit ? -s.units : s.units}), desk, type,
             Value("Остаток на дату очистки"), sums["DRIVER"], Value(p.now()), Value(p.now()), user, user});
    }
}

void Body(ProcContext& p) {
    if (p.R() != proc::P_clear_database::Clear)
        p.unknownCode();  // the clean-up is the procedure's only operation
    if (p.in("@DateEnd").isNull())
        throw db::DbError("P_clear_database: @DateEnd is missing.");
    const Value date(p.in("@DateEnd").asDateTime());
    const long long pack =
        std::max<long long>(1, static_cast<long long>(std::trunc(p.in("@RowsPackSize").asDouble())));
    bool orders = false;
    bool sms = false;
    for (const Kind& k : Kinds()) {
        if (!p.in(k.flag).asBool())
            continue;
        const long long n = DeleteInPacks(p, k.table, k.condition, date, pack);
        if (n > 0 && std::string(k.table) == "base")
            orders = true;
        if (n > 0 && std::string(k.table) == "SMS")
            sms = true;
    }
    if (sms) {
        // A deleted SMS leaves no order link or centre id behind, and an answer loses its parent.
        p.db.exec("DELETE FROM SMSZakazLink WHERE SMS NOT IN (SELECT UniKey FROM SMS)");
        p.db.exec("DELETE FROM SmsSmppIds WHERE SMS NOT IN (SELECT UniKey FROM SMS)");
        p.db.exec(
            "UPDATE SMS SET Parent = NULL WHERE Parent IS NOT NULL AND Parent NOT IN (SELECT UniKey FROM "
            "SMS)");
    }
    if (p.in("@isCashIn").asBool())
        ClearCash(p, date, pack);
    if (orders) {
        // What hangs on the deleted orders goes with them.
        p.db.exec("DELETE FROM OrderRequirementLink WHERE Zakaz NOT IN (SELECT UniKey FROM base)");
        p.db.exec("DELETE FROM ZakazOtherServices WHERE OrderKey NOT IN (SELECT UniKey FROM base)");
        p.db.exec("DELETE FROM SMSZakazLink WHERE Zakaz NOT IN (SELECT UniKey FROM base)");
        p.db.exec("DELETE FROM HISTORY WHERE BaseKey NOT IN (SELECT UniKey FROM base)");
        for (const char* t : {"ComplexTrack", "FineBase", "GPXTrack", "GPXCalc"})
            p.db.exec(std::string("DELETE FROM ") + t + " WHERE Zakaz NOT IN (SELECT UniKey FROM base)");
    }
    if (p.in("@isBase").asBool() || p.in("@isBaseNoDriver").asBool()) {
        // Kept calls and robot tasks no longer name an order that is gone.
        p.db.exec(
            "UPDATE PhoneHistory SET Zakaz = NULL WHERE Zakaz IS NOT NULL AND Zakaz NOT IN (SELECT UniKey "
            "FROM base)");
        p.db.exec(
            "UPDATE ARobot SET Zakaz = NULL WHERE Zakaz IS NOT NULL AND Zakaz NOT IN (SELECT UniKey FROM "
            "base)");
    }
    if (p.in("@isRestorePhoneStat").asBool()) {
        // A number's counts are its orders still in the database and the refused ones among them.
        p.db.exec(
            "UPDATE BLACKLIST SET StatCallAll = (SELECT COUNT(*) FROM base B WHERE B.PhoneKey = "
            "BLACKLIST.UniKey), "
            "StatRefusal = (SELECT COUNT(*) FROM base B WHERE B.PhoneKey = BLACKLIST.UniKey AND "
            "B.OTKAZCLIENTA <> 0)");
    }
}

const db::RegisterProcedure reg{{"P_clear_database",
                                 {{"@R", Type::Int},
                                  {"@isBase", Type::Bool},
                                  {"@isCashIn", Type::Bool},
                                  {"@isDriverOnlineHistory", Type::Bool},
                                  {"@isDriverJournal", Type::Bool},
                                  {"@isSMS", Type::Bool},
                                  {"@isPhoneHistory", Type::Bool},
                                  {"@isDriverMessages", Type::Bool},
                                  {"@isPhoneHistoryAutoRobot", Type::Bool},
                                  {"@isQIWI", Type::Bool},
                                  {"@isZoneRangeJournal", Type::Bool},
                                  {"@isBaseNoDriver", Type::Bool},
                                  {"@isBaseClearing", Type::Bool},
                                  {"@DriverTaksaCash", Type::Int},
                                  {"@DriverTaksaCashIn", Type::Int},
                                  {"@User", Type::Int},
                                  {"@DateEnd", Type::DateTime},
                                  {"@RowsPackSize", Type::Float},
                                  {"@isRestorePhoneStat", Type::Bool}},
                                 Body,
                                 db::Codes{.writes = {proc::P_clear_database::Clear}}}};

}  // namespace
}  // namespace dorvik::procedures
