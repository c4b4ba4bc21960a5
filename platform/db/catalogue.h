// The stored procedures: each is C++ code that declares its parameters and dispatches on
// its operation code @R. A call naming a parameter the procedure does not declare fails.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/param.h"
#include "platform/db/recordset.h"

namespace dorvik::db {

struct ParamDecl {
    std::string name;  // "@R"
    Type type = Type::Int;
    Direction dir = Direction::In;
    Value defaultValue{};
};

class ProcContext {
  public:
    ProcContext(Connection& c, const std::string& procedure, std::vector<CallParam>& params)
        : db(c), procedure_(procedure), params_(params) {}

    Connection& db;

    // A declared parameter's value (its default when the caller did not set it).
    const Value& in(std::string_view name) const;
    int R() const { return in("@R").asInt32(); }
    void setOut(std::string_view name, Value v);
    void setResult(Recordset rs) { result_ = std::move(rs); }
    Recordset& result() { return result_; }
    DateTime now() const { return Now(); }
    const std::string& procedure() const { return procedure_; }

    // The caller's @SelectOrder fragment (conditions beginning with " AND ", then an
    // optional " ORDER BY ..."), with the list's own sort appended when the caller chose none.
    std::string selectOrder(std::string_view defaultSort) const;

    // The error every procedure gives for an operation code it does not have.
    [[noreturn]] void unknownCode() const;

  private:
    const std::string& procedure_;
    std::vector<CallParam>& params_;
    Recordset result_;
};

using ProcBody = std::function<void(ProcContext&)>;

// Every operation code a procedure answers, each declared reading or writing; there is no
// default. A reading code runs in a reading transaction, so it never waits for another
// program's writer, and a write in it fails; a writing code runs in one write transaction.
// A call with a code the procedure does not declare is refused before the body runs.
struct Codes {
    std::set<int> reads{};
    std::set<int> writes{};
};

enum class Access { Read, Write };

struct ProcedureDef {
    // Nothing here has a default: a procedure names its parameters, its body and what
    // each of its codes does.
    ProcedureDef(std::string name, std::vector<ParamDecl> params, ProcBody body, Codes codes)
        : name(std::move(name)), params(std::move(params)), body(std::move(body)), codes(std::move(codes)) {}

    std::string name;
    std::vector<ParamDecl> params;
    ProcBody body;
    Codes codes;

    // What the code does; nothing for a code the procedure does not have.
    std::optional<Access> access(int code) const {
        if (codes.reads.count(code))
            return Access::Read;
        if (codes.writes.count(code))
            return Access::Write;
        return std::nullopt;
    }
};

class Catalogue {
  public:
    static Catalogue& Instance();
    // Throws std::logic_error for a procedure that declares no code, a code declared both
    // reading and writing, or a name already taken.
    void add(ProcedureDef def);
    // Found without regard to case, with or without a "dbo." prefix.
    const ProcedureDef* find(std::string_view name) const;
    std::vector<std::string> names() const;

  private:
    std::map<std::string, ProcedureDef> procs_;  // key: lower-case name
};

// Registers a procedure at program start:
// `static RegisterProcedure reg{{"P_X", {...}, Body, Codes{.reads = {1}, .writes = {2, 3}}}};`
// A declaration the catalogue refuses stops the program at once, before it serves anyone.
struct RegisterProcedure {
    explicit RegisterProcedure(ProcedureDef def);
};

}  // namespace dorvik::db
