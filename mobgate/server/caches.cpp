// Caches the main worker thread loads: reply texts and the drivers.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_LngMessages.h"
#include "mobgate/server/server.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

bool k_mobgate::GetLngMessagesFromDataBase() {
    return sk::Sql().RunLoader("GetLngMessagesFromDataBase", "SQL: ", [&](db::Connection& c) {
        db::Call call("P_LngMessages");
        call.set("@R", proc::P_LngMessages::List);
        auto rs = c.open(call);
        for (rs.first(); !rs.eof(); rs.next()) {
            std::string name = rs.value("MessageName").asText();
            std::string text = rs.value("MessageText").asText();
            // The first text of a name wins, also over a later load in the same process.
            if (!name.empty() && !text.empty())
                lngMessages_.emplace(std::move(name), std::move(text));
        }
    });
}

std::string k_mobgate::GetLngMessage(const std::string& name) const {
    return mobgate::ReplyText(lngMessages_, name);
}

namespace {

// The scratch record of one row of the drivers query.
DriverRecord ReadDriverRow(const db::Recordset& rs) {
    DriverRecord r;
    r.UniKey = rs.value("UniKey").asInt32();
    r.FA = rs.value("FA").asText();
    r.IM = rs.value("IM").asText();
    r.OT = rs.value("OT").asText();
    r.JLogin = rs.value("JLogin").asText();
    r.JPassword = rs.value("JPassword").asText();
    auto end = rs.value("v_date_end").asOptionalDateTime();
    r.v_date_end = end ? *end : db::DateTime::FromCivil(2100, 12, 31);
    r.v_date_end_valid = true;
    r.CarType = rs.value("CarType").asInt32();
    r.DriverRatesStr = rs.value("DriverRatesStr").asText();
    r.GOV_NUMBER = rs.value("GOV_NUMBER").asText();
    r.ZALOGSUMMA = static_cast<float>(rs.value("ZALOGSUMMA").asDouble());
    r.TaxiNum = rs.value("TaxiNum").asInt32();
    r.JEnterPrice = rs.value("JEnterPrice").asBool();
    r.ControlBalanceSum = static_cast<float>(rs.value("ControlBalanceSum").asDouble());
    r.ControlBalance = rs.value("ControlBalance").asInt32();
    r.ControlBalanceClearing = rs.value("ControlBalanceClearing").asBool();
    r.Car = rs.value("Car").asInt32();
    r.isJLockGeoRegion = rs.value("isJLockGeoRegion").asBool();
    r.JLockGeoRegion = rs.value("JLockGeoRegion").asInt32();
    auto upd = rs.value("DateUpdate").asOptionalDateTime();
    r.DateUpdate = upd ? *upd : db::DateTime::FromCivil(2000, 12, 31);
    r.v_state = rs.value("v_state").asInt32();
    r.DriverPhotoKey = rs.value("DriverPhotoKey").asInt32();
    r.DriverPhone = rs.value("DriverPhone").asText();
    r.PROMOCODE = rs.value("PROMOCODE").asInt32();
    r.isBan = !rs.value("BanReason").isNull();
    r.BanReason = rs.value("BanReason").asText();
    r.isFree = rs.value("isFree").asBool();  // compared only
    return r;
}

}  // namespace

bool k_mobgate::UpdateDriversFromDataBase() {
    sk::WriteLog("DATABASE: drivers update begin from DB", 2);
    DriverRows read;
    if (!sk::Sql().RunLoader("UpdateDriversFromDataBase",
                             "SQL: ", [&](db::Connection& c) { ReadDrivers(c, lastDriversUpdate_, read); }))
        return false;
    ApplyDrivers(read);
    return true;
}

void k_mobgate::ReadDrivers(db::Connection& c, const db::DateTime& since, DriverRows& out) {
    // The moment is taken before the query: a row changed while this pass runs is read
    // again by the next one instead of being skipped for good.
    out.started = db::Now();
    db::Call call("P_Drivers_Actions");
    call.set("@R", proc::P_Drivers_Actions::ChangedSince).set("@time", since);
    auto rs = c.open(call);
    out.rows.reserve(out.rows.size() + rs.recordCount());
    for (rs.first(); !rs.eof(); rs.next()) out.rows.push_back(ReadDriverRow(rs));
    // Which drivers still exist: a removed driver must not keep logging in.
    auto keys = c.query("SELECT UniKey FROM DRIVERS");
    for (keys.first(); !keys.eof(); keys.next()) out.present.insert(keys.value("UniKey").asInt32());
}

void k_mobgate::ApplyDrivers(const DriverRows& read) {
    const std::vector<DriverRecord>& rows = read.rows;
    const std::unordered_set<int>& present = read.present;
    bool resort = false;
    // After logins every driver is a changed row: a walk of the list per row would cost the
    // fleet squared. The first record of a key, as a walk would find it.
    // A pass without changed rows (most of them) makes none.
    std::unordered_map<int, DriverRecord*> byKey;
    if (!rows.empty()) {
        byKey.reserve(drivers_.size() + rows.size());
        for (DriverRecord& d : drivers_) byKey.try_emplace(d.UniKey, &d);
    }
    for (const DriverRecord& row : rows) {
        const std::string key = std::to_string(row.UniKey);
        const auto known = byKey.find(row.UniKey);
        DriverRecord* d = known == byKey.end() ? nullptr : known->second;
        if (!d) {
            DriverRecord fresh = row;
            fresh.isFree = true;
            // A ban holds from the first pass: a banned driver must not log in before the
            // status refresh has looked at him.
            fresh.isBan = row.isBan;
            drivers_.push_back(std::move(fresh));
            byKey.emplace(row.UniKey, &drivers_.back());
            resort = true;
            sk::WriteLog("DATABASE: ADD DRIVER=" + key + " " + row.FA, 1);
            continue;
        }
        bool changed = false;
        if (d->isDeleted) {
            d->isDeleted = false;
            port_.Sessions().LoginsChanged();
            changed = true;
        }
        if (d->Socket == 0 && row.isFree != d->isFree)
            sk::WriteLog("DATABASE: UpdateDriversFromDataBase DRIVER=" + key + " change isFree=" +
                             (row.isFree ? "1" : "0") + " OK=" + std::to_string(d->ActiveZakaz),
                         1);
        if (row.JLogin != d->JLogin) {
            d->JLogin = row.JLogin;
            port_.Sessions().LoginsChanged();
            sk::WriteLog("DATABASE: DRIVER=" + key + " change login: " + row.JLogin, 1);
            changed = true;
        }
        if (row.JPassword != d->JPassword) {
            d->JPassword = row.JPassword;
            // Which driver, never the password itself.
            sk::WriteLog("DATABASE: DRIVER=" + key + " change password", 1);
            changed = true;
        }
        for (auto [field, value] :
             {std::pair{&d->FA, &row.FA}, std::pair{&d->IM, &row.IM}, std::pair{&d->OT, &row.OT},
              std::pair{&d->DriverRatesStr, &row.DriverRatesStr}}) {
            if (*field != *value) {
                *field = *value;
                changed = true;
            }
        }
        if (row.GOV_NUMBER != d->GOV_NUMBER) {
            d->GOV_NUMBER = row.GOV_NUMBER;
            sk::WriteLog("DATABASE: DRIVER=" + key + " change GOV_NUMBER " + row.GOV_NUMBER, 1);
            changed = true;
        }
        if (row.v_date_end != d->v_date_end || row.v_date_end_valid != d->v_date_end_valid) {
            d->v_date_end = row.v_date_end;
            d->v_date_end_valid = row.v_date_end_valid;
            sk::WriteLog("DATABASE: DRIVER=" + key + " change v_date_end", 1);
            changed = true;
        }
        if (row.isBan != d->isBan) {
            d->isBan = row.isBan;
            d->BanReason = row.BanReason;
            changed = true;
            sk::WriteLog("DATABASE: DRIVER=" + key + " change ban " + row.BanReason, 1);
        }
        if (row.ControlBalance != d->ControlBalance) {
            sk::WriteLog("DATABASE: DRIVER=" + key + " change ControlBalance", 1);
            d->ControlBalance = row.ControlBalance;
            changed = true;
        }
        d->PROMOCODE = row.PROMOCODE;
        if (row.CarType != d->CarType || row.isJLockGeoRegion != d->isJLockGeoRegion ||
            row.JLockGeoRegion != d->JLockGeoRegion || row.JEnterPrice != d->JEnterPrice ||
            row.ZALOGSUMMA != d->ZALOGSUMMA || row.TaxiNum != d->TaxiNum ||
            row.ControlBalanceSum != d->ControlBalanceSum ||
            row.ControlBalanceClearing != d->ControlBalanceClearing || row.v_state != d->v_state ||
            row.Car != d->Car) {
            d->CarType = row.CarType;
            d->isJLockGeoRegion = row.isJLockGeoRegion;
            d->JLockGeoRegion = row.JLockGeoRegion;
            d->JEnterPrice = row.JEnterPrice;
            d->ZALOGSUMMA = row.ZALOGSUMMA;
            d->TaxiNum = row.TaxiNum;
            d->ControlBalanceSum = row.ControlBalanceSum;
            d->ControlBalanceClearing = row.ControlBalanceClearing;
            d->v_state = row.v_state;
            d->Car = row.Car;
            changed = true;
        }
        if (changed) {
            SendDriverInfo(*d);
            if (d->Socket != 0 && !CheckDriverBalance(*d))
                SendDriverMessage(d->UniKey, GetLngMessage("VOVOREZ_DRIVER_CHECK_BALANCE"), true, false, "");
            resort = true;
        }
    }
    for (auto& d : drivers_) {
        if (d.isDeleted || present.count(d.UniKey))
            continue;
        d.isDeleted = true;
        port_.Sessions().LoginsChanged();
        d.JLogin.clear();
        d.JPassword.clear();
        sk::WriteLog("DATABASE: DRIVER=" + std::to_string(d.UniKey) + " removed from the database", 1);
    }
    if (resort)
        distribution_.SortDriverList();
    sk::WriteLog("DATABASE: drivers update success from DB " + std::to_string(rows.size()), 2);
    // A row is stamped when its write runs, and committed later: a write that waited out
    // the database's busy time-out behind others, or came from a workstation whose clock
    // lags, carries a stamp from before this pass began, yet this pass could not see it.
    // The next pass reads back far enough to take it (a row read twice changes nothing);
    // a driver added or given a new password under load is otherwise never let in.
    const std::int64_t overlap = 2LL * std::max(periods_.UpdateDriversTimeInterval, kDriversReadOverlapFloor);
    lastDriversUpdate_ = db::DateTime{read.started.secs - overlap};
    driversRead_ = true;
}

}  // namespace mobgate
