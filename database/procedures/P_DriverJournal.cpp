// The journal of a driver's application: logins, refusals, skipped and taken orders.
#include "database/procedures/lists.h"

namespace dorvik::procedures {
namespace {

const db::RegisterProcedure reg{DriverHistoryProcedure(
    "P_DriverJournal",
    "SELECT DOH.UniKey AS UNIKEY, DOH.DateIn, COALESCE(JT.JournalTypeName, '') AS DriverJournalType, "
    "B.DateIn AS ZakazDateIn, B.FullTrace FROM "
    "(SELECT UniKey, Driver, JournalType, Zakaz, DateCreate AS DateIn FROM DriverJournal) DOH "
    "LEFT JOIN DriverJournalTypes JT ON JT.UniKey = DOH.JournalType LEFT JOIN base B ON B.UniKey = DOH.Zakaz "
    "WHERE DOH.Driver = ?",
    "DOH.DateIn DESC")};

}  // namespace
}  // namespace dorvik::procedures
