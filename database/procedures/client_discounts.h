// Per-client discounts, kept per VIP client (DiscountVIP) and per phone number
// (DiscountPhone): one list and one set of writes for both tables.
#pragma once

#include <string>

#include "database/procedures/codes/client_discounts.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// It holds only names and a flag, and the methods are const: everything about a particular
// discount comes from the call's parameters. The strings are joined into the SQL text, so they
// must be constants and not caller input.
struct ClientDiscounts {
    const char* table;  // DiscountVIP or DiscountPhone
    const char* owner;  // VIP or PhoneKey: the column and its parameter
    bool hasAction;     // the phone's discounts carry a follow-up action

    // The discounts of one owner, newest first unless the caller sorts.
    void list(db::ProcContext& p) const {
        const std::string t = table;
        // The joined query is wrapped in an outer SELECT so that the filter and the sort can use
        // its output names, such as Owner, isFreeName or DateCreated. A table without actions
        // gives 0 as ActionType, so both lists have the same columns. The user shown is the last
        // one to change the discount, or its creator if nobody has.
        p.setResult(p.db.query(
            "SELECT * FROM (SELECT D.UniKey AS UNIKEY, D.isEnabled, CASE WHEN D.Zakaz IS NULL THEN 0 ELSE 1 "
            "END AS isUse, "
            "D.Zakaz, D.Discount, R.DiscountName, R.Surprise, D.DiscountSum, D.DiscountPercent, D.isFree, "
            "CASE WHEN D.isFree = 1 THEN 'бесплатная' ELSE 'со скидкой' END AS isFreeName, D.DateCreated, "
            "D.isManual, "
            "U.FIO, D.FreeLimit" +
                std::string(hasAction ? ", D.ActionType" : ", 0 AS ActionType") + ", D." + owner +
                " AS Owner FROM " + t +
                " D LEFT JOIN Discount R ON R.UniKey = D.Discount LEFT JOIN Users U ON U.UniKey = "
                "COALESCE(D.UserUpdated, D.UserCreated)) D WHERE D.Owner = ?" +
                p.selectOrder("DateCreated DESC"),
            {db::Value(p.in(std::string("@") + owner).asInt())}));
    }

    // A discount entered by hand or changed: the rule's free-ride limit comes with it.
    void write(db::ProcContext& p, bool isNew) const {
        using db::Value;
        // A rule key of 0 is stored as NULL, the same as no rule at all.
        const Value rule = p.in("@Discount").isNull() || p.in("@Discount").asInt() == 0
                               ? Value()
                               : Value(p.in("@Discount").asInt());
        // Without a rule no query is made; an empty set stands in for the result, so the check for
        // a row below covers both a missing rule and an unknown one.
        db::Recordset r = rule.isNull()
                              ? db::Recordset({"FreeLimit"})
                              : p.db.query("SELECT FreeLimit FROM Discount WHERE UniKey = ?", {rule});
        const bool isFree = p.in("@isFree").asBool();
        // A free ride and a reduction exclude each other. With isFree set, a sum of 50 and a rule
        // whose limit is 300, the row gets limit 300, sum 0 and percent 0; without isFree the
        // limit is 0 and the sum stays 50.
        const Value limit(isFree && !r.empty() ? r["FreeLimit"].asCurrency() : db::Currency{});
        const Value sum(isFree ? db::Currency{} : p.in("@DiscountSum").asCurrency());
        const Value percent(isFree ? 0.0 : p.in("@DiscountPercent").asDouble());
        const Value action(hasAction ? p.in("@ActionType").asInt() : 0);
        const std::string t = table, o = owner, act = hasAction ? ", ActionType = ?" : "";
        if (isNew) {
            // The values are bound by position: nine placeholders, then a literal 1 that makes a
            // new discount enabled, then a tenth placeholder only when there is an action. The
            // column list, the placeholders and the vector must change together.
            p.db.exec("INSERT INTO " + t + " (" + o +
                          ", Discount, isFree, FreeLimit, DiscountSum, DiscountPercent, isManual, "
                          "UserCreated, DateCreated, isEnabled" +
                          (hasAction ? ", ActionType" : "") + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1" +
                          (hasAction ? ", ?" : "") + ")",
                      hasAction
                          ? std::vector<Value>{Value(p.in("@" + o).asInt()), rule, Value(isFree ? 1 : 0),
                                               limit, sum, percent, Value(p.in("@isManual").asBool() ? 1 : 0),
                                               p.in("@UserCreated"), Value(p.now()), action}
                          : std::vector<Value>{Value(p.in("@" + o).asInt()), rule, Value(isFree ? 1 : 0),
                                               limit, sum, percent, Value(p.in("@isManual").asBool() ? 1 : 0),
                                               p.in("@UserCreated"), Value(p.now())});
            return;
        }
        // The owner, the creation data and isEnabled are not among the updated columns, so editing
        // a blocked discount leaves it blocked.
        std::vector<Value> v{rule,
                             Value(isFree ? 1 : 0),
                             limit,
                             sum,
                             percent,
                             Value(p.in("@isManual").asBool() ? 1 : 0),
                             p.in("@UserUpdated")};
        // The action goes in before the key because its placeholder stands before the WHERE.
        if (hasAction)
            v.push_back(action);
        v.push_back(Value(p.in("@UniKey").asInt()));
        p.db.exec("UPDATE " + t +
                      " SET Discount = ?, isFree = ?, FreeLimit = ?, DiscountSum = ?, DiscountPercent = ?, "
                      "isManual = ?, "
                      "UserUpdated = ?" +
                      act + " WHERE UniKey = ?",
                  v);
    }

    // The delete, block and unblock of one discount.
    bool state(db::ProcContext& p) const {
        // False means only that the code is not one of these three, so the caller can handle it
        // elsewhere. True is returned even if no row has the key.
        const std::string t = table;
        const db::Value key(p.in("@UniKey").asInt());
        switch (p.R()) {
            case proc::client_discounts::Delete:
                p.db.exec("DELETE FROM " + t + " WHERE UniKey = ?", {key});
                return true;
            case proc::client_discounts::Block:
                p.db.exec("UPDATE " + t + " SET isEnabled = 0 WHERE UniKey = ?", {key});
                return true;
            case proc::client_discounts::Unblock:
                p.db.exec("UPDATE " + t + " SET isEnabled = 1 WHERE UniKey = ?", {key});
                return true;
            default:
                return false;
        }
    }
};

}  // namespace dorvik::procedures
