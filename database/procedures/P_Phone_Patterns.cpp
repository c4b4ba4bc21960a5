// Number rewrite rules for the telephone lines, the SMS service and the voice robot, and the
// written forms of one number that the phone directory looks up.
#include <algorithm>
#include <optional>
#include <string>

#include "database/procedures/codes/P_Phone_Patterns.h"
#include "database/procedures/lists.h"
#include "database/procedures/phone_rewrite.h"
#include "database/procedures/row_columns.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Compares the number's length with the rule's: ">=" with 11 refuses a number of 10 characters. An
// operator outside the six counts as no condition; CheckedValues keeps such operators out of the
// table, but a card being tried is not checked.
bool LengthHolds(const std::string& op, int length, int wanted) {
    if (op == "=")
        return length == wanted;
    if (op == ">=")
        return length >= wanted;
    if (op == "<=")
        return length <= wanted;
    if (op == ">")
        return length > wanted;
    if (op == "<")
        return length < wanted;
    if (op == "<>")
        return length != wanted;
    return true;  // no length condition
}

// A rule's columns without its uses, as a row or the rule card gives them.
template <class Get>
PhoneRule ReadRule(Get get) {
    // The getter hides where the values come from: a table row in Rules, the procedure's
    // parameters in Try. Both must answer to the same column names.
    PhoneRule r;
    r.lenOp = get("IFNumDigit");
    // ApplyPhoneRule recognises a missing length condition by null, so an empty operator is turned
    // into null here.
    if (!r.lenOp.isNull() && r.lenOp.asText().empty())
        r.lenOp = Value();
    r.numDigit = get("NumDigit").asInt32();
    r.ifSym = get("IFSymDigit").asInt32();
    r.sym = get("SymDigit").asText();
    r.action = get("Action").asInt32();
    r.pos = get("PosDigit").asInt32();
    r.count = get("CountDigit").asInt32();
    r.insert = get("InsertDigit").asText();
    return r;
}

std::vector<PhoneRule> Rules(db::Connection& c, bool outgoing, bool operators, bool sms, bool robot) {
    // Each use asked for narrows the choice further: with operators and sms both set, a rule must
    // be enabled for both. With none set, all rules of the direction are taken.
    std::string sql = "SELECT * FROM Phone_Patterns WHERE InOut = ?";
    if (operators)
        sql += " AND isEnabledOperator = 1";
    if (sms)
        sql += " AND isEnabledSMS = 1";
    if (robot)
        sql += " AND isEnabledRobot = 1";
    // The order by key is the rules' precedence, because RewritePhone stops at the first one that
    // applies.
    db::Recordset rows = c.query(sql + " ORDER BY UniKey", {Value(outgoing ? 1 : 0)});
    std::vector<PhoneRule> out;
    for (rows.first(); !rows.eof(); rows.next())
        out.push_back(ReadRule([&](const char* name) { return rows[name]; }));
    return out;
}

// The part of a number a rule's digit condition names at [at, at + n) of a number of
// `length` characters, when the condition covers it; a rule that replaced or deleted those
// characters can then be undone.
std::optional<std::string> KnownDigits(const PhoneRule& rule, std::size_t length, std::size_t at,
                                       std::size_t n) {
    // Nothing was removed, so the answer is a known empty text, unlike nullopt, which means the
    // lost characters cannot be told.
    if (n == 0)
        return std::string();
    const std::size_t sym = rule.sym.size();
    const auto digitsAt = static_cast<PhoneDigitsAt>(rule.ifSym);
    // A start condition fixes characters 0 up to the length of sym, so the whole removed range
    // must lie within them: with sym "810", at 0 and n 2, the answer is "81".
    if (digitsAt == PhoneDigitsAt::Start && at + n <= sym)
        return rule.sym.substr(at, n);
    // An end condition fixes the last characters. For length 11 and sym "4567" they begin at 7, so
    // at 8 with n 2 gives "56". The test length >= sym comes first because the unsigned
    // subtraction would wrap.
    if (digitsAt == PhoneDigitsAt::End && length >= sym && at >= length - sym && at + n <= length)
        return rule.sym.substr(at - (length - sym), n);
    return std::nullopt;
}

// Numbers that one rule would have made into `phone` (to be checked against all the rules).
std::vector<std::string> Sources(const PhoneRule& rule, const std::string& phone) {
    // Works one rule backwards and yields at most one candidate. The length condition is not
    // looked at here, so PhoneForms runs each candidate forward again before keeping it.
    std::vector<std::string> out;
    // Position and count are limited just as in ApplyPhoneRule; the two must stay alike or the
    // undoing would look at the wrong characters.
    const std::size_t at = static_cast<std::size_t>(std::max(1, rule.pos) - 1);
    const std::size_t n = static_cast<std::size_t>(std::max(0, rule.count));
    // compare and substr throw when they start beyond the end of the text.
    if (at > phone.size())
        return out;
    // An empty insert matches at any valid place, so a Replace that inserts nothing can still be
    // undone.
    const bool holdsInsert = phone.compare(at, rule.insert.size(), rule.insert) == 0;
    switch (static_cast<PhoneAction>(rule.action)) {
        case PhoneAction::Replace:  // the inserted digits stand where the replaced ones were
            if (holdsInsert) {
                // KnownDigits needs the length before the rewrite. For "8" replaced by "+7" at the
                // start, "+7123" gives 5 - 2 + 1 = 4, the known digit is "8", and the source is
                // "8123".
                const std::size_t length = phone.size() - rule.insert.size() + n;
                if (auto was = KnownDigits(rule, length, at, n))
                    out.push_back(phone.substr(0, at) + *was + phone.substr(at + rule.insert.size()));
            }
            break;
        case PhoneAction::Delete:
            // The number was n characters longer before the deletion: a rule deleting a leading
            // "8" turns "123" back into "8123".
            if (auto was = KnownDigits(rule, phone.size() + n, at, n))
                out.push_back(phone.substr(0, at) + *was + phone.substr(at));
            break;
        case PhoneAction::Insert:
            // An insertion loses no characters, so cutting the inserted text out is enough. An
            // empty insert would only give the same number again.
            if (holdsInsert && !rule.insert.empty())
                out.push_back(phone.substr(0, at) + phone.substr(at + rule.insert.size()));
            break;
        default:
            break;
    }
    return out;
}

// CheckedValues reads the values by their place in this list, so a column added anywhere but at
// the end means changing its indexes. The names are also those ReadRule asks for.
const std::vector<ColumnDecl>& Columns() {
    static const std::vector<ColumnDecl> cols{{"InOut", Kind::Flag},
                                              {"IFNumDigit", Kind::Text},
                                              {"NumDigit", Kind::Whole},
                                              {"IFSymDigit", Kind::Whole},
                                              {"SymDigit", Kind::Text},
                                              {"Action", Kind::Whole},
                                              {"PosDigit", Kind::Whole},
                                              {"CountDigit", Kind::Whole},
                                              {"InsertDigit", Kind::Text},
                                              {"isEnabledOperator", Kind::Flag},
                                              {"isEnabledSMS", Kind::Flag},
                                              {"isEnabledRobot", Kind::Flag},
                                              {"isEnabledCashOut", Kind::Flag},
                                              {"isEnabledDrivers", Kind::Flag}};
    return cols;
}

// A rule that would rewrite nonsense is refused with the reason.
std::vector<Value> CheckedValues(ProcContext& p) {
    std::vector<Value> v = ColumnValues(p, Columns());
    // Value 1 is IFNumDigit; an empty operator is stored as null, the form ApplyPhoneRule takes
    // for no length condition.
    const Value& op = v[1];
    if (op.isNull() || op.asText().empty()) {
        v[1] = Value();
    } else {
        static const char* const ops[] = {"=", ">=", "<=", ">", "<", "<>"};
        if (std::none_of(std::begin(ops), std::end(ops), [&](const char* o) { return op.asText() == o; }))
            throw db::DbError("Неверное условие на длину номера");
    }
    if (v[4].asText().size() > 128)
        throw db::DbError("Условие на цифры длиннее 128 знаков");
    // Values 3 and 5 are IFSymDigit and Action, which ApplyPhoneRule casts to its enums; a value
    // outside 0 to 2 is stopped before it is stored.
    if (v[3].asInt() < 0 || v[3].asInt() > 2)
        throw db::DbError("Неверное условие на цифры");
    if (v[5].asInt() < 0 || v[5].asInt() > 2)
        throw db::DbError("Неверное действие");
    // Positions in a rule count from 1, so 1 is the first character of the number.
    if (v[6].asInt() < 1)
        throw db::DbError("Позиция должна быть не меньше 1");
    if (v[7].asInt() < 0)
        throw db::DbError("Количество цифр не может быть отрицательным");
    return v;
}

void List(ProcContext& p) {
    SelectList(p,
               "SELECT * FROM (SELECT UniKey, " + NameList(Columns()) + " FROM Phone_Patterns) PP WHERE 1=1",
               "PP.InOut, PP.UniKey");
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Phone_Patterns::List:
            return List(p);
        case proc::P_Phone_Patterns::Add:
            // Names, placeholders and values all follow Columns(), which keeps them lined up in
            // the statement.
            p.setOut("@UniKey",
                     p.db.query("INSERT INTO Phone_Patterns (" + NameList(Columns()) + ") VALUES (" +
                                    Placeholders(Columns().size()) + ") RETURNING UniKey",
                                CheckedValues(p))["UniKey"]);
            return;
        case proc::P_Phone_Patterns::Change: {
            UpdateWith(p, "Phone_Patterns", Columns(), CheckedValues(p), {}, "UniKey = ?",
                       {Value(p.in("@UniKey").asInt())});
            return;
        }
        case proc::P_Phone_Patterns::Delete:
            p.db.exec("DELETE FROM Phone_Patterns WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_Phone_Patterns::Try: {  // the rule of the card tried on a sample number, before it is
                                             // stored
            const PhoneRule rule = ReadRule([&](const char* name) { return p.in(std::string("@") + name); });
            // The answer has one row when the rule applies and none when it does not, so a refusal
            // differs from a number left unchanged.
            db::Recordset out({"Phone"});
            if (auto rewritten = ApplyPhoneRule(rule, p.in("@Phone").asText()))
                out.addRow({Value(*rewritten)});
            p.setResult(std::move(out));
            return;
        }
        case proc::P_Phone_Patterns::Apply: {  // the first rule of the direction and the uses asked for that
                                               // applies
            const std::vector<PhoneRule> rules =
                Rules(p.db, p.in("@InOut").asBool(), p.in("@isEnabledOperator").asBool(),
                      p.in("@isEnabledSMS").asBool(), p.in("@isEnabledRobot").asBool());
            db::Recordset out({"Phone"});
            if (auto rewritten = RewritePhone(rules, p.in("@Phone").asText()))
                out.addRow({Value(*rewritten)});
            p.setResult(std::move(out));
            return;
        }
        default:
            p.unknownCode();
    }
}

std::vector<db::ParamDecl> Params() {
    std::vector<db::ParamDecl> params{{"@R", Type::Int},
                                      {"@UniKey", Type::Int, db::Direction::InOut},
                                      {"@Phone", Type::Text},
                                      {"@SelectOrder", Type::Text, db::Direction::InOut}};
    // The columns become parameters by themselves, so a new entry in Columns() needs no second
    // declaration here.
    for (db::ParamDecl& d : ColumnParams(Columns())) params.push_back(std::move(d));
    return params;
}

const db::RegisterProcedure reg{
    {"P_Phone_Patterns", Params(), Body,
     db::Codes{
         .reads = {proc::P_Phone_Patterns::List, proc::P_Phone_Patterns::Try, proc::P_Phone_Patterns::Apply},
         .writes = {proc::P_Phone_Patterns::Add, proc::P_Phone_Patterns::Change,
                    proc::P_Phone_Patterns::Delete}}}};

}  // namespace

// Both conditions are tested on the number as it came, and nullopt means the rule does not apply.
// A rule that applies may still return the same text.
std::optional<std::string> ApplyPhoneRule(const PhoneRule& rule, const std::string& phone) {
    if (!rule.lenOp.isNull() &&
        !LengthHolds(rule.lenOp.asText(), static_cast<int>(phone.size()), rule.numDigit))
        return std::nullopt;
    const std::string& sym = rule.sym;
    switch (static_cast<PhoneDigitsAt>(rule.ifSym)) {
        case PhoneDigitsAt::Start:
            // compare shortens its range at the end of the text, so a number shorter than sym
            // simply fails to match.
            if (phone.compare(0, sym.size(), sym) != 0)
                return std::nullopt;
            break;
        case PhoneDigitsAt::End:
            // The size test must come first: for "123" and a sym of four characters the unsigned
            // subtraction would wrap and compare would throw.
            if (phone.size() < sym.size() || phone.compare(phone.size() - sym.size(), sym.size(), sym) != 0)
                return std::nullopt;
            break;
        default:
            break;
    }
    // Position 1 becomes index 0. An index equal to the length is allowed, so inserting at
    // position 4 of "123" appends; anything further means the rule does not apply.
    const std::size_t pos = static_cast<std::size_t>(std::max(1, rule.pos) - 1);
    if (pos > phone.size())
        return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(std::max(0, rule.count));
    std::string out = phone;
    switch (static_cast<PhoneAction>(rule.action)) {
        case PhoneAction::Replace:
            // A count reaching past the end takes what is left, here and in the erase below.
            // Position 1, count 1 and insert "+7" turn "8123" into "+7123".
            out.replace(pos, count, rule.insert);
            break;
        case PhoneAction::Delete:
            out.erase(pos, count);
            break;
        case PhoneAction::Insert:
            out.insert(pos, rule.insert);
            break;
        default:
            return std::nullopt;
    }
    return out;
}

std::optional<std::string> RewritePhone(const std::vector<PhoneRule>& rules, const std::string& phone) {
    // Only the first rule that applies is used, and its result is not fed to the later ones. A
    // rule that applies without changing the number also ends the search.
    for (const PhoneRule& r : rules)
        if (auto rewritten = ApplyPhoneRule(r, phone))
            return rewritten;
    return std::nullopt;
}

std::vector<PhoneRule> IncomingOperatorRules(db::Connection& c) {
    return Rules(c, false, true, false, false);
}

std::vector<std::string> PhoneForms(db::Connection& c, const std::string& number) {
    std::string s;
    // Brackets and hyphens go everywhere, blanks and tabs only at the two ends: " (12) 3-4"
    // becomes "12 34".
    for (char ch : number)
        if (ch != '(' && ch != ')' && ch != '-')
            s += ch;
    const auto first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
    // A text with nothing but blanks has no first character to cut from, and substr would throw on
    // npos.
    s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    // The cleaned number comes first, then the number as given when it differs; callers get at
    // least one form, which may be empty.
    std::vector<std::string> forms{s};
    if (number != s)
        forms.push_back(number);
    if (s.empty())
        return forms;
    const std::vector<PhoneRule> rules = IncomingOperatorRules(c);
    constexpr std::size_t kMostForms = 16;
    // Refusing duplicates keeps rules that rewrite into each other from going round for ever, and
    // the limit of 16 stops rules that keep making new numbers.
    auto add = [&](const std::string& f) {
        if (forms.size() < kMostForms && std::find(forms.begin(), forms.end(), f) == forms.end())
            forms.push_back(f);
    };
    // A long-distance number is its trunk prefix and the number with its code: the directory
    // may keep it either way (a mobile typed with 8, a city number with its code alone).
    const db::Recordset office =
        c.query("SELECT PhoneFederalPrefix, NumPhoneDigitsFederal FROM PROPERTIES ORDER BY UniKey LIMIT 1");
    if (!office.empty()) {
        const std::string prefix = office.row(0).at(0).asText();
        const std::size_t length = static_cast<std::size_t>(office.row(0).at(1).asInt());
        const bool digits = s.find_first_not_of("0123456789") == std::string::npos;
        // The length includes the prefix. Requiring it to be greater than the prefix keeps the
        // subtraction below from wrapping, and numbers with other characters than digits are left
        // out.
        if (!prefix.empty() && length > prefix.size() && digits) {
            // With prefix "8" and length 11, a number of 11 digits starting with 8 also gets its
            // form without it, and one of 10 digits gets the form with 8 in front.
            if (s.size() == length && s.compare(0, prefix.size(), prefix) == 0)
                add(s.substr(prefix.size()));
            if (s.size() == length - prefix.size())
                add(prefix + s);
        }
    }
    // Each form found leads to the ones it is rewritten into and the ones rewritten into it.
    for (std::size_t i = 0; i < forms.size() && forms.size() < kMostForms; ++i) {
        // A copy, since a reference into forms could dangle after the first add.
        const std::string f = forms[i];
        if (auto to = RewritePhone(rules, f))
            add(*to);
        for (const PhoneRule& r : rules)
            for (const std::string& from : Sources(r, f))
                if (RewritePhone(rules, from) == f)
                    add(from);
    }
    return forms;
}

}  // namespace dorvik::procedures
