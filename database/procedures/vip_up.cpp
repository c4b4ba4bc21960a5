// VIP clients: the list with each client's numbers, the client of a telephone number, and
// deleting a client.
#include <map>

#include "database/procedures/phone_owners.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// A client's numbers of the directory, joined as one text; the client's own number when he
// has none there.
void FillPhoneLists(ProcContext& p, db::Recordset& rs) {
    const int key = rs.columnIndex("UniKey"), list = rs.columnIndex("PhoneList");
    if (key < 0 || list < 0 || rs.empty()) return;
    std::map<std::int64_t, std::string> numbers;
    db::Recordset links = p.db.query(
        "SELECT L.VIPKey, B.NUMTEL FROM PhoneVIPs L JOIN BLACKLIST B ON B.UniKey = L.PhoneKey ORDER BY L.VIPKey, B.NUMTEL");
    for (std::size_t r = 0; r < links.recordCount(); ++r) {
        std::string& s = numbers[links.row(r).at(0).asInt()];
        if (!s.empty()) s += ", ";
        s += links.row(r).at(1).asText();
    }
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        auto it = numbers.find(rs.row(r).at(static_cast<std::size_t>(key)).asInt());
        if (it != numbers.end()) rs.row(r).at(static_cast<std::size_t>(list)) = Value(it->second);
    }
}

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
            db::Recordset rs = p.db.query(sql + p.selectOrder("V.FIO"), args);
            FillPhoneLists(p, rs);
            p.setResult(std::move(rs));
            return;
        }
        case 4: {  // the client goes; his numbers stay in the directory
            const Value key(p.in("@UniKey").asInt());
            db::Recordset phones = p.db.query("SELECT PhoneKey FROM PhoneVIPs WHERE VIPKey = ?", {key});
            p.db.exec("DELETE FROM PhoneVIPs WHERE VIPKey = ?", {key});
            p.db.exec("DELETE FROM DiscountVIP WHERE VIP = ?", {key});
            p.db.exec("DELETE FROM VIP WHERE UniKey = ?", {key});
            for (std::size_t r = 0; r < phones.recordCount(); ++r) RefreshClientNames(p, phones.row(r).at(0).asInt());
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
            db::Recordset rs = p.db.query(
                "SELECT V.UniKey FROM VIP V WHERE V.isEnabled = 1 AND (V.TEL = ? OR V.UniKey IN (SELECT L.VIPKey FROM "
                "PhoneVIPs L JOIN BLACKLIST B ON B.UniKey = L.PhoneKey WHERE B.NUMTEL = ?)) ORDER BY V.UniKey LIMIT 1",
                {Value(p.in("@TEL").asText()), Value(p.in("@TEL").asText())});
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
