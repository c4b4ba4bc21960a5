// An order as a list of orders sent to a driver describes it, one item of a list line.
#pragma once

#include <string>

#include "mobgate/cache/orders.h"
#include "mobgate/cache/reference_lists.h"
#include "mobgate/cache/server_properties.h"

namespace mobgate {

// The list the order stands in: the free orders, the free pre-orders or the driver's own
// (which shows a little more).
enum class ListedOrder { Free, Predv, Own };

std::string DescribeListedOrder(const ServerProperties& p, const ReplyTexts& texts, const ZakazRecord& z,
                                ListedOrder list);

}  // namespace mobgate
