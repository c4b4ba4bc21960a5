// Fines taken from drivers: the list and the kinds of fine.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT FF.UniKey, FF.isEnabled, FF.FineType, T.FineTypeName, FF.FineName, FF.Price, FF.Comment, FF.DateIn, "
                "FF.DateOut, FF.TimeStart, FF.Zakaz_Place_Start, FF.Zakaz_Place_End, ZS.PLACE_NAME AS PLACE_NAME_START, "
                "ZE.PLACE_NAME AS PLACE_NAME_END FROM FINE FF LEFT JOIN FineType T ON T.UniKey = FF.FineType "
                "LEFT JOIN ZAKAZ_PLACE ZS ON ZS.ZPLACE = FF.Zakaz_Place_Start "
                "LEFT JOIN ZAKAZ_PLACE ZE ON ZE.ZPLACE = FF.Zakaz_Place_End WHERE 1=1" +
                p.selectOrder("FF.FineType")));
            return;
        case 2:
            p.setResult(p.db.query("SELECT UniKey, FineTypeName FROM FineType ORDER BY UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_FINE",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1, 2}}};

}  // namespace
}  // namespace dorvik::procedures
