// The system-wide settings row PROPERTIES as the desktop program holds it in memory,
// loaded once at start-up.
#pragma once

#include <string>

#include "desktop/core/settings/server_settings_list.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

namespace dorvik::desktop {

struct ServerSettings {
#define DORVIK_I(n) int n = 0;
#define DORVIK_B(n) bool n = false;
#define DORVIK_S(n) std::string n;
#define DORVIK_T(n) db::DateTime n{};
#define DORVIK_M(n) db::Currency n{};
#define DORVIK_V(n) db::Value n{};
    DORVIK_SERVER_INT(DORVIK_I)
    DORVIK_SERVER_BOOL(DORVIK_B)
    DORVIK_SERVER_TEXT(DORVIK_S)
    DORVIK_SERVER_TIME(DORVIK_T)
    DORVIK_SERVER_MONEY(DORVIK_M)
    DORVIK_SERVER_VARIANT(DORVIK_V)
    DORVIK_SERVER_CONV_INT(DORVIK_I)
    DORVIK_SERVER_CONV_BOOL(DORVIK_B)
#undef DORVIK_I
#undef DORVIK_B
#undef DORVIK_S
#undef DORVIK_T
#undef DORVIK_M
#undef DORVIK_V
    std::string NationalCurrencyStr;
    std::string GlobalRegionName;
    std::string GlobalZoneName;

    // Reads the row the recordset stands on by the NULL rules of each kind; a column the
    // row lacks reads as NULL.
    void ReadRow(const db::Recordset& row);
    // The three texts of the first row joined with the currency.
    void ReadServerProp(const db::Recordset& row);
};

ServerSettings& Server();

}  // namespace dorvik::desktop
