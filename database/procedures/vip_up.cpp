// VIP clients: the list with each client's numbers, one client, the client of a telephone
// number, the card's writes with the client number, and deleting a client.
#include <algorithm>
#include <map>

#include "database/procedures/codes/vip_up.h"
#include "database/procedures/new_records.h"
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
    if (key < 0 || list < 0 || rs.empty())
        return;
    std::map<std::int64_t, std::string> numbers;
    db::Recordset links = p.db.query(
        "SELECT L.VIPKey, B.NUMTEL FROM PhoneVIPs L JOIN BLACKLIST B ON B.UniKey = L.PhoneKey ORDER BY "
        "L.VIPKey, B.NUMTEL");
    for (std::size_t r = 0; r < links.recordCount(); ++r) {
        std::string& s = numbers[links.row(r).at(0).asInt()];
        if (!s.empty())
            s += ", ";
        s += links.row(r).at(1).asText();
    }
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        auto it = numbers.find(rs.row(r).at(static_cast<std::size_t>(key)).asInt());
        if (it != numbers.end())
            rs.row(r).at(static_cast<std::size_t>(list)) = Value(it->second);
    }
}

// The highest client number so far: the automatic numbers given and every number typed
// that is a whole number. 0 when there is none.
long long HighestNumber(ProcContext& p) {
    long long top = p.db.query("SELECT LastNum FROM NumberSeries WHERE Name = 'VIP'")["LastNum"].asInt();
    db::Recordset nums = p.db.query("SELECT NUM FROM VIP WHERE NUM IS NOT NULL AND NUM <> ''");
    for (std::size_t r = 0; r < nums.recordCount(); ++r) {
        const std::string n = nums.row(r).at(0).asText();
        if (n.empty() || n.size() > 18 || n.find_first_not_of("0123456789") != std::string::npos)
            continue;
        top = std::max<long long>(top, std::stoll(n));
    }
    return top;
}

// The client stored. An automatic number is taken here, in the saving transaction: the
// counter's row is locked by its update, so two cards saved at once get different numbers.
// A typed number another client holds is refused in @SelectOrder.
void Save(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    std::string num = p.in("@NUM").asText();
    if (p.in("@AutoNum").asInt() == 1) {
        p.db.exec("UPDATE NumberSeries SET LastNum = LastNum + 1 WHERE Name = 'VIP'");
        long long next = std::max<long long>(
            HighestNumber(p),
            p.db.query("SELECT LastNum FROM NumberSeries WHERE Name = 'VIP'")["LastNum"].asInt());
        p.db.exec("UPDATE NumberSeries SET LastNum = ? WHERE Name = 'VIP'", {Value(next)});
        num = std::to_string(next);
        // A number typed by hand meanwhile may hold it already.
        while (!p.db.query("SELECT 1 FROM VIP WHERE NUM = ? AND UniKey <> ?", {Value(num), key}).empty()) {
            num = std::to_string(++next);
            p.db.exec("UPDATE NumberSeries SET LastNum = ? WHERE Name = 'VIP'", {Value(next)});
        }
    } else if (!num.empty() &&
               !p.db.query("SELECT 1 FROM VIP WHERE NUM = ? AND UniKey <> ?", {Value(num), key}).empty()) {
        p.setOut("@SelectOrder", Value("Клиент с номером " + num + " уже существует!"));
        return;
    }
    p.setOut("@SelectOrder", Value());
    const Value birthday =
        p.in("@BirthDay").isNull() || p.in("@BirthDay").asDateTime().secs == db::DateTime{}.secs
            ? Value()
            : Value(p.in("@BirthDay").asDateTime());
    p.db.exec(
        "UPDATE VIP SET FIO = ?, NUM = ?, Comment = ?, Discount = ?, BirthDay = ?, StartTravelCount = ? "
        "WHERE UniKey = ?",
        {Value(p.in("@FIO").asText()), num.empty() ? Value() : Value(num),
         p.in("@Comment").isNull() ? Value() : Value(p.in("@Comment").asText()),
         Value(static_cast<long long>(p.in("@Discount").asDouble())), birthday,
         Value(static_cast<long long>(p.in("@StartTravelCount").asDouble())), key});
    p.setOut("@NUM", num.empty() ? Value() : Value(num));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::vip_up::List: {
            // A card number searched for is bound, never pasted into the condition.
            std::string sql =
                "SELECT V.UniKey, V.NUM, V.FIO, V.TEL, V.TEL AS PhoneList, V.Discount, V.isEnabled, "
                "V.Comment "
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
        case proc::vip_up::Save:
            Save(p);
            return;
        case proc::vip_up::New: {  // an empty client for the card to fill
            db::Recordset out({"ret"});
            out.addRow(
                {p.db.query("INSERT INTO VIP (FIO, isEnabled, DateCreate) VALUES ('', 1, ?) RETURNING UniKey",
                            {Value(p.now())})["UniKey"]});
            p.setResult(std::move(out));
            return;
        }
        case proc::vip_up::HighestNumber: {
            const long long top = HighestNumber(p);
            p.setOut("@UniKey", top > 0 ? Value(top) : Value());
            return;
        }
        case proc::vip_up::Delete: {  // the client goes; his numbers stay in the directory
            const Value key(p.in("@UniKey").asInt());
            // A new client of a cancelled card goes with what its tabs wrote.
            if (DropNewRecord(p, NewRecord::VipClient, key.asInt()))
                return;
            db::Recordset phones = p.db.query("SELECT PhoneKey FROM PhoneVIPs WHERE VIPKey = ?", {key});
            p.db.exec("DELETE FROM PhoneVIPs WHERE VIPKey = ?", {key});
            p.db.exec("DELETE FROM DiscountVIP WHERE VIP = ?", {key});
            p.db.exec("DELETE FROM VIP WHERE UniKey = ?", {key});
            for (std::size_t r = 0; r < phones.recordCount(); ++r)
                RefreshClientNames(p, phones.row(r).at(0).asInt());
            return;
        }
        case proc::vip_up::WithDiscount: {  // one client with the discount in force
            db::Recordset d = p.db.query(
                "SELECT UniKey, DiscountCount FROM DiscountVIP WHERE VIP = ? AND isEnabled = 1 "
                "ORDER BY DateCreated DESC, UniKey DESC LIMIT 1",
                {Value(p.in("@UniKey").asInt())});
            p.setResult(p.db.query(
                "SELECT V.UniKey, V.FIO, V.NUM, V.TEL AS PhoneList, V.Discount, V.Comment, V.BirthDay, "
                "V.StartTravelCount, "
                "? AS DiscountCount, ? AS DiscountVIPKey FROM VIP V WHERE V.UniKey = ?",
                {d.empty() ? Value(0) : Value(d["DiscountCount"].asInt()),
                 d.empty() ? Value() : Value(d["UniKey"].asInt()), Value(p.in("@UniKey").asInt())}));
            return;
        }
        case proc::vip_up::DiscountRule:  // the rule of one discount
            p.setResult(
                p.db.query("SELECT UniKey, FreeLimit, DiscountSum, DiscountPercent, isFree FROM DiscountVIP "
                           "WHERE UniKey = ?",
                           {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::vip_up::OfPhone: {  // the enabled VIP client of a number; NULL when none
            db::Recordset rs = p.db.query(
                "SELECT V.UniKey FROM VIP V WHERE V.isEnabled = 1 AND (V.TEL = ? OR V.UniKey IN (SELECT "
                "L.VIPKey FROM "
                "PhoneVIPs L JOIN BLACKLIST B ON B.UniKey = L.PhoneKey WHERE B.NUMTEL = ?)) ORDER BY "
                "V.UniKey LIMIT 1",
                {Value(p.in("@TEL").asText()), Value(p.in("@TEL").asText())});
            p.setOut("@UniKey", rs.empty() ? Value() : Value(rs["UniKey"].asInt()));
            return;
        }
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"vip_up",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@TEL", Type::Text},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@Zakaz", Type::Int},
      {"@NUM", Type::Text, db::Direction::InOut},
      {"@FIO", Type::Text},
      {"@Comment", Type::Text},
      {"@Discount", Type::Float},
      {"@BirthDay", Type::DateTime},
      {"@StartTravelCount", Type::Float},
      {"@AutoNum", Type::Int}},
     Body,
     db::Codes{.reads = {proc::vip_up::List, proc::vip_up::WithDiscount, proc::vip_up::HighestNumber,
                         proc::vip_up::OfPhone, proc::vip_up::DiscountRule},
               .writes = {proc::vip_up::Save, proc::vip_up::New, proc::vip_up::Delete}}}};

}  // namespace
}  // namespace dorvik::procedures
