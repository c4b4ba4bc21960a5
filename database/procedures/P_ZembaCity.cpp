// Cities of the order exchange; a city is known by the exchange's own id.
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;

void Body(ProcContext& p) {
    switch (p.R()) {
        case 1:  // UniKey repeats CityId so that lists locate a city like any other row
            p.setResult(p.db.query("SELECT C.CityId AS UniKey, C.CityId, C.CityName FROM ZembaCity C WHERE 1=1" +
                                   p.selectOrder("C.CityName")));
            return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_ZembaCity",
                                 {{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 Body, db::ReadOnlyCodes{1}}};

}  // namespace
}  // namespace dorvik::procedures
