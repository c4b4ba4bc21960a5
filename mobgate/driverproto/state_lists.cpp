/*
 * Answers a driver's application with three reference lists: the order states, the pairs of states
 * that may follow one another, and the times to the client. The states and times come from lists
 * held in memory, the pairs from the database. Each answer packs its values into semicolon lists
 * and queues them as one attribute line on the driver's connection. The Cmd methods pass the
 * driver on and drop the result, so a command counts as handled even when no line went out.
 */
#include "mobgate/driverproto/reference_answers.h"

#include "mobgate/driverproto/commands.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The semicolon ends a value rather than separating two: 3 and then 7 give "3;7;", and a list
// without values stays an empty string.
void Item(std::string& list, const std::string& value) {
    list += value;
    list += ';';
}

const char* Flag(bool on) {
    return on ? "1" : "0";
}

}  // namespace

bool ReferenceListAnswers::ZakazPlaceList(const DriverRecord& d) const {
    if (d.Socket == 0)
        return false;
    std::string keys, names, price, taximeter, timer, gps, offline;
    // The seven lists run in parallel: the n-th item of each describes the same state. Every state
    // must therefore add exactly one item to every list, or the later ones shift against their
    // keys.
    for (const ZakazPlaceRecord& r : places_) {
        Item(keys, std::to_string(r.ZPLACE));
        Item(names, r.PLACE_NAME);
        Item(price, Flag(r.ShowPrice));
        Item(taximeter, Flag(r.isTaximeterEnabled));
        Item(timer, std::to_string(r.TimerType));
        Item(gps, Flag(r.isGetGPSAddressFrom));
        Item(offline, Flag(r.isOfflineEnabled));
    }
    AttrLine line("ZAPL");
    line.Add("Key", keys)
        .Add("Name", names)
        .Add("ShowPrice", price)
        .Add("isTE", taximeter)
        .Add("TimerType", timer)
        .Add("ISGPS", gps)
        .Add("OF", offline);
    port_.QueueLine(d.Socket, line.Text());
    return true;
}

// Read anew for every request: the office edits the pairs rarely and the application asks
// for them once after its login.
bool ReferenceListAnswers::ZakazPlaceVisible(const DriverRecord& d) const {
    if (d.Socket == 0)
        return false;
    port_.Log("JAVA: ZAVI DRIVER=" + std::to_string(d.UniKey), 1);
    std::string places, next;
    // The lists are filled inside the loader but sent after it, so a failed read sends no line
    // instead of a partial list.
    const bool ok = sk::Sql().RunLoader("SendZakazPlaceVisible", "SQL: ", [&](db::Connection& c) {
        auto rs = c.query("SELECT ZakazPlace, ZakazPlaceNext FROM ZakazPlaceJavaAdd ORDER BY UNIKEY");
        for (rs.first(); !rs.eof(); rs.next()) {
            // A pair with a state missing names no transition; both lists skip it, so they
            // stay aligned.
            if (rs.value("ZakazPlace").isNull() || rs.value("ZakazPlaceNext").isNull())
                continue;
            Item(places, std::to_string(rs.value("ZakazPlace").asInt32()));
            Item(next, std::to_string(rs.value("ZakazPlaceNext").asInt32()));
        }
    });
    if (!ok)
        return false;
    AttrLine line("ZAVI");
    line.Add("ZakazPlace", places).Add("ZakazPlaceNext", next);
    port_.QueueLine(d.Socket, line.Text());
    return true;
}

bool ReferenceListAnswers::TimeToClient(const DriverRecord& d) const {
    std::string values;
    for (const auto& e : lists_.TimeToClientList) Item(values, std::to_string(e.TimeToClient));
    // A driver gone meanwhile gets nothing, but the request is still logged.
    if (d.Socket != 0)
        port_.QueueLine(d.Socket, AttrLine("TTCG").Add("TimeToClient", values).Text());
    port_.Log("JAVA: SendTimeToClient DRIVER=" + std::to_string(d.UniKey) +
                  " COUNT=" + std::to_string(lists_.TimeToClientList.size()),
              1);
    return true;
}

bool ReferenceListAnswers::CmdZAPL(sk::ConnId, DriverRecord* d, const std::string&) {
    ZakazPlaceList(*d);
    return true;
}

bool ReferenceListAnswers::CmdZAVI(sk::ConnId, DriverRecord* d, const std::string&) {
    ZakazPlaceVisible(*d);
    return true;
}

bool ReferenceListAnswers::CmdTTCG(sk::ConnId, DriverRecord* d, const std::string&) {
    TimeToClient(*d);
    return true;
}

}  // namespace mobgate
