// The settings every in-process server test starts from: the database of the test, quick
// reloads, and keep-alives and the other delayed timers out of the way.
#pragma once

#include "mobgate/frame/settings.h"
#include "mobgate/program/process.h"
#include "platform/db/connection.h"
#include "servicekit/tests/test_database.h"

namespace mobgate::testing {

inline IniSettings& ResetTestSettings(const dorvik::db::ConnectionDef& def, int sqlWorkers) {
    IniSettings& s = Settings();
    s = IniSettings{};
    sk::testing::UseDatabase(s, def, sqlWorkers);
    s.UpdateDriversTimeInterval = 1;
    s.UpdateServerPropertiesInterval = 1;
    s.GetNewZakazTimeInterval = 5;
    s.StatusDriversTimeInterval = 5;
    s.DriverMessagesTimeInterval = 1;
    s.NOOPINTERVAL = 3600;
    s.AdvancedLog = 1;
    s.locale = "C";
    g_delayedTimersDueMs = 600000;
    return s;
}

}  // namespace mobgate::testing
