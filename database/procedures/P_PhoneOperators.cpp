// Telephone carriers with their number patterns; the patterns also give the order source
// and geo region of a dialled line or number.
#include "database/procedures/codes/P_PhoneOperators.h"
#include "database/procedures/phone_carrier.h"
#include "database/procedures/row_columns.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The order is relied on: Change addresses OperatorPatternId as value 4, so a column put before it
// shifts that index. The registration takes its column parameters from the same list.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{{"OperatorName", Kind::Text},
                                              {"GeoRegion", Kind::Key},
                                              {"OrderSrc", Kind::Key},
                                              {"MinLimit", Kind::Whole},
                                              {"OperatorPatternId", Kind::Text}};
    return cols;
}

// The carriers, each with all its patterns as one text.
void List(ProcContext& p) {
    // The left join keeps carriers that have no region; their NameGeoRegion is null.
    db::Recordset rs = p.db.query(
        "SELECT * FROM (SELECT O.UniKey AS UNIKEY, O.OperatorName, O.MinLimit, O.OperatorPatternId, "
        "O.GeoRegion, "
        "G.NameGeoRegion, O.OrderSrc FROM PhoneOperators O LEFT JOIN GeoRegions G ON G.UniKey = O.GeoRegion) "
        "ooo WHERE 1=1" +
        p.selectOrder(""));
    // One query brings the patterns of all carriers, so the list needs no query per carrier.
    // UniKey settles the order of equal positions.
    db::Recordset masks = p.db.query(
        "SELECT PhoneOperator, PhoneMask FROM PhoneOperatorMasks ORDER BY PhoneOperator, Pos, UniKey");
    std::map<long long, std::string> joined;
    for (masks.first(); !masks.eof(); masks.next()) {
        // The map creates an empty text at a carrier's first pattern, and that emptiness is what
        // leaves out the leading comma: patterns A and B become "A, B".
        std::string& s = joined[masks["PhoneOperator"].asInt()];
        s += (s.empty() ? "" : ", ") + masks["PhoneMask"].asText();
    }
    const std::size_t key = static_cast<std::size_t>(rs.columnIndex("UNIKEY"));
    // A carrier without patterns gets an empty text here, not a null.
    p.setResult(WithColumn(rs, "PhoneOperatorMaskStr", [&](const std::vector<Value>& row) {
        auto it = joined.find(row[key].asInt());
        return it == joined.end() ? Value("") : Value(it->second);
    }));
}

// Positions of one carrier's patterns numbered 1, 2, ... in their order.
void Renumber(ProcContext& p, const Value& carrier) {
    // Gaps and repeats are both removed: positions 2, 2, 5 become 1, 2, 3, the older key first
    // among the equal ones.
    db::Recordset rs = p.db.query(
        "SELECT UniKey FROM PhoneOperatorMasks WHERE PhoneOperator = ? ORDER BY Pos, UniKey", {carrier});
    int pos = 1;
    for (rs.first(); !rs.eof(); rs.next())
        p.db.exec("UPDATE PhoneOperatorMasks SET Pos = ? WHERE UniKey = ?", {Value(pos++), rs["UniKey"]});
}

// Swaps a pattern with its neighbour above (-1) or below (+1).
void Move(ProcContext& p, int step) {
    db::Recordset m = p.db.query("SELECT PhoneOperator FROM PhoneOperatorMasks WHERE UniKey = ?",
                                 {Value(p.in("@UniKey").asInt())});
    // An unknown pattern key changes nothing and raises no error.
    if (m.empty())
        return;
    const Value carrier = m["PhoneOperator"];
    // The swap below works out positions from places in the list, which is right only when the
    // stored ones run 1, 2, ... without gaps.
    Renumber(p, carrier);
    db::Recordset rs = p.db.query(
        "SELECT UniKey, Pos FROM PhoneOperatorMasks WHERE PhoneOperator = ? ORDER BY Pos", {carrier});
    std::vector<long long> keys;
    // A place in keys counts from 0 and Pos from 1, hence the + 1 in both updates.
    std::size_t at = 0;
    for (rs.first(); !rs.eof(); rs.next()) {
        if (rs["UniKey"].asInt() == p.in("@UniKey").asInt())
            at = keys.size();
        keys.push_back(rs["UniKey"].asInt());
    }
    // Signed arithmetic lets the step above the first pattern give -1, which the next check
    // catches. The first pattern moved up and the last moved down stay where they are.
    const long long other = static_cast<long long>(at) + step;
    if (other < 0 || other >= static_cast<long long>(keys.size()))
        return;
    // With keys 11, 12, 13 and 12 moved up, at is 1 and other is 0: 12 gets position 1 and 11 gets
    // position 2.
    p.db.exec("UPDATE PhoneOperatorMasks SET Pos = ? WHERE UniKey = ?", {Value(other + 1), Value(keys[at])});
    p.db.exec("UPDATE PhoneOperatorMasks SET Pos = ? WHERE UniKey = ?",
              {Value(static_cast<long long>(at) + 1), Value(keys[static_cast<std::size_t>(other)])});
}

void Body(ProcContext& p) {
    // What @UniKey names depends on the code: a carrier for Change, Delete, Masks and AddMask, a
    // pattern for DeleteMask, MaskUp and MaskDown.
    const Value key(p.in("@UniKey").asInt());
    switch (p.R()) {
        case proc::P_PhoneOperators::List:
            return List(p);
        case proc::P_PhoneOperators::Add:
            // The carrier starts with an empty name and its key goes back to the caller; the name
            // is required only by Change.
            p.setOut("@UniKey",
                     p.db.query(
                         "INSERT INTO PhoneOperators (OperatorName) VALUES ('') RETURNING UniKey")["UniKey"]);
            return;
        case proc::P_PhoneOperators::Change: {
            if (p.in("@OperatorName").asText().empty())
                throw db::DbError("не введено наименование");
            std::vector<Value> v = ColumnValues(p, Columns());
            // Value 4 is OperatorPatternId; an empty text is stored as null, so "no identifier"
            // has one form in the table.
            if (v[4].asText().empty())
                v[4] = Value();
            UpdateWith(p, "PhoneOperators", Columns(), std::move(v), {}, "UniKey = ?", {key});
            return;
        }
        case proc::P_PhoneOperators::Delete:
            // The patterns go first, so none is left naming a carrier that is gone.
            p.db.exec("DELETE FROM PhoneOperatorMasks WHERE PhoneOperator = ?", {key});
            p.db.exec("DELETE FROM PhoneOperators WHERE UniKey = ?", {key});
            return;
        case proc::P_PhoneOperators::Masks:
            p.setResult(
                p.db.query("SELECT UniKey, PhoneMask, Pos FROM PhoneOperatorMasks WHERE PhoneOperator = ? "
                           "ORDER BY Pos, UniKey",
                           {key}));
            return;
        case proc::P_PhoneOperators::AddMask: {
            const std::string mask = p.in("@PhoneMask").asText();
            // The limit counts bytes, as size() does. An empty pattern is refused before anything
            // is written.
            if (mask.empty() || mask.size() > 20)
                throw db::DbError("Шаблон номера пуст или длиннее 20 знаков.");
            // Positions run from 1 without gaps, so the count plus one is the end of the list: 4
            // after three patterns, 1 for the first.
            const Value pos = p.db.query(
                "SELECT COUNT(*) AS n FROM PhoneOperatorMasks WHERE PhoneOperator = ?", {key})["n"];
            // @UniKey brings the carrier's key in and takes the new pattern's key out.
            p.setOut(
                "@UniKey",
                p.db.query("INSERT INTO PhoneOperatorMasks (PhoneOperator, PhoneMask, Pos) VALUES (?, ?, ?) "
                           "RETURNING UniKey",
                           {key, Value(mask), Value(pos.asInt() + 1)})["UniKey"]);
            return;
        }
        case proc::P_PhoneOperators::DeleteMask: {
            // The carrier has to be read before the delete, since afterwards nothing tells whose
            // patterns to renumber.
            db::Recordset m =
                p.db.query("SELECT PhoneOperator FROM PhoneOperatorMasks WHERE UniKey = ?", {key});
            p.db.exec("DELETE FROM PhoneOperatorMasks WHERE UniKey = ?", {key});
            if (!m.empty())
                Renumber(p, m["PhoneOperator"]);
            return;
        }
        case proc::P_PhoneOperators::MaskUp:
            return Move(p, -1);
        case proc::P_PhoneOperators::MaskDown:
            return Move(p, +1);
        case proc::P_PhoneOperators::Recognise: {
            // Both parameters are also inputs, so they are cleared first; otherwise an
            // unrecognised number would hand the caller's own values back as the answer.
            p.setOut("@OrderSrc", Value());
            p.setOut("@GeoRegion", Value());
            // @PhoneMask carries the number to recognise here, not a pattern. A zero key means no
            // carrier was found, and both outputs stay null.
            const long long carrier = CarrierOf(p, p.in("@PhoneMask").asText());
            if (!carrier)
                return;
            db::Recordset o = p.db.query("SELECT OrderSrc, GeoRegion FROM PhoneOperators WHERE UniKey = ?",
                                         {Value(carrier)});
            if (o.empty())
                return;
            p.setOut("@OrderSrc", o["OrderSrc"]);
            p.setOut("@GeoRegion", o["GeoRegion"]);
            return;
        }
        default:
            p.unknownCode();
    }
}

// @OrderSrc and @GeoRegion are declared here as InOut, though Columns() names them too, because
// Recognise answers through them. It counts as a read: it sets outputs but changes no table.
const db::RegisterProcedure reg{
    {"P_PhoneOperators",
     JoinParams({{"@R", Type::Int},
                 {"@UniKey", Type::Int, db::Direction::InOut},
                 {"@PhoneMask", Type::Text},
                 {"@Pos", Type::Int},
                 {"@OrderSrc", Type::Int, db::Direction::InOut},
                 {"@GeoRegion", Type::Int, db::Direction::InOut},
                 {"@SelectOrder", Type::Text, db::Direction::InOut}},
                Columns()),
     Body,
     db::Codes{.reads = {proc::P_PhoneOperators::List, proc::P_PhoneOperators::Masks,
                         proc::P_PhoneOperators::Recognise},
               .writes = {proc::P_PhoneOperators::Add, proc::P_PhoneOperators::Change,
                          proc::P_PhoneOperators::Delete, proc::P_PhoneOperators::AddMask,
                          proc::P_PhoneOperators::DeleteMask, proc::P_PhoneOperators::MaskUp,
                          proc::P_PhoneOperators::MaskDown}}}};

}  // namespace
}  // namespace dorvik::procedures
