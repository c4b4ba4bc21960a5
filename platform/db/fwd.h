// The names of the database layer's types, for a header that only passes them by reference or
// declares functions that take or give them; a unit that uses one includes the type's own header.
#pragma once

namespace dorvik::db {

enum class Backend;
enum class Direction;
enum class Type;
struct Blob;
struct CallParam;
struct ConnectionDef;
struct Currency;
struct DateTime;
class Call;
class Connection;
class DbError;
class Recordset;
class Transaction;
class Value;

}  // namespace dorvik::db
