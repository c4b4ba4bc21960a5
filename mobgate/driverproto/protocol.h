// The driver protocol above the server: each driver's line looked up by its command word in
// one table and answered by the group of commands the table names for it. Each group holds
// only the server's parts and steps its own commands use; this object holds the groups and
// what the lookup itself needs, and answers the server's drivers' lines on the main worker
// thread.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "mobgate/driverproto/car_commands.h"
#include "mobgate/driverproto/card_commands.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/confirm_commands.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/driver_requests.h"
#include "mobgate/driverproto/free_lists.h"
#include "mobgate/driverproto/position_commands.h"
#include "mobgate/driverproto/queue_commands.h"
#include "mobgate/driverproto/reference_answers.h"
#include "mobgate/driverproto/web_offers.h"
#include "mobgate/frame/protocol_host.h"

namespace mobgate {

// What the commands of the drivers' applications reach: the server's parts and the steps
// it takes for them, and the requests answered here beyond one command (the login, the
// car, the client card, the photo reminder, a passenger's order). It answers the server's
// drivers' lines on the main worker thread.
class DriverCommands final : public DriverLineHandler {
  public:
    explicit DriverCommands(const ServerParts& parts)
        : p_(parts),
          groups_(parts, parts, parts, parts, parts, parts, parts, parts, parts, parts, parts, parts) {}
    DriverCommands(const DriverCommands&) = delete;
    DriverCommands& operator=(const DriverCommands&) = delete;

    // The line's command looked up in the table and run; whether the connection stays open.
    bool DriverCommand(sk::ConnId socket, const std::string& line) override;
    // A passenger chose the driver of the offer: offered to him (PASC) and kept until he
    // answers or the confirmation time runs out.
    bool SendWebOrderOffer(WebOffer offer, int clientRating) override {
        return Commands<PassengerOffers>().SendWebOrderOffer(std::move(offer), clientRating);
    }

    bool Auth(sk::ConnId socket, DriverRecord* current, const std::string& line);

    // The server's parts. The guarded ones check their holder on each reach.
    LinePort& Port() { return p_.port; }
    const ServerProperties& Properties() const { return p_.properties; }
    DriversList& Drivers() { return p_.drivers; }
    DriverSessions& Sessions() { return p_.sessions; }
    const std::vector<ZakazPlaceRecord>& ZakazPlaceList() const { return p_.places; }
    const GeoLists& Geo() const { return p_.geo; }
    const ReferenceLists& Lists() const { return p_.lists; }
    DriverExtras& Extras() { return p_.extras; }
    const DriverExtras& Extras() const { return p_.extras; }
    OrdersList& Orders() { return *p_.orders; }
    OrderRules& Rules() { return *p_.rules; }
    DriverIndexes& Indexes() { return *p_.indexes; }
    OrderExchange& Exchange() { return *p_.exchange; }
    sk::PasswordGuard& AuthGuard() { return p_.authGuard; }
    sk::PasswordGuard& PinGuard() { return p_.pinGuard; }
    QueuedReads* PinChecks() const { return p_.pinChecks; }
    // The server's steps.
    DriverNotices& Notices() { return p_.notices; }
    OrderSteps& OrderSide() { return p_.orderSteps; }
    QueueSteps& Queues() { return p_.queues; }
    SessionSteps& SessionSide() { return p_.sessionSteps; }

    const ReplyTexts& Texts() const { return p_.texts; }
    std::string GetLngMessage(const std::string& name) const { return ReplyText(p_.texts, name); }
    void Log(std::string_view text, int level) { p_.port.Log(text, level); }
    void SendToDriver(sk::ConnId socket, std::string text) { p_.port.QueueLine(socket, std::move(text)); }
    std::string PeerAddress(sk::ConnId socket) { return p_.port.PeerAddress(socket); }
    DriverRecord* DriverByKey(int key) { return Indexes().DriverByKey(key); }
    // The parking a position lies in by the settings JGPSAutoAlign and JParkType; 0 none.
    int FindGeoPointByPosition(double lat, double lon) const {
        return p_.geo.FindGeoPointByPosition(p_.geoPoints, p_.properties.JGPSAutoAlign,
                                             p_.properties.JParkType, lat, lon);
    }

    // The group of commands of the given class (the table's handlers, the program's timers
    // and the tests reach a group's commands through it).
    template <class Group>
    Group& Commands() {
        return std::get<Group>(groups_);
    }

  private:
    const ServerParts& p_;
    std::tuple<FreeOrderLists, DriverRequestAnswers, ReferenceListAnswers, QueueCommands, PositionCommands,
               OrderFactCommands, PaymentCommands, CarCommands, TaximeterCommands, AnnouncementCommands,
               DriverUpkeep, PassengerOffers>
        groups_;
};

}  // namespace mobgate
