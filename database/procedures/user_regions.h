// The geo regions an employee works with: all of them while his "all territories" box is
// ticked, else only the regions bound to him.
#pragma once

#include <string>
#include <vector>

#include "platform/db/catalogue.h"

namespace dorvik::procedures {

// The condition " AND <column> IN (his regions)" (its key appended to args) for a user
// limited to his own regions; empty without a user or for one who sees every region.
inline std::string UserRegionCondition(db::ProcContext& p, const db::Value& user, const std::string& column,
                                       std::vector<db::Value>& args) {
    if (user.isNull())
        return {};
    const db::Value key(user.asInt());
    db::Recordset row = p.db.query("SELECT isShowAllGeoRegion FROM Users WHERE UniKey = ?", {key});
    if (row.empty() || row["isShowAllGeoRegion"].asBool())
        return {};
    args.push_back(key);
    return " AND " + column + " IN (SELECT GeoRegion FROM UserGeoRegions WHERE UserKey = ?)";
}

}  // namespace dorvik::procedures
