// How the database layer compares the names of columns and parameters.
#pragma once

#include <string_view>

namespace dorvik::db {

// ASCII case-insensitive equality of identifiers (column and parameter names).
bool SameName(std::string_view a, std::string_view b);

}  // namespace dorvik::db
