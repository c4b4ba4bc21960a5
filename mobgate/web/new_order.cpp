/*
 * Turns a passenger's JSON request into a WebOrderRecord and that record into database calls.
 * ParseNewOrder fills the record, NewOrderCall maps it onto the parameters of P_WEB_NEW, and
 * InsertWebOrder runs that call. Only when an order key comes back does it send the
 * P_CarRequirements calls, because each of them carries that key. CheckPIN stands apart: it asks
 * P_PackCodes about a PIN and touches no order record.
 */
#include "mobgate/web/new_order.h"
#include "database/procedures/codes/P_CarRequirements.h"
#include "database/procedures/codes/P_PackCodes.h"
#include "database/procedures/codes/P_WEB_NEW.h"

#include <cstdlib>

#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/json_input.h"

namespace mobgate::web {

namespace db = dorvik::db;

// The text is taken by value so that its commas can be replaced in place: "12,50" becomes "12.50"
// before it is read as a number. A comma used to group thousands would turn into a point as well.
double TextDecimal(std::string text) {
    for (char& c : text)
        if (c == ',')
            c = '.';
    return LeadingFloat(text);
}

namespace {

int Whole(const Json::Value& v, const char* name) {
    return static_cast<int>(LeadingInt(JsonText(v, name, "0")));
}
double Decimal(const Json::Value& v, const char* name) {
    return TextDecimal(JsonText(v, name, "0"));
}

}  // namespace

bool ParseNewOrder(WebOrderRecord& r, const Json::Value& request) {
    if (!request.isObject())
        return false;
    r.Comment = JsonText(request, "Comment");
    r.WSID = JsonText(request, "WSID");
    r.IP = JsonText(request, "IP");
    r.PredvDate = JsonText(request, "PredvDate");
    r.PredvTime = JsonText(request, "PredvTime");
    r.PIN = JsonText(request, "PIN");
    r.isPredvZakaz = Whole(request, "isPredvZakaz") != 0;
    r.GeoRegionFrom = Whole(request, "GeoRegionFrom");
    r.GeoRegionTo = Whole(request, "GeoRegionTo");
    r.OrderSrc = Whole(request, "OrderSrc");
    r.LPSRC = Whole(request, "LPSRC");
    r.Price = static_cast<float>(Decimal(request, "PRICE"));
    r.Rate = Whole(request, "RATE");
    r.Driver = Whole(request, "DRIVER");
    // On a const Json::Value a missing member reads as null, so isArray() fails and the loop is
    // skipped. Position decides the role: element 0 is the start, element 1 the destination, and
    // later ones are ignored. An element that is no object still uses up its position, so the
    // second never becomes the start.
    const Json::Value& points = request["Address"];
    for (Json::ArrayIndex i = 0; points.isArray() && i < points.size() && i < 2; ++i) {
        const Json::Value& p = points[i];
        if (!p.isObject())
            continue;
        (i == 0 ? r.AddressFrom : r.AddressTo) = JsonText(p, "Address");
        (i == 0 ? r.HouseFrom : r.HouseTo) = JsonText(p, "House");
        (i == 0 ? r.LatFrom : r.LatTo) = Decimal(p, "LAT");
        (i == 0 ? r.LonFrom : r.LonTo) = Decimal(p, "LON");
    }
    // Requirements are appended to whatever the record already holds, so pass a record whose list
    // is empty.
    const Json::Value& reqs = request["REQI"];
    for (Json::ArrayIndex i = 0; reqs.isArray() && i < reqs.size(); ++i) {
        if (!reqs[i].isObject())
            continue;
        WebRequirementRecord q;
        q.UniKey = Whole(reqs[i], "KEY");
        q.Value = Decimal(reqs[i], "VALUE");
        r.Requirements.push_back(q);
    }
    // The creation time is this server's clock at parsing, not a value from the request.
    r.DateCreate = NowSecs();
    return true;
}

bool ParseNewOrder(WebOrderRecord& r, const std::string& requestText) {
    Json::Value request;
    if (!sk::ParseOutsideJson(requestText, request))
        return false;
    return ParseNewOrder(r, request);
}

db::Call NewOrderCall(const WebOrderRecord& r) {
    db::Call c("P_WEB_NEW");
    if (r.PIN.empty())
        c.set("@R", proc::P_WEB_NEW::NewRequest);
    else
        c.set("@R", proc::P_WEB_NEW::NewRequestWithPin).set("@PIN", r.PIN);
    // An empty text leaves its parameter out of the call altogether instead of sending an empty
    // string; keyIf below does the same for a zero key. The coordinates and @isPredvZakaz go in
    // regardless, zeros included.
    auto textIf = [&](const char* name, const std::string& v) {
        if (!v.empty())
            c.set(name, v);
    };
    auto keyIf = [&](const char* name, int v) {
        if (v != 0)
            c.set(name, v);
    };
    c.set("@Phone", r.Phone).set("@PhoneKey", r.PhoneKey);
    textIf("@AddressFrom", r.AddressFrom);
    textIf("@AddressTo", r.AddressTo);
    textIf("@HouseFrom", r.HouseFrom);
    textIf("@HouseTo", r.HouseTo);
    c.set("@lat", r.LatFrom).set("@lon", r.LonFrom).set("@LatTo", r.LatTo).set("@LonTo", r.LonTo);
    textIf("@Comment", r.Comment);
    textIf("@WSID", r.WSID);
    textIf("@IP", r.IP);
    textIf("@PredvDate", r.PredvDate);
    textIf("@PredvTime", r.PredvTime);
    c.set("@isPredvZakaz", r.isPredvZakaz ? 1 : 0);
    keyIf("@GeoRegionFrom", r.GeoRegionFrom);
    keyIf("@GeoRegionTo", r.GeoRegionTo);
    keyIf("@OrderSrc", r.OrderSrc);
    // Both -1 and 0 mean no value here: -1 is stopped by this test, 0 by keyIf.
    if (r.LPSRC != -1)
        keyIf("@LPSRC", r.LPSRC);
    // The price the passenger saw, to the cent, as money.
    if (r.Price != 0)
        c.set("@PRICE", db::Currency::FromDouble(TextDecimal(sk::FloatToStr2(r.Price))));
    keyIf("@Driver", r.Driver);
    keyIf("@Rate", r.Rate);
    return c;
}

std::vector<db::Call> RequirementCalls(const WebOrderRecord& r, int orderKey) {
    std::vector<db::Call> calls;
    // Each value passes through two-decimal text and back, so the database gets it in the same
    // form as the price.
    for (const WebRequirementRecord& q : r.Requirements) {
        db::Call c("P_CarRequirements");
        c.set("@R", proc::P_CarRequirements::WebRequest)
            .set("@UniKey", q.UniKey)
            .set("@WEBOrderKey", orderKey)
            .set("@ValueFrom", TextDecimal(sk::FloatToStr2(q.Value)));
        calls.push_back(std::move(c));
    }
    return calls;
}

int InsertWebOrder(WebOrderRecord& r, const NewOrderState& state) {
    r.isClosed = r.isRefusing = r.isReject = r.Seen = false;
    if (state.known) {
        r.OrderStateName = state.PLACE_NAME;
        r.WebStateName = state.WebStateName;
    }
    // Stays 0 unless the insert returns a row with an OrderKey, and 0 is what tells the caller
    // that no key came back.
    int key = 0;
    db::Call call = NewOrderCall(r);
    sk::Sql().RunLoader("InsertWebOrder", "SQL: ", [&](db::Connection& c) {
        db::Recordset rs = c.open(call);
        rs.first();
        if (!rs.eof())
            key = rs.value("OrderKey").asInt32();
    });
    // The requirements go out as separate commands after the insert, so the returned key says
    // nothing about whether they were written.
    if (key != 0)
        for (db::Call& q : RequirementCalls(r, key)) sk::Sql().SendCommandToDataBase(std::move(q));
    return key;
}

std::string CheckPIN(db::Connection& c, const std::string& pin) {
    if (pin.empty())
        return kEmptyPin;
    std::string verdict;
    db::Call call("P_PackCodes");
    call.set("@R", proc::P_PackCodes::PassengerAsks).set("@Code", pin);
    db::Recordset rs = c.open(call);
    // Rows with a null PINError are passed over; if several rows carry a text, the last one is the
    // verdict. No rows, or only nulls, leave it empty, which means the PIN is accepted.
    for (rs.first(); !rs.eof(); rs.next())
        if (!rs.value("PINError").isNull())
            verdict = rs.value("PINError").asText();
    return verdict;
}

}  // namespace mobgate::web
