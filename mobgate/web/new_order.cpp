#include "mobgate/web/new_order.h"

#include <cstdlib>

#include "servicekit/ado.h"
#include "servicekit/helpers.h"

namespace mobgate::web {

namespace db = dorvik::db;

bool MemberText(const Json::Value& request, const char* name, const std::string& def, std::string& out) {
    if (!request.isObject() || !request.isMember(name)) {
        out = def;
        return true;
    }
    const Json::Value& v = request[name];
    if (v.isNull()) out.clear();
    else if (v.isBool()) out = v.asBool() ? "true" : "false";
    else if (v.isString() || v.isNumeric()) out = v.asString();
    else return false;
    return true;
}

int TextInt(const std::string& text) { return std::atoi(text.c_str()); }

double TextDecimal(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    return std::atof(text.c_str());
}

namespace {

// Reads members in turn; the first that cannot be read makes the whole request unreadable.
struct Reader {
    const Json::Value& v;
    bool ok = true;
    std::string text(const char* name, const char* def = "") {
        std::string out;
        if (!MemberText(v, name, def, out)) ok = false;
        return out;
    }
    int whole(const char* name) { return TextInt(text(name, "0")); }
    double decimal(const char* name) { return TextDecimal(text(name, "0")); }
};

}  // namespace

bool ParseNewOrder(WebOrderRecord& r, const Json::Value& request) {
    if (!request.isObject()) return false;
    Reader in{request};
    r.Comment = in.text("Comment");
    r.WSID = in.text("WSID");
    r.IP = in.text("IP");
    r.PredvDate = in.text("PredvDate");
    r.PredvTime = in.text("PredvTime");
    r.PIN = in.text("PIN");
    r.isPredvZakaz = in.whole("isPredvZakaz") != 0;
    r.GeoRegionFrom = in.whole("GeoRegionFrom");
    r.GeoRegionTo = in.whole("GeoRegionTo");
    r.OrderSrc = in.whole("OrderSrc");
    r.LPSRC = in.whole("LPSRC");
    r.Price = static_cast<float>(in.decimal("PRICE"));
    r.Rate = in.whole("RATE");
    r.Driver = in.whole("DRIVER");
    const Json::Value& points = request["Address"];
    if (!points.isNull() && !points.isArray()) return false;
    for (Json::ArrayIndex i = 0; points.isArray() && i < points.size() && i < 2; ++i) {
        if (!points[i].isObject()) return false;
        Reader p{points[i]};
        const std::string address = p.text("Address"), house = p.text("House");
        const double lat = TextDecimal(p.text("LAT")), lon = TextDecimal(p.text("LON"));
        if (!p.ok) return false;
        (i == 0 ? r.AddressFrom : r.AddressTo) = address;
        (i == 0 ? r.HouseFrom : r.HouseTo) = house;
        (i == 0 ? r.LatFrom : r.LatTo) = lat;
        (i == 0 ? r.LonFrom : r.LonTo) = lon;
    }
    const Json::Value& reqs = request["REQI"];
    if (!reqs.isNull() && !reqs.isArray()) return false;
    for (Json::ArrayIndex i = 0; reqs.isArray() && i < reqs.size(); ++i) {
        if (!reqs[i].isObject()) return false;
        Reader q{reqs[i]};
        WebRequirementRecord req;
        req.UniKey = q.whole("KEY");
        req.Value = static_cast<float>(q.decimal("VALUE"));
        if (!q.ok) return false;
        r.Requirements.push_back(req);
    }
    r.DateCreate = NowSecs();
    return in.ok;
}

bool ParseNewOrder(WebOrderRecord& r, const std::string& requestText) {
    Json::Value request;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(requestText.data(), requestText.data() + requestText.size(), &request, &errors)) return false;
    return ParseNewOrder(r, request);
}

db::Call NewOrderCall(const WebOrderRecord& r) {
    db::Call c("P_WEB_NEW");
    if (r.PIN.empty()) c.set("@R", 1);
    else c.set("@R", 2).set("@PIN", r.PIN);
    auto textIf = [&](const char* name, const std::string& v) {
        if (!v.empty()) c.set(name, v);
    };
    auto keyIf = [&](const char* name, int v) {
        if (v != 0) c.set(name, v);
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
    if (r.LPSRC != -1) keyIf("@LPSRC", r.LPSRC);
    // The price the passenger saw, to the cent, as money.
    if (r.Price != 0) c.set("@PRICE", db::Currency::FromDouble(TextDecimal(sk::FloatToStr2(r.Price))));
    keyIf("@Driver", r.Driver);
    keyIf("@Rate", r.Rate);
    return c;
}

std::vector<db::Call> RequirementCalls(const WebOrderRecord& r, int orderKey) {
    std::vector<db::Call> calls;
    for (const WebRequirementRecord& q : r.Requirements) {
        db::Call c("P_CarRequirements");
        c.set("@R", 22).set("@UniKey", q.UniKey).set("@WEBOrderKey", orderKey).set("@ValueFrom", TextDecimal(sk::FloatToStr2(q.Value)));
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
    int key = 0;
    db::Call call = NewOrderCall(r);
    sk::Sql().RunLoader("InsertWebOrder", "SQL: ", [&](db::Connection& c) {
        db::Recordset rs = c.open(call);
        rs.first();
        if (!rs.eof()) key = rs.value("OrderKey").asInt32();
    });
    if (key != 0)
        for (db::Call& q : RequirementCalls(r, key)) sk::Sql().SendCommandToDataBase(std::move(q));
    return key;
}

std::string CheckPIN(const std::string& pin) {
    if (pin.empty()) return "Empty PIN";
    sk::SqlLayer& sql = sk::Sql();
    sk::SqlConnectionSlot* slot = sql.SqlMainConnection();
    if (!slot) return "Database server connect error";
    if (!sql.SqlEnsureConnected(slot)) return "Database server connect error_";
    if (!sql.SqlLock(slot, "CheckPIN", nullptr)) return "Database server busy";
    std::string verdict;
    try {
        auto conn = slot->connection();
        if (!conn) throw db::DbError("no connection");
        db::Call call("P_PackCodes");
        call.set("@R", 30).set("@Code", pin);
        db::Recordset rs = conn->open(call);
        for (rs.first(); !rs.eof(); rs.next())
            if (!rs.value("PINError").isNull()) verdict = rs.value("PINError").asText();
    } catch (const db::DbError& e) {
        sql.SqlLogComError(slot, e);
        verdict = "Server database error";
    }
    sql.SqlUnlock(slot);
    return verdict;
}

}  // namespace mobgate::web
