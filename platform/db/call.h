// A stored-procedure call: the procedure's name and its named parameters. Values are
// always bound by the procedure, never pasted into SQL; the EXEC text exists only for logs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/param.h"
#include "platform/db/value.h"

namespace dorvik::db {

class Call {
  public:
    explicit Call(std::string procedure) : procedure_(std::move(procedure)) {}

    // Sets an input parameter (replacing an earlier value of the same name).
    Call& set(std::string_view name, Value v);
    // Declares an output parameter, with the value it carries in (in-out).
    Call& out(std::string_view name, Value initial = {});

    const std::string& procedure() const { return procedure_; }
    const std::vector<CallParam>& params() const { return params_; }
    std::vector<CallParam>& params() { return params_; }
    bool has(std::string_view name) const { return find(name) != nullptr; }
    // The parameter's value; after execution the outputs hold what the procedure set.
    // NULL for a parameter the call does not have.
    const Value& get(std::string_view name) const;
    void assign(std::string_view name, Value v);

    // "EXEC [dbo].[P_X] @R=23, @Zakaz=5": for log lines.
    std::string text() const;

  private:
    const CallParam* find(std::string_view name) const;
    CallParam* find(std::string_view name);
    std::string procedure_;
    std::vector<CallParam> params_;
};

}  // namespace dorvik::db
