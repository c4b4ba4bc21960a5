/*
 * Asks the database procedures P_DRIVERS and P_TAXI_DR about the drivers' call signs. Each
 * function fills one call, with @R choosing the operation, executes it and then reads the answer
 * from the output parameters of the same call object.
 */
#include "desktop/core/data/call_signs.h"

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_TAXI_DR.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

std::int32_t FindDriverByTaxiNum(int taxiNum) {
    db::Call call("P_DRIVERS");
    call.set("@R", proc::P_DRIVERS::OfTaxiNum)
        .set("@TaxiNum", taxiNum)
        .set("@v_date", db::Value())
        .out("@UniKey");
    DbLink().conn().execute(call);
    return call.get("@UniKey").asInt32();
}

int SetDriverTaxiNum(std::int32_t driver, std::int32_t key, const db::Value& car, const db::DateTime& from,
                     const db::Value& to, int taxiNum, QString& message) {
    // Raised to at least 1, so that a setting of 0 or below doesn't reach the connection.
    DbLink().conn().setCommandTimeout(std::max(1, Server().CurrentCommandTimeOut));
    db::Call call("P_TAXI_DR");
    // @R goes both ways: it carries the Assign code in and the procedure's answer out.
    call.out("@R", proc::P_TAXI_DR::Assign)
        .set("@DRIVER", driver)
        .set("@UniKey", key)
        .set("@Car", car)
        .set("@DATEIN", from);
    call.set("@DATEOUT", to).set("@TAXI", taxiNum).out("@SelectOrder");
    DbLink().conn().execute(call);
    const int r = call.get("@R").asInt32();
    // At 0 or below the caller's message stays as it was.
    if (r > 0)
        message = Q(call.get("@SelectOrder").asText());
    return r;
}

QString GetDriverTaxiNums(std::int32_t driver) {
    if (driver == 0)
        return {};
    DbLink().conn().setCommandTimeout(std::max(1, Server().CurrentCommandTimeOut));
    db::Call call("P_TAXI_DR");
    call.set("@R", proc::P_TAXI_DR::OpenPeriods).set("@DRIVER", driver).out("@SelectOrder");
    DbLink().conn().execute(call);
    return Q(call.get("@SelectOrder").asText());
}

}  // namespace dorvik::desktop
