#include "mobgate/cache/server_properties.h"

#include "platform/db/recordset.h"
#include "servicekit/ado.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace {

struct Keep {};

void Read(const dorvik::db::Value& v, bool& field, bool def) {
    field = v.isNull() ? def : v.asBool();
}
void Read(const dorvik::db::Value& v, int& field, int def) {
    field = v.isNull() ? def : v.asInt32();
}
void Read(const dorvik::db::Value& v, std::string& field, const char* def) {
    field = v.isNull() ? def : v.asText();
}
void Read(const dorvik::db::Value& v, bool& field, Keep) {
    if (!v.isNull())
        field = v.asBool();
}
void Read(const dorvik::db::Value& v, int& field, Keep) {
    if (!v.isNull())
        field = v.asInt32();
}

}  // namespace

void ReadServerProperties(const dorvik::db::Recordset& row, ServerProperties& p) {
#define MOBGATE_READ(type, name, def) Read(row.value(#name), p.name, def);
    MOBGATE_PROPERTIES_FIELDS(MOBGATE_READ, Keep{})
#undef MOBGATE_READ
}

bool GetServerPropertiesFromDataBase(ServerProperties& p) {
    bool ok = sk::Sql().RunLoader(
        "GetServerPropertiesFromDataBase", "SQL: Error update properties ", [&](dorvik::db::Connection& c) {
            auto rs = c.query(
                "SELECT PP.*, MM.MeasureName AS NationalCurrencyStr FROM PROPERTIES PP "
                "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency "
                "ORDER BY PP.UniKey LIMIT 1");
            for (rs.first(); !rs.eof(); rs.next()) ReadServerProperties(rs, p);
        });
    if (!ok)
        return false;
    if (sk::Sql().Initialised())
        sk::Sql().hEventSQLReady().Set();
    sk::WriteLog("DATABASE: properties update success from DB", 1);
    return true;
}

}  // namespace mobgate
