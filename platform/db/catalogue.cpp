/*
 * Keeps a process-wide table of stored procedures written in C++ and runs them by name.
 * Registration validates a definition and files it under a folded name. Connection::open looks the
 * name up, lays the caller's values over the declared defaults and hands them to the body through
 * a ProcContext, within a transaction. The operation code picks the kind of transaction, so the
 * codes a definition declares must match what its body does.
 */
#include "platform/db/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "platform/db/call.h"
#include "platform/db/error.h"
#include "platform/db/names.h"

namespace dorvik::db {

namespace {
// Folds spellings of one procedure to a single key: "[dbo].[P_X]" becomes "[dbo].[p_x]", then
// "[p_x]", then "p_x". Only ASCII letters are lowered. The prefixes are compared in lower case, so
// lowering has to come first.
std::string LowerName(std::string_view n) {
    std::string s(n);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    for (std::string_view prefix : {"[dbo].", "dbo."}) {
        if (s.rfind(prefix, 0) == 0)
            s.erase(0, prefix.size());
    }
    s.erase(std::remove(s.begin(), s.end(), '['), s.end());
    s.erase(std::remove(s.begin(), s.end(), ']'), s.end());
    return s;
}
}  // namespace

// An undeclared name reads as NULL, whereas setOut throws for one.
const Value& ProcContext::in(std::string_view name) const {
    static const Value kNull;
    std::string c = CanonicalParamName(name);
    for (const auto& p : params_) {
        if (SameName(p.name, c))
            return p.value;
    }
    return kNull;
}

// The parameter's direction is not checked here: a value set on an input parameter is seen by
// later reads in the body, but open does not copy it back to the caller.
void ProcContext::setOut(std::string_view name, Value v) {
    std::string c = CanonicalParamName(name);
    for (auto& p : params_) {
        if (SameName(p.name, c)) {
            p.value = std::move(v);
            return;
        }
    }
    throw DbError("Procedure " + procedure_ + " sets an undeclared parameter " + c + ".");
}

// With a default sort of "Name", a tail "WHERE X=1" becomes "WHERE X=1 ORDER BY Name". The search
// runs on an upper-case copy, so a tail that has its own "order by" is returned with its letter
// case intact.
std::string ProcContext::selectOrder(std::string_view defaultSort) const {
    std::string tail = in("@SelectOrder").asText();
    std::string upper = tail;
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 32);
    }
    if (upper.find("ORDER BY") == std::string::npos && !defaultSort.empty())
        tail += " ORDER BY " + std::string(defaultSort);
    return tail;
}

void ProcContext::unknownCode() const {
    throw DbError("Procedure " + procedure_ + " has no operation @R=" + std::to_string(R()) + ".");
}

// Built on first use, so registrations made during static initialisation find it ready whatever
// order the source files initialise in.
Catalogue& Catalogue::Instance() {
    static Catalogue c;
    return c;
}

void Catalogue::add(ProcedureDef def) {
    if (def.codes.reads.empty() && def.codes.writes.empty())
        throw std::logic_error("Procedure " + def.name +
                               " declares no operation code as reading or writing.");
    // A code in both sets would leave the choice of transaction in open ambiguous.
    for (int code : def.codes.reads) {
        if (def.codes.writes.count(code))
            throw std::logic_error("Procedure " + def.name + " declares @R=" + std::to_string(code) +
                                   " both reading and writing.");
    }
    std::string key = LowerName(def.name);
    if (procs_.count(key))
        throw std::logic_error("Procedure " + def.name + " is registered twice.");
    // open compares these names with the caller's, which Call stores with a leading "@", so "R"
    // must become "@R" here.
    for (auto& p : def.params) p.name = CanonicalParamName(p.name);
    procs_.emplace(std::move(key), std::move(def));
}

RegisterProcedure::RegisterProcedure(ProcedureDef def) {
    try {
        Catalogue::Instance().add(std::move(def));
    } catch (const std::logic_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
}

const ProcedureDef* Catalogue::find(std::string_view name) const {
    auto it = procs_.find(LowerName(name));
    return it == procs_.end() ? nullptr : &it->second;
}

std::vector<std::string> Catalogue::names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : procs_) out.push_back(v.name);
    return out;
}

// Runs a procedure the way SQL Server runs one: the declared parameters with their
// defaults, the caller's values bound over them, the body in one transaction (a reading
// one for a code the procedure declares reading); a code it does not declare never runs.
void Connection::execute(Call& call) {
    (void)open(call);
}

Recordset Connection::open(Call& call, const std::function<void(Connection&)>& started) {
    const ProcedureDef* def = Catalogue::Instance().find(call.procedure());
    if (!def)
        throw DbError("Could not find stored procedure '" + call.procedure() + "'.");

    // The body works on this local list; the caller's Call changes only after the commit, so a
    // failed run leaves its outputs as they were.
    std::vector<CallParam> params;
    params.reserve(def->params.size());
    for (const auto& d : def->params) params.push_back(CallParam{d.name, d.defaultValue, d.dir});
    for (const auto& given : call.params()) {
        auto it = std::find_if(params.begin(), params.end(),
                               [&](const CallParam& p) { return SameName(p.name, given.name); });
        if (it == params.end())
            throw DbError(given.name + " is not a parameter for procedure " + def->name + ".");
        it->value = given.value;
    }

    ProcContext ctx(*this, def->name, params);
    // Read after binding, so a declared default code counts when the caller gives none.
    // unknownCode always throws, which makes the dereference below valid.
    const std::optional<Access> access = def->access(ctx.R());
    if (!access)
        ctx.unknownCode();
    Transaction tx(*this, *access == Access::Read ? Transaction::Read : Transaction::Write);
    // The callback runs inside the transaction, before the body; if it throws, neither the body
    // nor the commit is reached.
    if (started)
        started(*this);
    def->body(ctx);
    tx.commit();

    // Like a command whose parameter list was fetched from the server, every declared
    // output comes back, whether or not the caller named it.
    for (const auto& p : params) {
        if (p.dir != Direction::In)
            call.out(p.name, p.value);
    }
    return std::move(ctx.result());
}

}  // namespace dorvik::db
