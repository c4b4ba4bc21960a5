// The drivers' server's local settings: k_mobgate.ini beside the program (database
// connection, timer intervals, SQL queue, ports, sockets, logging, crash handling).
// Read once at process start; the settings window changes them in memory and writes
// them back before it restarts the server.
#pragma once

#include <string>

#include "servicekit/database_settings.h"
#include "servicekit/service_host.h"
#include "servicekit/settings_table.h"

namespace mobgate {

// Section ADOServer: the connection (sk::DatabaseSettings) and these.
struct IniSettings : sk::DatabaseSettings {
    int GetNewZakazTimeInterval = 0;
    int UpdateDriversTimeInterval = 0;
    int StatusDriversTimeInterval = 0;
    int DriverMessagesTimeInterval = 0;
    int UpdateServerPropertiesInterval = 0;
    int SQLReconnectTime = 0;
    int SaveQueueLimit = 100000;  // writes queued while the database is away; more are refused
    // Section MAIN.
    int AdvancedLog = 1;
    int Port = 0;
    int SocketReadTimeout = 0;
    int NOOPINTERVALCOUNT = 0;
    int NOOPINTERVAL = 0;
    bool NETEXCEPT = false;
    bool KeepAlive = true;
    int SoRcvBuf = 0;  // key SO_RCVBUF (the socket headers own that name)
    int SoSndBuf = 0;  // key SO_SNDBUF
    int TCPStatPort = 0;
    std::string TCPStatPassword;
    // Connections of the driver port from one address at once: drivers of one mobile
    // operator may share its address.
    int AddressConnections = 1000;
    // The web port's price workers, and the price requests that may wait for them.
    int WebPriceThreads = 8;
    int WebPriceQueue = 256;
    std::string locale;

    // The values in force when there is no ini file at all. They differ from the per-key
    // defaults: no SQL worker thread, timers that fire once, no statistics port.
    static IniSettings BuiltIn() { return IniSettings{}; }
};

// The ini file's keys, in the order a save writes them. Its Load reads every key of both
// sections, a key missing from a present file taking its own default (false, with the
// settings untouched, when the file does not exist); its Save writes every key but
// `locale` (flags as 1 or 0), and nothing when the path holds no ".".
const sk::IniTable<IniSettings>& SettingsTable();

// The program's settings.
IniSettings& Settings();
using sk::ProgramFolder;

}  // namespace mobgate
