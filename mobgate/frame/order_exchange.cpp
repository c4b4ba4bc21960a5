// The clients of the order exchange and what the drivers' server does with it: the commands
// queued in ZembaCommand, a driver's take of an order that is on the exchange and the
// answers to it. Main worker thread only.
#include "mobgate/frame/order_exchange.h"

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/ZembaOrderState.h"
#include "mobgate/cache/drivers.h"
#include "mobgate/cache/orders.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace mobgate {

namespace db = dorvik::db;

namespace {

// Names the queued row by its order, command and exchange, not by the row's own UniKey, so all
// three must be the values the row was read with.
db::Call CommandDone(int orderId, int command, int exchange) {
    return std::move(db::Call("P_Zemba")
                         .set("@R", proc::P_Zemba::CommandDone)
                         .set("@OrderId", orderId)
                         .set("@Command", command)
                         .set("@ZembaExchange", exchange));
}

// Two keys travel here: @OrderId carries the exchange's key (ZembaKey) and @UniKey the key of our
// own order, an empty value when no cached order matches. Callers pass command 0 when the exchange
// refused the take and 1 when it did not answer in time.
db::Call AcceptFailedCall(int zembaKey, int command, const db::Value& order, int exchange) {
    return std::move(db::Call("P_Zemba")
                         .set("@R", proc::P_Zemba::AcceptFailed)
                         .set("@ZembaOrderState", proc::ZembaOrderState::Lost)
                         .set("@OrderId", zembaKey)
                         .set("@Command", command)
                         .set("@UniKey", order)
                         .set("@ZembaExchange", exchange));
}

// Reads the current row only; the caller moves the recordset on. It touches no member of
// OrderExchange, so it can run while the rows are still being loaded, before the state lock is
// needed.
ZembaExchangeSettings ReadSettings(const db::Recordset& rs) {
    ZembaExchangeSettings s;
    auto i = [&](const char* c) { return static_cast<int>(rs[c].asInt()); };
    s.UEKey = i("UEKey");
    s.UEProvider = i("UEProvider");
    s.isEnabled = rs["isEnabled"].asBool();
    s.isLockOwnOrders = rs["isLockOwnOrders"].asBool();
    s.isLockForeignOrders = rs["isLockForeignOrders"].asBool();
    s.toSend = rs["toSend"].asBool();
    s.ServerPort = i("ServerPort");
    s.ForeignOrderSrc = i("ForeignOrderSrc");
    s.OrderPastUpdateTime = i("OrderPastUpdateTime");
    s.ForeignLpSrc = i("ForeignLpSrc");
    s.RequestOrderTimeOut = i("RequestOrderTimeOut");
    s.ForeignReturnET = i("ForeignReturnET");
    s.ForeignReturnOS = i("ForeignReturnOS");
    s.ForeignRejectET = i("ForeignRejectET");
    s.ForeignTimeOutET = i("ForeignTimeOutET");
    s.ServerAddress = rs["ServerAddress"].asText();
    s.UserName = rs["UserName"].asText();
    s.UserPassword = rs["UserPassword"].asText();
    // Only a null gets the default of 120; a stored 0 stays 0.
    s.TimeToLiveSec = rs["TimeToLiveSec"].isNull() ? 120 : i("TimeToLiveSec");
    return s;
}

}  // namespace

// The events are handed to a client when ApplyClients creates it, so they must be set before the
// first list is applied: a client that exists already is not told of a later change.
void OrderExchange::SetEvents(dorvik::sys::Event* shutdown, dorvik::sys::Event* data) {
    shutdown_ = shutdown;
    data_ = data;
}

// Searches the active clients only, so a retired one is not found even while its thread is still
// ending. The pointer is borrowed: clients_ keeps the ownership, and callers must be ready for
// null.
TZembaClientKelvor* OrderExchange::Find(int ueKey) const {
    for (auto& c : clients_)
        if (c->Settings.UEKey == ueKey)
            return c.get();
    return nullptr;
}

// A client leaves the list at once; it is destroyed once its thread has ended, so the main
// worker thread never waits for a connection to close.
void OrderExchange::Retire(std::size_t index) {
    // Ownership is moved out before the erase, which would otherwise destroy the client while its
    // thread may still run. The erase shifts the later clients down by one, so a caller's index no
    // longer names the same client afterwards.
    std::unique_ptr<TZembaClientKelvor> c = std::move(clients_[index]);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
    c->RequestStop();
    retired_.push_back(std::move(c));
}

// Destroys the retired clients whose threads have ended and leaves the others for a later call. It
// doesn't wait, so it can be called on each reload and each round of results.
void OrderExchange::Reap() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->ThreadEnded()) {
            // What the stopped connection received last is still applied.
            (*it)->ProcessResults();
            // The erase destroys the client and gives the next position; advancing as well would
            // skip one.
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void OrderExchange::StopClients() {
    // Each client is asked to stop before the first is waited for, so the threads wind down side
    // by side and the waits don't add up one after another.
    for (auto& c : clients_) c->RequestStop();
    for (auto& c : retired_) c->RequestStop();
    for (auto& c : clients_) c->StopThread();
    for (auto& c : retired_) c->StopThread();
    // A thread that overran its 20 s keeps its client: it is given up, never freed under it.
    for (auto& c : clients_)
        if (!c->ThreadEnded())
            (void)c.release();
    for (auto& c : retired_)
        if (!c->ThreadEnded())
            (void)c.release();
    // The released entries are null by now, so clearing destroys just the clients whose threads
    // have ended.
    clients_.clear();
    retired_.clear();
}

// Splits the reload in two: the first function only fills rows from the database, the second
// applies them and needs the state lock. The step keeps a pointer to this object, which must
// therefore outlive it.
ReloadStep OrderExchange::UpdateClientsStep() {
    Reap();
    return MakeReloadStep<std::vector<ZembaExchangeSettings>>(
        "ZembaUpdateBaseList", "SQL: ZembaUpdateBaseList error ",
        [](db::Connection& c, std::vector<ZembaExchangeSettings>& rows) {
            db::Recordset rs = c.query("SELECT * FROM ZembaExchange");
            for (; !rs.eof(); rs.next()) rows.push_back(ReadSettings(rs));
        },
        [this](std::vector<ZembaExchangeSettings>& rows) REQUIRES_STATE_LOCK { ApplyClients(rows); });
}

bool OrderExchange::UpdateClients() {
    return RunReloadStep(UpdateClientsStep());
}

// Brings the running clients in line with the table: an enabled row creates or updates its client,
// a disabled or vanished one retires it. The final pass over the clients runs from the last to the
// first, because Retire erases from the list being walked.
void OrderExchange::ApplyClients(const std::vector<ZembaExchangeSettings>& rows) {
    int counted = 0;
    std::vector<int> seen;
    for (const ZembaExchangeSettings& row : rows) {
        // Noted before the isEnabled test, so that seen holds every row of the table and the last
        // pass retires only clients whose row is gone.
        seen.push_back(row.UEKey);
        TZembaClientKelvor* client = Find(row.UEKey);
        if (!row.isEnabled) {
            for (std::size_t i = 0; i < clients_.size(); ++i)
                if (clients_[i]->Settings.UEKey == row.UEKey) {
                    // The loop must end here, as Retire has changed the list it walks; the client
                    // pointer found above is not used again for this row.
                    Retire(i);
                    break;
                }
            continue;
        }
        // The provider is checked only when a client would have to be created; one that runs
        // already takes the new settings whatever its provider.
        if (!client && row.UEProvider != 1 && row.UEProvider != 2)
            continue;
        const bool created = client == nullptr;
        if (created) {
            clients_.push_back(std::make_unique<TZembaClientKelvor>(*this));
            client = clients_.back().get();
            client->SetEvents(shutdown_, data_);
        }
        // The settings are in place before StartThread, so a new thread never starts with an empty
        // address or login.
        client->Settings = row;
        if (created) {
            client->InfoRequested = false;
            client->StartThread();
        }
        // Counts enabled rows that have a client. With three rows, one disabled and one new with
        // provider 3, the log shows 1.
        ++counted;
    }
    // A deleted row stops its client as a switched-off one does.
    for (std::size_t i = clients_.size(); i-- > 0;)
        if (std::find(seen.begin(), seen.end(), clients_[i]->Settings.UEKey) == seen.end())
            Retire(i);
    sk::WriteLog("SQL: Zemba exchange list:" + std::to_string(counted), 1);
}

void OrderExchange::RequestOrdersInfo() {
    // Leaves before InfoRequested is set, so with an empty order cache the request is put off
    // rather than counted as made.
    if (clients_.empty() || host_.ExchangeOrders().empty())
        return;
    for (auto& c : clients_) {
        // A client that is not connected keeps its flag down and is asked on a later call.
        if (c->InfoRequested || !c->IsConnected())
            continue;
        for (ZakazRecord& z : host_.ExchangeOrders())
            if (z.ZembaKey != 0 && z.ZembaExchange == c->Settings.UEKey)
                c->GetOrderPartialInfo(z.ZembaKey);
        // Set even when no order belonged to this exchange, so the cache is not walked for the
        // same client on each call.
        c->InfoRequested = true;
    }
}

// Reads the whole queue first and then carries it out in UniKey order. A row passed over with no
// CommandDone is not reported as finished, which is how a command waits for its connection.
// Returns how many commands were handled, 0 when there are no clients or the read failed.
int OrderExchange::RunQueuedCommands() {
    if (clients_.empty())
        return 0;
    struct Row {
        int OrderId, Command, ZembaExchange, StatusId, ToCarMin;
        std::optional<db::DateTime> DateCreate;
        float Price;
        std::string VarChar1, VarChar2;
    };
    std::vector<Row> rows;
    const bool ok = sk::Sql().RunLoader(
        "ADOGetNewZembaCommandFromDataBase", "SQL: ZembaCommand error ", [&](db::Connection& c) {
            db::Recordset rs = c.query("SELECT * FROM ZembaCommand ORDER BY UniKey");
            for (; !rs.eof(); rs.next())
                rows.push_back(
                    {static_cast<int>(rs["OrderId"].asInt()), static_cast<int>(rs["Command"].asInt()),
                     static_cast<int>(rs["ZembaExchange"].asInt()), static_cast<int>(rs["StatusId"].asInt()),
                     static_cast<int>(rs["ToCarMin"].asInt()), rs["DateCreate"].asOptionalDateTime(),
                     static_cast<float>(rs["Price"].asDouble()), rs["VarChar1"].asText(),
                     rs["VarChar2"].asText()});
        });
    if (!ok)
        return 0;
    const std::int64_t now = db::Now().secs;
    int count = 0;
    for (const Row& r : rows) {
        const std::int64_t created =
            r.DateCreate ? r.DateCreate->secs : std::numeric_limits<std::int64_t>::min();
        if (r.DateCreate && created - now > 180) {
            sk::Sql().SendCommandToDataBase(CommandDone(r.OrderId, r.Command, r.ZembaExchange));
            continue;
        }
        TZembaClientKelvor* client = Find(r.ZembaExchange);
        if (!client) {
            sk::WriteLog("ERROR: not exists ZembaExchange=" + std::to_string(r.ZembaExchange), 0);
            continue;
        }
        // No CommandDone is sent here: the command waits until the exchange is connected again.
        if (!client->IsConnected())
            continue;
        switch (r.Command) {
            case 0:
                // AcceptOrder sends its own CommandDone, so this case, unlike the others, sends
                // none.
                AcceptOrder(r.OrderId, r.ZembaExchange);
                break;
            case 1:
                client->ReturnOrder(r.OrderId);
                sk::Sql().SendCommandToDataBase(CommandDone(r.OrderId, 1, r.ZembaExchange));
                break;
            case 2:
                client->SetOrderStatus(r.OrderId, r.StatusId, r.Price);
                sk::Sql().SendCommandToDataBase(CommandDone(r.OrderId, 2, r.ZembaExchange));
                break;
            case 3:
                client->AddCarDescription(r.OrderId, r.VarChar1, r.VarChar2, r.StatusId, r.ToCarMin);
                sk::Sql().SendCommandToDataBase(CommandDone(r.OrderId, 3, r.ZembaExchange));
                break;
            case 4:
                sk::WriteLog("SQL: return order Key=" + std::to_string(r.OrderId), 1);
                client->ForceReturnOrder(r.OrderId);
                sk::Sql().SendCommandToDataBase(CommandDone(r.OrderId, 4, r.ZembaExchange));
                break;
            case 5: {
                const std::string key = std::to_string(r.OrderId);
                ZakazRecord* z = host_.ExchangeOrders().Find(r.OrderId);
                // A partner must not take an order an operator has open: it goes out once
                // he lets it go.
                if (z && z->LOCKBAS > 0)
                    continue;
                // A missing order or one that has a driver is logged and still reported done
                // below: trying again is not wanted, unlike for the locked order above.
                if (!z) {
                    sk::WriteLog("ZEMBA: error NOT FOUND send order to Zemba Key=" + key, 1);
                } else if (z->Driver != 0) {
                    sk::WriteLog("ZEMBA: error DRIVER EXISTS send order to Zemba Key=" + key, 1);
                } else {
                    sk::WriteLog("ZEMBA: send order to Zemba Key=" + key, 1);
                    client->InsertOrder(*z);
                }
                sk::Sql().SendCommandToDataBase(CommandDone(r.OrderId, 5, r.ZembaExchange));
                break;
            }
            default:
                break;
        }
        ++count;
    }
    sk::WriteLog("SQL: Zemba select command list:" + std::to_string(count), 1);
    return count;
}

// A cached order goes through AcceptOrReturn, which looks at its state and owner; for one not in
// the cache the id is passed to the exchange as it stands. Either way the command is reported
// done, whatever AcceptOrReturn returned.
void OrderExchange::AcceptOrder(int orderId, int exchange) {
    TZembaClientKelvor* client = Find(exchange);
    if (!client) {
        sk::WriteLog("ZEMBA: not exists ZembaExchange=" + std::to_string(exchange), 0);
        return;
    }
    if (ZakazRecord* z = host_.ExchangeOrders().Find(orderId)) {
        AcceptOrReturn(*z);
    } else {
        client->AcceptOrder(orderId);
        sk::WriteLog("DRIVER=GETZakaz ZEMBA Accept:" + std::to_string(orderId), 1);
    }
    sk::Sql().SendCommandToDataBase(CommandDone(orderId, 0, exchange));
}

// True means the driver's take can be completed now: the order is not on an exchange, or it is a
// foreign one already accepted. An order on sale gives false, since the request sent here is
// answered later, through GiveToDriver, Detach or AcceptFailed.
bool OrderExchange::AcceptOrReturn(ZakazRecord& z) {
    if (z.ZembaKey == 0)
        return true;
    const bool result = z.ZembaOrderState == proc::ZembaOrderState::Accepted && !z.isOwn;
    TZembaClientKelvor* client = Find(z.ZembaExchange);
    if (client && z.ZembaOrderState == proc::ZembaOrderState::OnSale) {
        // Starts the wait that DropUnansweredTakes measures; a value of 0 means that no answer is
        // awaited.
        z.ZembaRequestTime = NowSecs();
        if (z.isOwn) {
            client->ReturnOrder(z.ZembaKey);
            sk::WriteLog("ZEMBA: return own order OK=" + std::to_string(z.UniKey), 1);
        } else {
            client->AcceptOrder(z.ZembaKey);
            sk::WriteLog("ZEMBA: accept foreign order OK=" + std::to_string(z.UniKey), 1);
        }
    }
    return result;
}

// A take the exchange would neither confirm nor let us record (an own order a partner has
// accepted, or an order whose connection is gone) is refused to the driver rather than
// left half made.
bool OrderExchange::TakeAllowed(const ZakazRecord& z) const {
    if (z.ZembaKey == 0)
        return true;
    // An accepted foreign order needs no connection any more, while one on sale does, because
    // AcceptOrReturn must still send the request. Any other state is refused.
    if (z.ZembaOrderState == proc::ZembaOrderState::Accepted)
        return !z.isOwn;
    return z.ZembaOrderState == proc::ZembaOrderState::OnSale && Find(z.ZembaExchange) != nullptr;
}

bool OrderExchange::LocksOwnOrders(int exchange) const {
    for (const auto& c : clients_)
        if (c->Settings.UEKey == exchange)
            return c->Settings.isLockOwnOrders;
    // An exchange without an active client counts as locking.
    return true;
}

// Completes a take once the exchange has agreed. Both key and exchange must match, since a key is
// only meaningful within its own exchange. The database commands and the journal entry go out
// before the driver is told.
void OrderExchange::GiveToDriver(int zembaKey, int exchange) {
    for (ZakazRecord& z : host_.ExchangeOrders()) {
        if (z.ZembaKey != zembaKey || z.ZembaExchange != exchange)
            continue;
        // Cleared before the driver is checked, so the wait ends even when nobody holds the order
        // now; otherwise DropUnansweredTakes would withdraw it later.
        z.ZembaRequestTime = 0;
        if (z.Driver == 0)
            return;
        sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::TakeOrder)
                                            .set("@GeoRegion", z.GeoRegion)
                                            .set("@Zone", z.ZoneFrom)
                                            .set("@Driver", z.Driver)
                                            .set("@Zakaz", z.UniKey));
        host_.ExchangeJournal(proc::P_Drivers_Actions::OfferAccepted, z.Driver, z.UniKey);
        sk::Sql().SendCommandToDataBase(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                                            .set("@Driver", z.Driver)
                                            .set("@Zakaz", z.UniKey));
        sk::WriteLog(
            "ZEMBA: Set Order To DRIVER=" + std::to_string(z.Driver) + " OK=" + std::to_string(z.UniKey), 1);
        host_.ExchangeTellDriver(z.Driver);
        return;
    }
}

// Ends the wait and frees the driver, but sends nothing to the database itself; AcceptFailed adds
// that. An unknown order is passed over silently.
void OrderExchange::Detach(int zembaKey, int exchange) {
    for (ZakazRecord& z : host_.ExchangeOrders()) {
        if (z.ZembaKey != zembaKey || z.ZembaExchange != exchange)
            continue;
        z.ZembaRequestTime = 0;
        host_.ExchangeReleaseDriver(z);
        return;
    }
}

void OrderExchange::AcceptFailed(int zembaKey, int exchange) {
    sk::WriteLog("ZEMBA: server return accept error  ZembaKey=" + std::to_string(zembaKey), 1);
    for (ZakazRecord& z : host_.ExchangeOrders()) {
        if (z.ZembaKey != zembaKey || z.ZembaExchange != exchange)
            continue;
        Detach(zembaKey, exchange);
        sk::Sql().SendCommandToDataBase(AcceptFailedCall(zembaKey, 0, db::Value(z.UniKey), z.ZembaExchange));
        return;
    }
    // The order is not in the cache, but the refusal is still recorded under the exchange's key,
    // with no order key of ours.
    sk::Sql().SendCommandToDataBase(AcceptFailedCall(zembaKey, 0, db::Value(), exchange));
}

void OrderExchange::DropUnansweredTakes() {
    // Without a client no take waits for an answer: the cache is not walked for none.
    if (clients_.empty())
        return;
    const std::int64_t now = NowSecs();
    for (ZakazRecord& z : host_.ExchangeOrders()) {
        if (z.ZembaRequestTime == 0)
            continue;
        TZembaClientKelvor* client = Find(z.ZembaExchange);
        if (!client)
            continue;
        // Both sides are in seconds. With a RequestOrderTimeOut of 30, a take requested at 1000 is
        // kept at 1029 and dropped at 1030.
        if (now - z.ZembaRequestTime < client->Settings.RequestOrderTimeOut)
            continue;
        host_.ExchangeWithdraw(z.UniKey, host_.ExchangeText("VOVOREZ_DRIVER_ORDER_REMOVED"), false);
        sk::Sql().SendCommandToDataBase(
            AcceptFailedCall(z.ZembaKey, 1, db::Value(z.UniKey), z.ZembaExchange));
        z.ZAKAZPLACE = proc::ZakazPlace::Closed;
        // Without this the next pass would withdraw the same order and report it again.
        z.ZembaRequestTime = 0;
    }
}

void OrderExchange::ProcessResults() {
    // Reset comes before the results are taken: one that arrives meanwhile sets the event again
    // and causes another wake. Resetting afterwards could wipe out that signal and leave the
    // result lying.
    if (data_)
        data_->Reset();
    for (auto& c : clients_) c->ProcessResults();
    Reap();
}

// Offers the order to one exchange only, the first in the list that is enabled, set to send and
// connected. When none fits, nothing is sent and nothing is kept for later.
void OrderExchange::Publish(const ZakazRecord& z) {
    for (auto& c : clients_) {
        if (!c->Settings.toSend || !c->Settings.isEnabled || !c->IsConnected())
            continue;
        c->InsertOrder(z);
        sk::WriteLog("ZEMBA: circle End - send order to Zemba OK=" + std::to_string(z.UniKey), 1);
        return;
    }
}

}  // namespace mobgate
