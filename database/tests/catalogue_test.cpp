// The whole catalogue of stored procedures: every operation code a procedure answers is
// declared reading or writing, and every reading code answers while another program holds
// the write lock, without writing anything itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/testsupport/testdb.h"
#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/names.h"

using namespace dorvik;
using db::Value;

namespace {

// The codes walked past a procedure's declaration: every procedure's codes lie below this.
constexpr int kHighestCodeTried = 1000;

bool IsUnknownCode(const db::DbError& e, const std::string& procedure, int code) {
    return std::string(e.what()) ==
           "Procedure " + procedure + " has no operation @R=" + std::to_string(code) + ".";
}

// Runs a procedure's body itself, past the catalogue's gate, inside a transaction that is
// rolled back: what the body does with a code, whatever the declaration says.
enum class BodyAnswer { UnknownCode, Ran, OtherError };
BodyAnswer RunBody(db::Connection& c, const db::ProcedureDef& def, int code, std::string* error) {
    std::vector<db::CallParam> params;
    for (const auto& d : def.params) params.push_back(db::CallParam{d.name, d.defaultValue, d.dir});
    for (auto& p : params) {
        if (db::SameName(p.name, "@R"))
            p.value = Value(code);
    }
    db::ProcContext ctx(c, def.name, params);
    db::Transaction tx(c);
    try {
        def.body(ctx);
        return BodyAnswer::Ran;
    } catch (const db::DbError& e) {
        if (IsUnknownCode(e, def.name, code))
            return BodyAnswer::UnknownCode;
        *error = e.what();
        return BodyAnswer::OtherError;
    }
}

std::vector<const db::ProcedureDef*> AllProcedures() {
    std::vector<const db::ProcedureDef*> out;
    for (const std::string& name : db::Catalogue::Instance().names())
        out.push_back(db::Catalogue::Instance().find(name));
    return out;
}

// The procedures of the system itself, without those the test programs add.
bool OfTheSystem(const db::ProcedureDef& def) {
    return def.name.rfind("P_Test", 0) != 0;
}

// Each procedure's body answers exactly the codes it declares: a code it answers without
// a declaration would run as nobody meant it to (or, refused at the gate, never run); a
// declared code it does not answer is a declaration of nothing.
TEST(CatalogueTest, EveryProcedureDeclaresEachCodeItAnswersAndNoOther) {
    test::TestDatabase tdb(db::Backend::SQLite, true, true);
    auto c = tdb.connect();
    int procedures = 0;
    for (const db::ProcedureDef* def : AllProcedures()) {
        if (!OfTheSystem(*def))
            continue;
        ++procedures;
        SCOPED_TRACE(def->name);
        EXPECT_FALSE(def->codes.reads.empty() && def->codes.writes.empty()) << "no code declared";
        for (int code = -1; code <= kHighestCodeTried; ++code) {
            std::string error;
            const BodyAnswer answer = RunBody(*c, *def, code, &error);
            if (def->access(code)) {
                EXPECT_NE(answer, BodyAnswer::UnknownCode)
                    << "@R=" << code << " is declared, but the body does not have it";
            } else {
                EXPECT_EQ(answer, BodyAnswer::UnknownCode)
                    << "@R=" << code << " is answered by the body but not declared"
                    << (error.empty() ? "" : ": ") << error;
            }
        }
    }
    EXPECT_GT(procedures, 0);
}

// The gate: an undeclared code never reaches the body, and a procedure without a
// declaration, or with a code declared both ways, is refused by the catalogue.
TEST(CatalogueTest, RefusesUndeclaredProceduresAndCodes) {
    bool ran = false;
    auto body = [&ran](db::ProcContext&) { ran = true; };
    struct Case {
        const char* what;
        db::Codes codes;
    } const refused[] = {
        {"no code at all", db::Codes{}},
        {"a code both reading and writing", db::Codes{.reads = {1, 2}, .writes = {2}}},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.what);
        EXPECT_THROW(db::Catalogue::Instance().add(
                         db::ProcedureDef("P_TestUndeclared", {{"@R", db::Type::Int}}, body, k.codes)),
                     std::logic_error);
        EXPECT_EQ(db::Catalogue::Instance().find("P_TestUndeclared"), nullptr);
    }
    // A second procedure of a name already taken would silently stand in for the first.
    EXPECT_THROW(db::Catalogue::Instance().add(
                     db::ProcedureDef("P_ZakazInfo", {{"@R", db::Type::Int}}, body, db::Codes{.reads = {1}})),
                 std::logic_error);

    db::Catalogue::Instance().add(db::ProcedureDef("P_TestGate", {{"@R", db::Type::Int}}, body,
                                                   db::Codes{.reads = {1}, .writes = {2}}));
    test::TestDatabase tdb(db::Backend::SQLite);
    auto c = tdb.connect();
    for (int code : {0, 3, -1}) {
        db::Call call("P_TestGate");
        call.set("@R", code);
        try {
            c->execute(call);
            ADD_FAILURE() << "@R=" << code << " ran";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(IsUnknownCode(e, "P_TestGate", code)) << e.what();
            EXPECT_EQ(e.kind(), db::DbError::Kind::Statement);
        }
        EXPECT_FALSE(ran) << "@R=" << code;
        EXPECT_EQ(c->transactionDepth(), 0);
    }
    for (int code : {1, 2}) {
        db::Call call("P_TestGate");
        call.set("@R", code);
        c->execute(call);
        EXPECT_TRUE(ran) << "@R=" << code;
        ran = false;
    }
}

// Another program holds the write lock (SQLite: BEGIN EXCLUSIVE; PostgreSQL: a write
// transaction with changed rows of the busiest tables) while every reading code of the
// catalogue runs on the demo office. The reader gives up on a lock after a second, so a
// code that waits fails instead of passing late; a code that writes fails in its reading
// transaction.
class CatalogueReadsTest : public ::testing::TestWithParam<db::Backend> {};

TEST_P(CatalogueReadsTest, EveryReadingCodeAnswersWhileAnotherProgramHoldsTheWriteLock) {
    DORVIK_REQUIRE_BACKEND(GetParam());
    test::TestDatabase tdb(GetParam(), true, true);
    auto writer = tdb.connect();
    if (GetParam() == db::Backend::SQLite) {
        writer->exec("BEGIN EXCLUSIVE");
    } else {
        writer->exec("BEGIN");
        for (const char* table : {"base", "DRIVERS", "BLACKLIST", "Users"})
            writer->exec(std::string("UPDATE ") + table + " SET UniKey = UniKey");
        writer->exec("UPDATE DriversPlace SET Driver = Driver");
    }
    writer->exec("UPDATE PROPERTIES SET UniKey = UniKey");

    db::ConnectionDef impatient = tdb.def();
    impatient.commandTimeoutSec = 1;
    impatient.connectTimeoutSec = 1;
    auto reader = db::Connection::Open(impatient);
    if (GetParam() == db::Backend::PostgreSQL)
        reader->exec("SET lock_timeout = 1000");

    int codes = 0;
    for (const db::ProcedureDef* def : AllProcedures()) {
        if (!OfTheSystem(*def))
            continue;
        for (int code : def->codes.reads) {
            SCOPED_TRACE(def->name + " @R=" + std::to_string(code));
            db::Call call(def->name);
            call.set("@R", code);
            try {
                reader->open(call);
            } catch (const db::DbError& e) {
                ADD_FAILURE() << e.what();
            }
            EXPECT_EQ(reader->transactionDepth(), 0);
            ++codes;
        }
    }
    EXPECT_GT(codes, 0);
    writer->exec("ROLLBACK");
}

INSTANTIATE_TEST_SUITE_P(Backends, CatalogueReadsTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendName(info.param); });

}  // namespace
