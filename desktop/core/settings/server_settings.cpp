/*
 * Fills the one shared ServerSettings object from recordsets, using the column lists so that each
 * field's name is also its column's name and the list it stands in decides the conversion.
 */
#include "desktop/core/settings/server_settings.h"

namespace dorvik::desktop {

ServerSettings& Server() {
    static ServerSettings s;
    return s;
}

void ServerSettings::ReadRow(const db::Recordset& rs) {
    // With no current row, each lookup yields kNull, so the fields are still overwritten and do
    // not keep values from an earlier read.
    const bool has = !rs.empty() && !rs.eof();
    static const db::Value kNull;
    auto v = [&](const char* n) -> const db::Value& { return has ? rs.value(n) : kNull; };
#define DORVIK_I(n) n = v(#n).asInt32();
#define DORVIK_B(n) n = v(#n).asBool();
#define DORVIK_S(n) n = v(#n).asText();
#define DORVIK_T(n) n = v(#n).asDateTime();
#define DORVIK_M(n) n = v(#n).asCurrency();
#define DORVIK_V(n) n = v(#n);
    DORVIK_SERVER_INT(DORVIK_I)
    DORVIK_SERVER_BOOL(DORVIK_B)
    DORVIK_SERVER_TEXT(DORVIK_S)
    DORVIK_SERVER_TIME(DORVIK_T)
    DORVIK_SERVER_MONEY(DORVIK_M)
    DORVIK_SERVER_VARIANT(DORVIK_V)
    // These columns should always hold a value; a NULL one reads as 0 or false rather
    // than stopping the start-up of every workplace.
    DORVIK_SERVER_CONV_INT(DORVIK_I)
    DORVIK_SERVER_CONV_BOOL(DORVIK_B)
#undef DORVIK_I
#undef DORVIK_B
#undef DORVIK_S
#undef DORVIK_T
#undef DORVIK_M
#undef DORVIK_V
}

void ServerSettings::ReadServerProp(const db::Recordset& rs) {
    // Without a row all three texts become empty, which also clears what an earlier call had
    // stored.
    const bool has = !rs.empty() && !rs.eof();
    NationalCurrencyStr = has ? rs.value("NationalCurrencyStr").asText() : std::string();
    GlobalRegionName = has ? rs.value("GlobalRegionName").asText() : std::string();
    GlobalZoneName = has ? rs.value("GlobalZoneName").asText() : std::string();
}

}  // namespace dorvik::desktop
