// k_textgate.ini: the database connection, the SMS queue's intervals, the SQL queue,
// logging and crash handling. Read at start; the settings window writes it back before
// the engine restarts.
#pragma once

#include <string>

namespace textgate {

struct TextgateSettings {
    // Section ADOServer.
    std::string ADOServer;
    std::string ADOProvider;
    std::string ADODatabase;
    std::string ADOUserName;
    std::string ADOPassword;
    int GetNewSMSTimeInterval = 0;
    int SMSinQueue = 0;
    int ADOCommandTimeout = 0;
    int ADOConnectTimeout = 20;
    int ADOCommandRepeateCount = 2;
    int SaveQueueCount = 0;
    int AdvancedLog = 0;
    // Section MAIN.
    bool NETEXCEPT = false;
};

// Reads every key; a key missing from a present file takes its own default. False, with
// the settings untouched (the built-in values), when the file does not exist.
bool TextgateLoadIni(const std::string& path, TextgateSettings& s);
// Writes every key (numbers as decimal text) and keeps the file to its owner: it holds the
// database password.
void TextgateSaveIni(const std::string& path, const TextgateSettings& s);

}  // namespace textgate
