/*
 * Answers a driver's requests for his ratings, the extra services of his order, his tariff groups
 * and the exit types of his order. The first three are read from the database inside a RunLoader
 * callback, the last from lists held in memory. Each method gathers its rows into text and queues
 * a single line for the driver's socket. Lists that belong together run in parallel, so the n-th
 * key, name and value describe the same row. The handlers ignore the methods' results and return
 * true, so a failed load does not close the connection. They use the driver without a null check
 * because the command table lets them run only with a session.
 */
#include "mobgate/driverproto/driver_requests.h"

#include <algorithm>
#include <cstdio>

#include "database/procedures/codes/P_DriverRating.h"
#include "database/procedures/codes/P_DriverTaksaGroupLink.h"
#include "database/procedures/codes/P_OtherServicesDriver.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// Ends each value with ";", the last one too: 5 and 7 give "5;7;". An empty value still leaves its
// ";" and so keeps its place in the parallel lists.
void Item(std::string& list, const std::string& value) {
    list += value;
    list += ';';
}

}  // namespace

// The socket is tested first, so no query runs for a driver who is not connected. A load without
// rows still queues a line with empty lists and returns true; false means no connection or a
// failed load.
bool DriverRequestAnswers::RatingS(const DriverRecord& d) const {
    if (d.Socket == 0)
        return false;
    std::string names, values;
    int count = 0;
    const bool ok = sk::Sql().RunLoader("SendDriverRatingS", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(
            db::Call("P_DriverRating").set("@R", proc::P_DriverRating::ForDriver).set("@Driver", d.UniKey));
        for (rs.first(); !rs.eof(); rs.next()) {
            // A name's own ";" would split its item; a row without a name keeps an empty
            // item so that names and values still pair.
            std::string name = rs.value("RatingName").asText();
            // A name such as A;B "C" goes out as A,B 'C'.
            sk::ReplaceAll(name, ";", ",");
            sk::ReplaceAll(name, "\"", "'");
            Item(names, name);
            Item(values, std::to_string(rs.value("Value").asInt32()));
            ++count;
        }
    });
    if (!ok)
        return false;
    port_.QueueLine(d.Socket, AttrLine("RATS").Add("RatingName", names).Add("RatingValue", values).Text());
    port_.Log("JAVA: RATS DRIVER=" + std::to_string(d.UniKey) + " COUNT=" + std::to_string(count), 1);
    return true;
}

// A failed load queues nothing, so the application is not told that there are no services when the
// database merely could not be read.
void DriverRequestAnswers::OtherServices(const DriverRecord& d) const {
    auto shortAnswer = [&] {
        if (d.Socket != 0)
            port_.QueueLine(d.Socket, AttrLine("GETS").Add("OSCOUNT", 0).Text());
    };
    const ZakazRecord* z = d.ActiveZakaz ? orders_->Find(d.ActiveZakaz) : nullptr;
    const RateRecord* rate = z ? rules_->FindRate(z->Rate) : nullptr;
    // A null rate covers three cases: no current order, an order absent from the list, or a rate
    // that is not found. These, and a rate whose OSCOUNT is 0, are answered with a zero count and
    // no query.
    if (!rate || rate->OSCOUNT == 0)
        return shortAnswer();
    std::string keys, names, prices, counts, percents;
    int rows = 0;
    const bool ok = sk::Sql().RunLoader("SendDriverOtherServices", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_OtherServicesDriver")
                             .set("@R", proc::P_OtherServicesDriver::OfOrder)
                             .set("@OrderKey", z->UniKey));
        for (rs.first(); !rs.eof(); rs.next()) {
            const float price = static_cast<float>(rs.value("Price").asDouble());
            const float sum = static_cast<float>(rs.value("OSSUM").asDouble());
            Item(keys, std::to_string(rs.value("OtherService").asInt32()));
            Item(names, rs.value("ServiceName").asText());
            // The larger of the two amounts is sent, cut to whole units and not rounded: a Price
            // of 150.75 with an OSSUM of 100 gives 150.
            Item(prices, std::to_string(static_cast<long long>(price >= sum ? price : sum)));
            Item(counts, std::to_string(rs.value("OSCOUNT").asInt32()));
            Item(percents, sk::FloatToStr2(static_cast<float>(rs.value("PercentPrice").asDouble())));
            ++rows;
        }
    });
    if (!ok)
        return;
    AttrLine line("GETS");
    // The count is that of the rows read, not the rate's own OSCOUNT. With no rows the lists are
    // left out, which gives the same line as the short answer.
    line.Add("OSCOUNT", rows);
    if (rows > 0)
        line.Add("KEY", keys)
            .Add("NAME", names, '^')
            .Add("PRICE", prices)
            .Add("CNT", counts)
            .Add("PER", percents);
    if (d.Socket != 0)
        port_.QueueLine(d.Socket, line.Text());
    port_.Log(
        "JAVA: SEND Other Services DRIVER=" + std::to_string(d.UniKey) + " COUNT=" + std::to_string(rows), 1);
}

// Builds the groups of the driver's CarType as JSON-like text with apostrophes for quotes. The
// return value is the number of rows read, even when no line could be queued.
int DriverRequestAnswers::TaksaGroup(const DriverRecord& d) const {
    if (d.CarType == 0)
        return 0;
    std::string items;
    int rows = 0;
    const bool ok = sk::Sql().RunLoader("SendDriverTaksaGroup", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_DriverTaksaGroupLink")
                             .set("@R", proc::P_DriverTaksaGroupLink::Enabled)
                             .set("@ZakazTypeKey", d.CarType));
        for (rs.first(); !rs.eof(); rs.next()) {
            // The comma goes before each item except the first, so the array has no trailing one.
            if (!items.empty())
                items += ',';
            items += "{'KEY':'" + std::to_string(rs.value("DriverTaksaGroupKey").asInt32()) + "','NAME':'" +
                     QuoteSafe(rs.value("ShortName").asText(), '^') + "'";
            const db::Value& time = rs.value("TimeChanging");
            // A null time leaves TIME out of the item altogether, which differs from a time of
            // midnight.
            if (!time.isNull()) {
                int y, mo, day, h, mi, sec;
                // Zeroed beforehand because ToCivil runs only if the value converts to a date;
                // otherwise 00:00:00 is sent. Five past nine gives 09:05:00.
                h = mi = sec = 0;
                if (auto t = time.asOptionalDateTime())
                    t->ToCivil(y, mo, day, h, mi, sec);
                char buf[16];
                std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, sec);
                items += ",'TIME':'" + std::string(buf) + "'";
            }
            items += '}';
            ++rows;
        }
    });
    // An empty list is not answered at all, unlike in RatingS and OrderExitTypes, which send a
    // line even without rows.
    if (!ok || items.empty() || d.Socket == 0)
        return rows;
    port_.QueueLine(d.Socket, AttrLine("JTGO").Add("JSON", "{'CMD':'JTGO','JTGO':[" + items + "]}").Text());
    return rows;
}

void DriverRequestAnswers::OrderExitTypes(const DriverRecord& d) const {
    const ZakazRecord* z = d.ActiveZakaz != 0 ? orders_->Find(d.ActiveZakaz) : nullptr;
    std::string keys, names;
    int count = 0;
    if (z) {
        // The list holds exit types of different rates, so only those of the order's own rate are
        // taken. Two matches with keys 3 and 8 give COUNT 2 and OETK "3;8;".
        for (const auto& e : lists_.OrderExitTypeList) {
            if (e.Rate != z->Rate)
                continue;
            keys += std::to_string(e.ZakazExitType) + ";";
            names += QuoteSafe(e.ZakazExitName, '^') + ";";
            ++count;
        }
    }
    AttrLine line("SOET");
    line.Add("COUNT", count);
    // Without an order or a match the line carries COUNT 0 alone.
    if (count > 0)
        line.Add("OETK", keys).Add("OETN", names, '^');
    port_.QueueLine(d.Socket, line.Text());
}

bool DriverRequestAnswers::CmdRATS(sk::ConnId, DriverRecord* d, const std::string&) {
    RatingS(*d);
    return true;
}

bool DriverRequestAnswers::CmdGETS(sk::ConnId, DriverRecord* d, const std::string&) {
    OtherServices(*d);
    return true;
}

bool DriverRequestAnswers::CmdJTGO(sk::ConnId, DriverRecord* d, const std::string&) {
    TaksaGroup(*d);
    return true;
}

bool DriverRequestAnswers::CmdSOET(sk::ConnId, DriverRecord* d, const std::string&) {
    OrderExitTypes(*d);
    return true;
}

}  // namespace mobgate
