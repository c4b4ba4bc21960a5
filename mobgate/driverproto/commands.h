// The commands of the drivers' applications: one table from the command word to its
// handler and whether it needs a logged-in driver (the dispatcher looks the word up), and
// what every group of commands reads a driver's line with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mobgate/frame/lines.h"
#include "mobgate/server/protocol_host.h"
#include "platform/db/fwd.h"
#include "servicekit/socket_server.h"

namespace mobgate {

class DriverCommands;

// A handler runs one command of one group (the table names the group): it gets the line's
// connection and its driver (null only for commands that need no session) and answers
// whether the connection stays open.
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

// Unknown commands a logged-in driver's connection may send in a row: an application that
// sends nothing else is broken or hostile, and its connection is closed as a stranger's is
// at the first. One that knows a few newer commands sends a known one between them.
inline constexpr int kUnknownCommandsInARow = 32;

// Queues a database write nobody waits for.
void SendCommand(dorvik::db::Call c);

}  // namespace mobgate
