// Client types of the drivers' application and whether drivers may use each.
#include "database/procedures/codes/P_DriverClientType.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_DriverClientType::SettingsList:  // the settings screen's list
            p.setResult(p.db.query(
                "SELECT UniKey, ClientTypeName, isEnabledDriver FROM DriverClientType ORDER BY UniKey"));
            return;
        case proc::P_DriverClientType::SetEnabled:  // drivers may or may not connect this way
            p.db.exec("UPDATE DriverClientType SET isEnabledDriver = ? WHERE UniKey = ?",
                      {db::Value(p.in("@isEnabledDriver").asBool() ? 1 : 0), p.in("@UniKey")});
            return;
        case proc::P_DriverClientType::List:
            p.setResult(
                p.db.query("SELECT UniKey, ClientTypeName, isMobile, isEnabledDriver FROM DriverClientType "
                           "ORDER BY UniKey"));
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_DriverClientType",
     {{"@R", Type::Int}, {"@isEnabledDriver", Type::Bool}, {"@UniKey", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_DriverClientType::SettingsList, proc::P_DriverClientType::List},
               .writes = {proc::P_DriverClientType::SetEnabled}}}};

}  // namespace
}  // namespace dorvik::procedures
