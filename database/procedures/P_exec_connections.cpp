// Connections open on the database and ending one. A server lists its own sessions; the
// embedded database lists the programs that registered their connection in the file, and
// cannot end another process's connection.
#include <unistd.h>

#include "database/procedures/codes/P_exec_connections.h"
#include "database/procedures/lists.h"
#include "platform/db/backends.h"
#include "platform/db/catalogue.h"
#include "platform/db/error.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Lists database sessions and ends one of them, with separate paths for PostgreSQL and the
// embedded database. The SPID column of the list is what the caller passes back as @SPID to end a
// session. EndSession reports a refusal as text in @SelectOrder rather than as an error, and
// leaves that parameter alone when there is nothing to report.
const char* const kCannotEnd =
    "Встроенная база данных (SQLite) не может завершить соединение другой программы.";

// Both paths return SPID, UniKey, FIO, LoginN, HostName, DBName and Command; the embedded one adds
// ProcessId. The inner SELECT is wrapped so that sorting can use the aliases FIO and LoginN.
void ListSessions(ProcContext& p) {
    // The 'client backend' condition leaves out the server's own background processes. Logins are
    // matched to Users without regard to case, and a session with no matching user keeps an empty
    // FIO.
    if (p.db.backend() == db::Backend::PostgreSQL) {
        SelectList(
            p,
            "SELECT * FROM (SELECT A.pid AS SPID, A.pid AS UniKey, COALESCE(U.FIO, '') AS FIO, "
            "COALESCE(A.usename, '') AS LoginN, "
            "COALESCE(A.client_hostname, host(A.client_addr), '') AS HostName, A.datname AS DBName, "
            "COALESCE(A.query, '') AS Command FROM pg_stat_activity A "
            "LEFT JOIN Users U ON LOWER(U.UserName) = LOWER(A.usename) "
            "WHERE A.datname = current_database() AND A.backend_type = 'client backend') uuu WHERE 1=1",
            "FIO, LoginN");
        return;
    }
    db::Recordset all = p.db.query(
        "SELECT * FROM (SELECT S.UniKey AS SPID, S.UniKey, COALESCE(U.FIO, '') AS FIO, S.LoginN, S.HostName, "
        "(SELECT file FROM pragma_database_list WHERE name = 'main') AS DBName, S.Program AS Command, "
        "S.ProcessId "
        "FROM DB_SESSIONS S LEFT JOIN Users U ON LOWER(U.UserName) = LOWER(S.LoginN)) uuu WHERE 1=1" +
        p.selectOrder("FIO, LoginN"));
    // Programs of this machine that ended without removing their row are left out.
    const std::string host = db::LocalHostName();
    // Starts empty with the same columns, and the rows worth showing are copied in.
    db::Recordset live(all.columns());
    for (std::size_t i = 0; i < all.recordCount(); ++i) {
        // Access by column name reads the current row, so the position has to follow i.
        all.setPosition(i);
        // A process id means something only on its own machine, so the host is compared first.
        // Rows from other hosts are kept without a check.
        if (all["HostName"].asText() == host && !db::SessionProcessAlive(all["ProcessId"].asInt()))
            continue;
        live.addRow(all.row(i));
    }
    p.setResult(std::move(live));
}

void EndSession(ProcContext& p) {
    if (p.db.backend() != db::Backend::PostgreSQL) {
        p.setOut("@SelectOrder", Value(std::string(kCannotEnd)));
        return;
    }
    const Value pid(p.in("@SPID").asInt());
    // Looks only at this database and skips the connection running the query, since ending that
    // one would cut off the procedure itself. An unknown or already closed pid returns with no
    // message.
    if (p.db.query("SELECT pid FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER) AND datname = "
                   "current_database() "
                   "AND pid <> pg_backend_pid()",
                   {pid})
            .empty())
        return;
    // A refusal of the server (no right to signal that session) is an answer, not a fault.
    p.db.begin();
    // A missing right arrives as an SQL error, after which PostgreSQL refuses further statements
    // until a rollback. The transaction is opened before the try so that the handler has one to
    // roll back.
    try {
        // True means the signal was sent, not that the session has already gone.
        const bool ended =
            p.db.query("SELECT pg_terminate_backend(CAST(? AS INTEGER)) AS ok", {pid})["ok"].asBool();
        p.db.commit();
        if (!ended)
            p.setOut("@SelectOrder", Value(std::string("Сервер не завершил сессию.")));
    } catch (const db::DbError& e) {
        p.db.rollback();
        p.setOut("@SelectOrder", Value("Сервер не завершил сессию: " + std::string(e.what())));
    }
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_exec_connections::Sessions:
            return ListSessions(p);
        case proc::P_exec_connections::EndSession:
            return EndSession(p);
        default:
            p.unknownCode();
    }
}

// EndSession counts as a write although it changes no table.
const db::RegisterProcedure reg{
    {"P_exec_connections",
     {{"@R", Type::Int}, {"@SPID", Type::Int}, {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_exec_connections::Sessions},
               .writes = {proc::P_exec_connections::EndSession}}}};

}  // namespace
}  // namespace dorvik::procedures
