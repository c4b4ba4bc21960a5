// A test changes the office's order types or circles as if the database held them so.
#pragma once

#include <utility>
#include <vector>

#include "mobgate/cache/order_rules.h"

namespace mobgate::testing {

template <class Edit>
void EditOrderTypes(OrderRules& rules, const Edit& edit) {
    std::vector<ZakazTypeRecord> types = rules.OrderTypes();
    edit(types);
    rules.SetOrderTypes(std::move(types));
}

template <class Edit>
void EditCircles(OrderRules& rules, const Edit& edit) {
    std::vector<ZakazDistributionRecord> circles = rules.Circles();
    edit(circles);
    rules.SetCircles(std::move(circles));
}

}  // namespace mobgate::testing
