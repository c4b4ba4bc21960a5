// One line from a driver's application: login, keep-alive, the error answers and the
// command table.
#include <cstdlib>
#include <ctime>

#include "database/procedures/codes/P_DriversPlaceWrites.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/protocol.h"
#include "mobgate/frame/lines.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// A driver line for the log: passwords and PINs masked (the lines a stranger can cause are
// cut by the limited log, the trace below cuts its own).
std::string TraceLine(const std::string& line) {
    return MaskDriverLine(line);
}

}  // namespace

bool DriverCommands::DriverCommand(sk::ConnId socket, const std::string& line) {
    DriverRecord* d = Sessions().Find(socket);
    if (sk::AdvancedLog() == 2)
        Log("JAVA: IN CMD s=" + std::to_string(socket) + " " +
                (d ? std::to_string(d->UniKey) : std::string()) + ":" + sk::CutOutsideText(TraceLine(line)),
            2);

    auto errorAnswer = [&]() REQUIRES_STATE_LOCK {
        if (d) {
            Port().LogLimited(
                "JAVA: DRIVER ERROR COMMAND", PeerAddress(socket),
                "JAVA: DRIVER=" + std::to_string(d->UniKey) + " ERROR COMMAND:" + TraceLine(line), 0);
            Notices().SendDriverMessage(d->UniKey, GetLngMessage("VOVOREZ_PROTOCOL_UNKNOWN_COMMAND"), true,
                                        false, "");
            if (++d->UnknownInARow < kUnknownCommandsInARow)
                return true;
            Port().LogLimited("JAVA: DRIVER unknown commands", PeerAddress(socket),
                              "JAVA: DRIVER=" + std::to_string(d->UniKey) + " sent " +
                                  std::to_string(d->UnknownInARow) +
                                  " unknown commands in a row, connection closed " + PeerAddress(socket),
                              0);
            d->UnknownInARow = 0;
            return false;
        }
        if (sk::AdvancedLog() >= 1)
            Port().LogLimited("JAVA: ERROR COMMAND", PeerAddress(socket),
                              "JAVA: ERROR COMMAND:" + TraceLine(line), 1);
        SendToDriver(socket, "-ERR ret=\"sorry, server is down...\"");
        return false;
    };

    if (line.size() < 4)
        return errorAnswer();
    if (line.compare(0, 3, "TOP") == 0)
        return true;
    const DriverCommandEntry* entry = FindDriverCommand(std::string_view(line).substr(0, 4));
    if (!entry)
        return errorAnswer();
    if (entry->needsSession && !d)
        return errorAnswer();
    if (d)
        d->UnknownInARow = 0;
    // A driver's line may change which orders drivers hold and who is connected; a
    // keep-alive or a request that only reads changes neither, and the drivers' lists are
    // not made again for it.
    if (entry->changesDrivers)
        Indexes().DriversChanged();
    return entry->handler(*this, socket, d, line);
}

void SendCommand(db::Call c) {
    sk::Sql().SendCommandToDataBase(std::move(c));
}

bool SessionCommands::CmdNOOP(sk::ConnId, DriverRecord* d, const std::string& line) {
    if (!d)
        return true;
    std::string answer;
    AppendKeepAliveAnswer(answer, line);
    if (!answer.empty())
        SendToDriver(d->Socket, std::move(answer));
    if (sk::AdvancedLog() >= 1)
        Log("JAVA: NOOP IN:" + std::to_string(d->UniKey), 1);
    d->MissedNoop = 0;
    return true;
}

bool SessionCommands::CmdINFO(sk::ConnId, DriverRecord* d, const std::string&) {
    Notices().SendDriverInfo(*d);
    return true;
}

bool SessionCommands::CmdAUTH(sk::ConnId socket, DriverRecord* current, const std::string& line) {
    const std::string login = sk::GetAttrValue(line, "JLogin");
    const std::string password = sk::GetAttrValue(line, "JPassword");
    bool hadDriver = false;
    // The application reconnects after each refusal, so failures are counted per login and
    // address, not per connection; a locked login is refused without its password being
    // looked at.
    const std::string address = PeerAddress(socket);
    const std::int64_t now = NowSecs();
    const std::int64_t locked = login.empty() ? 0 : AuthGuard().LockedFor(login, address, now);
    DriverRecord* d =
        login.empty() || locked > 0 ? nullptr : SessionSide().FindSessionByLogin(login, password);
    // Before the drivers are first read no login can match: that is no failure of the peer's,
    // and counted it would lock the address a whole office's drivers share.
    const bool driversRead = SessionSide().DriversRead();
    bool tooOften = false;
    if (!login.empty() && locked == 0 && driversRead) {
        if (d) {
            AuthGuard().Succeeded(login, address);
            // A right password, but the application has logged in too often within a minute: no
            // session, so no rows and no journal entry, until the oldest of those logins is a
            // minute old.
            std::int64_t& oldest = d->LoginTimes[d->LoginAt];
            if (oldest != 0 && now - oldest < 60 && now >= oldest) {
                tooOften = true;
                d = nullptr;
            } else {
                oldest = now;
                d->LoginAt = (d->LoginAt + 1) % d->LoginTimes.size();
            }
        } else {
            AuthGuard().Failed(login, address, now);
            if (const std::int64_t lock = AuthGuard().LockedFor(login, address, now); lock > 0)
                Port().LogLimited("JAVA: AUTH failures lock", address,
                                  "JAVA: AUTH failures lock the login " + login + " from " + address +
                                      " for " + std::to_string(lock) + " s",
                                  0);
        }
    }
    if (current) {
        SessionSide().BindSession(*current, 0);
        hadDriver = true;
        // The connection no longer carries his session: unless he logs in again on it, he
        // is offline for the office too.
        if (current != d)
            sk::Sql().SendCommandToDataBase(db::Call("P_Drivers_Actions")
                                                .set("@R", proc::P_Drivers_Actions::Offline)
                                                .set("@Driver", current->UniKey));
    }
    // The password never reaches the log.
    if (sk::AdvancedLog() >= 1)
        Port().LogLimited("JAVA: AUTH", address,
                          "JAVA: AUTH:" + login +
                              (locked > 0 ? " locked for " + std::to_string(locked) + " s " + address : ""),
                          1);
    // Every refusal is told at the lowest level with its reason, within the log's limits for a
    // peer that can cause it at will: an office whose drivers cannot log in sees why.
    auto refused = [&](const std::string& why) REQUIRES_STATE_LOCK {
        Port().LogLimited(
            "JAVA: AUTH refused", address,
            "JAVA: AUTH refused: " + sk::CutOutsideText(login) + " from " + address + ": " + why, 0);
    };
    if (tooOften) {
        refused(std::to_string(kLoginsPerMinute) +
                " logins within a minute already, asked to come back later");
        SendToDriver(socket, "AUTH" + Quoted("ret", GetLngMessage("VOVOREZ_SERVER_IS_UNAVAILABLE")));
        return false;
    }
    if (!d) {
        refused(login.empty()  ? "no login given"
                : locked > 0   ? "password failures lock it for " + std::to_string(locked) + " s"
                : !driversRead ? "the drivers are not read from the database yet"
                : Sessions().FindLogin(login) ? "wrong or no password"
                                              : "no driver has this login");
        SendToDriver(socket, "AUTH" + Quoted("ret", GetLngMessage("VOVOREZ_PROTOCOL_PASSWORD_ILLEGAL")));
        return false;
    }

    std::string ret;
    bool keep = true;
    if (d->isBan) {
        ret = GetLngMessage("VOVOREZ_DRIVER_IS_BAN") + GetLngMessage("VOVOREZ_REASON") + ": " + d->BanReason;
        refused("banned, driver " + std::to_string(d->UniKey));
    } else if (d->v_state > 0) {
        ret = GetLngMessage("VOVOREZ_DRIVER_FIRED");
        refused("dismissed, driver " + std::to_string(d->UniKey));
    } else {
        bool detached = false;
        if (d->Socket != 0 && d->Socket != socket) {
            // Logged in on another connection: that one is closed.
            sk::Sql().SendCommandToDataBase(db::Call("P_DriversPlaceWrites")
                                                .set("@R", proc::P_DriversPlaceWrites::Activity)
                                                .set("@Driver", d->UniKey));
            Port().SocketsToClose.push_back(d->Socket);
            detached = true;
        }
        SessionSide().BindSession(*d, socket);
        // Its close finds no driver on it any more: the offer he dropped with it counts here,
        // or a reconnect first would dodge the rule.
        if (detached)
            SessionSide().SendToEndQueueOnDisconnect(*d);

        std::string version = sk::GetAttrValue(line, "VersionProtocol");
        if (version.empty())
            version = "1.5.1";
        const std::string clientTypeText = sk::GetAttrValue(line, "ClientType");
        const int clientType = clientTypeText.empty() ? 1 : std::atoi(clientTypeText.c_str());
        d->ClientType = clientType;

        if (!Lists().IsDriverClientVersionEnabled(version, Properties())) {
            ret = GetLngMessage("VOVOREZ_PROTOCOL_VERSION_ILLEGAL");
            keep = false;
            refused("protocol version " + sk::CutOutsideText(version) + " not enabled");
            SessionSide().RepaintMainWindow();
        } else if (!Lists().IsDriverClientTypeEnabled(clientType)) {
            ret = GetLngMessage("VOVOREZ_PROTOCOL_CLIENT_TYPE_ILLEGAL");
            keep = false;
            refused("client type " + std::to_string(clientType) + " not enabled");
            SessionSide().RepaintMainWindow();
        } else {
            const std::string appVersion =
                DriverColumnText(clientType, sk::GetAttrValue(line, "Version"), kLastVersionChars);
            sk::Sql().SendCommandToDataBase(db::Call("P_Drivers_Actions")
                                                .set("@R", proc::P_Drivers_Actions::Login)
                                                .set("@lat", 0)
                                                .set("@lon", 0)
                                                .set("@Driver", d->UniKey)
                                                .set("@LastVersion", appVersion)
                                                .set("@ClientType", clientType));
            d->MissedNoop = 0;
            d->UnknownInARow = 0;
            if (!CheckDriverBalance(*d)) {
                std::string limit;
                if (d->ControlBalance == BalanceControl::Pledge)
                    limit = "/" + GetLngMessage("VOVOREZ_PLEDGE") + " " + sk::FloatToStr2(d->ZALOGSUMMA);
                else if (d->ControlBalance == BalanceControl::Limit)
                    limit =
                        "/" + GetLngMessage("VOVOREZ_LIMIT") + " " + sk::FloatToStr2(d->ControlBalanceSum);
                Notices().SendDriverMessage(d->UniKey,
                                            GetLngMessage("VOVOREZ_DRIVER_CANNOT_GET_ORDER") +
                                                GetLngMessage("VOVOREZ_DRIVER_GET_ORDER_BALANCE") + " (" +
                                                sk::FloatToStr2(d->ActiveBalance) + limit + ")",
                                            true, false, "");
            }
            d->LastRefuseTime = 0;
            d->Position.Lat = d->Position.Lon = d->Position.Alt = 0;
            d->Position.Time = NowSecs();
            if (hadDriver && !detached)
                SessionSide().SendToEndQueueOnDisconnect(*d);
            ret = "OK";
            // Logged in: the login time-out no longer applies to this connection.
            Port().SetTrusted(socket, true);
            SessionSide().RepaintMainWindow();
        }
    }
    Notices().WriteDriverJournal(proc::P_Drivers_Actions::LoggedIn, d->UniKey, 0);
    SendToDriver(socket, "AUTH" + Quoted("ret", ret) + Notices().FormatAppUpdateInfo(*d));
    return keep;
}

}  // namespace mobgate

namespace mobgate {

namespace {

// The group a command of the table belongs to, by the class of its handler.
template <class>
struct CommandGroup;
template <class Group>
struct CommandGroup<bool (Group::*)(sk::ConnId, DriverRecord*, const std::string&)> {
    using type = Group;
};

// A table entry's handler: the command of its group (one call the compiler knows, after the
// table's one through a pointer).
template <auto Command>
bool In(DriverCommands& commands, sk::ConnId socket, DriverRecord* d,
        const std::string& line) REQUIRES_STATE_LOCK {
    using Group = typename CommandGroup<decltype(Command)>::type;
    return (commands.Commands<Group>().*Command)(socket, d, line);
}

// In the order the words are compared; a word not here takes the unknown-command answer.
constexpr DriverCommandEntry kDriverCommands[] = {
    {"NOOP", In<&SessionCommands::CmdNOOP>, false, false},
    {"AUTH", In<&SessionCommands::CmdAUTH>, false},
    {"INFO", In<&SessionCommands::CmdINFO>, true, false},
    {"INFZ", In<&OrderCommands::CmdINFZ>, true},
    {"ZONE", In<&QueueCommands::CmdZONE>, true},
    {"ZOND", In<&QueueCommands::CmdZOND>, true},
    {"SETZ", In<&QueueCommands::CmdSETZ>, true},
    {"SETS", In<&TripCommands::CmdSETS>, true},
    {"ODOM", In<&TripCommands::CmdODOM>, true},
    {"NEWZ", In<&OrderCommands::CmdNEWZ>, true},
    {"FREZ", In<&OrderCommands::CmdFREZ>, true},
    {"RESZ", In<&OrderCommands::CmdRESZ>, true},
    {"HOUZ", In<&TripCommands::CmdHOUZ>, true},
    {"KMZZ", In<&TripCommands::CmdKMZZ>, true},
    {"SETP", In<&TripCommands::CmdSETP>, true},
    {"SETT", In<&TripCommands::CmdSETT>, true},
    {"ZONP", In<&QueueCommands::CmdZONP>, true},
    {"BUSY", In<&OrderCommands::CmdBUSY>, true},
    {"ZPPZ", In<&OrderCommands::CmdZPPZ>, true},
    {"ZAAA", In<&OrderCommands::CmdZAAA>, true},
    {"ZAAZ", In<&OrderCommands::CmdZAAZ>, true},
    {"ZAAC", In<&OrderCommands::CmdZAAC>, true},
    {"SOET", In<&DriverRequestAnswers::CmdSOET>, true},
    {"FREE", In<&FreeOrderLists::CmdFREE>, true},
    {"ZPPP", In<&FreeOrderLists::CmdZPPP>, true},
    {"ZAPL", In<&ReferenceListAnswers::CmdZAPL>, true, false},
    {"ZAVI", In<&ReferenceListAnswers::CmdZAVI>, true, false},
    {"TTCG", In<&ReferenceListAnswers::CmdTTCG>, true, false},
    {"SETF", In<&PositionCommands::CmdSETF>, true},
    {"GPSS", In<&PositionCommands::CmdGPSS>, true},
    {"GPSO", In<&PositionCommands::CmdGPSO>, true},
    {"GPSD", In<&PositionCommands::CmdGPSD>, true},
    {"ALER", In<&PositionCommands::CmdALER>, true},
    {"MSGS", In<&PositionCommands::CmdMSGS>, true},
    {"JTGS", In<&PositionCommands::CmdJTGS>, true},
    {"MSGH", In<&OrderFactCommands::CmdMSGH>, true},
    {"PREI", In<&OrderFactCommands::CmdPREI>, true},
    {"PREG", In<&OrderFactCommands::CmdPREG>, true},
    {"OSDE", In<&OrderFactCommands::CmdOSDE>, true},
    {"OSSE", In<&OrderFactCommands::CmdOSSE>, true},
    {"CAIN", In<&OrderFactCommands::CmdCAIN>, true},
    {"CADE", In<&OrderFactCommands::CmdCADE>, true},
    {"DCOE", In<&OrderFactCommands::CmdDCOE>, true},
    {"JSPR", In<&OrderFactCommands::CmdJSPR>, true},
    {"RDTO", In<&OrderFactCommands::CmdRDTO>, true},
    {"SPIN", In<&PaymentCommands::CmdSPIN>, true},
    {"CARD", In<&PaymentCommands::CmdCARD>, true},
    {"RATS", In<&DriverRequestAnswers::CmdRATS>, true, false},
    {"CARS", In<&ReferenceListAnswers::CmdCARS>, true, false},
    {"GETS", In<&DriverRequestAnswers::CmdGETS>, true, false},
    {"JTGO", In<&DriverRequestAnswers::CmdJTGO>, true, false},
    {"SCAR", In<&CarCommands::CmdSCAR>, true},
    {"PASC", In<&PassengerOffers::CmdPASC>, true},
    {"GPXS", In<&TaximeterCommands::CmdGPXS>, true},
    {"GPXG", In<&TaximeterCommands::CmdGPXG>, true},
    {"GPXR", In<&TaximeterCommands::CmdGPXR>, true},
    {"ZONR", In<&AnnouncementCommands::CmdZONR>, true, false},
    {"ADSG", In<&AnnouncementCommands::CmdADSG>, true, false},
    {"PREV", In<&DriverRequestAnswers::CmdPREV>, true},
};

}  // namespace

const DriverCommandEntry* FindDriverCommand(std::string_view word) {
    for (const auto& e : kDriverCommands) {
        if (word == e.word)
            return &e;
    }
    return nullptr;
}

}  // namespace mobgate
