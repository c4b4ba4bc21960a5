// The referral scheme: the subscribers a driver brought in.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 4:  // the subscribers of a driver
            p.setResult(p.db.query(
                "SELECT L.DriverChild, D.v_state, L.DateCreate, D.TaxiNum, D.FA || ' ' || D.IM || ' ' || D.OT AS FIO "
                "FROM PiramideLink L JOIN DRIVERS D ON D.UniKey = L.DriverChild WHERE L.DriverParent = ? ORDER BY L.DateCreate",
                {Value(p.in("@DRIVER").asInt())}));
            return;
        case 5: {  // @DRIVER becomes a subscriber of @UniKey; output 0 when he already is one
            const Value child(p.in("@DRIVER").asInt());
            const Value parent(p.in("@UniKey").asInt());
            // A driver has one referrer and never refers himself.
            if (child == parent || !p.db.query("SELECT UniKey FROM PiramideLink WHERE DriverChild = ?", {child}).empty()) {
                p.setOut("@UniKey", Value(0));
                return;
            }
            db::Recordset r = p.db.query(
                "INSERT INTO PiramideLink (DriverParent, DriverChild, DateCreate) VALUES (?, ?, ?) RETURNING UniKey",
                {parent, child, Value(p.now())});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            return;
        }
        case 6:
            p.db.exec("DELETE FROM PiramideLink WHERE DriverChild = ? AND DriverParent = ?",
                      {Value(p.in("@DRIVER").asInt()), Value(p.in("@UniKey").asInt())});
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Piramide",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@DRIVER", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{4}}};

}  // namespace
}  // namespace dorvik::procedures
