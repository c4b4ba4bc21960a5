// The connection settings every service reads from the section ADOServer of its ini file,
// under the keys' own names. A service's settings derive from them; the built-in values
// are those in force when there is no ini file.
#pragma once

#include <string>

namespace sk {

struct DatabaseSettings {
    std::string ADOUserName;
    std::string ADOPassword;
    std::string ADOServer;
    std::string ADOProvider;
    std::string ADODatabase;
    int ADOCommandTimeout = 0;
    int ADOConnectTimeout = 20;
    int ADOCommandRepeateCount = 2;
    int SaveQueueCount = 0;
};

}  // namespace sk
