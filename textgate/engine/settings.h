// k_textgate.ini: the database connection, the SMS queue's intervals, the SQL queue,
// logging and crash handling. Read at start; the settings window writes it back before
// the engine restarts.
#pragma once

#include <string>

#include "servicekit/database_settings.h"
#include "servicekit/settings_table.h"

namespace textgate {

// Section ADOServer: the connection (sk::DatabaseSettings) and these.
struct TextgateSettings : sk::DatabaseSettings {
    int GetNewSMSTimeInterval = 0;
    int SMSinQueue = 0;
    int AdvancedLog = 0;
    // Section MAIN.
    bool NETEXCEPT = false;
};

// The ini file's keys, in the order a save writes them.
const sk::IniTable<TextgateSettings>& SettingsTable();

// Reads every key; a key missing from a present file takes its own default. False, with
// the settings untouched (the built-in values), when the file does not exist.
bool TextgateLoadIni(const std::string& path, TextgateSettings& s);
// Writes every key (numbers as decimal text) and keeps the file to its owner: it holds the
// database password.
void TextgateSaveIni(const std::string& path, const TextgateSettings& s);

}  // namespace textgate
