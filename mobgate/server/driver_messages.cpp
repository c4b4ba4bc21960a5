// What the server writes down or tells a driver on its own: messages and the reply form,
// the queue of messages sent on its timer, the link to a new application, the journal of
// the drivers' actions and the queue's end for a driver who dropped an offer with his
// connection.
#include <algorithm>

#include "database/procedures/codes/P_DriverMessages.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "mobgate/frame/lines.h"
#include "mobgate/server/server.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

// Returns false, with nothing sent, when the driver is unknown or has no connection;
// SendDriverMessages relies on that to keep the message for a later try. True means the line was
// handed to the port, not that the driver has read it. The reply form ignores isManual and date.
bool k_mobgate::SendDriverMessage(int driver, const std::string& text, bool isReplyForm, bool isManual,
                                  const std::string& date) {
    DriverRecord* d = distribution_.DriverByKey(driver);
    if (!d || d->Socket == 0)
        return false;
    std::string line;
    if (isReplyForm) {
        line = "NEWR" + Quoted("ret", text);
    } else {
        line = "MSGS" + Quoted("Message", text);
        if (isManual)
            line += Quoted("isManual", "1");
        if (!date.empty())
            line += Quoted("DATE", date);
    }
    port_.SendToDriver(d->Socket, std::move(line));
    sk::WriteLog("JAVA: MSGS DRIVER=" + std::to_string(driver) + " " + text, 1);
    return true;
}

std::string k_mobgate::FormatAppUpdateInfo(const DriverRecord& d) const {
    return AppUpdateInfo(properties_, d);
}

// Runs from SessionEnded when a connection closes. Each check that returns early leaves the
// driver's counters as they were, so only a drop that passes all of them counts towards the limit.
void k_mobgate::SendToEndQueueOnDisconnect(DriverRecord& d) {
    // An offer he has not acknowledged is not counted against him.
    if (d.OfferedZakaz == 0 || !d.isOfferAcknowledged)
        return;
    if (properties_.JClientMainWindow != NewOrderNotice::DialogAndFreeList)
        return;
    if (properties_.JDistribution != DriverSort::Queue &&
        properties_.JDistribution != DriverSort::RatingThenQueue)
        return;
    // The limit belongs to the driver's car type. An unknown type gives 0, and 0 or less switches
    // the rule off.
    const ZakazTypeRecord* type = Rules().FindZakazType(d.CarType);
    const int limit = type ? type->JToEndQueueNewOrderDisconnect : 0;
    if (limit <= 0)
        return;
    // Counted before comparing: with a limit of 3, the first two drops return here and the third
    // goes on.
    if (++d.NewOrderDisconnects < limit)
        return;
    // This sends the move to the database only; no queue place held in memory is changed here.
    sk::Sql().SendCommandToDataBase(db::Call("P_Drivers_Actions")
                                        .set("@R", proc::P_Drivers_Actions::ToQueueEnd)
                                        .set("@JournalType", proc::P_Drivers_Actions::QueueEndForDisconnects)
                                        .set("@Driver", d.UniKey));
    // The refusals and misses are cleared along with the drops, so after one move to the end he
    // needs the full limit of drops again for the next.
    d.RefuseCount = 0;
    d.MissedCount = 0;
    d.NewOrderDisconnects = 0;
    sk::WriteLog("JAVA: SendToEndQueueOnDisconnect DRIVER=" + std::to_string(d.UniKey), 1);
}

// Only stores the message, without looking for duplicates; it goes out when SendDriverMessages
// next walks the queue. A messageKey of 0 means there is no database row to mark as sent.
void k_mobgate::QueueDriverMessage(const std::string& message, int messageKey, int driver, bool isReplyForm,
                                   bool isManual, const std::string& date) {
    driverMessageQueue_.push_back(
        DriverMessageQueueItem{messageKey, driver, message, isReplyForm, isManual, date});
}

// Each listed action is written only if its own property is on. A type the switch does not list is
// always written, so a new action that needs a switch must get a case here.
void k_mobgate::WriteDriverJournal(int type, int driver, int order) {
    const ServerProperties& p = properties_;
    bool on = true;
    switch (type) {
        case proc::P_Drivers_Actions::LoggedIn:
        case proc::P_Drivers_Actions::Disconnected:
            on = p.JJournalLogin;
            break;
        case proc::P_Drivers_Actions::OfferRefused:
            on = p.JJournalRefuse;
            break;
        case proc::P_Drivers_Actions::OfferTakenBack:
        case proc::P_Drivers_Actions::OfferSkipped:
        case proc::P_Drivers_Actions::OfferNotReceivedTakenBack:
            on = p.JJournalSkip;
            break;
        case proc::P_Drivers_Actions::OrderGivenBack:
            on = p.JJournalSkipActive;
            break;
        case proc::P_Drivers_Actions::OfferAccepted:
            on = p.JJournalGetNew;
            break;
        case proc::P_Drivers_Actions::FreeOrderTaken:
            on = p.JJournalGetFree;
            break;
        case proc::P_Drivers_Actions::ZoneChanged:
            on = p.JJournalChangeZone;
            break;
        default:
            break;
    }
    if (!on)
        return;
    db::Call c("P_Drivers_Actions");
    c.set("@R", proc::P_Drivers_Actions::Journal).set("@JournalType", type).set("@Driver", driver);
    // Without an order the parameter is left out rather than sent as 0.
    if (order > 0)
        c.set("@Zakaz", order);
    sk::Sql().SendCommandToDataBase(std::move(c));
}

// Split in two: the first function only reads rows through the connection and captures nothing, so
// it cannot touch the server's state; the second needs the state lock and does the queueing and
// sending.
ReloadStep k_mobgate::DriverMessagesStep() {
    return MakeReloadStep<std::vector<DriverMessageQueueItem>>(
        "ProcessDriverMessage", "SQL: ",
        [](db::Connection& c, std::vector<DriverMessageQueueItem>& rows) {
            db::Call call("P_DriverMessages");
            call.set("@R", proc::P_DriverMessages::Unsent);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next()) {
                DriverMessageQueueItem m;
                m.MessageKey = rs.value("UniKey").asInt32();
                m.Driver = rs.value("Driver").asInt32();
                // A null text becomes "---", while an empty one stays empty.
                m.Message = rs.value("Message").isNull() ? "---" : rs.value("Message").asText();
                m.isReplyForm = false;
                m.isManual = true;
                // A row without a creation date leaves Date empty, and SendDriverMessage then
                // omits the DATE part.
                if (auto when = rs.value("DateCreate").asOptionalDateTime())
                    m.Date = FormatOrderDate(OrderDate{OrderDate::State::Valid, when->secs}, true);
                rows.push_back(std::move(m));
            }
        },
        [this](std::vector<DriverMessageQueueItem>& rows) REQUIRES_STATE_LOCK { SendDriverMessages(rows); });
}

bool k_mobgate::ProcessDriverMessage() {
    return RunReloadStep(DriverMessagesStep());
}

// First adds the new rows to the queue, then tries the whole queue, including what
// QueueDriverMessage stored and what earlier passes could not deliver.
void k_mobgate::SendDriverMessages(std::vector<DriverMessageQueueItem>& rows) {
    for (auto& m : rows) {
        // A message waiting for an offline driver can be read again by a later pass. If key 41 is
        // still queued, a second row 41 is dropped here, so he gets it once when he connects.
        const bool queued =
            std::any_of(driverMessageQueue_.begin(), driverMessageQueue_.end(),
                        [&](const DriverMessageQueueItem& q) { return q.MessageKey == m.MessageKey; });
        if (!queued)
            driverMessageQueue_.push_back(std::move(m));
    }
    for (auto it = driverMessageQueue_.begin(); it != driverMessageQueue_.end();) {
        // An undeliverable message keeps its place and does not hold up those behind it.
        if (!SendDriverMessage(it->Driver, it->Message, it->isReplyForm, it->isManual, it->Date)) {
            ++it;
            continue;
        }
        // Marked only after the send succeeded, so a message still waiting in memory stays unsent
        // in the database and is not lost with a restart.
        if (it->MessageKey > 0)
            sk::Sql().SendCommandToDataBase(db::Call("P_DriverMessages")
                                                .set("@R", proc::P_DriverMessages::Sent)
                                                .set("@UniKey", it->MessageKey));
        // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
        it = driverMessageQueue_.erase(it);
    }
}

}  // namespace mobgate
