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

// The ini file's keys, in the order a save writes them (numbers as decimal text); the
// service's host loads and saves the settings through it.
const sk::IniTable<TextgateSettings>& SettingsTable();

}  // namespace textgate
