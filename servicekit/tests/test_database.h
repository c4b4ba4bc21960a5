// A service's settings pointed at a test's own database: the connection, the connect
// time-out the services' tests use, and the SQL workers the test asks for.
#pragma once

#include "platform/db/connection_def.h"
#include "servicekit/database_settings.h"

namespace sk::testing {

inline void UseDatabase(DatabaseSettings& s, const dorvik::db::ConnectionDef& def, int sqlWorkers) {
    s.ADOProvider = def.provider;
    s.ADOServer = def.dataSource;
    s.ADODatabase = def.catalog;
    s.ADOUserName = def.user;
    s.ADOPassword = def.password;
    s.ADOConnectTimeout = 30;
    s.SaveQueueCount = sqlWorkers;
}

}  // namespace sk::testing
