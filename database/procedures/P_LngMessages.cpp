// Reply texts of the drivers' server, edited per language in the translation window.
#include "database/procedures/codes/P_LngMessages.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Dispatches on the operation code. List, Names and Texts only read LNG_MESSAGES and hand their
// rows back as the result set, while Save checks its input and then writes one text. A text is
// identified by message name and language together, so the reads either pick one language for each
// name or show all the languages of one name. A code without a case ends in unknownCode.
void Body(ProcContext& p) {
    switch (p.R()) {
        // A name stored in 'de' and 'en' gives its 'de' text, the first key in sort order; once a
        // 'ru' row exists, that one wins.
        case proc::P_LngMessages::List:
            // The server asks for no language: each name gets its Russian text, or the
            // text of the first language that has one.
            p.setResult(p.db.query(
                "SELECT m.MessageName AS MessageName, m.MessageText AS MessageText FROM LNG_MESSAGES m "
                "WHERE m.LngKey = (SELECT x.LngKey FROM LNG_MESSAGES x WHERE x.MessageName = m.MessageName "
                "ORDER BY CASE WHEN x.LngKey = 'ru' THEN 0 ELSE 1 END, x.LngKey LIMIT 1) "
                "ORDER BY m.MessageName"));
            return;
        case proc::P_LngMessages::Names:
            p.setResult(p.db.query("SELECT DISTINCT MessageName FROM LNG_MESSAGES ORDER BY MessageName"));
            return;
        case proc::P_LngMessages::Save: {
            const std::string name = p.in("@MessageName").asText();
            if (name.empty())
                throw db::DbError("P_LngMessages: @MessageName is empty.");
            const std::string lng = p.in("@LngKey").asText();
            // The language has to be in Languages before a text can be filed under it, so a
            // mistyped key raises an error and leaves no row.
            if (p.db.query("SELECT LngKey FROM Languages WHERE LngKey = ?", {Value(lng)}).empty())
                throw db::DbError("P_LngMessages: unknown language '" + lng + "'.");
            // One statement both creates and edits. It needs a unique constraint on (MessageName,
            // LngKey): saving the same pair twice leaves one row with the second text.
            p.db.exec(
                "INSERT INTO LNG_MESSAGES (MessageName, LngKey, MessageText) VALUES (?, ?, ?) "
                "ON CONFLICT (MessageName, LngKey) DO UPDATE SET MessageText = excluded.MessageText",
                {Value(name), Value(lng), Value(p.in("@MessageText").asText())});
            return;
        }
        case proc::P_LngMessages::Texts:
            p.setResult(p.db.query(
                "SELECT LngKey, MessageText FROM LNG_MESSAGES WHERE MessageName = ? ORDER BY LngKey",
                {p.in("@MessageName")}));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_LngMessages",
     {{"@R", Type::Int}, {"@LngKey", Type::Text}, {"@MessageName", Type::Text}, {"@MessageText", Type::Text}},
     Body,
     db::Codes{.reads = {proc::P_LngMessages::List, proc::P_LngMessages::Names, proc::P_LngMessages::Texts},
               .writes = {proc::P_LngMessages::Save}}}};

}  // namespace
}  // namespace dorvik::procedures
