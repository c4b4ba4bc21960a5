// Cities and taxi services of the order exchange; a city is known by the exchange's own id.
#include <map>

#include "database/procedures/codes/P_ZembaCity.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Cities with the names of our geo regions bound to each and the connection that brought it.
void Cities(ProcContext& p) {
    db::Recordset rs = p.db.query(
        "SELECT C.CityId AS UniKey, C.CityId, C.CityName, C.ZembaExchange, E.UEName FROM ZembaCity C "
        "LEFT JOIN ZembaExchange E ON E.UEKey = C.ZembaExchange WHERE 1=1" +
        p.selectOrder("C.CityName"));
    std::map<long long, std::string> regions;
    db::Recordset g = p.db.query(
        "SELECT CityId, NameGeoRegion FROM GeoRegions WHERE CityId IS NOT NULL ORDER BY NameGeoRegion");
    for (std::size_t i = 0; i < g.recordCount(); ++i) {
        std::string& s = regions[g.row(i)[0].asInt()];
        s += (s.empty() ? "" : ", ") + g.row(i)[1].asText();
    }
    const int city = rs.columnIndex("CityId");
    p.setResult(WithColumn(rs, "GeoRegions", [&regions, city](const std::vector<Value>& r) {
        auto it = regions.find(r[city].asInt());
        return Value(it == regions.end() ? std::string() : it->second);
    }));
}

// Taxi services, one row per city a tariff is known for (or one row without a city).
void TaxiServices(ProcContext& p) {
    SelectList(
        p,
        "SELECT T.UniKey, T.ClientId, T.TaxiName, C.CityName, T.DispatchPhone, TR.TariffPublisherFixed, "
        "TR.TariffPublisherPercent, TR.TariffPublisherReturnForeit, COALESCE(TR.LastUpdate, T.LastUpdate) AS "
        "LastUpdate, "
        "T.ZembaExchange FROM ZembaTaxi T "
        "LEFT JOIN ZembaTariff TR ON TR.Publisher = T.ClientId AND TR.ZembaExchange = T.ZembaExchange "
        "LEFT JOIN ZembaCity C ON C.CityId = TR.CityId AND C.ZembaExchange = TR.ZembaExchange WHERE 1=1",
        "T.TaxiName, C.CityName");
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ZembaCity::Cities:
            Cities(p);
            return;
        case proc::P_ZembaCity::TaxiServices:
            TaxiServices(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_ZembaCity", ListParams(), Body,
     db::Codes{.reads = {proc::P_ZembaCity::Cities, proc::P_ZembaCity::TaxiServices}}}};

}  // namespace
}  // namespace dorvik::procedures
