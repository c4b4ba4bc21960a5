// Telephone numbers as the stored rewrite rules change them, and the written forms under
// which the phone directory may hold one number.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// Where a rule's digits must stand in the number for the rule to apply (its stored IfSym);
// any other value sets no condition.
enum class PhoneDigitsAt : int { Anywhere = 0, Start = 1, End = 2 };
// What a rule does at its place (its stored Action); any other value makes no number.
enum class PhoneAction : int { Replace = 0, Delete = 1, Insert = 2 };

// One rule without its direction and uses.
struct PhoneRule {
    db::Value lenOp;  // "=", ">=", "<=", ">", "<", "<>" or NULL (no length condition)
    int numDigit = 0;
    int ifSym = 0;  // a PhoneDigitsAt, as stored
    std::string sym;
    int action = 0;  // a PhoneAction, as stored
    int pos = 1;     // from 1
    int count = 0;
    std::string insert;
};

// The number rewritten by one rule, or nothing when its conditions do not hold.
std::optional<std::string> ApplyPhoneRule(const PhoneRule& rule, const std::string& phone);
// The number rewritten by the first rule of the list that applies, or nothing.
std::optional<std::string> RewritePhone(const std::vector<PhoneRule>& rules, const std::string& phone);
// The rules an operator's incoming calls are rewritten with, in the order they are tried.
std::vector<PhoneRule> IncomingOperatorRules(db::Connection& c);
// The number as typed without "(", ")", "-" and outer blanks, followed by every other form
// the incoming rules turn it into or turn into it (a caller's 89161234567 and the
// 79161234567 a rule makes of it are one number). A few forms at most.
std::vector<std::string> PhoneForms(db::Connection& c, const std::string& number);

}  // namespace dorvik::procedures
