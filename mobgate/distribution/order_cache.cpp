// The orders cache: loading the active orders, applying each row to the cache and to the
// drivers concerned, with the drivers' live state.
#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Drivers_Place.h"
#include "database/procedures/codes/P_ZakazInfo.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/ZembaOrderState.h"
#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

OrderDistribution::OrderDistribution(const DistributionParts& parts)
    : p_(parts), orders_(parts.lock), indexes_(parts.lock, parts.drivers, orders_), statusRun_(parts.lock) {}

void OrderDistribution::Reset() {
    indexes_->Clear();
    orders_->clear();
    *statusRun_ = {};
    places_.clear();
    geoPoints_.clear();
    ordersPasses_ = 0;
}

void OrderDistribution::Log(std::string_view text, int level) {
    sk::WriteLog(text, level);
}

void OrderDistribution::SendCommand(db::Call c) {
    sk::Sql().SendCommandToDataBase(std::move(c));
}

const ZakazPlaceRecord* OrderDistribution::OrderState(int place) const {
    for (const ZakazPlaceRecord& p : places_)
        if (p.ZPLACE == place)
            return &p;
    return nullptr;
}

bool OrderDistribution::UpdateStatusFromDataBase() {
    std::vector<DriverStatusRow> rows;
    const bool ok = sk::Sql().RunLoader("UpdateStatusFromDataBase",
                                        "SQL: ", [&](db::Connection& c) { rows = ReadDriverStatus(c); });
    if (!ok)
        return false;
    ApplyDriverStatus(rows);
    return true;
}

std::vector<DriverStatusRow> OrderDistribution::ReadDriverStatus(db::Connection& c) {
    // A photo date as seconds; NULL and a date before 1900 are none.
    auto photoTime = [](const db::Value& v) -> std::int64_t {
        const auto when = v.asOptionalDateTime();
        return when && *when >= db::DateTime::FromCivil(1900, 1, 1) ? when->secs : 0;
    };
    std::vector<DriverStatusRow> rows;
    db::Call call("P_Drivers_Place");
    call.set("@R", proc::P_Drivers_Place::All);
    auto rs = c.open(call);
    rows.reserve(rs.recordCount());
    for (rs.first(); !rs.eof(); rs.next()) {
        DriverStatusRow r;
        r.driver = rs.value("Driver").asInt32();
        r.zoneName = rs.value("NAMEZONE").asText();
        r.zone = rs.value("Zone").asInt32();
        r.region = rs.value("GeoRegion").asInt32();
        r.regionName = rs.value("NameGeoRegion").asText();
        r.isBan = !rs.value("BanReason").isNull();
        r.banReason = rs.value("BanReason").asText();
        r.isFree = rs.value("isFree").asBool();
        r.queue = rs.value("Queue").asInt32();
        r.balance = static_cast<float>(rs.value("ActiveBalance").asDouble());
        r.rating = rs.value("RatingFinal").asInt32();
        r.ratingInvisible = rs.value("RatingFinalInvisible").asInt32();
        r.zakazCount = rs.value("ZakazCount").asInt32();
        r.isOnline = rs.value("isOnline").asBool();
        r.clientType = rs.value("ClientType").asInt32();
        r.activeZakaz = rs.value("ActiveZakaz").asInt32();
        r.vState = rs.value("v_state").asInt32();
        r.acceptPhoto = photoTime(rs.value("DateAcceptPhoto"));
        r.rejectPhoto = photoTime(rs.value("DateRejectPhoto"));
        r.lastPhoto = photoTime(rs.value("TMP_DATE_LAST_PHOTO"));
        rows.push_back(std::move(r));
    }
    return rows;
}

void OrderDistribution::ApplyDriverStatus(const std::vector<DriverStatusRow>& rows) {
    BeginDriverStatus();
    ApplyDriverStatusRows(rows, 0, std::chrono::steady_clock::duration::zero());
    FinishDriverStatus();
}

void OrderDistribution::BeginDriverStatus() {
    FreeDriversChanged();
    *statusRun_ = {};
    for (auto& d : p_.drivers) d.isStatusUnseen = true;
}

std::size_t OrderDistribution::ApplyDriverStatusRows(const std::vector<DriverStatusRow>& rows,
                                                     std::size_t next,
                                                     std::chrono::steady_clock::duration budget) {
    // Read once: every row asks it for its driver.
    DriverIndexes& indexes = *indexes_;
    const auto until = std::chrono::steady_clock::now() + budget;
    bool& resort = statusRun_->resort;
    bool& queueChanged = statusRun_->queueChanged;
    // Drivers whose queue line is due; it goes after the sort, so that it tells the place
    // a driver has in the re-sorted queue, not the one he had before.
    std::unordered_set<int>& queueDue = statusRun_->queueDue;
    const std::size_t from = next;
    while (next < rows.size()) {
        if (budget != std::chrono::steady_clock::duration::zero() && next > from &&
            std::chrono::steady_clock::now() >= until)
            break;
        const DriverStatusRow& r = rows[next++];
        DriverRecord* d = indexes.DriverByKey(r.driver);
        if (!d)
            continue;
        d->isStatusUnseen = false;
        const std::string key = std::to_string(d->UniKey);
        bool changed = false, queueLine = false;
        if (r.isFree != d->isFree) {
            d->isFree = r.isFree;
            changed = queueLine = true;
            if (r.isFree)
                d->isSelfBusy = false;
            Log("DATABASE: DRIVER=" + key + " change isFree=" + (r.isFree ? "1" : "0") +
                    " OK=" + std::to_string(d->ActiveZakaz),
                1);
        }
        if (r.balance != d->ActiveBalance) {
            Log("DATABASE: DRIVER=" + key + " change balance=" + sk::FloatToStr2(r.balance), 1);
            d->ActiveBalance = r.balance;
            changed = true;
        }
        if (r.rating != d->RatingFinal) {
            Log("DATABASE: DRIVER=" + key + " change RatingFinal=" + std::to_string(r.rating), 1);
            d->RatingFinal = r.rating;
            queueLine = true;
        }
        if (r.ratingInvisible != d->RatingFinalInvisible) {
            Log("DATABASE: DRIVER=" + key + " RatingInvisible=" + std::to_string(r.ratingInvisible), 1);
            d->RatingFinalInvisible = r.ratingInvisible;
            queueLine = true;
        }
        if (r.queue != d->Queue)
            queueChanged = true;
        if (r.zone != d->Zone || r.region != d->GeoRegion || r.isBan != d->isBan ||
            r.clientType != d->ClientType || r.queue != d->Queue || r.isOnline != d->isOnline ||
            r.vState != d->v_state || r.acceptPhoto != d->DateAcceptPhoto ||
            r.lastPhoto != d->TMP_DATE_LAST_PHOTO || r.rejectPhoto != d->DateRejectPhoto) {
            d->v_state = r.vState;
            d->NAMEZONE = r.zoneName;
            d->Zone = r.zone;
            d->GeoRegion = r.region;
            d->NameGeoRegion = r.regionName;
            d->BanReason = r.banReason;
            d->isBan = r.isBan;
            d->ZakazCount = r.zakazCount;
            d->ClientType = r.clientType;
            d->Queue = r.queue;
            d->isOnline = r.isOnline;
            d->DateAcceptPhoto = r.acceptPhoto;
            d->DateRejectPhoto = r.rejectPhoto;
            d->TMP_DATE_LAST_PHOTO = r.lastPhoto;
            changed = true;
            resort = true;
        }
        if (d->v_state == 1) {
            d->isFree = false;
            Log("DATABASE: DRIVER=" + key + " change isFree=0 уволен", 1);
        }
        if (changed)
            SendDriverInfo(*d, false);
        if ((changed || queueLine) && d->Socket != 0)
            queueDue.insert(d->UniKey);
        // The database names another current order than the one the cache holds.
        const int a = r.activeZakaz;
        if (a != 0 && d->ActiveZakaz == 0) {
            if (ZakazRecord* z = Orders().Find(a)) {
                if (z->Driver == d->UniKey) {
                    if (!(z->isPredv && z->ZAKAZPLACE == proc::ZakazPlace::OnTimer)) {
                        d->ActiveZakaz = a;
                        d->OfferedZakaz = 0;
                        Log("JAVA: SET ACTIVE ORDER DRIVER=" + key + " OK=" + std::to_string(a), 1);
                        SendDriverZakazInfo(*d);
                    }
                } else {
                    Log("JAVA: REMOVE ORDER N3 DRIVER=" + key + " OK=" + std::to_string(a), 1);
                    sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                                                        .set("@Driver", d->UniKey)
                                                        .set("@Zakaz", 0));
                    d->ActiveZakaz = 0;
                    d->OfferedZakaz = 0;
                    SendDriverZakazInfo(*d);
                }
            }
        }
        if (d->ActiveZakaz != 0) {
            if (ZakazRecord* z = Orders().Find(d->ActiveZakaz); z && z->Driver != d->UniKey) {
                Log("JAVA: REMOVE ORDER N4 DRIVER=" + key + " OK=" + std::to_string(z->UniKey), 1);
                d->ActiveZakaz = 0;
                d->OfferedZakaz = 0;
                SendDriverZakazInfo(*d);
                SendDistributionZakazList(*d);
            }
        }
    }
    // Free states and held orders changed: whatever runs before the next share looks them
    // up again.
    DriversChanged();
    return next;
}

void OrderDistribution::FinishDriverStatus() {
    for (auto& d : p_.drivers)
        if (d.isStatusUnseen)
            d.isOnline = false;
    if (statusRun_->resort)
        SortDriverList();
    if (statusRun_->queueChanged)
        SendQueueLines();
    else if (!statusRun_->queueDue.empty())
        SendQueueLines(&statusRun_->queueDue);
    *statusRun_ = {};
    DriversChanged();
}

void OrderDistribution::ReadOrders(db::Connection& c, OrderRows& out) {
    db::Call call("P_ZakazInfo");
    call.set("@R", proc::P_ZakazInfo::Open);
    auto rs = c.open(call);
    std::vector<int> columns;
    for (rs.first(); !rs.eof(); rs.next()) out.rows.push_back(ReadOrderRow(rs, columns));
    out.complete = true;
}

int OrderDistribution::GetNewZakazFromDataBase(ZakazRecord* single) {
    if (single) {
        int rows = 0;
        ZakazRecord last;
        const bool ok = sk::Sql().RunLoader("GetNewZakazFromDataBase", "SQL: ", [&](db::Connection& c) {
            db::Call call("P_ZakazInfo");
            call.set("@R", proc::P_ZakazInfo::One).set("@UniKey", single->UniKey);
            auto rs = c.open(call);
            std::vector<int> columns;
            for (rs.first(); !rs.eof(); rs.next()) {
                last = ReadOrderRow(rs, columns);
                ++rows;
            }
        });
        if (ok && rows > 0)
            CopyOrderRecord(*single, last);
        return ok ? rows : 0;
    }
    Log("DATABASE: begin orders update from DB", 2);
    OrderRows read;
    sk::Sql().RunLoader("GetNewZakazFromDataBase", "SQL: ", [&](db::Connection& c) { ReadOrders(c, read); });
    return ApplyOrders(read);
}

int OrderDistribution::ApplyOrders(OrderRows& read) {
    ApplyOrderRows(read, 0, std::chrono::steady_clock::duration::zero());
    return FinishOrders(read);
}

std::size_t OrderDistribution::ApplyOrderRows(OrderRows& read, std::size_t next,
                                              std::chrono::steady_clock::duration budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    // Every changed order takes a distribution step, as the tick does.
    DriverIndexes::OfferPass pass(*indexes_);
    while (next < read.rows.size()) {
        ZakazRecord& r = read.rows[next++];
        if (r.ZembaKey != 0 && r.ZembaOrderState == proc::ZembaOrderState::AcceptedElsewhere) {
            Log("ZEMBA: parse order postponed OK=" + std::to_string(r.UniKey), 2);
            // The row is still there: its order is not swept as closed.
            if (ZakazRecord* cached = Orders().Find(r.UniKey))
                cached->isSeen = true;
        } else {
            ProcessZakazChange(r);
        }
        if (budget != std::chrono::steady_clock::duration::zero() &&
            std::chrono::steady_clock::now() >= until)
            break;
    }
    return next;
}

int OrderDistribution::FinishOrders(OrderRows& read) {
    BeginOrdersSweep(read);
    SweepOrders(read, 0, std::chrono::steady_clock::duration::zero());
    return EndOrdersSweep(read);
}

void OrderDistribution::BeginOrdersSweep(OrderRows& read) {
    read.gone.clear();
    OrdersList& orders = Orders();
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        // Gone from the active orders: closed, whatever lock its last row carried. Until its
        // turn in the sweep comes, whoever looks at it sees it closed.
        if (read.complete && !it->isSeen) {
            it->ZAKAZPLACE = proc::ZakazPlace::Closed;
            it->LOCKBAS = 0;
            read.gone.push_back(it->UniKey);
        }
        it->isSeen = false;
    }
}

std::size_t OrderDistribution::SweepOrders(OrderRows& read, std::size_t next,
                                           std::chrono::steady_clock::duration budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    DriverIndexes::OfferPass pass(*indexes_);
    while (next < read.gone.size()) {
        const int key = read.gone[next++];
        if (ZakazRecord* z = Orders().Find(key)) {
            // A driver's state line may have changed it since the sweep began.
            z->ZAKAZPLACE = proc::ZakazPlace::Closed;
            z->LOCKBAS = 0;
            ProcessZakazChange(*z);
            Log("ORDER: DELETE FROM CACHE OK=" + std::to_string(key), 1);
            Orders().Erase(key);
        }
        if (budget != std::chrono::steady_clock::duration::zero() &&
            std::chrono::steady_clock::now() >= until)
            break;
    }
    return next;
}

int OrderDistribution::EndOrdersSweep(const OrderRows& read) {
    const int rows = static_cast<int>(read.rows.size());
    if (!read.complete && rows == 0)
        return 0;
    Log("DATABASE: select active orders:" + std::to_string(rows) +
            " in memory:" + std::to_string(Orders().size()),
        2);
    ++ordersPasses_;
    return rows;
}

void OrderDistribution::ProcessZakazChange(ZakazRecord& R) {
    const ServerProperties& p = p_.properties;
    DriverRecord* D = DriverByKey(R.Driver);
    R.isSeen = true;
    ZakazRecord* C = Orders().Find(R.UniKey);
    const bool isNew = C == nullptr;
    // Until the first whole refresh after the start, a "new" order is one the drivers
    // held before it: nothing happened to it, and nobody is told of a change.
    const bool heldBeforeStart = isNew && ordersPasses_ == 0;
    DriverRecord* O = nullptr;
    int oldState = 0;
    const bool moveQueued = !isNew && p.JPredvZakaz && AwaitsServerPredvMove(*C, R);
    const std::string okText = " OK=" + std::to_string(R.UniKey);

    // Once per order: a closed order still seen while locked is not withdrawn again and again.
    auto closingWithdrawal = [&](ZakazRecord& z) REQUIRES_STATE_LOCK {
        if (z.isClosingTold)
            return;
        z.isClosingTold = true;
        WithdrawZakazFromDrivers(z.UniKey, 0, GetLngMessage("VOVOREZ_ORDER_CLOSED") + ": " + z.FullTrace,
                                 true, p.JAutoMsgOrderRemove, false, 0);
    };

    if (isNew) {
        C = &Orders().Append(R);
        C->isInCircle = C->isReservationConfirmed = C->isPreiAnswered = C->isChangedByServer =
            C->isReservationReminded = false;
        C->IterationStart = C->CircleStartTime = 0;
        C->IterationCount = C->RandomKey = 0;
        C->CircleNumber = 1;
        C->OfferedDrivers.Clear();
    } else {
        C->isSeen = true;
        if (R.LOCKBAS > 0) {
            Log("DATABASE: blocked by operator OK=" + std::to_string(C->UniKey), 1);
            // The row is not applied, but its lock is: the takes and offers read the lock
            // from the cache, and a lock taken after the first read must hold them off too.
            C->LOCKBAS = R.LOCKBAS;
            if (C->ZAKAZPLACE == proc::ZakazPlace::Closed)
                closingWithdrawal(*C);
            return;
        }
        O = DriverByKey(C->Driver);
        oldState = C->ZAKAZPLACE;
        if (!OrderRecordEquals(*C, R) &&
            !(C->isChangedByServer && R.ZAKAZPLACE == proc::ZakazPlace::Distribution) && !moveQueued) {
            if (&R != C)
                CopyOrderRecord(*C, R);
            if (D)
                SendDriverZakazInfo(*D);
            Log("DATABASE: ORDER UP OK=" + std::to_string(R.UniKey) + " DRIVER=" + std::to_string(R.Driver),
                1);
        }
        C->PREDV = R.PREDV;
    }
    indexes_->OrdersOfDriversChanged();
    if (D || O)
        indexes_->HeldChanged();
    C->isSeen = true;
    if (C->isChangedByServer) {
        if (!moveQueued)
            C->isChangedByServer = false;
        if (C->ZAKAZPLACE == proc::ZakazPlace::Closed)
            closingWithdrawal(*C);
        return;
    }
    if (D) {
        if (D->ActiveZakaz == 0 && C->ZAKAZPLACE != proc::ZakazPlace::Closed &&
            !(C->isPredv && C->ZAKAZPLACE == proc::ZakazPlace::OnTimer)) {
            Log("DATABASE: SET ORDER DRIVER=" + std::to_string(D->UniKey) + okText, 1);
            D->ActiveZakaz = C->UniKey;
            D->OfferedZakaz = 0;
            D->LastRefuseTime = 0;
            sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                                                .set("@Driver", D->UniKey)
                                                .set("@Zakaz", C->UniKey));
            SendDriverZakazInfo(*D);
        } else if (D->ActiveZakaz == 0 && C->ZAKAZPLACE != proc::ZakazPlace::Closed) {
            // A reserved pre-order waits for its time.
        } else if (isNew && !heldBeforeStart) {
            p_.messages.SendDriverMessage(
                D->UniKey, GetLngMessage("VOVOREZ_DRIVER_ORDER_ADD") + ": " + C->FullTrace, false, false, "");
            if (p.JGetTimeToClient && C->TIMETOCLIENT == 0 && D->Socket != 0) {
                std::string address = C->StreetFrom + (C->HouseFrom.empty() ? "" : " " + C->HouseFrom);
                SendToDriver(D->Socket,
                             AttrLine("SETT").Add("ORDER", C->UniKey).Add("ADDRESS", address).Text());
                Log("DATABASE: SETT DRIVER=" + std::to_string(D->UniKey) +
                        " ORDER=" + std::to_string(C->UniKey),
                    1);
            }
        }
    }
    ProcessZakazDistribution(*C);
    if (C->ZAKAZPLACE == proc::ZakazPlace::Closed) {
        if (D) {
            const int refusal = C->OTKAZCLIENTA;
            GetNewZakazFromDataBase(C);
            D->OfferedZakaz = 0;
            D->LastRefuseTime = 0;
            if (D->ActiveZakaz == C->UniKey) {
                D->ActiveZakaz = 0;
                D->isFree = true;
                FreeDriversChanged();
                sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                                                    .set("@Driver", D->UniKey)
                                                    .set("@Zakaz", 0));
            }
            SendDriverZakazInfo(*D);
            SendDriverPrevZakazInfo(*D);
            if (C->OTKAZCLIENTA != refusal || D->Socket == 0)
                p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_ORDER_CLOSED") + ": " + C->FullTrace, 0,
                                               D->UniKey, true, false, "");
        } else {
            closingWithdrawal(*C);
        }
    }
    if (C->ZAKAZPLACE == proc::ZakazPlace::OnTimer && C->isPredv && C->PREDV.IsSet() &&
        C->PREDV.secs <= NowSecs()) {
        if (C->Driver == 0) {
            if (p.JPredvZakaz) {
                Log("DATABASE: ORDER PREDV STATE=14 OK=" + std::to_string(C->UniKey) + " " +
                        FormatOrderDate(C->PREDV, true) + "-" + FormatOrderDate(C->PREDV_DATETIME, true) +
                        " TIMER=" + std::to_string(C->PREDV_MIN),
                    1);
                sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::SetOrderState)
                                                    .set("@ZakazPlace", proc::ZakazPlace::Distribution)
                                                    .set("@Zakaz", C->UniKey));
                C->ZAKAZPLACE = proc::ZakazPlace::Distribution;
                C->isChangedByServer = true;
            }
        } else {
            const RateRecord* T = Rules().FindRate(C->Rate);
            const bool online = D && D->Socket != 0;
            if (!C->isReservationReminded) {
                if (online) {
                    const std::string when = C->PREDV_DATETIME.IsSet()
                                                 ? FormatOrderDate(C->PREDV_DATETIME)
                                                 : " " + GetLngMessage("VOVOREZ_CHECK_WITH_OPERATOR");
                    p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_DRIVER_RESERVATION") + " " +
                                                       C->StreetFrom + " " + GetLngMessage("VOVOREZ_START") +
                                                       " " + when,
                                                   0, C->Driver, true, false, "");
                    if (T && T->isPredvWaitConfirm)
                        p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_DRIVER_RESERVATION_CONFIRM"), 0,
                                                       C->Driver, true, false, "");
                }
                C->isReservationReminded = true;
            } else if (!C->isReservationConfirmed && T && T->isPredvWaitConfirm &&
                       NowSecs() > C->PREDV.secs + T->PredvWaitConfirm) {
                if (D && D->ActiveZakaz == C->UniKey)
                    D->ActiveZakaz = 0;
                sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::ReservationLapsed)
                                                    .set("@Zakaz", C->UniKey)
                                                    .set("@Driver", C->Driver));
                C->Driver = 0;
                C->ZAKAZPLACE = 0;
            }
            // A driver whose reservation was just released is asked nothing more.
            if (!C->isPreiAnswered && C->Driver != 0 && online && T && T->isPredvWaitConfirm)
                SendToDriver(D->Socket,
                             AttrLine("PREI").Add("KEY", C->UniKey).Add("TIMER", T->PredvWaitConfirm).Text());
        }
    }
    if (C->ZAKAZPLACE != oldState) {
        if (D && O && O->UniKey == C->Driver)
            SendDriverZakazInfo(*D);
        if (!D && !O &&
            (oldState == proc::ZakazPlace::Distribution || oldState == proc::ZakazPlace::Search) &&
            C->ZAKAZPLACE != proc::ZakazPlace::Distribution && C->ZAKAZPLACE != proc::ZakazPlace::Search)
            WithdrawZakazFromDrivers(C->UniKey, 0, GetLngMessage("VOVOREZ_DRIVER_ORDER_REMOVED"), false,
                                     p.JAutoMsgOrderRemoved, false, 0);
    }
    if (O) {
        if (C->Driver == 0) {
            p_.messages.QueueDriverMessage(GetLngMessage("VOVOREZ_ORDER_REMOVED") + ": " + C->FullTrace, 0,
                                           O->UniKey, true, false, "");
            if (O->ActiveZakaz == C->UniKey) {
                Log("DATABASE: REMOVE OREDER N1 DRIVER=" + std::to_string(O->UniKey) + okText, 1);
                O->ActiveZakaz = O->OfferedZakaz = 0;
                O->LastRefuseTime = 0;
                SendDriverZakazInfo(*O);
                SendDistributionZakazList(*O);
            }
        } else if (C->Driver != O->UniKey) {
            if (D) {
                C->isInCircle = C->isReservationConfirmed = C->isPreiAnswered = false;
                C->IterationStart = 0;
                if (D->ActiveZakaz == 0) {
                    D->ActiveZakaz = C->UniKey;
                    SendDriverZakazInfo(*D);
                    Log("DATABASE: CHANGE ORDER DRIVER=" + std::to_string(D->UniKey) + okText, 1);
                } else {
                    p_.messages.QueueDriverMessage(
                        GetLngMessage("VOVOREZ_DRIVER_ORDER_APPOINTED") + ": " + C->StreetFrom, 0, D->UniKey,
                        true, false, "");
                    if (p.JGetTimeToClient && C->TIMETOCLIENT == 0 && D->Socket != 0) {
                        std::string address =
                            C->StreetFrom + (C->HouseFrom.empty() ? "" : " " + C->HouseFrom);
                        SendToDriver(D->Socket,
                                     AttrLine("SETT").Add("ORDER", C->UniKey).Add("ADDRESS", address).Text());
                        Log("DATABASE: SETT DRIVER=" + std::to_string(D->UniKey) + okText, 1);
                    }
                }
            }
            WithdrawZakazFromDrivers(
                C->UniKey, C->Driver,
                GetLngMessage("VOVOREZ_DRIVER_ORDER_GIVEN_TO_ANOTHER") + ": " + C->StreetFrom, true, true,
                false, 0);
            if (O->ActiveZakaz == C->UniKey) {
                Log("DATABASE: REMOVE ORDER N0 DRIVER=" + std::to_string(O->UniKey) + okText, 1);
                O->ActiveZakaz = O->OfferedZakaz = 0;
                O->LastRefuseTime = 0;
                SendDriverZakazInfo(*O);
            }
        }
    } else if (C->Driver != 0 && C->ZAKAZPLACE != proc::ZakazPlace::Closed && D && !heldBeforeStart) {
        WithdrawZakazFromDrivers(C->UniKey, C->Driver, GetLngMessage("VOVOREZ_DRIVER_ORDER_GIVEN_TO_ANOTHER"),
                                 true, true, false, 0);
    }
}

bool OrderDistribution::GetZakazPlaceFromDatabase() {
    Log("DATABASE: orders states update progress...", 2);
    return sk::Sql().RunLoader("GetZakazPlaceFromDatabase", "SQL: ", [&](db::Connection& c) {
        auto rs = c.query(
            "SELECT ZP.*, WS.WebStateName FROM ZAKAZ_PLACE ZP LEFT JOIN WebState WS ON WS.UniKey = "
            "ZP.OrderWEBState");
        places_.clear();
        for (rs.first(); !rs.eof(); rs.next()) {
            if (rs.value("ZPLACE").isNull())
                continue;  // a state without a code cannot be looked up
            ZakazPlaceRecord r;
            r.ZPLACE = rs.value("ZPLACE").asInt32();
            r.PLACE_NAME = rs.value("PLACE_NAME").asText();
            r.ShowPrice = rs.value("ShowPrice").isNull() ? true : rs.value("ShowPrice").asBool();
            r.TimerType = rs.value("TimerType").asInt32();
            r.isTaximeterEnabled =
                rs.value("isTaximeterEnabled").isNull() ? true : rs.value("isTaximeterEnabled").asBool();
            r.isGetGPSAddressFrom = rs.value("isGetGPSAddressFrom").asBool();
            r.isOfflineEnabled = rs.value("isOfflineEnabled").asBool();
            r.PredvInterval = rs.value("PredvInterval").asInt32();
            r.OrderWEBState = rs.value("OrderWEBState").asInt32();
            r.WebStateName = rs.value("WebStateName").asText();
            places_.push_back(std::move(r));
        }
    });
}

}  // namespace mobgate
