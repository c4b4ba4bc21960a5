/*
 * Builds the JSON replies for a passenger's earlier orders and for the price items of one order,
 * and measures the distance by which the nearest-house search ranks houses. The two wrappers at
 * the end obtain a connection through OnMainSlot and pass it to the builders, which code already
 * holding a connection can call directly. Each builder opens P_WEB_NEW with its own @R code and
 * has Rows turn the records into array elements. No state is kept here between calls.
 */
#include "mobgate/web/web_queries.h"
#include "database/procedures/codes/P_WEB_NEW.h"

#include <cstdio>

#include "mobgate/web/web_orders.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"

namespace mobgate::web {

namespace db = dorvik::db;

namespace {

std::string Money(const db::Value& v) {
    return sk::FloatToStr2(static_cast<float>(v.asDouble()));
}

// "dd.mm.yy hh:mm" of a database date; empty for none.
std::string ShortDate(const db::Value& v) {
    auto t = v.asOptionalDateTime();
    if (!t)
        return "";
    int y, mo, d, h, mi, s;
    t->ToCivil(y, mo, d, h, mi, s);
    char buf[32];
    // The century and the seconds are dropped: 5 March 2024 09:07:41 gives "05.03.24 09:07".
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d", d, mo, y % 100, h, mi);
    return buf;
}

// Objects of every row, joined into an array's inside.
template <class Object>
std::string Rows(db::Recordset& rs, Object object) {
    std::string text;
    for (rs.first(); !rs.eof(); rs.next()) {
        // Text is still empty only before the first object, so no comma leads or trails; a
        // recordset without rows returns "" and the caller's brackets make it [].
        if (!text.empty())
            text += ',';
        text += object(rs);
    }
    return text;
}

std::string OnMainSlot(const char* who, const std::function<std::string(db::Connection&)>& read) {
    std::string text;
    // The text is assigned only once `read` has returned, so a read that throws leaves it empty
    // rather than half built.
    sk::Sql().RunLoader(who, "SQL: ", [&](db::Connection& c) { text = read(c); });
    return text;
}

}  // namespace

double PlaneDistance(double lat, double lon, double lat2, double lon2) {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    const double dLat = lat - lat2;
    // Scaled by the first point's latitude, so a search that passes its own point first measures
    // every house on one scale. At latitude 60 the cosine is 0.5, and 0.02 degrees of longitude
    // count as 0.01.
    const double dLon = (lon - lon2) * std::cos(lat * kRadiansPerDegree);
    return std::sqrt(dLat * dLat + dLon * dLon);
}

std::string PrevOrdersJSON(db::Connection& c, int clientKey) {
    db::Call call("P_WEB_NEW");
    call.set("@R", proc::P_WEB_NEW::Previous).set("@PhoneKey", clientKey);
    db::Recordset rs = c.open(call);
    return "{\"CMD\":\"PREV\",\"ORDERS\":[" +
           Rows(rs,
                [](const db::Recordset& r) {
                    return JsonTextObject({{"UniKeyWEB", std::to_string(r.value("UniKeyWEB").asInt())},
                                           {"TaxiName", r.value("TaxiName").asText()},
                                           {"Price", Money(r.value("Price"))},
                                           {"isPredvZakaz", r.value("isPredv").asBool() ? "1" : "0"},
                                           {"DiscountString", r.value("DiscountString").asText()},
                                           {"FullTrace", r.value("FullTrace").asText()},
                                           {"Comment", r.value("Comment").asText()},
                                           {"PredvDate", r.value("PredvDate").asText()},
                                           {"PredvTime", r.value("PredvTime").asText()},
                                           {"DateCreate", ShortDate(r.value("DateCreate"))},
                                           {"ReviewRating", std::to_string(r.value("ReviewRating").asInt())},
                                           {"ReviewText", r.value("ReviewText").asText()}});
                }) +
           "]}";
}

std::string OrderDetailJSON(db::Connection& c, int orderKey, int clientKey) {
    const std::string key = std::to_string(orderKey);
    WebOrderRecord order;
    // Ownership is checked before the items are queried. An unknown order and another client's
    // order get the same reply, without PRICE, so the caller cannot tell them apart.
    if (!ReadWebOrder(c, orderKey, order) || order.PhoneKey != clientKey)
        return "{\"CMD\":\"GETDETAIL\",\"UniKeyWEB\":\"" + key + "\",\"DETAILS\":[]}";
    db::Call call("P_WEB_NEW");
    call.set("@R", proc::P_WEB_NEW::Details).set("@OrderKey", orderKey).set("@PhoneKey", clientKey);
    db::Recordset rs = c.open(call);
    // PRICE comes from the order record, not from a sum of the item rows.
    return "{\"CMD\":\"GETDETAIL\",\"PRICE\":\"" + sk::FloatToStr2(order.Price) + "\",\"UniKeyWEB\":\"" +
           key + "\",\"DETAILS\":[" +
           Rows(rs,
                [](const db::Recordset& r) {
                    return JsonTextObject(
                        {{"Name", r.value("Comment").asText()}, {"Price", Money(r.value("price"))}});
                }) +
           "]}";
}

std::string GetPrevOrdersJSON(int clientKey) {
    return OnMainSlot("GetPrevOrdersJSON", [&](db::Connection& c) { return PrevOrdersJSON(c, clientKey); });
}

std::string GetOrderDetailJSON(int orderKey, int clientKey) {
    return OnMainSlot("GetPrevOrdersJSON",
                      [&](db::Connection& c) { return OrderDetailJSON(c, orderKey, clientKey); });
}

}  // namespace mobgate::web
