// The commands of the drivers' applications: one table from the command word to its
// handler and whether it needs a logged-in driver (the dispatcher looks the word up).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mobgate/frame/lines.h"
#include "mobgate/frame/protocol_host.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "servicekit/socket_server.h"

namespace mobgate {

// What the commands of the drivers' applications reach: the server's parts and the steps
// it takes for them, and the requests answered here beyond one command (the login, the
// car, the client card, the photo reminder, a passenger's order). It answers the server's
// drivers' lines on the main worker thread.
class DriverCommands final : public DriverLineHandler {
  public:
    explicit DriverCommands(const ServerParts& parts) : p_(parts) {}
    DriverCommands(const DriverCommands&) = delete;
    DriverCommands& operator=(const DriverCommands&) = delete;

    // The line's command looked up in the table and run; whether the connection stays open.
    bool DriverCommand(sk::ConnId socket, const std::string& line) override;
    // A passenger chose the driver of the offer: offered to him (PASC) and kept until he
    // answers or the confirmation time runs out.
    bool SendWebOrderOffer(WebOffer offer, int clientRating) override;

    bool Auth(sk::ConnId socket, DriverRecord* current, const std::string& line);
    // Requests answered from the database or the car lists: the client card (CARD), an
    // order's PIN and the choice of a car (SCAR).
    void SendCardInfo(const std::string& number, DriverRecord& d);
    // The reason the PIN was not taken, empty on success; throws when it could not be asked.
    static std::string SetOrderPIN(dorvik::db::Connection& c, const std::string& pin, int order);
    bool SetDriverCar(int car, DriverRecord& d);
    // The reminder of the photo control (PHOT), when one is due.
    void SendDriverPhotoState(DriverRecord& d);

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
    // Queues a database write nobody waits for.
    static void SendCommand(dorvik::db::Call c);
    DriverRecord* DriverByKey(int key) { return Indexes().DriverByKey(key); }
    // The parking a position lies in by the settings JGPSAutoAlign and JParkType; 0 none.
    int FindGeoPointByPosition(double lat, double lon) const {
        return p_.geo.FindGeoPointByPosition(p_.geoPoints, p_.properties.JGPSAutoAlign,
                                             p_.properties.JParkType, lat, lon);
    }

  private:
    const ServerParts& p_;
};

// A handler gets the line's connection and its driver (null only for commands that need
// no session); it answers whether the connection stays open.
using DriverCommandHandler = bool (*)(DriverCommands&, sk::ConnId, DriverRecord*, const std::string& line);

struct DriverCommandEntry {
    const char* word;
    DriverCommandHandler handler;
    bool needsSession;
    // Whether the command may change what the drivers' indexes are made of (which orders
    // drivers hold, who is free or connected, the zones they stand in, the list's order).
    // A request that only reads leaves them standing: a fleet asking for its lists does
    // not make them again before every withdrawal.
    bool changesDrivers = true;
};

// The entry of a four-letter command word (exact, upper case), or null.
const DriverCommandEntry* FindDriverCommand(std::string_view word);

// The number of an attribute by the C conversion: its leading digits, 0 without them.
int IntAttr(const std::string& line, const char* key);
bool IsUtf8(const std::string& text);
// A driver's free text as the server keeps it (UTF-8), by what his application writes.
std::string FromDriverText(int clientType, const std::string& text);

// The widths, in characters, of the columns that take a driver's texts. The application
// sets no bound of its own, and PostgreSQL refuses a longer text where SQLite keeps it, so
// a text keeps what fits, cut between two characters, and the write lands on either.
inline constexpr std::size_t kMobileKeyChars = 64;        // base.MobileKey
inline constexpr std::size_t kLastVersionChars = 50;      // DriversPlace.LastVersion
inline constexpr std::size_t kOrderReasonChars = 255;     // HISTORY.ACTIONNAME
inline constexpr std::size_t kDriverMessageChars = 2000;  // DriverMessages.Message
// FromDriverText, then no more than `columnChars` characters of it.
std::string DriverColumnText(int clientType, const std::string& text, std::size_t columnChars);

#define MOBGATE_DRIVER_COMMAND(name) bool name(DriverCommands&, sk::ConnId, DriverRecord*, const std::string&)
MOBGATE_DRIVER_COMMAND(CmdNOOP);
MOBGATE_DRIVER_COMMAND(CmdAUTH);
MOBGATE_DRIVER_COMMAND(CmdINFO);
MOBGATE_DRIVER_COMMAND(CmdINFZ);
MOBGATE_DRIVER_COMMAND(CmdSETS);
MOBGATE_DRIVER_COMMAND(CmdODOM);
MOBGATE_DRIVER_COMMAND(CmdNEWZ);
MOBGATE_DRIVER_COMMAND(CmdFREZ);
MOBGATE_DRIVER_COMMAND(CmdRESZ);
MOBGATE_DRIVER_COMMAND(CmdHOUZ);
MOBGATE_DRIVER_COMMAND(CmdKMZZ);
MOBGATE_DRIVER_COMMAND(CmdSETP);
MOBGATE_DRIVER_COMMAND(CmdSETT);
MOBGATE_DRIVER_COMMAND(CmdBUSY);
MOBGATE_DRIVER_COMMAND(CmdZAAZ);
MOBGATE_DRIVER_COMMAND(CmdZAAC);
MOBGATE_DRIVER_COMMAND(CmdZAAA);
MOBGATE_DRIVER_COMMAND(CmdSOET);
MOBGATE_DRIVER_COMMAND(CmdZPPZ);
MOBGATE_DRIVER_COMMAND(CmdZONE);
MOBGATE_DRIVER_COMMAND(CmdZOND);
MOBGATE_DRIVER_COMMAND(CmdZONP);
MOBGATE_DRIVER_COMMAND(CmdSETZ);
MOBGATE_DRIVER_COMMAND(CmdFREE);
MOBGATE_DRIVER_COMMAND(CmdZPPP);
MOBGATE_DRIVER_COMMAND(CmdZAPL);
MOBGATE_DRIVER_COMMAND(CmdZAVI);
MOBGATE_DRIVER_COMMAND(CmdTTCG);
MOBGATE_DRIVER_COMMAND(CmdSETF);
MOBGATE_DRIVER_COMMAND(CmdGPSS);
MOBGATE_DRIVER_COMMAND(CmdGPSO);
MOBGATE_DRIVER_COMMAND(CmdGPSD);
MOBGATE_DRIVER_COMMAND(CmdALER);
MOBGATE_DRIVER_COMMAND(CmdMSGS);
MOBGATE_DRIVER_COMMAND(CmdJTGS);
MOBGATE_DRIVER_COMMAND(CmdMSGH);
MOBGATE_DRIVER_COMMAND(CmdPREI);
MOBGATE_DRIVER_COMMAND(CmdPREG);
MOBGATE_DRIVER_COMMAND(CmdOSDE);
MOBGATE_DRIVER_COMMAND(CmdOSSE);
MOBGATE_DRIVER_COMMAND(CmdCAIN);
MOBGATE_DRIVER_COMMAND(CmdCADE);
MOBGATE_DRIVER_COMMAND(CmdDCOE);
MOBGATE_DRIVER_COMMAND(CmdJSPR);
MOBGATE_DRIVER_COMMAND(CmdRDTO);
MOBGATE_DRIVER_COMMAND(CmdSPIN);
MOBGATE_DRIVER_COMMAND(CmdCARD);
MOBGATE_DRIVER_COMMAND(CmdSCAR);
MOBGATE_DRIVER_COMMAND(CmdPASC);
MOBGATE_DRIVER_COMMAND(CmdGPXS);
MOBGATE_DRIVER_COMMAND(CmdGPXG);
MOBGATE_DRIVER_COMMAND(CmdGPXR);
MOBGATE_DRIVER_COMMAND(CmdZONR);
MOBGATE_DRIVER_COMMAND(CmdADSG);
MOBGATE_DRIVER_COMMAND(CmdPREV);
MOBGATE_DRIVER_COMMAND(CmdRATS);
MOBGATE_DRIVER_COMMAND(CmdGETS);
MOBGATE_DRIVER_COMMAND(CmdJTGO);
MOBGATE_DRIVER_COMMAND(CmdCARS);
#undef MOBGATE_DRIVER_COMMAND

}  // namespace mobgate
