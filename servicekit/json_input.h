// JSON texts that come from outside the program (a passenger's line, the order exchange's
// blocks, a monitoring client, a map service's answer). jsoncpp reads nested arrays by
// recursion and throws past its depth limit; a peer's bytes must never end a thread or the
// process that way, so every such text is read here: with a depth no message of ours comes
// near, and a text that cannot be read is an answer of false, never an exception.
#pragma once

#include <string>
#include <string_view>

#include <json/json.h>

namespace sk {

// The deepest nesting a text from outside may have.
inline constexpr int kOutsideJsonDepth = 64;

// Parses the text into `out`; false when it is no JSON, nests deeper than
// kOutsideJsonDepth or the reader fails in any other way (`errors`, when given, says why).
bool ParseOutsideJson(std::string_view text, Json::Value& out, std::string* errors = nullptr);

}  // namespace sk
