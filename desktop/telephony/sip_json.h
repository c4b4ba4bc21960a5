// The SIP library's command and answer texts: JSON objects whose first member is CMD and
// whose answer carries the result in RES.
#pragma once

#include <json/value.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace dorvik::desktop {

using SipMember = std::pair<const char*, std::string>;

// {"CMD":"<cmd>","<name>":"<value>",...}: the members in the given order, every value a
// string quoted by jsoncpp, so quotes, backslashes and control characters in settings, numbers
// and file names reach the library as the texts they are.
std::string SipCommandText(const char* cmd, std::initializer_list<SipMember> members = {});

// Reads an answer. False when it is not a JSON object or has no RES, or RES is not a whole
// number: such an answer is a failure, never a success.
bool SipParseAnswer(const std::string& text, Json::Value& answer, int& res);

// A member that may come as a number or as its decimal text; `fallback` when it is neither.
int SipIntMember(const Json::Value& v, int fallback);

}  // namespace dorvik::desktop
