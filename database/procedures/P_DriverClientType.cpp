// Client types of the drivers' application and whether drivers may use each.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 3:
            p.setResult(p.db.query(
                "SELECT UniKey, ClientTypeName, isMobile, isEnabledDriver FROM DriverClientType ORDER BY UniKey"));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_DriverClientType", {{"@R", Type::Int}}, Body,
                                 db::ReadOnlyCodes{3}}};

}  // namespace
}  // namespace dorvik::procedures
