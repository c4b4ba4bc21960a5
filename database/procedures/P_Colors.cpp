// Colours a car can have: a dictionary the car card and the cars filter choose from.
#include "database/procedures/car_dictionary.h"

namespace dorvik::procedures {
namespace {

const db::RegisterProcedure reg{
    CarDictionaryProcedure("P_Colors", {"CarColors", "KeyColor", "NameColor", "AutoColor"})};

}  // namespace
}  // namespace dorvik::procedures
