// Client cards: the list, one card, its writes, the orders it paid, generated cards, and
// what the order card and the drivers' server do with a card on an order.
#include "database/procedures/codes/P_Cards.h"
#include "database/procedures/lists.h"
#include "database/procedures/new_records.h"
#include "database/procedures/unique_numbers.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The card rows under the alias the list's conditions name (ccc).
const char* kCards =
    "SELECT ccc.UniKey, ccc.CardNumber, ccc.isEnabled, ccc.isHasCash, ccc.Discount, ccc.ActiveBalance, "
    "ccc.COMMENT, ccc.DateCreate, ccc.DateUpdate, ccc.VIPKey, ccc.CardLimitMin, UC.FIO AS UserCreatedFIO, "
    "UU.FIO AS UserUpdatedFIO FROM Cards ccc LEFT JOIN Users UC ON UC.UniKey = ccc.UserCreate "
    "LEFT JOIN Users UU ON UU.UniKey = ccc.UserUpdate ";

Value UserOrNull(const Value& v) {
    return v.isNull() || v.asInt() == 0 ? Value() : Value(v.asInt());
}

// A new card without a number yet, for the card dialog to fill.
void Create(ProcContext& p) {
    const Value user = UserOrNull(p.in("@UserCreate"));
    p.setOut("@UniKey",
             p.db.query("INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash, "
                        "DateCreate, DateUpdate, "
                        "UserCreate, UserUpdate) VALUES ('', 0, 0, 1, 0, ?, ?, ?, ?) RETURNING UniKey",
                        {Value(p.now()), Value(p.now()), user, user})["UniKey"]);
}

std::string Trimmed(std::string s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The card saved; a number that is empty or another card's is refused in @SelectOrder.
void Save(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    const std::string number = Trimmed(p.in("@CardNumber").asText());
    p.setOut("@SelectOrder", Value());
    if (number.empty()) {
        p.setOut("@SelectOrder", Value("Не введен номер карты!"));
        return;
    }
    if (!p.db.query("SELECT 1 FROM Cards WHERE CardNumber = ? AND UniKey <> ?", {Value(number), key})
             .empty()) {
        p.setOut("@SelectOrder", Value("Карта с номером " + number + " уже существует!"));
        return;
    }
    const std::string comment = p.in("@COMMENT").asText();
    p.db.exec(
        "UPDATE Cards SET CardNumber = ?, isHasCash = ?, isEnabled = ?, Discount = ?, COMMENT = ?, "
        "DateUpdate = ?, "
        "UserUpdate = ? WHERE UniKey = ?",
        {Value(number), Value(p.in("@isHasCash").asBool() ? 1 : 0),
         Value(p.in("@isEnabled").asBool() ? 1 : 0), Value(p.in("@Discount").asDouble()),
         Trimmed(comment).empty() ? Value() : Value(comment), Value(p.now()), UserOrNull(p.in("@UserUpdate")),
         key});
}

// A card that paid orders or is bound to a number stays.
void Delete(ProcContext& p) {
    const Value key(p.in("@UniKey").asInt());
    if (!p.db.query("SELECT 1 FROM base WHERE Card = ? LIMIT 1", {key}).empty()) {
        p.setOut("@SelectOrder", Value("Картой оплачены заказы. Удаление невозможно."));
        return;
    }
    p.setOut("@SelectOrder", Value());
    // A new card of a cancelled dialog goes with what its tabs wrote.
    if (DropNewRecord(p, NewRecord::ClientCard, key.asInt()))
        return;
    p.db.exec("UPDATE BLACKLIST SET CardKey = NULL WHERE CardKey = ?", {key});
    p.db.exec("DELETE FROM Cards WHERE UniKey = ?", {key});
}

// Cards with random unique numbers; when the numbers of that length run short, what was
// made stays and @SelectOrder says so.
void Generate(ProcContext& p) {
    const int count = static_cast<int>(p.in("@UniKey").asInt());
    const int digits = static_cast<int>(p.in("@Order").asInt());
    p.setOut("@SelectOrder", Value());
    if (count < 1 || digits < 4 || digits > 20) {
        p.setOut("@SelectOrder", Value("Неверные параметры генерации карт"));
        return;
    }
    const Value user = UserOrNull(p.in("@UserCreate"));
    const bool done = InsertUnique(p, "Cards", count, digits, [&](const std::string& number) {
        return p.db.exec(
            "INSERT INTO Cards (CardNumber, ActiveBalance, Discount, isEnabled, isHasCash, DateCreate, "
            "DateUpdate, "
            "UserCreate, UserUpdate) VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
            {Value(number), Value(p.in("@Discount").asDouble()), Value(p.in("@isEnabled").asBool() ? 1 : 0),
             Value(p.in("@isHasCash").asBool() ? 1 : 0), Value(p.now()), Value(p.now()), user, user});
    });
    if (!done)
        p.setOut("@SelectOrder", Value("Не хватает свободных номеров карт такой длины"));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Cards::List:
            SelectList(p, std::string("SELECT * FROM (") + kCards + ") ccc WHERE ccc.CardNumber <> ''",
                       "ccc.DateCreate DESC, ccc.UniKey DESC");
            return;
        case proc::P_Cards::Create:
            Create(p);
            return;
        case proc::P_Cards::Save:
            Save(p);
            return;
        case proc::P_Cards::Delete:
            Delete(p);
            return;
        case proc::P_Cards::PaidOrders:  // the orders the card paid
            p.setResult(
                p.db.query("SELECT UniKey AS UNIKEY, DateIn, FullTrace, ClearingPrice AS sum, Price FROM "
                           "base WHERE Card = ? "
                           "ORDER BY DateIn DESC",
                           {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_Cards::One:
        case proc::P_Cards::Balance:  // one card; its balance is the one its cash operations keep
            p.setResult(
                p.db.query(std::string(kCards) + "WHERE ccc.UniKey = ?", {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_Cards::ByNumber: {
            const Value& key = p.in("@UniKey");
            if (!key.isNull() && key.asInt() > 0)
                p.setResult(p.db.query(std::string(kCards) + "WHERE ccc.UniKey = ?", {Value(key.asInt())}));
            else
                p.setResult(p.db.query(std::string(kCards) +
                                           "WHERE ccc.CardNumber = ? AND ccc.CardNumber <> '' "
                                           "ORDER BY ccc.UniKey LIMIT 1",
                                       {Value(p.in("@CardNumber").asText())}));
            return;
        }
        case proc::P_Cards::PayOrder:  // the card pays the order: only a card that exists and is enabled
            p.db.exec(
                "UPDATE base SET Card = ? WHERE UniKey = ? AND EXISTS "
                "(SELECT 1 FROM Cards C WHERE C.UniKey = ? AND C.isEnabled = 1)",
                {Value(p.in("@UniKey").asInt()), Value(p.in("@Order").asInt()),
                 Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_Cards::StopPaying:  // the card no longer pays the order
            p.db.exec("UPDATE base SET Card = NULL WHERE UniKey = ? AND Card = ?",
                      {Value(p.in("@Order").asInt()), Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_Cards::Generate:
            Generate(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_Cards",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@CardNumber", Type::Text},
      {"@Order", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@UserCreate", Type::Int},
      {"@UserUpdate", Type::Int},
      {"@isHasCash", Type::Bool},
      {"@isEnabled", Type::Bool},
      {"@Discount", Type::Float},
      {"@COMMENT", Type::Text}},
     Body,
     db::Codes{.reads = {proc::P_Cards::List, proc::P_Cards::PaidOrders, proc::P_Cards::One,
                         proc::P_Cards::ByNumber, proc::P_Cards::Balance},
               .writes = {proc::P_Cards::Create, proc::P_Cards::Save, proc::P_Cards::Delete,
                          proc::P_Cards::PayOrder, proc::P_Cards::StopPaying, proc::P_Cards::Generate}}}};

}  // namespace
}  // namespace dorvik::procedures
