// The passengers' web orders still open, as the web server's orders cache reloads them.
#include <string>

#include "database/procedures/codes/P_WEB_LIST.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/lists.h"
#include "database/procedures/web_orders_sql.h"

namespace dorvik::procedures {
namespace {

// A request is open until it is closed, cancelled or refused, or the order made of it is
// closed; a request whose order is gone counts as closed too.
const db::RegisterProcedure reg{FixedListsProcedure(
    "P_WEB_LIST",
    {{proc::P_WEB_LIST::Open,
      WebOrderSelect() + "WHERE W.isClosed = 0 AND W.isReject = 0 AND (W.Zakaz IS NULL OR B.ZAKAZPLACE <> " +
          InSql(proc::ZakazPlace::Closed) +
          ") "
          "ORDER BY W.UniKey"}})};

}  // namespace
}  // namespace dorvik::procedures
