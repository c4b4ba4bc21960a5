// The passengers' account and reference commands: keep-alive, log-in, the code by SMS,
// settings, cities with their taxi services, street names, prices, tariffs, requirement
// kinds.
#include <openssl/crypto.h>

#include "database/procedures/codes/P_WEB_NEW.h"
#include "mobgate/frame/passenger_side.h"
#include "mobgate/web/web_commands.h"
#include "mobgate/web/web_prices.h"
#include "mobgate/web/web_server.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

std::string Writer(std::initializer_list<std::pair<const char*, std::string>> members) {
    Json::Value answer(Json::objectValue);
    for (const auto& [key, value] : members) answer[key] = value;
    return WriterForm(answer);
}

bool CmdNOOP(TKelvorWeb& web, WebRequest& r) {
    web.Reply(r.socket, "{\"CMD\":\"NOOP\"}");
    return true;
}

const char* CodeRefusal(WebGuard::Code verdict) {
    switch (verdict) {
        case WebGuard::Code::TooSoon:
            return "a code was sent a moment ago";
        case WebGuard::Code::DayLimit:
            return "the codes of the day are spent";
        case WebGuard::Code::AddressLimit:
            return "too many codes asked from";
        case WebGuard::Code::Allowed:
            break;
    }
    return "";
}

// The code arrives by SMS; the account is made when the number is new. Nothing is written
// for a number no SMS can reach, and the codes one phone gets and one address asks for
// are bounded: a stranger can neither fill the phone directory nor flood a passenger's
// phone with codes.
bool CmdGETCODE(TKelvorWeb& web, WebRequest& r) {
    std::string phone = r.Text("ACC");
    bool refused = phone.empty();
    // An account the directory holds in another written form of the number (79990000101
    // where the office writes 8 and ten digits) gets its code at the number it is stored
    // under, and is no new account.
    const WebClientRecord* known = refused ? nullptr : web.FindWebClientByPhone(phone);
    if (known)
        phone = known->NUMTEL;
    if (!refused && !known && !IsPlausiblePhone(phone, web.Settings())) {
        web.LogLimited("WEBCommand: GETC refused, not a phone number", web.PeerAddress(r.socket),
                       "WEBCommand: GETC refused, not a phone number", 1);
        refused = true;
    }
    if (!refused) {
        const std::string address = web.PeerAddress(r.socket);
        const WebGuard::Code verdict =
            web.Guard().AskCode(NationalNumber(phone, web.Settings()), address, db::Now().secs);
        if (verdict != WebGuard::Code::Allowed) {
            web.LogLimited("WEBCommand: GETC refused", address,
                           std::string("WEBCommand: GETC refused, ") + CodeRefusal(verdict) + " " +
                               (verdict == WebGuard::Code::AddressLimit ? address : phone),
                           1);
            refused = true;
        }
    }
    if (!refused) {
        db::Call call("P_WEB_NEW");
        call.set("@R", proc::P_WEB_NEW::NewCode).set("@Phone", phone);
        const std::string region = r.Text("GeoRegion");
        if (!region.empty())
            call.set("@GeoRegionFrom", LeadingInt(region));
        if (const long long promo = r.Int("PROMOCODE"); promo != 0)
            call.set("@PROMOCODE", promo);
        sk::Sql().SendCommandToDataBase(std::move(call));
    }
    web.Log("WEBCommand: GETC " + sk::CutOutsideText(phone), 2);
    web.Reply(r.socket, Writer({{"CMD", "GETCODE"}, {"RES", refused ? "1" : "0"}}));
    return true;
}

bool CmdGETCITY(TKelvorWeb& web, WebRequest& r) {
    const auto ref = web.Reference();
    const bool single = ref->settings->IsSingleCity;
    std::string cities, citiesX;
    for (const WebCityRecord& city : *ref->cities) {
        if (!cities.empty())
            cities += ',';
        cities += "{" + JsonQuoted(city.NameGeoRegion) + ":" + std::to_string(city.UniKey) + "}";
        std::string services;
        for (const WebLPSrcRecord& s : *ref->lpsrcs) {
            if (!single && s.GeoRegion != city.UniKey)
                continue;
            if (!services.empty())
                services += ',';
            services += JsonTextObject(
                {{"LPSrc", std::to_string(s.LPSrc)}, {"TaxiName", s.TaxiName}, {"WEBPhone", s.WEBPhone}});
        }
        std::string x = JsonTextObject({{"KEY", std::to_string(city.UniKey)},
                                        {"NAME", city.NameGeoRegion},
                                        {"LAT", sk::FloatToStr8(city.lat)},
                                        {"LON", sk::FloatToStr8(city.lon)}});
        x.pop_back();
        x += ",\"LPSrc\":[" + services + "]}";
        if (!citiesX.empty())
            citiesX += ',';
        citiesX += x;
    }
    web.Reply(r.socket, "{\"CMD\":\"GETCITY\",\"CITIES\":[" + cities + "],\"CITIESX\":[" + citiesX + "]}");
    return true;
}

bool CmdPROP(TKelvorWeb& web, WebRequest& r) {
    const ServerProperties& p = web.Settings();
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    auto num = [](long long v) { return std::to_string(v); };
    web.Reply(r.socket, Writer({{"CMD", "PROP"},
                                {"SERVERVERSION", "2.0.0"},
                                {"SINGLECITY", flag(p.IsSingleCity)},
                                {"GPSINTERVAL", num(p.JSaveGPSPeriod)},
                                {"PHONEIP", p.PhoneInternationalPrefix},
                                {"PHONEFP", p.PhoneFederalPrefix},
                                {"PHONEID", num(p.NumPhoneDigitsInternational)},
                                {"PHONEFD", num(p.NumPhoneDigitsFederal)},
                                {"DRIVERSVIEW", num(p.DRIVERSVIEW)},
                                {"PROMOCODE", flag(p.WEB_PROMO_CODE)},
                                {"WEB_CALC_PRICE_TYPE", num(p.WEB_CALC_PRICE_TYPE)},
                                {"WEBDPV", flag(p.WEBDriverPhotoView)},
                                {"WEBPPS", num(p.WEBDriverPhotoView ? p.JPortPhotoServer : 0)},
                                {"WEBDCT", num(p.WEBDriverConfirmTimer)},
                                {"WEBDFN", flag(p.WEBDriverFIOView)},
                                {"WEBDFV", flag(p.WEBDriverPhoneView)},
                                {"SINGLECITYNAME", p.SINGLE_CITY_NAME},
                                {"RCTO", flag(p.isRobotClientToOperator)},
                                {"RCTD", flag(p.isRobotClientToDriver)},
                                {"REQI", flag(p.WEBRequirementsAllow)}}));
    return true;
}

bool CmdGETS(TKelvorWeb& web, WebRequest& r) {
    const long long region = r.Int("GEO");
    const std::string street = r.Text("STREET");
    const std::string upper = UpperUtf8(street);
    const std::string countText = r.Text("COUNT");
    const long long maximum = countText.empty() ? 50 : LeadingInt(countText);
    if (sk::AdvancedLog() >= 1)
        web.LogLimited("WEBCommand: GETS", web.PeerAddress(r.socket),
                       "WEBCommand: GETS " + street + " " + upper, 1);

    const auto ref = web.Reference();
    Json::Value answer(Json::objectValue);
    answer["CMD"] = "GETS";
    Json::Value& names = answer["STREETS"] = Json::Value(Json::arrayValue);
    const std::string* last = nullptr;
    long long counter = 0;
    for (const WebStreetRecord& s : ref->streets->rows) {
        if (region != 0 && s.GeoRegion != region)
            continue;
        if (!upper.empty() && s.NAME_STREET_UPPER_CASE.compare(0, upper.size(), upper) != 0)
            continue;
        if (last && *last == s.NAME_STREET_UPPER_CASE)
            continue;
        names.append(s.NAME_STREET);
        last = &s.NAME_STREET_UPPER_CASE;
        if (++counter > maximum)
            break;
    }
    web.Reply(r.socket, WriterForm(answer));
    return true;
}

bool CmdGETPRICE(TKelvorWeb& web, WebRequest& r) {
    // A route price asks the map service: each passenger (an account, or an address before
    // the log-in) gets a bounded number a minute, so no client can turn the port against it.
    if (web.Reference()->settings->WEB_CALC_PRICE_TYPE == PassengerPrice::ByRoute) {
        const std::string who = r.client ? "#" + std::to_string(r.client->UniKey) : web.PeerAddress(r.socket);
        const WebGuard::Route verdict = web.Guard().AskRoutePrice(who, db::Now().secs);
        if (verdict != WebGuard::Route::Allowed) {
            if (verdict == WebGuard::Route::Refused)
                web.Log("WEB: GETPRICE route prices of the minute are spent " + who, 1);
            web.Reply(r.socket, FailedPriceText());
            return true;
        }
    }
    if (!web.Prices().Submit(r.socket, r.client ? r.client->UniKey : 0, r.line)) {
        web.Log("WEB: cannt create GetPrice thread", 0);
        web.Reply(r.socket, FailedPriceText());
    }
    return true;
}

bool CmdGETRATES(TKelvorWeb& web, WebRequest& r) {
    web.Reply(r.socket, GetRatesJSON(*web.Reference(), static_cast<int>(r.Int("LPSRC", "0"))));
    return true;
}

bool SameWord(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whether the word is the account's code by SMS that still waits to be used.
bool IsFreshCode(const WebClientRecord& c, const std::string& word, std::int64_t now) {
    return !c.Code.empty() && now - c.CodeSent < kCodeLifetime && SameWord(c.Code, word);
}

// The code by SMS logged in: it becomes the password, here at once and in the database.
void TakeCode(WebClientRecord& c) {
    db::Call call("P_WEB_NEW");
    call.set("@R", proc::P_WEB_NEW::CodeUsed).set("@PhoneKey", c.UniKey).set("@PIN", c.Code);
    sk::Sql().SendCommandToDataBase(std::move(call));
    c.Word1 = std::move(c.Code);
    c.Code.clear();
    c.CodeSent = 0;
}

// A login after a few failures of its account from its address, or of its address, is
// refused with RES "4" for a growing time, its password not looked at: a code cannot be
// guessed in minutes, and a stranger's failures lock the stranger, not the owner. Only a
// fresh code by SMS logs in meanwhile, with a few tries per code.
bool CmdAUTH(TKelvorWeb& web, WebRequest& r) {
    const std::string phone = r.Text("ACC");
    const std::string password = r.Text("PWD");
    const std::string address = web.PeerAddress(r.socket);
    const std::int64_t now = db::Now().secs;
    WebClientRecord* c = phone.empty() || password.empty() ? nullptr : web.FindWebClientByPhone(phone);
    // Failures count under the number as the directory holds it, whatever form was typed.
    const std::string account = c ? c->NUMTEL : phone;
    std::string res = "0";
    if (phone.empty() || password.empty()) {
        res = "1";
    } else if (web.Guard().AuthLocked(account, address, now)) {
        const bool code = c && !c->Code.empty() && now - c->CodeSent < kCodeLifetime &&
                          web.Guard().CodeTried(account, c->CodeSent) && SameWord(c->Code, password);
        res = code ? "0" : "4";
        if (code)
            TakeCode(*c);
    } else if (!c) {
        res = "2";
        web.Guard().AuthFailed({}, address, now);
    } else if (IsFreshCode(*c, password, now)) {
        TakeCode(*c);
    } else if (!SameWord(c->Word1, password) || c->Word1.empty()) {
        res = "3";
        web.Guard().AuthFailed(account, address, now);
    }
    if (res == "0") {
        web.Guard().AuthSucceeded(account, address);
        c->ClientType = static_cast<int>(r.Int("CT", "6"));
        web.Bind(*c, r.socket);
    }
    // Refusals of a locked login are a kind of their own: the lock shows beside a flood of failures.
    web.LogLimited(res == "4" ? "WEBCommand: AUTH locked" : "WEBCommand: AUTH", address,
                   "WEBCommand: AUTH " + phone + (res == "4" ? " locked " + address : std::string()), 1);
    web.Reply(r.socket, Writer({{"CMD", "AUTH"}, {"RES", res}}));
    return res == "0";
}

bool CmdGPSD(TKelvorWeb& web, WebRequest& r) {
    web.Log(sk::CutOutsideText("WEB GPSD " + std::to_string(r.client->UniKey) + " " +
                               sk::GetAttrValue(r.line, "STATE") +
                               " AVAILABLE=" + sk::GetAttrValue(r.line, "AV")),
            1);
    return true;
}

bool CmdGETREQI(TKelvorWeb& web, WebRequest& r) {
    std::string list;
    if (web.Settings().WEBRequirementsAllow) {
        const auto ref = web.Reference();
        for (const WebRequirementRecord& q : *ref->requirements) {
            if (!list.empty())
                list += ',';
            list += JsonTextObject({{"KEY", std::to_string(q.UniKey)},
                                    {"NAME", q.RequireName},
                                    {"ISVALUE", q.isRangeValue ? "1" : "0"}});
        }
    }
    web.Reply(r.socket, "{\"CMD\":\"GETREQI\",\"REQI\":[" + list + "]}");
    return true;
}

}  // namespace

std::vector<WebCommandEntry> AccountWebCommands() {
    return {
        {"NOOP", false, CmdNOOP},         {"GETCODE", false, CmdGETCODE}, {"GETCITY", false, CmdGETCITY},
        {"PROP", false, CmdPROP},         {"GETS", false, CmdGETS},       {"GETPRICE", false, CmdGETPRICE},
        {"GETRATES", false, CmdGETRATES}, {"AUTH", false, CmdAUTH},       {"GPSD", true, CmdGPSD},
        {"GETREQI", true, CmdGETREQI},
    };
}

}  // namespace mobgate
