// A passenger's new order: read from the request (NEWORDER, and ORDERDRIVER before the
// chosen driver accepts), written into the database with its car requirements; and the
// PIN check an application may ask before it sends a PIN with an order.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "mobgate/web/web_orders.h"
#include "platform/db/fwd.h"

namespace mobgate::web {

// The decimal conversion of the protocol (a decimal comma reads as a point).
double TextDecimal(std::string text);

// Fills the new record from the request; false when the request is not a JSON object.
// A route or requirement list that is no array, or an element that is no object, counts
// as absent.
bool ParseNewOrder(WebOrderRecord& r, const Json::Value& request);
bool ParseNewOrder(WebOrderRecord& r, const std::string& requestText);

// The insert call of a filled record (a PIN makes it @R=2).
dorvik::db::Call NewOrderCall(const WebOrderRecord& r);
// The requirement calls of a written order.
std::vector<dorvik::db::Call> RequirementCalls(const WebOrderRecord& r, int orderKey);

// Names of the order state a new web order shows (state 13), when the state is known.
struct NewOrderState {
    bool known = false;
    std::string PLACE_NAME, WebStateName;
};

// Writes the order on the main connection slot and queues its requirements; the new key,
// 0 when none came back. The record takes the new order's flags and state names.
int InsertWebOrder(WebOrderRecord& r, const NewOrderState& state);

// The answer to a check of no PIN at all.
inline constexpr char kEmptyPin[] = "Empty PIN";
// Empty when the PIN can pay an order, else why not; throws when the database fails.
std::string CheckPIN(dorvik::db::Connection& c, const std::string& pin);

}  // namespace mobgate::web
