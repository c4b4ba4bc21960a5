// Why a database step failed: the one error the database layer throws.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvik::db {

class DbError : public std::runtime_error {
  public:
    // Why a statement did not run. Only a Statement error is the statement's own fault; the
    // others say nothing about it, and the same statement may go through a moment later.
    enum class Kind {
        Statement,       // the database refused this statement (syntax, constraint, time-out...)
        ConnectionLost,  // the connection is gone (lost, refused, reset, a restarted server)
        Busy,            // another session holds the lock it needs (SQLite's busy, a deadlock)
        Full,            // the database has no room for it now (its disk or its memory is full)
    };

    explicit DbError(const std::string& message, bool connectionLost = false)
        : DbError(message, connectionLost ? Kind::ConnectionLost : Kind::Statement) {}
    DbError(const std::string& message, Kind kind) : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }
    // The backend dropped the connection: the caller reopens it before the next use.
    bool connectionLost() const { return kind_ == Kind::ConnectionLost; }
    // The database could not be reached or locked, rather than refusing the statement.
    bool databaseUnavailable() const { return kind_ != Kind::Statement; }

  private:
    Kind kind_;
};

}  // namespace dorvik::db
