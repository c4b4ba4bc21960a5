// The history of the review actions on a driver's photos.
#include "database/procedures/codes/P_DriverPhotoHistory.h"
#include "database/procedures/lists.h"

namespace dorvik::procedures {
namespace {

// Registers the list of one driver's photo actions, newest first. The left joins keep an action
// whose user or photo is not found. For type 5 a comment "X" gives "Отказ в допуске: X"; without
// the COALESCE a NULL comment would turn the whole text into NULL.
const db::RegisterProcedure reg{
    DriverHistoryProcedure("P_DriverPhotoHistory",
                           "SELECT H.UniKey, H.DateIn, U.FIO, "
                           "CASE H.ActionType WHEN 3 THEN 'Просмотрено' WHEN 4 THEN 'Допуск к работе' "
                           "WHEN 5 THEN 'Отказ в допуске' || COALESCE(': ' || H.Comment, '') "
                           "WHEN 10 THEN 'Основное фото ТС' ELSE '' END AS ActionName, P.CreateDatePhoto "
                           "FROM DriverPhotoHistory H LEFT JOIN Users U ON U.UniKey = H.UserKey "
                           "LEFT JOIN DriversPhoto P ON P.UniKeyPhoto = H.DriverPhoto WHERE H.Driver = ?",
                           "H.DateIn DESC")};

}  // namespace
}  // namespace dorvik::procedures
