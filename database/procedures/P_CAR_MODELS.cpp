// Makes and models a car can be: a dictionary the car card and the cars filter choose from.
#include "database/procedures/car_dictionary.h"

namespace dorvik::procedures {
namespace {

const db::RegisterProcedure reg{
    CarDictionaryProcedure("P_CAR_MODELS", {"CarModels", "KeyModel", "NameModel", "AutoModel"})};

}  // namespace
}  // namespace dorvik::procedures
