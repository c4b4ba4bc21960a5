// The SQL layer's settings for a test's own database, read as a service reads them from its
// ini file.
#pragma once

#include "platform/db/connection_def.h"
#include "servicekit/ado.h"
#include "servicekit/database_settings.h"
#include "servicekit/tests/test_database.h"

namespace sk::testing {

inline SqlSettings SqlSettingsFor(const dorvik::db::ConnectionDef& def, int sqlWorkers = 2) {
    DatabaseSettings ini;
    UseDatabase(ini, def, sqlWorkers);
    return SqlSettings::FromIni(ini);
}

}  // namespace sk::testing
