// The JSON requests of the map library: GETPRICE and GETCOORD.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cartograph/settings.h"

namespace cartograph {

// The reply to a request text, or nothing when the request is refused (not JSON, an
// empty root, an empty or unknown CMD, no addresses). The settings are asked for only
// once a request is accepted.
std::optional<std::string> HandleRequest(const char* request, const std::function<Settings()>& loadSettings);

}  // namespace cartograph
