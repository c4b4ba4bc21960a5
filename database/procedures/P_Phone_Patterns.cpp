// Number rewrite rules for the telephone lines, the SMS service and the voice robot.
#include <algorithm>
#include <optional>
#include <string>

#include "database/procedures/row_columns.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

bool LengthHolds(const std::string& op, int length, int wanted) {
    if (op == "=") return length == wanted;
    if (op == ">=") return length >= wanted;
    if (op == "<=") return length <= wanted;
    if (op == ">") return length > wanted;
    if (op == "<") return length < wanted;
    if (op == "<>") return length != wanted;
    return true;  // no length condition
}

// A rule's columns without its uses, as a row or the rule card gives them.
struct Rule {
    Value lenOp;
    int numDigit = 0;
    int ifSym = 0;
    std::string sym;
    int action = 0;
    int pos = 1;
    int count = 0;
    std::string insert;
};
template <class Get>
Rule ReadRule(Get get) {
    Rule r;
    r.lenOp = get("IFNumDigit");
    if (!r.lenOp.isNull() && r.lenOp.asText().empty()) r.lenOp = Value();
    r.numDigit = get("NumDigit").asInt32();
    r.ifSym = get("IFSymDigit").asInt32();
    r.sym = get("SymDigit").asText();
    r.action = get("Action").asInt32();
    r.pos = get("PosDigit").asInt32();
    r.count = get("CountDigit").asInt32();
    r.insert = get("InsertDigit").asText();
    return r;
}

// The number rewritten by one rule, or nothing when its conditions do not hold.
std::optional<std::string> Apply(const Rule& rule, const std::string& phone) {
    if (!rule.lenOp.isNull() && !LengthHolds(rule.lenOp.asText(), static_cast<int>(phone.size()), rule.numDigit))
        return std::nullopt;
    const std::string& sym = rule.sym;
    switch (rule.ifSym) {
        case 1:
            if (phone.compare(0, sym.size(), sym) != 0) return std::nullopt;
            break;
        case 2:
            if (phone.size() < sym.size() || phone.compare(phone.size() - sym.size(), sym.size(), sym) != 0)
                return std::nullopt;
            break;
        default: break;
    }
    const std::size_t pos = static_cast<std::size_t>(std::max(1, rule.pos) - 1);
    if (pos > phone.size()) return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(std::max(0, rule.count));
    std::string out = phone;
    switch (rule.action) {
        case 0: out.replace(pos, count, rule.insert); break;
        case 1: out.erase(pos, count); break;
        case 2: out.insert(pos, rule.insert); break;
        default: return std::nullopt;
    }
    return out;
}

const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{
        {"InOut", Kind::Flag},         {"IFNumDigit", Kind::Text},       {"NumDigit", Kind::Whole},
        {"IFSymDigit", Kind::Whole},   {"SymDigit", Kind::Text},         {"Action", Kind::Whole},
        {"PosDigit", Kind::Whole},     {"CountDigit", Kind::Whole},      {"InsertDigit", Kind::Text},
        {"isEnabledOperator", Kind::Flag}, {"isEnabledSMS", Kind::Flag}, {"isEnabledRobot", Kind::Flag},
        {"isEnabledCashOut", Kind::Flag},  {"isEnabledDrivers", Kind::Flag}};
    return cols;
}

// A rule that would rewrite nonsense is refused with the reason.
std::vector<Value> CheckedValues(ProcContext& p) {
    std::vector<Value> v = ColumnValues(p, Columns());
    const Value& op = v[1];
    if (op.isNull() || op.asText().empty()) {
        v[1] = Value();
    } else {
        static const char* const ops[] = {"=", ">=", "<=", ">", "<", "<>"};
        if (std::none_of(std::begin(ops), std::end(ops), [&](const char* o) { return op.asText() == o; }))
            throw db::DbError("Неверное условие на длину номера");
    }
    if (v[4].asText().size() > 128) throw db::DbError("Условие на цифры длиннее 128 знаков");
    if (v[3].asInt() < 0 || v[3].asInt() > 2) throw db::DbError("Неверное условие на цифры");
    if (v[5].asInt() < 0 || v[5].asInt() > 2) throw db::DbError("Неверное действие");
    if (v[6].asInt() < 1) throw db::DbError("Позиция должна быть не меньше 1");
    if (v[7].asInt() < 0) throw db::DbError("Количество цифр не может быть отрицательным");
    return v;
}

void List(ProcContext& p) {
    p.setResult(p.db.query("SELECT * FROM (SELECT UniKey, " + NameList(Columns()) + " FROM Phone_Patterns) PP WHERE 1=1" +
                           p.selectOrder("PP.InOut, PP.UniKey")));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1: return List(p);
        case 2:
            p.setOut("@UniKey", p.db.query("INSERT INTO Phone_Patterns (" + NameList(Columns()) + ") VALUES (" +
                                               Placeholders(Columns().size()) + ") RETURNING UniKey",
                                           CheckedValues(p))["UniKey"]);
            return;
        case 3: {
            std::vector<Value> v = CheckedValues(p);
            v.push_back(Value(p.in("@UniKey").asInt()));
            p.db.exec("UPDATE Phone_Patterns SET " + SetList(Columns()) + " WHERE UniKey = ?", v);
            return;
        }
        case 4: p.db.exec("DELETE FROM Phone_Patterns WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())}); return;
        case 5: {  // the rule of the card tried on a sample number, before it is stored
            const Rule rule = ReadRule([&](const char* name) { return p.in(std::string("@") + name); });
            db::Recordset out({"Phone"});
            if (auto rewritten = Apply(rule, p.in("@Phone").asText())) out.addRow({Value(*rewritten)});
            p.setResult(std::move(out));
            return;
        }
        case 6: {  // the first rule of the direction and the uses asked for that applies
            std::string sql = "SELECT * FROM Phone_Patterns WHERE InOut = ?";
            for (const char* use : {"isEnabledOperator", "isEnabledSMS", "isEnabledRobot"}) {
                if (p.in(std::string("@") + use).asBool()) sql += std::string(" AND ") + use + " = 1";
            }
            db::Recordset rules = p.db.query(sql + " ORDER BY UniKey", {Value(p.in("@InOut").asBool() ? 1 : 0)});
            const std::string phone = p.in("@Phone").asText();
            db::Recordset out({"Phone"});
            for (rules.first(); !rules.eof(); rules.next()) {
                if (auto rewritten = Apply(ReadRule([&](const char* name) { return rules[name]; }), phone)) {
                    out.addRow({Value(*rewritten)});
                    break;
                }
            }
            p.setResult(std::move(out));
            return;
        }
        default: p.unknownCode();
    }
}

std::vector<db::ParamDecl> Params() {
    std::vector<db::ParamDecl> params{{"@R", Type::Int},
                                      {"@UniKey", Type::Int, db::Direction::InOut},
                                      {"@Phone", Type::Text},
                                      {"@SelectOrder", Type::Text, db::Direction::InOut}};
    for (db::ParamDecl& d : ColumnParams(Columns())) params.push_back(std::move(d));
    return params;
}

const db::RegisterProcedure reg{{"P_Phone_Patterns", Params(), Body, db::Codes{.reads = {1, 5, 6}, .writes = {2, 3, 4}}}};

}  // namespace
}  // namespace dorvik::procedures
