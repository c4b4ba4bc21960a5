// The photo server's local settings: k_depot.ini beside the program (database
// connection, settings reload, port, sockets, logging, crash handling). Read once at
// process start; the settings window changes them in memory and writes them back before
// it restarts the server.
#pragma once

#include <string>

#include "servicekit/database_settings.h"
#include "servicekit/settings_table.h"

namespace depot {

// Section ADOServer: the connection (sk::DatabaseSettings) and the settings reload.
struct DepotSettings : sk::DatabaseSettings {
    int UpdateServerPropertiesInterval = 0;
    // Section MAIN.
    int AdvancedLog = 0;
    int Port = 0;
    int SocketReadTimeout = 0;
    bool NETEXCEPT = false;
    bool KeepAlive = false;
    int SoRcvBuf = 0;  // key SO_RCVBUF (the socket headers own that name)
    int SoSndBuf = 0;  // key SO_SNDBUF
    // The largest request body the server takes in; a larger announced body is refused
    // before it is read, so one client cannot fill the memory.
    long long MaxRequestBodySize = 32LL * 1024 * 1024;
    // Connections from one address at once: drivers of one mobile operator may share its
    // address, an office's workstations theirs.
    int AddressConnections = 256;
};

// The ini file's keys, in the order a save writes them (both sections, flags as 1 or 0); the
// service's host loads and saves the settings through it.
const sk::IniTable<DepotSettings>& SettingsTable();

// The program's settings.
DepotSettings& Settings();

}  // namespace depot
