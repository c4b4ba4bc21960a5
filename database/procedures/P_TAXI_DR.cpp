// Taxi numbers (call signs) given to drivers for a period.
#include <cstdio>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;


std::string DateText(const db::DateTime& d) {
    int y, mo, da, h, mi, s;
    d.ToCivil(y, mo, da, h, mi, s);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", da, mo, y);
    return buf;
}

void Assign(ProcContext& p) {
    const long long key = p.in("@UniKey").asInt();
    const long long driver = p.in("@DRIVER").asInt();
    const long long taxi = p.in("@TAXI").asInt();
    const Value from(p.in("@DATEIN").isNull() ? p.now() : p.in("@DATEIN").asDateTime());
    const Value to = p.in("@DATEOUT").isNull() ? Value() : Value(p.in("@DATEOUT").asDateTime());
    // A period without an end is open; two periods overlap unless one ends before the other begins.
    std::string sql =
        "SELECT T.DRIVER, T.DATEIN, D.FA, D.IM FROM TAXI_DR T LEFT JOIN DRIVERS D ON D.UniKey = T.DRIVER "
        "WHERE T.TAXI = ? AND T.DRIVER <> ? AND T.UniKey <> ? AND (T.DATEOUT IS NULL OR T.DATEOUT >= ?)";
    std::vector<Value> args{Value(taxi), Value(driver), Value(key), from};
    if (!to.isNull()) {
        sql += " AND T.DATEIN <= ?";
        args.push_back(to);
    }
    db::Recordset busy = p.db.query(sql + " ORDER BY T.DATEIN LIMIT 1", args);
    if (!busy.empty()) {
        p.setOut("@R", Value(1));
        p.setOut("@SelectOrder", Value("Позывной " + std::to_string(taxi) + " уже назначен водителю " +
                                       busy["FA"].asText() + " " + busy["IM"].asText() + " с " +
                                       DateText(busy["DATEIN"].asDateTime())));
        return;
    }
    const Value car = p.in("@Car").isNull() ? Value() : Value(p.in("@Car").asInt());
    if (key > 0) {
        p.db.exec("UPDATE TAXI_DR SET DRIVER = ?, Car = ?, TAXI = ?, DATEIN = ?, DATEOUT = ? WHERE UniKey = ?",
                  {Value(driver), car, Value(taxi), from, to, Value(key)});
        p.setOut("@UniKey", Value(key));
    } else {
        db::Recordset r = p.db.query(
            "INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN, DATEOUT) VALUES (?, ?, ?, ?, ?) RETURNING UniKey",
            {Value(driver), car, Value(taxi), from, to});
        p.setOut("@UniKey", Value(r["UniKey"].asInt()));
    }
    // The drivers' server reads the number in force from the driver's row.
    const db::DateTime now = p.now();
    if (from.asDateTime() <= now && (to.isNull() || to.asDateTime() >= now))
        p.db.exec("UPDATE DRIVERS SET TaxiNum = ?, DateUpdate = ? WHERE UniKey = ?", {Value(taxi), Value(now), Value(driver)});
    p.setOut("@R", Value(0));
    p.setOut("@SelectOrder", Value());
}

// The driver answering to a call sign at a moment, with why he may not take an order.
void DriverByTaxiNum(ProcContext& p) {
    const Value at(p.in("@DATEIN").isNull() ? p.now() : p.in("@DATEIN").asDateTime());
    db::Recordset r = p.db.query(
        "SELECT D.UniKey, TRIM(COALESCE(D.FA, '') || ' ' || COALESCE(D.IM, '') || ' ' || COALESCE(D.OT, '')) AS DriverFIO, "
        "D.CarType AS DriverCarType, D.BanReason, D.v_date_end FROM TAXI_DR T JOIN DRIVERS D ON D.UniKey = T.DRIVER "
        "WHERE T.TAXI = ? AND T.DATEIN <= ? AND (T.DATEOUT IS NULL OR T.DATEOUT >= ?) ORDER BY T.DATEIN DESC, T.UniKey DESC "
        "LIMIT 1",
        {Value(p.in("@TAXI").asInt()), at, at});
    db::Recordset out({"ret", "DriverFIO", "Error", "UniKey", "DriverCarType"});
    if (r.empty()) {
        out.addRow({Value("Позывной " + std::to_string(p.in("@TAXI").asInt()) + " не найден"), Value(),
                    Value("Водитель с позывным " + std::to_string(p.in("@TAXI").asInt()) + " не найден"), Value(), Value()});
    } else {
        std::string error;
        if (!r["BanReason"].asText().empty())
            error = "Водитель заблокирован: " + r["BanReason"].asText();
        else if (auto end = r["v_date_end"].asOptionalDateTime(); end && end->secs > 0 && *end < at.asDateTime())
            error = "Срок допуска водителя истек " + DateText(*end);
        out.addRow({Value(r["DriverFIO"].asText()), r["DriverFIO"], error.empty() ? Value() : Value(error),
                    Value(r["UniKey"].asInt()), Value(r["DriverCarType"].asInt())});
    }
    p.setResult(std::move(out));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 6: DriverByTaxiNum(p); return;
        case 10: {  // the driver holding an order now
            db::Recordset r = p.db.query(
                "SELECT B.Driver, TRIM(COALESCE(D.FA, '') || ' ' || COALESCE(D.IM, '') || ' ' || COALESCE(D.OT, '')) AS FIO "
                "FROM base B LEFT JOIN DRIVERS D ON D.UniKey = B.Driver WHERE B.UniKey = ? AND B.Driver > 0",
                {Value(p.in("@UniKey").asInt())});
            p.setOut("@UniKey", r.empty() ? Value() : Value(r["Driver"].asInt()));
            p.setOut("@SelectOrder", r.empty() ? Value() : Value(r["FIO"].asText()));
            return;
        }
        case 8: Assign(p); return;
        case 9: {  // the driver's numbers not ended yet, in the order they begin
            const Value now(p.now());
            db::Recordset rs = p.db.query(
                "SELECT TAXI FROM TAXI_DR WHERE DRIVER = ? AND (DATEOUT IS NULL OR DATEOUT >= ?) ORDER BY DATEIN, UniKey",
                {Value(p.in("@DRIVER").asInt()), now});
            std::string text;
            for (rs.first(); !rs.eof(); rs.next()) {
                const std::string n = rs["TAXI"].asText();
                if ((", " + text + ",").find(", " + n + ",") != std::string::npos) continue;
                text += (text.empty() ? "" : ", ") + n;
            }
            p.setOut("@SelectOrder", text.empty() ? Value() : Value(text));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_TAXI_DR",
                                 {{"@R", Type::Int, db::Direction::InOut},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@DRIVER", Type::Int},
                                  {"@Car", Type::Int},
                                  {"@DATEIN", Type::DateTime},
                                  {"@DATEOUT", Type::DateTime},
                                  {"@TAXI", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body}};

}  // namespace
}  // namespace dorvik::procedures
