// The drivers' server's side of the order exchange: one client per enabled connection row,
// the commands queued in ZembaCommand, a driver's take of an order that is on the exchange
// and what the exchange answers. It keeps the clients; the orders and the drivers are the
// server's, reached through ExchangeHost.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mobgate/cache/reload_step.h"
#include "mobgate/exchange/client.h"
#include "mobgate/frame/main_worker.h"
#include "platform/sys/event.h"

namespace mobgate {

class OrdersList;
struct ZakazRecord;

// What the exchange asks of the drivers' server.
class ExchangeHost {
  public:
    // The cached orders, which the exchange's answers mark.
    virtual OrdersList& ExchangeOrders() REQUIRES_STATE_LOCK = 0;
    // A reply text of the drivers' protocol by its name.
    virtual std::string ExchangeText(const std::string& name) const = 0;
    // Whether the drivers an order is withdrawn from because a partner took it are told so.
    virtual bool ExchangeTellsTakenElsewhere() const REQUIRES_STATE_LOCK = 0;
    // The order is taken from every driver it was offered to, each told `message`.
    virtual void ExchangeWithdraw(int orderKey, const std::string& message,
                                  bool messageFlag) REQUIRES_STATE_LOCK = 0;
    // The driver's journal line of a kind, when the settings keep that kind.
    virtual void ExchangeJournal(int type, int driver, int order) REQUIRES_STATE_LOCK = 0;
    // The driver (when connected) is sent his current order's line again.
    virtual void ExchangeTellDriver(int driver) REQUIRES_STATE_LOCK = 0;
    // The order leaves its driver (a take the exchange refused or a partner took back).
    virtual void ExchangeReleaseDriver(ZakazRecord& order) REQUIRES_STATE_LOCK = 0;

  protected:
    ~ExchangeHost() = default;
};

class OrderExchange;

// A client as the drivers' server uses it: what it receives is applied to the database,
// the cached orders and the drivers on the main worker thread.
class TZembaClientKelvor : public TZembaClientBase {
  public:
    explicit TZembaClientKelvor(OrderExchange& owner);

    using TZembaClientBase::InsertOrder;
    // Publishes a cached own order; false when the row is off or the client not connected.
    bool InsertOrder(const ZakazRecord& order);
    void ProcessResults() REQUIRES_STATE_LOCK;

    bool InfoRequested = false;

    // The merges of the exchange's directories into the tables; false when the database
    // could not be read.
    bool SyncZembaCity();
    bool SyncZembaCarrierType();
    bool SyncZembaTaxi();

    // The exchange's record of a cached own order.
    ZembaOrderRecord OrderRecordOf(const ZakazRecord& order) const;

  private:
    void SaveForeignOrder(const ZembaOrderRecord& o);
    bool OrderTakenElsewhere(int orderId) REQUIRES_STATE_LOCK;
    void UpdateOrderState(const ZembaOrderRecord& o);
    void CompareOrderState(const ZembaOrderRecord& o) REQUIRES_STATE_LOCK;
    void CommandAnswer(const ZembaResultRecord& r) REQUIRES_STATE_LOCK;
    void SaveTariff(const ZembaTariffRecord& t);
    ZakazRecord* CachedByExchangeKey(int orderId) REQUIRES_STATE_LOCK;

    OrderExchange& owner_;
};

// The clients of the connection rows and what the server does with the exchange. Owned by
// the main worker (the server keeps it as MainWorkerOnly).
class OrderExchange {
  public:
    explicit OrderExchange(ExchangeHost& host) : host_(host) {}
    OrderExchange(const OrderExchange&) = delete;
    OrderExchange& operator=(const OrderExchange&) = delete;

    // The events the clients wake on: the shutdown, and data received (reset when the
    // results are applied).
    void SetEvents(dorvik::sys::Event* shutdown, dorvik::sys::Event* data);

    // The connection rows read again: a client started for each new enabled row, stopped
    // for each switched off or deleted.
    bool UpdateClients() REQUIRES_STATE_LOCK;
    // The same, read apart from its apply.
    ReloadStep UpdateClientsStep() REQUIRES_STATE_LOCK;
    // Each client that came up asks once for the state of the cached orders it carries.
    void RequestOrdersInfo() REQUIRES_STATE_LOCK;
    // The commands the office queued in ZembaCommand, sent; returns how many were handled.
    int RunQueuedCommands() REQUIRES_STATE_LOCK;
    // Takes the exchange did not confirm in its time are withdrawn and closed.
    void DropUnansweredTakes() REQUIRES_STATE_LOCK;
    // What the clients received, applied.
    void ProcessResults() REQUIRES_STATE_LOCK;
    // The last circle ended with publishing: the first connection that publishes and is
    // up gets the order.
    void Publish(const ZakazRecord& order);
    // A driver's take of an order: true when it may be recorded now; an order on the
    // exchange is asked of the exchange first.
    bool AcceptOrReturn(ZakazRecord& order);
    // Whether a driver may take the order at all as far as the exchange goes.
    bool TakeAllowed(const ZakazRecord& order) const;
    // Whether an own order published on the exchange is kept from the own drivers.
    bool LocksOwnOrders(int exchange) const;
    // Program stop: every client is stopped, waiting for each thread at most 20 s.
    void StopClients();

    // The clients, in creation order.
    const std::vector<std::unique_ptr<TZembaClientKelvor>>& Clients() const { return clients_; }

  private:
    // The connection rows read: the clients started, kept or stopped to match them.
    void ApplyClients(const std::vector<ZembaExchangeSettings>& rows) REQUIRES_STATE_LOCK;
    friend class TZembaClientKelvor;

    TZembaClientKelvor* Find(int ueKey) const;
    void Retire(std::size_t index);
    void Reap() REQUIRES_STATE_LOCK;
    void AcceptOrder(int orderId, int exchange) REQUIRES_STATE_LOCK;
    // The answers of the exchange to a take.
    void GiveToDriver(int zembaKey, int exchange) REQUIRES_STATE_LOCK;
    void AcceptFailed(int zembaKey, int exchange) REQUIRES_STATE_LOCK;
    void Detach(int zembaKey, int exchange) REQUIRES_STATE_LOCK;

    ExchangeHost& host_;
    dorvik::sys::Event* shutdown_ = nullptr;
    dorvik::sys::Event* data_ = nullptr;
    std::vector<std::unique_ptr<TZembaClientKelvor>> clients_;
    // Clients taken out of the list whose threads have not ended yet.
    std::vector<std::unique_ptr<TZembaClientKelvor>> retired_;
};

}  // namespace mobgate
