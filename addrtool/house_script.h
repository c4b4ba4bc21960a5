// House numbers of one classifier house list ("1-7,Ч(8-12),1/26к1,15двлд") and the scripts
// that add them to a street.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/fwd.h"

namespace addrtool {

// The house numbers a list names, in its order: a range item ("1-7", "Ч(8-12)" even,
// "Н(1-9)" odd; numbers 1 to 4999) gives every number of it, any other item one building
// (the text before "к" or "стр", without "двлд" and "влд", at most 16 characters). Throws
// std::runtime_error for a range it cannot read.
std::vector<std::string> ExpandHouseList(std::string_view address);

// Adds the houses of one list to a street; gives how many were new. An empty script
// runs the program's own expansion; otherwise the administrator's SQL runs with
// :StreetKey and :ADDRESS bound and must return one row with RES. Errors are thrown.
long long RunHouseScript(dorvik::db::Connection& c, const std::string& script, long long streetKey,
                         const std::string& address);

// Turns ":Name" parameters (outside quotes) into "?" with the values in their order.
// Throws std::runtime_error for a parameter that `values` does not name.
std::string BindNamedParameters(std::string_view sql,
                                const std::vector<std::pair<std::string, dorvik::db::Value>>& values,
                                std::vector<dorvik::db::Value>& bound);

}  // namespace addrtool
