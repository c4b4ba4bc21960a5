// The history of the review actions on a driver's photos.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:
            p.setResult(p.db.query(
                "SELECT H.UniKey, H.DateIn, U.FIO, "
                "CASE H.ActionType WHEN 3 THEN 'Просмотрено' WHEN 4 THEN 'Допуск к работе' "
                "WHEN 5 THEN 'Отказ в допуске' || COALESCE(': ' || H.Comment, '') "
                "WHEN 10 THEN 'Основное фото ТС' ELSE '' END AS ActionName, P.CreateDatePhoto "
                "FROM DriverPhotoHistory H LEFT JOIN Users U ON U.UniKey = H.UserKey "
                "LEFT JOIN DriversPhoto P ON P.UniKeyPhoto = H.DriverPhoto WHERE H.Driver = ?" +
                    p.selectOrder("H.DateIn DESC"),
                {Value(p.in("@Driver").asInt())}));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverPhotoHistory",
                                 {{"@R", Type::Int}, {"@Driver", Type::Int}, {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::Codes{.reads = {1}}}};

}  // namespace
}  // namespace dorvik::procedures
