// The taximeter of the drivers' application: its records of finished stretches (GPXS),
// the records the database holds for an order (GPXG) and the price rows of the current
// order's tariff (GPXR), kept as one ready text per tariff.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>

#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/lines.h"
#include "mobgate/frame/server.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// The finaliser of splitmix64: keys that differ in a few low bits of either half land far
// apart.
std::size_t Mix(std::uint64_t k) {
    k ^= k >> 30;
    k *= 0xbf58476d1ce4e5b9ULL;
    k ^= k >> 27;
    k *= 0x94d049bb133111ebULL;
    k ^= k >> 31;
    return static_cast<std::size_t>(k);
}

}  // namespace

std::size_t ReceivedGpxList::Find(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = Mix(key) & mask;
    while (keys_[i] != key && keys_[i] != kEmpty) i = (i + 1) & mask;
    return i;
}

bool ReceivedGpxList::Contains(int mobileKey, int orderKey) const {
    const std::uint64_t key = Key(mobileKey, orderKey);
    if (size_ == 0 || key == kEmpty) return false;
    return keys_[Find(key)] == key;
}

void ReceivedGpxList::Rebuild(std::size_t capacity, std::int64_t oldest) {
    std::vector<std::uint64_t> keys(capacity, kEmpty);
    std::vector<std::int64_t> received(capacity, 0);
    keys.swap(keys_);
    received.swap(received_);
    size_ = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == kEmpty || received[i] < oldest) continue;
        const std::size_t at = Find(keys[i]);
        keys_[at] = keys[i];
        received_[at] = received[i];
        ++size_;
    }
}

void ReceivedGpxList::Add(const GpxRecord& r) {
    const std::uint64_t key = Key(r.MobileKey, r.OrderKey);
    if (key == kEmpty) return;
    if ((size_ + 1) * 8 > keys_.size() * 7)
        Rebuild(keys_.empty() ? 64 : keys_.size() * 2, std::numeric_limits<std::int64_t>::min());
    const std::size_t at = Find(key);
    if (keys_[at] == kEmpty) {
        keys_[at] = key;
        received_[at] = r.ReceivedAt;
        ++size_;
    } else if (r.ReceivedAt > received_[at]) {
        received_[at] = r.ReceivedAt;  // the later copy decides when it is forgotten
    }
}

std::size_t ReceivedGpxList::Purge(std::int64_t now, std::int64_t maxAge) {
    const std::int64_t oldest = now - maxAge;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] != kEmpty && received_[i] >= oldest) ++kept;
    const std::size_t dropped = size_ - kept;
    if (dropped == 0) return 0;
    // Linear probing cannot just empty a slot: the table is laid anew with what stays,
    // shrunk when the hour's traffic has fallen.
    std::size_t capacity = 64;
    while (kept * 2 > capacity) capacity *= 2;
    Rebuild(capacity, oldest);
    return dropped;
}

void ReceivedGpxList::clear() {
    keys_.clear();
    received_.clear();
    size_ = 0;
}

namespace {

// A number the application may write with a decimal comma.
float FloatAttr(const std::string& line, const char* key) {
    std::string v = sk::GetAttrValue(line, key);
    sk::ReplaceAll(v, ",", ".");
    return static_cast<float>(std::atof(v.c_str()));
}

// The application writes its dates as "dd.mm.yyyy HH:MM:SS"; an ISO date is taken as
// well. Anything else is no date and is stored as none.
db::Value AppDate(const std::string& text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &day, &month, &year, &hour, &minute, &second, &tail);
    if ((n == 3 || n == 5 || n == 6) && month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1900 &&
        hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60) {
        const db::DateTime t = db::DateTime::FromCivil(year, month, day, hour, minute, second);
        int y, mo, d, h, mi, s;
        t.ToCivil(y, mo, d, h, mi, s);
        if (d == day && mo == month) return db::Value(t);  // no 31 February
        return {};
    }
    if (auto iso = db::DateTime::Parse(text)) return db::Value(*iso);
    return {};
}

// A float written as the command writes it: two decimals, or eight.
db::Value Money2(float v) { return db::Value(db::Currency::FromDouble(std::atof(sk::FloatToStr2(v).c_str()))); }
db::Value Number8(float v) { return db::Value(std::atof(sk::FloatToStr8(v).c_str())); }

std::string GpxDate(const db::Value& v) {
    int y, mo, d, h, mi, s;
    v.asDateTime().ToCivil(y, mo, d, h, mi, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
    return buf;
}

std::string Decimals6(float v) { return sk::FloatToStr6(v); }

}  // namespace

bool CmdGPXS(k_mobgate& s, sk::ConnId socket, DriverRecord* d, const std::string& line) {
    GpxRecord r;
    r.OrderKey = IntAttr(line, "OK");
    r.MobileKey = IntAttr(line, "MK");
    r.DateBegin = sk::GetAttrValue(line, "DB");
    r.DateEnd = sk::GetAttrValue(line, "DE");
    r.Price = FloatAttr(line, "PR");
    r.CalcType = IntAttr(line, "CT");
    r.CountElement = FloatAttr(line, "CE");
    r.Summa = FloatAttr(line, "SUM");
    r.MaxSpeed = FloatAttr(line, "MS");
    r.TrackPoints = IntAttr(line, "TP");
    r.ZoneKey = IntAttr(line, "ZK");
    if (r.MobileKey == 0 || r.OrderKey == 0) return true;
    const int mobileKey = r.MobileKey;
    // An application repeats a record until it is answered: one that came within the hour
    // is answered again and not stored again.
    if (!s.Extras.ReceivedGpx.Contains(r.MobileKey, r.OrderKey)) {
        db::Call c("P_GPX");
        c.set("@R", 2)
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
        if (r.ZoneKey != 0) c.set("@ZoneKey", r.ZoneKey);
        r.ReceivedAt = NowSecs();
        s.Extras.ReceivedGpx.Add(r);
        s.SendCommand(std::move(c));
    }
    s.SendToDriver(socket, AttrLine("GPXS").Add("MK", mobileKey).Text());
    return true;
}

void SendTaximeterInfo(k_mobgate& s, int orderKey, DriverRecord& d) {
    if (d.Socket == 0) return;
    const sk::ConnId socket = d.Socket;
    const int driver = d.UniKey;
    // Lines go out as rows are read: a failure half-way keeps what was sent.
    sk::Sql().RunLoader("SendTaximeterInfo", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_GPX").set("@R", 1).set("@Zakaz", orderKey).set("@Driver", driver));
        for (rs.first(); !rs.eof(); rs.next()) {
            AttrLine line("GPXG ");
            line.Add("OK", orderKey).Add("MK", rs.value("MobileKey").asInt32()).Add("ZK", rs.value("ZoneKey").asInt32());
            if (!rs.value("DateBegin").isNull()) line.Add("DB", GpxDate(rs.value("DateBegin")));
            if (!rs.value("DateEnd").isNull()) line.Add("DE", GpxDate(rs.value("DateEnd")));
            const float price = static_cast<float>(rs.value("Price").asDouble());
            const float count = static_cast<float>(rs.value("CountElement").asDouble());
            const float sum = static_cast<float>(rs.value("Summa").asDouble());
            if (price != 0) line.Add("PR", sk::FloatToStr2(price));
            if (count != 0) line.Add("CE", sk::FloatToStr2(count));
            line.Add("CT", rs.value("GPXCalcType").asInt32()).Add("TP", rs.value("TrackPoints").asInt32());
            if (sum != 0) line.Add("SUM", sk::FloatToStr2(sum));
            s.SendToDriver(socket, line.Text());
        }
    });
}

bool CmdGPXG(k_mobgate& s, sk::ConnId, DriverRecord* d, const std::string& line) {
    const int order = IntAttr(line, "OK");
    if (order != 0) SendTaximeterInfo(s, order, *d);
    s.Log("JAVA: GPXG DRIVER=" + std::to_string(d->UniKey) + " OK=" + std::to_string(order), 1);
    return true;
}

bool CmdGPXR(k_mobgate& s, sk::ConnId, DriverRecord* d, const std::string&) {
    const ZakazRecord* order = d->ActiveZakaz != 0 ? s.Orders.Find(d->ActiveZakaz) : nullptr;
    const RateRecord* rate = order ? s.FindRate(order->Rate) : nullptr;
    if (rate) s.SendToDriver(d->Socket, AttrLine("GPXR").Add("JSON", rate->GPXR).Text());
    return true;
}

std::string FormatGPXRatesJSON(int rate, const std::vector<GPXRateRecord>& rows) {
    std::string items;
    for (const auto& r : rows) {
        if (r.Rate != rate) continue;
        if (!items.empty()) items += ',';
        items += "{'CT':'" + std::to_string(r.GPXCalcType) + "','VF':'" + Decimals6(r.ValueFrom) + "','VT':'" +
                 Decimals6(r.ValueTo) + "','PR':'" + sk::FloatToStr2(r.Price) + "','PK':'" + std::to_string(r.UniKey) +
                 "','ZK':'" + std::to_string(r.ZoneKey) + "'}";
    }
    return "{'CMD':'GPXRATES','RATE':'" + std::to_string(rate) + "','RATES':[" + items + "]}";
}

bool ApplyGPXRateRows(k_mobgate& s, const std::vector<GPXRateRecord>& rows) {
    auto& list = s.Extras.GPXRateList;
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
        if (e.Seen) return false;
        sk::WriteLog("PROGRAM: GPXRateList " + std::to_string(e.UniKey) + " deleted", 1);
        changed = true;
        return true;
    });
    // Texts are built once per change, never per request.
    if (changed)
        for (auto& t : s.RatesList) t.GPXR = FormatGPXRatesJSON(t.UniKey, list);
    return changed;
}

bool GetGPXRateListFromDatabase(k_mobgate& s) {
    std::vector<GPXRateRecord> rows;
    const bool ok = sk::Sql().RunLoader("GetGPXRateListFromDatabase", "SQL: ", [&](db::Connection& c) {
        auto rs = c.open(db::Call("P_GPXRate").set("@R", 4));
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
    });
    if (!ok) return false;
    ApplyGPXRateRows(s, rows);
    return true;
}

void PurgeOldTimedEntries(k_mobgate& s) { s.Extras.ReceivedGpx.Purge(NowSecs()); }

}  // namespace mobgate
