// The drivers' server's side of the order exchange: one client per enabled connection row,
// the commands queued in ZembaCommand, the driver's take of an order that is on the
// exchange and the answers to it. Main worker thread only.
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Zemba.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/ZembaOrderState.h"
#include "mobgate/exchange/client.h"
#include "mobgate/frame/server.h"
#include "platform/db/call.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace mobgate {

namespace db = dorvik::db;

namespace {

// Names the handled ZembaCommand row by order, command number and exchange, not by the row's own
// UniKey, so the three values must be passed just as they were read.
db::Call CommandDone(int orderId, int command, int exchange) {
    return std::move(db::Call("P_Zemba")
                         .set("@R", proc::P_Zemba::CommandDone)
                         .set("@OrderId", orderId)
                         .set("@Command", command)
                         .set("@ZembaExchange", exchange));
}

// Here @OrderId carries the exchange's key and @UniKey ours. The latter is a db::Value so that a
// caller can pass an empty one when the order is not in the cache. ExchangeAcceptError sends
// command 0, the timeout in ExchangeRemoveZakaz sends 1.
db::Call AcceptFailed(int zembaKey, int command, const db::Value& order, int exchange) {
    return std::move(db::Call("P_Zemba")
                         .set("@R", proc::P_Zemba::AcceptFailed)
                         .set("@ZembaOrderState", proc::ZembaOrderState::Lost)
                         .set("@OrderId", zembaKey)
                         .set("@Command", command)
                         .set("@UniKey", order)
                         .set("@ZembaExchange", exchange));
}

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
    // Only NULL gets the default of 120; a stored 0 is kept as 0.
    s.TimeToLiveSec = rs["TimeToLiveSec"].isNull() ? 120 : i("TimeToLiveSec");
    return s;
}

}  // namespace

// The list keeps ownership, so the pointer is good only until the client is retired and reaped.
// Retired clients are not searched: from that moment their exchange counts as having no client.
TZembaClientKelvor* k_mobgate::FindZembaClient(int ueKey) {
    for (auto& c : ZembaClientList)
        if (c->Settings.UEKey == ueKey)
            return c.get();
    return nullptr;
}

// A client leaves the list at once; it is destroyed once its thread has ended, so the main
// worker thread never waits for a connection to close.
void k_mobgate::RetireZembaClient(std::size_t index) {
    // Moved out of its slot first, so that the erase destroys an empty pointer and not a client
    // whose thread still runs. The erase shifts the later clients down by one; a caller that loops
    // over the list must stop after one removal or walk from the end.
    std::unique_ptr<TZembaClientKelvor> c = std::move(ZembaClientList[index]);
    ZembaClientList.erase(ZembaClientList.begin() + static_cast<std::ptrdiff_t>(index));
    c->RequestStop();
    retiredZembaClients_.push_back(std::move(c));
}

void k_mobgate::ReapZembaClients() {
    for (auto it = retiredZembaClients_.begin(); it != retiredZembaClients_.end();) {
        // A client whose thread still runs is left for the next call. Reaping happens on each
        // settings load and after each round of results, so nothing has to wait here.
        if ((*it)->ThreadEnded()) {
            // What the stopped connection received last is still applied.
            (*it)->ProcessResults();
            it = retiredZembaClients_.erase(it);
        } else {
            ++it;
        }
    }
}

void k_mobgate::StopZembaClients() {
    // All are asked to stop before the first is waited for, so the connections close side by side
    // and their waits overlap instead of adding up.
    for (auto& c : ZembaClientList) c->RequestStop();
    for (auto& c : retiredZembaClients_) c->RequestStop();
    for (auto& c : ZembaClientList) c->StopThread();
    for (auto& c : retiredZembaClients_) c->StopThread();
    // A thread that overran its 20 s keeps its client: it is given up, never freed under it.
    for (auto& c : ZembaClientList)
        if (!c->ThreadEnded())
            (void)c.release();
    for (auto& c : retiredZembaClients_)
        if (!c->ThreadEnded())
            (void)c.release();
    // Clients given up above are null pointers by now; the clear destroys only those whose thread
    // has ended.
    ZembaClientList.clear();
    retiredZembaClients_.clear();
}

// Brings the running clients in line with the ZembaExchange table: starts one for a new enabled
// row, hands new settings to a running one, retires those whose row is switched off or gone.
bool k_mobgate::ZembaUpdateBaseList() {
    ReapZembaClients();
    std::vector<ZembaExchangeSettings> rows;
    const bool ok =
        sk::Sql().RunLoader("ZembaUpdateBaseList", "SQL: ZembaUpdateBaseList error ", [&](db::Connection& c) {
            db::Recordset rs = c.query("SELECT * FROM ZembaExchange");
            for (; !rs.eof(); rs.next()) rows.push_back(ReadSettings(rs));
        });
    // A failed read must not look like an empty table, which would retire every client below; the
    // clients run on with the settings they have.
    if (!ok)
        return false;
    int counted = 0;
    std::vector<int> seen;
    for (const ZembaExchangeSettings& row : rows) {
        // Noted before the checks that skip a row, so that the sweep at the end retires only
        // clients whose row is really gone.
        seen.push_back(row.UEKey);
        TZembaClientKelvor* client = FindZembaClient(row.UEKey);
        if (!row.isEnabled) {
            for (std::size_t i = 0; i < ZembaClientList.size(); ++i)
                if (ZembaClientList[i]->Settings.UEKey == row.UEKey) {
                    RetireZembaClient(i);
                    break;
                }
            continue;
        }
        // The provider is checked only when a client would be created. With UEProvider 3 and no
        // client the row is skipped, while a client already running under that UEKey goes on and
        // takes the new settings.
        if (!client && row.UEProvider != 1 && row.UEProvider != 2)
            continue;
        const bool created = client == nullptr;
        if (created) {
            ZembaClientList.push_back(std::make_unique<TZembaClientKelvor>(*this));
            // The raw pointer stays good when the vector grows, since the client itself lives on
            // the heap.
            client = ZembaClientList.back().get();
            client->SetEvents(shutdown_, zembaData_);
        }
        // Set before StartThread, so a new client's thread never starts with empty settings. A
        // running client takes them without a restart.
        client->Settings = row;
        if (created) {
            client->InfoRequested = false;
            client->StartThread();
        }
        ++counted;
    }
    // A deleted row stops its client as a switched-off one does.
    for (std::size_t i = ZembaClientList.size(); i-- > 0;)
        if (std::find(seen.begin(), seen.end(), ZembaClientList[i]->Settings.UEKey) == seen.end())
            RetireZembaClient(i);
    // Counts the enabled rows that have a client, new or already running; retired clients are not
    // in the number.
    Log("SQL: Zemba exchange list:" + std::to_string(counted), 1);
    return true;
}

// Asks each connection once for the present state of the cached orders it carries. InfoRequested
// keeps repeated calls from asking again.
void k_mobgate::ExchangeRequestZakazInfo() {
    // Without orders no client is marked as asked, so the request is still made when the cache has
    // filled.
    if (ZembaClientList.empty() || Orders.empty())
        return;
    for (auto& c : ZembaClientList) {
        // A client that is not connected keeps its flag unset and gets its turn on a later call.
        if (c->InfoRequested || !c->IsConnected())
            continue;
        for (ZakazRecord& z : Orders)
            if (z.ZembaKey != 0 && z.ZembaExchange == c->Settings.UEKey)
                c->GetOrderPartialInfo(z.ZembaKey);
        // Set even when none of the orders belongs to this exchange; orders cached later are not
        // asked about here while the flag stands.
        c->InfoRequested = true;
    }
}

// Reads the queued commands in UniKey order and hands each to the client of its exchange. Rows
// that cannot be carried out yet are passed over without CommandDone and so stay for a later call.
// Returns the number of rows that got through the switch, or 0 when there are no clients or the
// read failed.
int k_mobgate::ADOGetNewZembaCommandFromDataBase() {
    if (ZembaClientList.empty())
        return 0;
    struct Row {
        int OrderId, Command, ZembaExchange, StatusId, ToCarMin;
        std::optional<db::DateTime> DateCreate;
        float Price;
        std::string VarChar1, VarChar2;
    };
    // The rows are copied out first, so the commands are carried out after the loader has finished
    // with its connection.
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
            SendCommand(CommandDone(r.OrderId, r.Command, r.ZembaExchange));
            continue;
        }
        TZembaClientKelvor* client = FindZembaClient(r.ZembaExchange);
        if (!client) {
            Log("ERROR: not exists ZembaExchange=" + std::to_string(r.ZembaExchange), 0);
            continue;
        }
        // Not reported as done: the command waits for the connection to come back.
        if (!client->IsConnected())
            continue;
        switch (r.Command) {
            case 0:
                // ExchangeAcceptZakaz reports command 0 as done itself, so there is no CommandDone
                // here; a second one would repeat the report.
                ExchangeAcceptZakaz(r.OrderId, r.ZembaExchange);
                break;
            case 1:
                client->ReturnOrder(r.OrderId);
                // Done means handed to the client, not confirmed by the exchange. The exchange's
                // answer arrives later as a result and is handled in CommandAnswer. The same holds
                // for the commands below.
                SendCommand(CommandDone(r.OrderId, 1, r.ZembaExchange));
                break;
            case 2:
                client->SetOrderStatus(r.OrderId, r.StatusId, r.Price);
                SendCommand(CommandDone(r.OrderId, 2, r.ZembaExchange));
                break;
            case 3:
                client->AddCarDescription(r.OrderId, r.VarChar1, r.VarChar2, r.StatusId, r.ToCarMin);
                SendCommand(CommandDone(r.OrderId, 3, r.ZembaExchange));
                break;
            case 4:
                Log("SQL: return order Key=" + std::to_string(r.OrderId), 1);
                client->ForceReturnOrder(r.OrderId);
                SendCommand(CommandDone(r.OrderId, 4, r.ZembaExchange));
                break;
            case 5: {
                const std::string key = std::to_string(r.OrderId);
                // For this command OrderId is our own key, as the order is not yet on the
                // exchange; the commands above pass it to the exchange unchanged.
                ZakazRecord* z = Orders.Find(r.OrderId);
                // A partner must not take an order an operator has open: it goes out once
                // he lets it go.
                if (z && z->LOCKBAS > 0)
                    continue;
                // An order that is missing or already has a driver is logged and still reported as
                // done below, so the same error does not come back with every read.
                if (!z) {
                    Log("ZEMBA: error NOT FOUND send order to Zemba Key=" + key, 1);
                } else if (z->Driver != 0) {
                    Log("ZEMBA: error DRIVER EXISTS send order to Zemba Key=" + key, 1);
                } else {
                    Log("ZEMBA: send order to Zemba Key=" + key, 1);
                    client->InsertOrder(*z);
                }
                SendCommand(CommandDone(r.OrderId, 5, r.ZembaExchange));
                break;
            }
            default:
                break;
        }
        ++count;
    }
    Log("SQL: Zemba select command list:" + std::to_string(count), 1);
    return count;
}

// The id is looked up as our own key first. A cached order goes through ExchangeAcceptOrReturn,
// which heeds its state and owner; an id not in the cache is sent to the exchange as it stands.
void k_mobgate::ExchangeAcceptZakaz(int orderId, int exchange) {
    TZembaClientKelvor* client = FindZembaClient(exchange);
    if (!client) {
        Log("ZEMBA: not exists ZembaExchange=" + std::to_string(exchange), 0);
        return;
    }
    if (ZakazRecord* z = Orders.Find(orderId)) {
        ExchangeAcceptOrReturn(*z);
    } else {
        client->AcceptOrder(orderId);
        Log("DRIVER=GETZakaz ZEMBA Accept:" + std::to_string(orderId), 1);
    }
    // Reported on both paths, also when the order's state meant that nothing was sent. Only a
    // missing client returns earlier and leaves the command unreported.
    SendCommand(CommandDone(orderId, 0, exchange));
}

// True means the take needs no answer from the exchange: the order is not on it, or is a partner's
// that we have already accepted. For an order on sale the request goes out here and the result is
// false, as the driver gets the order only once the answer comes.
bool k_mobgate::ExchangeAcceptOrReturn(ZakazRecord& z) {
    if (z.ZembaKey == 0)
        return true;
    // Taken before the request is sent; the request does not change it, because an order on sale
    // is not in the Accepted state.
    const bool result = z.ZembaOrderState == proc::ZembaOrderState::Accepted && !z.isOwn;
    TZembaClientKelvor* client = FindZembaClient(z.ZembaExchange);
    if (client && z.ZembaOrderState == proc::ZembaOrderState::OnSale) {
        // Starts the wait that ExchangeRemoveZakaz ends after RequestOrderTimeOut seconds. Giving
        // the order to the driver or detaching it sets the time back to 0.
        z.ZembaRequestTime = NowSecs();
        // Our own order is taken back from sale, a partner's is accepted; either way the driver
        // waits for one answer.
        if (z.isOwn) {
            client->ReturnOrder(z.ZembaKey);
            Log("ZEMBA: return own order OK=" + std::to_string(z.UniKey), 1);
        } else {
            client->AcceptOrder(z.ZembaKey);
            Log("ZEMBA: accept foreign order OK=" + std::to_string(z.UniKey), 1);
        }
    }
    return result;
}

// A take the exchange would neither confirm nor let us record (an own order a partner has
// accepted, or an order whose connection is gone) is refused to the driver rather than
// left half made.
bool k_mobgate::ExchangeTakeAllowed(const ZakazRecord& z) {
    if (z.ZembaKey == 0)
        return true;
    if (z.ZembaOrderState == proc::ZembaOrderState::Accepted)
        return !z.isOwn;
    // Any other state, such as Lost or Returned, is refused.
    return z.ZembaOrderState == proc::ZembaOrderState::OnSale && FindZembaClient(z.ZembaExchange) != nullptr;
}

bool k_mobgate::ExchangeIsLockOwnOrders(int exchange) const {
    for (const auto& c : ZembaClientList)
        if (c->Settings.UEKey == exchange)
            return c->Settings.isLockOwnOrders;
    // An exchange with no client has no settings to ask, so its own orders count as locked.
    return true;
}

// Completes a take after the exchange has agreed: records it, journals it, makes the order the
// driver's current one and sends him the order. The order is matched by key and exchange together,
// since two exchanges may use the same number.
void k_mobgate::ExchangeSetZakazToDriver(int zembaKey, int exchange) {
    for (ZakazRecord& z : Orders) {
        if (z.ZembaKey != zembaKey || z.ZembaExchange != exchange)
            continue;
        z.ZembaRequestTime = 0;
        // Nobody waits for the order, for instance when it was accepted without a driver; stopping
        // the timeout was all there was to do.
        if (z.Driver == 0)
            return;
        SendCommand(DriversActions(proc::P_Drivers_Actions::TakeOrder)
                        .set("@GeoRegion", z.GeoRegion)
                        .set("@Zone", z.ZoneFrom)
                        .set("@Driver", z.Driver)
                        .set("@Zakaz", z.UniKey));
        WriteDriverJournal(6, z.Driver, z.UniKey);
        SendCommand(DriversActions(proc::P_Drivers_Actions::CurrentOrder)
                        .set("@Driver", z.Driver)
                        .set("@Zakaz", z.UniKey));
        Log("ZEMBA: Set Order To DRIVER=" + std::to_string(z.Driver) + " OK=" + std::to_string(z.UniKey), 1);
        // The database has the take even when the driver is not in the cache; only the message to
        // him is left out.
        if (DriverRecord* d = DriverByKey(z.Driver))
            SendDriverZakazInfo(*d);
        return;
    }
}

void k_mobgate::ExchangeDetachZakazFromDriver(int zembaKey, int exchange) {
    for (ZakazRecord& z : Orders) {
        if (z.ZembaKey != zembaKey || z.ZembaExchange != exchange)
            continue;
        z.ZembaRequestTime = 0;
        // Cleared only if it still names this order: with UniKey 500 and an ActiveZakaz of 501 the
        // driver has moved on, and 501 stays.
        if (DriverRecord* d = DriverByKey(z.Driver); d && d->ActiveZakaz == z.UniKey)
            d->ActiveZakaz = 0;
        z.Driver = 0;
        DriversChanged();
        return;
    }
}

void k_mobgate::ExchangeAcceptError(int zembaKey, int exchange) {
    Log("ZEMBA: server return accept error  ZembaKey=" + std::to_string(zembaKey), 1);
    for (ZakazRecord& z : Orders) {
        if (z.ZembaKey != zembaKey || z.ZembaExchange != exchange)
            continue;
        // Detaching searches the order again by the same pair and also stops the timeout, so
        // ExchangeRemoveZakaz will not report the same order a second time.
        ExchangeDetachZakazFromDriver(zembaKey, exchange);
        SendCommand(AcceptFailed(zembaKey, 0, db::Value(z.UniKey), z.ZembaExchange));
        return;
    }
    // The order is not cached, but the failure is still reported, with an empty @UniKey.
    SendCommand(AcceptFailed(zembaKey, 0, db::Value(), exchange));
}

void k_mobgate::ExchangeRemoveZakaz() {
    const std::int64_t now = NowSecs();
    for (ZakazRecord& z : Orders) {
        if (z.ZembaRequestTime == 0)
            continue;
        TZembaClientKelvor* client = FindZembaClient(z.ZembaExchange);
        // The timeout is a setting of the client, so without one there is nothing to measure
        // against.
        if (!client)
            continue;
        // With a request at 1000 and a timeout of 30, the order still waits at 1029 and is
        // withdrawn at 1030.
        if (now - z.ZembaRequestTime < client->Settings.RequestOrderTimeOut)
            continue;
        WithdrawZakazFromDrivers(z.UniKey, 0, GetLngMessage("VOVOREZ_DRIVER_ORDER_REMOVED"), false, false,
                                 false, 0);
        SendCommand(AcceptFailed(z.ZembaKey, 1, db::Value(z.UniKey), z.ZembaExchange));
        // The cached order is closed at once rather than when the database is next read, and the
        // cleared request time keeps the next pass from withdrawing it again.
        z.ZAKAZPLACE = proc::ZakazPlace::Closed;
        z.ZembaRequestTime = 0;
    }
}

void k_mobgate::ExchangeProcessResults() {
    // Reset before the queues are emptied: a result that arrives meanwhile raises the event again
    // and is taken next time. Resetting afterwards could lose that signal.
    if (zembaData_)
        zembaData_->Reset();
    for (auto& c : ZembaClientList) c->ProcessResults();
    ReapZembaClients();
}

// The last circle ended with publishing: the first connection that publishes and is up
// gets the order.
void k_mobgate::ExchangePublish(ZakazRecord& z) {
    // The list's order decides between several fit connections. When none fits, nothing is sent or
    // logged.
    for (auto& c : ZembaClientList) {
        if (!c->Settings.toSend || !c->Settings.isEnabled || !c->IsConnected())
            continue;
        c->InsertOrder(z);
        Log("ZEMBA: circle End - send order to Zemba OK=" + std::to_string(z.UniKey), 1);
        return;
    }
}

}  // namespace mobgate
