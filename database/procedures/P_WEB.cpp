// Passengers' web order requests: the web states and the soft lock of a request being processed.
#include "database/procedures/soft_locks.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 5:
            p.setResult(p.db.query("SELECT UniKey, WebStateName AS WEBStateName FROM WebState ORDER BY UniKey", {}));
            return;
        case 20: SoftLockCode(p, "WEB", "@isLocked"); return;
        case 21:  // rename a web state
            p.db.exec("UPDATE WebState SET WebStateName = ? WHERE UniKey = ?",
                      {db::Value(p.in("@WebStateName").asText()), db::Value(p.in("@UniKey").asInt())});
            return;
        case 22:
            p.db.exec("INSERT INTO WebState (WebStateName) VALUES (?)", {db::Value(p.in("@WebStateName").asText())});
            return;
        case 23: {  // a web state some order state still sets is kept, and @ret says so
            const db::Value key(p.in("@UniKey").asInt());
            const bool used = !p.db.query("SELECT ZPLACE FROM ZAKAZ_PLACE WHERE OrderWEBState = ? LIMIT 1", {key}).empty();
            if (!used) p.db.exec("DELETE FROM WebState WHERE UniKey = ?", {key});
            p.setOut("@ret", db::Value(used ? 1 : 0));
            return;
        }
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_WEB",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@isLocked", Type::Int},
                                  {"@ret", Type::Int, db::Direction::InOut},
                                  {"@CurrentUserUniKey", Type::Int},
                                  {"@WebStateName", Type::Text},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{5}}};

}  // namespace
}  // namespace dorvik::procedures
