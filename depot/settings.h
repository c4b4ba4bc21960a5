// The photo server's local settings: k_depot.ini beside the program (database
// connection, settings reload, port, sockets, logging, crash handling). Read once at
// process start; the settings window changes them in memory and writes them back before
// it restarts the server.
#pragma once

#include <string>

namespace depot {

struct DepotSettings {
    // Section ADOServer.
    std::string ADOUserName;
    std::string ADOPassword;
    std::string ADOServer;
    std::string ADOProvider;
    std::string ADODatabase;
    int UpdateServerPropertiesInterval = 0;
    int ADOCommandTimeout = 0;
    int ADOConnectTimeout = 20;
    int ADOCommandRepeateCount = 2;
    int SaveQueueCount = 0;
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
};

// Reads every key of both sections; a key missing from a present file takes its own
// default. False, with `s` untouched, when the file does not exist.
bool DepotLoadIni(const std::string& path, DepotSettings& s);
// Writes every key of both sections (flags as 1 or 0) and logs "Save to ini file.".
void DepotSaveIni(const std::string& path, const DepotSettings& s);

// The program's settings, its folder (photos, root_object.html, log and ini live there)
// and the ini file in it.
DepotSettings& Settings();
std::string ProgramFolder();
std::string IniPath();

}  // namespace depot
