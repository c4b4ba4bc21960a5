// The taximeter of the drivers' application: its records of finished stretches (GPXS),
// the records the database holds for an order (GPXG) and the price rows of the current
// order's tariff (GPXR), kept as one ready text per tariff.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "database/procedures/codes/P_GPX.h"
#include "database/procedures/codes/P_GPXRate.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The application writes its dates as "dd.mm.yyyy HH:MM:SS"; an ISO date is taken as
// well. Anything else is no date and is stored as none.
db::Value AppDate(const std::string& text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &day, &month, &year, &hour, &minute,
                              &second, &tail);
    if ((n == 3 || n == 5 || n == 6) && month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1900 &&
        hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60) {
        const db::DateTime t = db::DateTime::FromCivil(year, month, day, hour, minute, second);
        int y, mo, d, h, mi, s;
        t.ToCivil(y, mo, d, h, mi, s);
        if (d == day && mo == month)
            return db::Value(t);  // no 31 February
        return {};
    }
    if (auto iso = db::DateTime::Parse(text))
        return db::Value(*iso);
    return {};
}

// A float written as the command writes it: two decimals, or eight.
db::Value Money2(float v) {
    return db::Value(db::Currency::FromDouble(std::atof(sk::FloatToStr2(v).c_str())));
}
db::Value Number8(float v) {
    return db::Value(std::atof(sk::FloatToStr8(v).c_str()));
}

std::string GpxDate(const db::Value& v) {
    int y, mo, d, h, mi, s;
    v.asDateTime().ToCivil(y, mo, d, h, mi, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
    return buf;
}

std::string Decimals6(float v) {
    return sk::FloatToStr6(v);
}

// The attributes of a GPXS line.
enum GpxField { kOK, kMK, kDB, kDE, kPR, kCT, kCE, kSUM, kMS, kTP, kZK, kGpxFields };

int GpxFieldOf(std::string_view key) {
    if (key == "SUM")
        return kSUM;
    if (key.size() != 2)
        return -1;
    switch ((key[0] << 8) | key[1]) {
        case ('O' << 8) | 'K':
            return kOK;
        case ('M' << 8) | 'K':
            return kMK;
        case ('D' << 8) | 'B':
            return kDB;
        case ('D' << 8) | 'E':
            return kDE;
        case ('P' << 8) | 'R':
            return kPR;
        case ('C' << 8) | 'T':
            return kCT;
        case ('C' << 8) | 'E':
            return kCE;
        case ('M' << 8) | 'S':
            return kMS;
        case ('T' << 8) | 'P':
            return kTP;
        case ('Z' << 8) | 'K':
            return kZK;
        default:
            return -1;
    }
}

// What atoi gives for the attribute's text.
int IntOf(std::string_view v) {
    return std::atoi(std::string(v).c_str());
}

// The line's attributes read in one pass, by the rule every other command reads them one by
// one (sk::GetAttrValue): the first KEY="..." that starts the line or follows a blank, its
// value up to the next quote. A repeated record, which is most of what comes, is answered
// by two of them; the line is not scanned again for each.
struct GpxFields {
    std::string_view value[kGpxFields];
    bool present[kGpxFields] = {};
    int orderKey = 0, mobileKey = 0;
};

// Once the order key and the mobile key are read (the application writes them first), the
// look-up's slot is asked for: it loads from memory while the rest of the line is read.
GpxFields ReadGpxFields(std::string_view line, const ReceivedGpxList& received) {
    GpxFields out;
    const std::size_t n = line.size();
    std::size_t pos = 0;
    while (pos < n) {
        std::size_t i = pos;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '"') ++i;
        if (i + 1 < n && line[i] == '=' && line[i + 1] == '"') {
            const int f = GpxFieldOf(line.substr(pos, i - pos));
            if (f >= 0 && !out.present[f]) {
                std::size_t end = i + 2;
                while (end < n && line[end] != '"') ++end;
                out.value[f] = line.substr(i + 2, end - i - 2);
                out.present[f] = true;
                if ((f == kOK || f == kMK) && out.present[kOK] && out.present[kMK]) {
                    out.orderKey = IntOf(out.value[kOK]);
                    out.mobileKey = IntOf(out.value[kMK]);
                    received.Prefetch(out.mobileKey, out.orderKey);
                }
            }
        }
        // Every blank starts a place where a key may stand, inside a value as well.
        while (i < n && line[i] != ' ') ++i;
        pos = i + 1;
    }
    return out;
}

// A number the application may write with a decimal comma.
float FloatOf(std::string_view v) {
    std::string text(v);
    sk::ReplaceAll(text, ",", ".");
    return static_cast<float>(std::atof(text.c_str()));
}

// The GPXRATES text of one tariff from the list.
std::string FormatGPXRatesJSON(int rate, const std::vector<GPXRateRecord>& rows) {
    std::string items;
    for (const auto& r : rows) {
        if (r.Rate != rate)
            continue;
        if (!items.empty())
            items += ',';
        items += "{'CT':'" + std::to_string(r.GPXCalcType) + "','VF':'" + Decimals6(r.ValueFrom) +
                 "','VT':'" + Decimals6(r.ValueTo) + "','PR':'" + sk::FloatToStr2(r.Price) + "','PK':'" +
                 std::to_string(r.UniKey) + "','ZK':'" + std::to_string(r.ZoneKey) + "'}";
    }
    return "{'CMD':'GPXRATES','RATE':'" + std::to_string(rate) + "','RATES':[" + items + "]}";
}

}  // namespace

// A cached order must be his; one the cache no longer holds (closed a while ago) is checked
// by the database.
bool TaximeterCommands::HoldsOrder(const DriverRecord& d, int orderKey) {
    const ZakazRecord* z = orders_->Find(orderKey);
    return !z || z->Driver == d.UniKey;
}

bool TaximeterCommands::CmdGPXS(sk::ConnId socket, DriverRecord* d, const std::string& line) {
    ReceivedGpxList& received = extras_.ReceivedGpx;
    const GpxFields f = ReadGpxFields(line, received);
    const int orderKey = f.orderKey;
    const int mobileKey = f.mobileKey;
    if (mobileKey == 0 || orderKey == 0)
        return true;
    AttrLine answer("GPXS");
    answer.Add("MK", mobileKey);
    // Only the driver who holds the order writes its records. The answer still goes, or
    // the application would repeat the record for ever; an order no longer cached is
    // looked at by the database's write itself.
    if (!HoldsOrder(*d, orderKey)) {
        port_.Log("JAVA: GPXS ERROR DRIVER=" + std::to_string(d->UniKey) + " OK=" + std::to_string(orderKey),
                  1);
        port_.QueueLine(socket, answer.Take());
        return true;
    }
    // An application repeats a record until it is answered: one that came within the hour
    // is answered again and not stored again.
    if (!received.Contains(mobileKey, orderKey)) {
        GpxRecord r;
        r.OrderKey = orderKey;
        r.MobileKey = mobileKey;
        r.DateBegin = std::string(f.value[kDB]);
        r.DateEnd = std::string(f.value[kDE]);
        r.Price = FloatOf(f.value[kPR]);
        r.CalcType = IntOf(f.value[kCT]);
        r.CountElement = FloatOf(f.value[kCE]);
        r.Summa = FloatOf(f.value[kSUM]);
        r.MaxSpeed = FloatOf(f.value[kMS]);
        r.TrackPoints = IntOf(f.value[kTP]);
        r.ZoneKey = IntOf(f.value[kZK]);
        db::Call c("P_GPX");
        c.set("@R", proc::P_GPX::Store)
            .set("@Zakaz", r.OrderKey)
            .set("@DateBegin", AppDate(r.DateBegin))
            .set("@DateEnd", AppDate(r.DateEnd))
            .set("@GPXCalcType", r.CalcType)
            .set("@Price", Money2(r.Price))
            .set("@CountElement", Number8(r.CountElement))
            .set("@Summa", Money2(r.Summa))
            .set("@Comment", db::Value())
            .set("@MaxSpeed", std::atof(sk::FloatToStr2(r.MaxSpeed).c_str()))
            .set("@TrackPoints", r.TrackPoints)
            .set("@Driver", d->UniKey)
            .set("@MobileKey", r.MobileKey);
        if (r.ZoneKey != 0)
            c.set("@ZoneKey", r.ZoneKey);
        r.ReceivedAt = NowSecs();
        received.Add(r);
        SendCommand(std::move(c));
    }
    port_.QueueLine(socket, answer.Take());
    return true;
}

void TaximeterCommands::SendTaximeterInfo(int orderKey, DriverRecord& d) {
    if (d.Socket == 0)
        return;
    const sk::ConnId socket = d.Socket;
    const int driver = d.UniKey;
    // Lines go out as rows are read: a failure half-way keeps what was sent.
    sk::Sql().RunLoader("SendTaximeterInfo", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(
            db::Call("P_GPX").set("@R", proc::P_GPX::OfOrder).set("@Zakaz", orderKey).set("@Driver", driver));
        for (rs.first(); !rs.eof(); rs.next()) {
            AttrLine line("GPXG ");
            line.Add("OK", orderKey)
                .Add("MK", rs.value("MobileKey").asInt32())
                .Add("ZK", rs.value("ZoneKey").asInt32());
            if (!rs.value("DateBegin").isNull())
                line.Add("DB", GpxDate(rs.value("DateBegin")));
            if (!rs.value("DateEnd").isNull())
                line.Add("DE", GpxDate(rs.value("DateEnd")));
            const float price = static_cast<float>(rs.value("Price").asDouble());
            const float count = static_cast<float>(rs.value("CountElement").asDouble());
            const float sum = static_cast<float>(rs.value("Summa").asDouble());
            if (price != 0)
                line.Add("PR", sk::FloatToStr2(price));
            if (count != 0)
                line.Add("CE", sk::FloatToStr2(count));
            line.Add("CT", rs.value("GPXCalcType").asInt32()).Add("TP", rs.value("TrackPoints").asInt32());
            if (sum != 0)
                line.Add("SUM", sk::FloatToStr2(sum));
            port_.QueueLine(socket, line.Text());
        }
    });
}

bool TaximeterCommands::CmdGPXG(sk::ConnId, DriverRecord* d, const std::string& line) {
    const int order = IntAttr(line, "OK");
    if (order != 0 && !HoldsOrder(*d, order))
        port_.Log("JAVA: GPXG ERROR DRIVER=" + std::to_string(d->UniKey) + " OK=" + std::to_string(order), 1);
    else if (order != 0)
        SendTaximeterInfo(order, *d);
    port_.Log("JAVA: GPXG DRIVER=" + std::to_string(d->UniKey) + " OK=" + std::to_string(order), 1);
    return true;
}

bool TaximeterCommands::CmdGPXR(sk::ConnId, DriverRecord* d, const std::string&) {
    const ZakazRecord* order = d->ActiveZakaz != 0 ? orders_->Find(d->ActiveZakaz) : nullptr;
    const RateRecord* rate = order ? rules_->FindRate(order->Rate) : nullptr;
    if (rate)
        port_.QueueLine(d->Socket, AttrLine("GPXR").Add("JSON", rate->GPXR).Text());
    return true;
}

bool TaximeterCommands::ApplyGPXRateRows(const std::vector<GPXRateRecord>& rows) {
    auto& list = extras_.GPXRateList;
    std::unordered_map<int, std::size_t> at;
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].Seen = false;
        at.emplace(list[i].UniKey, i);
    }
    bool changed = false;
    for (const auto& r : rows) {
        auto it = at.find(r.UniKey);
        if (it == at.end()) {
            at.emplace(r.UniKey, list.size());
            list.push_back(r);
            list.back().Seen = true;
            changed = true;
            continue;
        }
        GPXRateRecord& e = list[it->second];
        if (e.GPXCalcType != r.GPXCalcType || e.Rate != r.Rate || e.ValueFrom != r.ValueFrom ||
            e.ValueTo != r.ValueTo || e.Price != r.Price || e.ZoneKey != r.ZoneKey) {
            e = r;
            changed = true;
        }
        e.Seen = true;
    }
    std::erase_if(list, [&](const GPXRateRecord& e) {
        if (e.Seen)
            return false;
        sk::WriteLog("PROGRAM: GPXRateList " + std::to_string(e.UniKey) + " deleted", 1);
        changed = true;
        return true;
    });
    // Texts are built once per change, never per request.
    // The texts are made from a copy of the rows: the rules that keep them know no lock.
    if (changed)
        rules_->SetRatePrices([rows = list](int rate) { return FormatGPXRatesJSON(rate, rows); });
    return changed;
}

ReloadStep TaximeterCommands::GetGPXRateListFromDatabaseStep() {
    return MakeReloadStep<std::vector<GPXRateRecord>>(
        "GetGPXRateListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<GPXRateRecord>& rows) {
            auto rs = c.open(db::Call("P_GPXRate").set("@R", proc::P_GPXRate::All));
            for (rs.first(); !rs.eof(); rs.next()) {
                GPXRateRecord r;
                r.UniKey = rs.value("UniKey").asInt32();
                r.GPXCalcType = rs.value("GPXCalcType").isNull() ? 3 : rs.value("GPXCalcType").asInt32();
                r.Rate = rs.value("Rate").asInt32();
                r.ValueFrom = static_cast<float>(rs.value("ValueFrom").asDouble());
                r.ValueTo = static_cast<float>(rs.value("ValueTo").asDouble());
                r.Price = static_cast<float>(rs.value("Price").asDouble());
                r.ZoneKey = rs.value("ZoneKey").asInt32();
                rows.push_back(r);
            }
        },
        [this](std::vector<GPXRateRecord>& rows) REQUIRES_STATE_LOCK { ApplyGPXRateRows(rows); });
}

void TaximeterCommands::PurgeOldTimedEntries() {
    extras_.ReceivedGpx.Purge(NowSecs());
}

}  // namespace mobgate
