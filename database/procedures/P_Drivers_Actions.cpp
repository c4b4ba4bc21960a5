// Driver events written by the drivers' server and the desktop program: logins, going
// offline, journal entries, and the drivers changed since a moment.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Online state of a driver: one DriversPlace row per driver, made on first use.
void EnsurePlace(ProcContext& p, const Value& driver) {
    p.db.exec("INSERT INTO DriversPlace (Driver) VALUES (?) ON CONFLICT (Driver) DO NOTHING", {driver});
}

void Body(ProcContext& p) {
    const Value now(p.now());
    switch (p.R()) {
        case 42: {  // to the end of the queue of the driver's zone
            const Value driver = p.in("@Driver");
            EnsurePlace(p, driver);
            auto last = p.db.query(
                "SELECT COALESCE(MAX(Queue), 0) AS Q FROM DriversPlace WHERE Zone = "
                "(SELECT Zone FROM DriversPlace WHERE Driver = ?)",
                {driver});
            p.db.exec("UPDATE DriversPlace SET Queue = ?, DateUpdate = ? WHERE Driver = ?",
                      {Value(last.value("Q").asInt() + 1), now, driver});
            if (p.in("@JournalType").asInt() > 0)
                p.db.exec("INSERT INTO DriverJournal (Driver, JournalType, DateCreate) VALUES (?, ?, ?)",
                          {Value(driver.asInt()), Value(p.in("@JournalType").asInt()), now});
            return;
        }
        case 43: {  // logged in from the application
            const Value driver = p.in("@Driver");
            EnsurePlace(p, driver);
            p.db.exec(
                "UPDATE DriversPlace SET isOnline = 1, lat = ?, lon = ?, LastVersion = ?, ClientType = ?, "
                "LastActivity = ?, DateUpdate = ? WHERE Driver = ?",
                {Value(p.in("@lat").asDouble()), Value(p.in("@lon").asDouble()), Value(p.in("@LastVersion").asText()),
                 Value(p.in("@ClientType").asInt()), now, now, driver});
            return;
        }
        case 46: {  // connection closed: offline
            const Value driver = p.in("@Driver");
            EnsurePlace(p, driver);
            p.db.exec("UPDATE DriversPlace SET isOnline = 0, LastActivity = ?, DateUpdate = ? WHERE Driver = ?",
                      {now, now, driver});
            return;
        }
        case 48: {  // journal entry
            const Value zakaz = p.in("@Zakaz").asInt() > 0 ? Value(p.in("@Zakaz").asInt()) : Value();
            p.db.exec("INSERT INTO DriverJournal (Driver, JournalType, Zakaz, DateCreate) VALUES (?, ?, ?, ?)",
                      {Value(p.in("@Driver").asInt()), Value(p.in("@JournalType").asInt()), zakaz, now});
            return;
        }
        case 53:  // drivers changed since @time (rows never stamped come every time)
            p.setResult(p.db.query(
                "SELECT D.UniKey, D.FA, D.IM, D.OT, D.JLogin, D.JPassword, D.v_date_end, D.CarType, D.DriverRatesStr, "
                "D.GOV_NUMBER, D.ZALOGSUMMA, D.TaxiNum, D.JEnterPrice, D.ControlBalanceSum, D.ControlBalance, "
                "D.ControlBalanceClearing, D.Car, D.isJLockGeoRegion, D.JLockGeoRegion, D.DateUpdate, D.v_state, "
                "D.DriverPhotoKey, D.DriverPhone, D.PROMOCODE, D.BanReason, COALESCE(P.isFree, 1) AS isFree, "
                "COALESCE(P.Queue, 0) AS Queue, COALESCE(P.ActiveBalance, 0) AS ActiveBalance, "
                "0 AS RatingFinal, 0 AS RatingFinalInvisible "
                "FROM DRIVERS D LEFT JOIN DriversPlace P ON P.Driver = D.UniKey "
                "WHERE D.DateUpdate IS NULL OR D.DateUpdate >= ? ORDER BY D.UniKey",
                {Value(p.in("@time").asDateTime())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Drivers_Actions",
                                 {{"@R", Type::Int},
                                  {"@Driver", Type::Int},
                                  {"@Zakaz", Type::Int},
                                  {"@JournalType", Type::Int},
                                  {"@lat", Type::Float},
                                  {"@lon", Type::Float},
                                  {"@LastVersion", Type::Text},
                                  {"@ClientType", Type::Int},
                                  {"@time", Type::DateTime}},
                                 Body, db::ReadOnlyCodes{53}}};

}  // namespace
}  // namespace dorvik::procedures
