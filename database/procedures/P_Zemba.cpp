// The order exchange: the exchange's vehicle types, and the commands the consoles queue for
// the drivers' server's exchange client (ZembaCommand).
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void CarrierTypes(ProcContext& p) {
    p.setResult(p.db.query("SELECT CarrierType, CarrierTypeName FROM ZembaCarrierType ORDER BY CarrierTypeName"));
}

// Queues one exchange command about an order. The exchange knows our published order by
// its exchange key (Zembakey); a publication names the order by its own key.
void QueueCommand(ProcContext& p, int command, bool byOwnKey) {
    const Value order(p.in("@UniKey").asInt());
    db::Recordset rs = p.db.query("SELECT ZembaKey, ZembaExchange FROM base WHERE UniKey = ?", {order});
    if (rs.empty()) throw db::DbError("Заказ №" + std::to_string(order.asInt()) + " не найден");
    Value exchange = p.in("@ZembaExchange");
    if (exchange.isNull() && rs["ZembaExchange"].asInt() != 0) exchange = Value(rs["ZembaExchange"].asInt());
    const Value orderId = byOwnKey ? order : Value(rs["ZembaKey"].asInt());
    const Value& user = p.in("@UNIKEY_USER");
    p.db.exec("INSERT INTO ZembaCommand (OrderId, Command, ZembaExchange, DateCreate, UserKey) VALUES (?, ?, ?, ?, ?)",
              {orderId, Value(command), exchange, Value(p.now()), user.isNull() ? Value() : Value(user.asInt())});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 5: CarrierTypes(p); return;
        case 7: QueueCommand(p, 1, false); return;   // take our order back
        case 24: QueueCommand(p, 4, false); return;  // give a partner's order back
        case 27: QueueCommand(p, 5, true); return;   // publish our order
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_Zemba",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@UNIKEY_USER", Type::Int},
                                  {"@ZembaExchange", Type::Int}},
                                 Body, db::ReadOnlyCodes{5}}};

}  // namespace
}  // namespace dorvik::procedures
