// Drivers: here the driver holding a taxi number (call sign).
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:  // the list; the caller's conditions and sort
            p.setResult(p.db.query(
                "SELECT D.UniKey, D.FA, D.IM, D.OT, D.TaxiNum, D.GOV_NUMBER, D.DriverPhone, D.CarType, D.v_state "
                "FROM DRIVERS D WHERE 1=1" +
                p.selectOrder("D.TaxiNum")));
            return;
        case 5:  // one driver: the card's names, the photo review's dates, the current car
            p.setResult(p.db.query(
                "SELECT D.UniKey, D.TaxiNum, D.FA, D.IM, D.OT, D.CarType, D.Car, D.GOV_NUMBER, D.DriverPhotoKey, "
                "D.DateAcceptPhoto, D.DateRejectPhoto FROM DRIVERS D WHERE D.UniKey = ?",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case 6:  // drivers with their current car, for lists of drivers of a car
            p.setResult(p.db.query(
                "SELECT DDD.UniKey, DDD.TaxiNum, DDD.FA || ' ' || DDD.IM || ' ' || DDD.OT AS FIO, DDD.GOV_NUMBER "
                "FROM DRIVERS DDD WHERE 1=1" +
                p.selectOrder("DDD.TaxiNum")));
            return;
        case 12: {  // the driver of a taxi number at a date (now when none is given)
            const Value when = p.in("@v_date").isNull() ? Value(p.now()) : Value(p.in("@v_date").asDateTime());
            const Value taxi(p.in("@TaxiNum").asInt());
            db::Recordset rs = p.db.query(
                "SELECT DRIVER AS UniKey FROM TAXI_DR WHERE TAXI = ? AND DATEIN <= ? AND (DATEOUT IS NULL OR DATEOUT >= ?) "
                "ORDER BY DATEIN DESC, UniKey DESC LIMIT 1",
                {taxi, when, when});
            if (rs.empty()) rs = p.db.query("SELECT UniKey FROM DRIVERS WHERE TaxiNum = ? ORDER BY UniKey LIMIT 1", {taxi});
            p.setOut("@UniKey", rs.empty() ? Value() : Value(rs["UniKey"].asInt()));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DRIVERS",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@TaxiNum", Type::Int},
                                  {"@v_date", Type::DateTime},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
