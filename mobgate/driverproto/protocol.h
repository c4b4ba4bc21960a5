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
#include "mobgate/driverproto/confirm_commands.h"
#include "mobgate/driverproto/driver_extras.h"
#include "mobgate/driverproto/driver_requests.h"
#include "mobgate/driverproto/free_lists.h"
#include "mobgate/driverproto/order_commands.h"
#include "mobgate/driverproto/position_commands.h"
#include "mobgate/driverproto/queue_commands.h"
#include "mobgate/driverproto/reference_answers.h"
#include "mobgate/driverproto/session_commands.h"
#include "mobgate/driverproto/trip_commands.h"
#include "mobgate/driverproto/web_offers.h"
#include "mobgate/server/protocol_host.h"

namespace mobgate {

// The groups of commands, each built from the server's parts and holding what it takes.
template <class... Groups>
class CommandGroups {
  public:
    explicit CommandGroups(const ServerParts& parts) : groups_(PartsFor<Groups>(parts)...) {}

    template <class Group>
    Group& Of() {
        return std::get<Group>(groups_);
    }

  private:
    template <class>
    static const ServerParts& PartsFor(const ServerParts& parts) {
        return parts;
    }

    std::tuple<Groups...> groups_;
};

class DriverCommands final : public DriverLineHandler {
  public:
    explicit DriverCommands(const ServerParts& parts)
        : port_(parts.port),
          sessions_(parts.sessions),
          indexes_(parts.indexes),
          notices_(parts.notices),
          texts_(parts.texts),
          groups_(parts) {}
    DriverCommands(const DriverCommands&) = delete;
    DriverCommands& operator=(const DriverCommands&) = delete;

    // The line's command looked up in the table and run; whether the connection stays open.
    bool DriverCommand(sk::ConnId socket, const std::string& line) REQUIRES_STATE_LOCK override;
    // A passenger chose the driver of the offer: offered to him (PASC) and kept until he
    // answers or the confirmation time runs out.
    bool SendWebOrderOffer(WebOffer offer, int clientRating) REQUIRES_STATE_LOCK override {
        return Commands<PassengerOffers>().SendWebOrderOffer(std::move(offer), clientRating);
    }

    // The group of commands of the given class (the table's handlers, the program's timers
    // and the tests reach a group's commands through it).
    template <class Group>
    Group& Commands() {
        return groups_.template Of<Group>();
    }

  private:
    // What the lookup reaches itself: the line's driver, the unknown-command answers and the
    // drivers' lists a command may change.
    LinePort& Port() { return port_; }
    DriverSessions& Sessions() REQUIRES_STATE_LOCK { return *sessions_; }
    DriverIndexes& Indexes() REQUIRES_STATE_LOCK { return *indexes_; }
    DriverNotices& Notices() { return notices_; }
    std::string GetLngMessage(const std::string& name) const { return ReplyText(texts_, name); }
    void Log(std::string_view text, int level) { port_.Log(text, level); }
    void SendToDriver(sk::ConnId socket, std::string text) { port_.QueueLine(socket, std::move(text)); }
    std::string PeerAddress(sk::ConnId socket) { return port_.PeerAddress(socket); }

    LinePort& port_;
    MainWorkerOnly<DriverSessions>& sessions_;
    MainWorkerOnly<DriverIndexes>& indexes_;
    DriverNotices& notices_;
    const ReplyTexts& texts_;
    CommandGroups<SessionCommands, OrderCommands, TripCommands, FreeOrderLists, DriverRequestAnswers,
                  ReferenceListAnswers, QueueCommands, PositionCommands, OrderFactCommands, PaymentCommands,
                  CarCommands, TaximeterCommands, AnnouncementCommands, DriverUpkeep, PassengerOffers>
        groups_;
};

}  // namespace mobgate
