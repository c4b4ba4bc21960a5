// VIP clients: here the client of a telephone number.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: {
            // A card number searched for is bound, never pasted into the condition.
            std::string sql = "SELECT V.UniKey, V.NUM, V.FIO, V.TEL, V.TEL AS PhoneList, V.Discount, V.isEnabled, V.Comment "
                              "FROM VIP V WHERE 1=1";
            std::vector<Value> args;
            if (!p.in("@NUM").isNull()) {
                sql += " AND V.NUM = ?";
                args.push_back(Value(p.in("@NUM").asText()));
            }
            p.setResult(p.db.query(sql + p.selectOrder("V.FIO"), args));
            return;
        }
        case 5: {  // one client with the discount in force
            db::Recordset d = p.db.query(
                "SELECT UniKey, DiscountCount FROM DiscountVIP WHERE VIP = ? AND isEnabled = 1 "
                "ORDER BY DateCreated DESC, UniKey DESC LIMIT 1",
                {Value(p.in("@UniKey").asInt())});
            p.setResult(p.db.query(
                "SELECT V.UniKey, V.FIO, V.NUM, V.TEL AS PhoneList, V.Discount, V.Comment, V.BirthDay, V.StartTravelCount, "
                "? AS DiscountCount, ? AS DiscountVIPKey FROM VIP V WHERE V.UniKey = ?",
                {d.empty() ? Value(0) : Value(d["DiscountCount"].asInt()), d.empty() ? Value() : Value(d["UniKey"].asInt()),
                 Value(p.in("@UniKey").asInt())}));
            return;
        }
        case 8:  // the rule of one discount
            p.setResult(p.db.query(
                "SELECT UniKey, FreeLimit, DiscountSum, DiscountPercent, isFree FROM DiscountVIP WHERE UniKey = ?",
                {Value(p.in("@UniKey").asInt())}));
            return;
        case 7: {  // the enabled VIP client of a number; NULL when none
            db::Recordset rs = p.db.query("SELECT UniKey FROM VIP WHERE TEL = ? AND isEnabled = 1 ORDER BY UniKey LIMIT 1",
                                          {Value(p.in("@TEL").asText())});
            p.setOut("@UniKey", rs.empty() ? Value() : Value(rs["UniKey"].asInt()));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"vip_up",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@TEL", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut},
                                  {"@Zakaz", Type::Int},
                                  {"@NUM", Type::Text}},
                                 Body, db::ReadOnlyCodes{1, 5, 8}}};

}  // namespace
}  // namespace dorvik::procedures
