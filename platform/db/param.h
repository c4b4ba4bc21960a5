// A parameter of a stored-procedure call as the call carries it and a procedure declares
// it: its name, value and direction.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/value.h"

namespace dorvik::db {

enum class Direction { In, Out, InOut };

struct CallParam {
    std::string name;  // as given, with its "@"
    Value value;
    Direction dir = Direction::In;
};

// "@R", "r" and "R" name one parameter.
std::string CanonicalParamName(std::string_view name);

}  // namespace dorvik::db
