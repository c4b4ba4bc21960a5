// The driver's last orders (PREV), read from the database for each request.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "database/procedures/codes/P_Orders_List.h"
#include "mobgate/driverproto/driver_requests.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// A text inside the apostrophe-quoted list: neither quote may end it.
std::string ListText(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '\'')
            c = '^';
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::string ShortDate(const db::Value& v) {
    if (v.isNull())
        return "";
    int y, mo, d, h, mi, s;
    v.asDateTime().ToCivil(y, mo, d, h, mi, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d", d, mo, y % 100, h, mi);
    return buf;
}

std::string Amount(const db::Value& v) {
    return v.isNull() ? "0" : sk::FloatToStr2(static_cast<float>(v.asDouble()));
}

// A flag as the application reads it: set is -1.
std::string Flag(const db::Value& v) {
    return v.asBool() ? "-1" : "0";
}

std::string Pair(const char* key, const std::string& value) {
    return std::string("'") + key + "':'" + value + "'";
}

// The most orders one PREV reads.
constexpr int kPrevOrdersMax = 100;

// The whole PREV line; empty when the database could not be read.
std::string GetPrevOrdersListFromDatabase(int count, int driver) {
    count = std::min(count, kPrevOrdersMax);
    std::string items;
    bool opened = false;
    sk::Sql().RunLoader("GetPrevOrdersListFromDatabase", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_Orders_List")
                             .set("@R", proc::P_Orders_List::OfDriver)
                             .set("@COUNT", count)
                             .set("@Driver", driver));
        opened = true;
        for (rs.first(); !rs.eof(); rs.next()) {
            if (!items.empty())
                items += ',';
            items += "{" + Pair("KEY", std::to_string(rs.value("UniKey").asInt())) + "," +
                     Pair("DB", ShortDate(rs.value("DateBegin"))) + "," +
                     Pair("DEBT", Amount(rs.value("Debt"))) + "," + Pair("PR", Amount(rs.value("Price"))) +
                     "," + Pair("RN", ListText(rs.value("RateName").asText())) + "," +
                     Pair("TN", ListText(rs.value("TaxiName").asText())) + "," +
                     Pair("TR", ListText(rs.value("Trace").asText())) + "," +
                     Pair("PD", Flag(rs.value("isPredv"))) + "," + Pair("CL", Flag(rs.value("isClearing"))) +
                     "," + Pair("ER", Flag(rs.value("IsError"))) + "}";
        }
    });
    // A failure while stepping through the rows still sends the rows read.
    if (!opened)
        return "";
    return AttrLine("PREV").Add("JSON", "{'CMD':'PREV','PREV':[" + items + "]}").Text();
}

}  // namespace

bool DriverRequestAnswers::CmdPREV(sk::ConnId, DriverRecord* d, const std::string& line) {
    const int count = std::atoi(sk::GetAttrValue(line, "COUNT").c_str());
    if (count > 0) {
        // Nothing goes out when the database could not be read.
        std::string answer = GetPrevOrdersListFromDatabase(count, d->UniKey);
        if (!answer.empty())
            port_.QueueLine(d->Socket, std::move(answer));
    }
    port_.Log("JAVA: PREV DRIVER=" + std::to_string(d->UniKey), 1);
    return true;
}

}  // namespace mobgate
