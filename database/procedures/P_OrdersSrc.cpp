// Order sources (where an order came from: telephone channel or trunk, site, application).
#include "database/procedures/codes/P_OrdersSrc.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

Value Flag(const Value& v) {
    return Value(v.asBool() ? 1 : 0);
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_OrdersSrc::List: {
            // The taxi service of a source is its link alone: the services' links and this list
            // agree, and a removed link stays removed. The caller's conditions and sort name the
            // list's own columns, alone or as OS.<column>.
            SelectList(p,
                       "SELECT * FROM (SELECT S.UniKey, S.SrcName, S.ChannelName, S.isEnabled, "
                       "K.LPSrc AS LPSrc, L.LPSrcName AS TaxiName, L.isEnabled AS LPSrcisEnabled "
                       "FROM OrdersSrc S LEFT JOIN OrderSrcLPSrcLink K ON K.OrderSrc = S.UniKey "
                       "LEFT JOIN LPSrc L ON L.UniKey = K.LPSrc) OS WHERE 1=1",
                       "OS.SrcName");
            return;
        }
        case proc::P_OrdersSrc::Add: {
            db::Recordset r = p.db.query(
                "INSERT INTO OrdersSrc (SrcName, ChannelName, isEnabled) VALUES (?, ?, ?) RETURNING UniKey",
                {Value(p.in("@SrcName").asText()), Value(p.in("@ChannelName").asText()),
                 Flag(p.in("@isEnabled"))});
            p.setOut("@UniKey", Value(r["UniKey"].asInt()));
            return;
        }
        case proc::P_OrdersSrc::Save:
            p.db.exec("UPDATE OrdersSrc SET SrcName = ?, ChannelName = ?, isEnabled = ? WHERE UniKey = ?",
                      {Value(p.in("@SrcName").asText()), Value(p.in("@ChannelName").asText()),
                       Flag(p.in("@isEnabled")), Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_OrdersSrc::Delete: {  // a source still in use stays, and the reason goes back
            const Value key(p.in("@UniKey").asInt());
            if (!p.db.query("SELECT UniKey FROM OrderSrcLPSrcLink WHERE OrderSrc = ? LIMIT 1", {key})
                     .empty()) {
                p.setOut("@Reason", Value("Источник привязан к службе такси, удаление невозможно"));
                return;
            }
            if (!p.db.query("SELECT UniKey FROM PhoneOperators WHERE OrderSrc = ? LIMIT 1", {key}).empty()) {
                p.setOut("@Reason", Value("Источник указан у оператора связи, удаление невозможно"));
                return;
            }
            p.db.exec("DELETE FROM OrdersSrc WHERE UniKey = ?", {key});
            p.setOut("@Reason", Value());
            return;
        }
        case proc::P_OrdersSrc::LinkService: {  // a source belongs to one taxi service at a time
            const Value key(p.in("@UniKey").asInt()), service(p.in("@LPSrc").asInt());
            p.db.exec("DELETE FROM OrderSrcLPSrcLink WHERE OrderSrc = ?", {key});
            p.db.exec("INSERT INTO OrderSrcLPSrcLink (OrderSrc, LPSrc) VALUES (?, ?)", {key, service});
            // The service a source was once created with no longer speaks for it.
            p.db.exec("UPDATE OrdersSrc SET LPSrc = 0 WHERE UniKey = ?", {key});
            return;
        }
        case proc::P_OrdersSrc::UnlinkService:
            p.db.exec("DELETE FROM OrderSrcLPSrcLink WHERE OrderSrc = ? AND LPSrc = ?",
                      {Value(p.in("@UniKey").asInt()), Value(p.in("@LPSrc").asInt())});
            p.db.exec("UPDATE OrdersSrc SET LPSrc = 0 WHERE UniKey = ? AND LPSrc = ?",
                      {Value(p.in("@UniKey").asInt()), Value(p.in("@LPSrc").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_OrdersSrc",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@SrcName", Type::Text},
      {"@ChannelName", Type::Text},
      {"@isEnabled", Type::Bool},
      {"@LPSrc", Type::Int},
      {"@Reason", Type::Text, db::Direction::InOut},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_OrdersSrc::List},
               .writes = {proc::P_OrdersSrc::Add, proc::P_OrdersSrc::Save, proc::P_OrdersSrc::Delete,
                          proc::P_OrdersSrc::LinkService, proc::P_OrdersSrc::UnlinkService}}}};

}  // namespace
}  // namespace dorvik::procedures
