// Passengers' web accounts and their web orders, as the drivers' web server reads and
// writes them. An account is a number of the phone directory (BLACKLIST) with a code word;
// its key is the phone key of the client's web orders.
#include "database/procedures/code_word.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The text of the SMS that brings a client the code word of the web site.
std::string CodeMessage(const std::string& word) { return "Код для входа: " + word; }

// Finds or makes the account of the number, gives it a new code word and queues the SMS
// that brings it. The word is never an output: only the client's phone learns it.
void NewCode(ProcContext& p) {
    const std::string phone = p.in("@Phone").asText();
    if (phone.empty()) throw db::DbError("Не введен номер телефона!");
    const std::string word = NewCodeWord();
    const Value now(p.now());
    const Value region = p.in("@GeoRegionFrom").isNull() || p.in("@GeoRegionFrom").asInt() == 0
                             ? Value()
                             : Value(p.in("@GeoRegionFrom").asInt());
    const Value promo = p.in("@PROMOCODE").isNull() || p.in("@PROMOCODE").asInt() == 0 ? Value()
                                                                                         : Value(p.in("@PROMOCODE").asInt());
    db::Recordset old =
        p.db.query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = ? ORDER BY UniKey LIMIT 1", {Value(phone)});
    if (old.empty()) {
        p.db.exec("INSERT INTO BLACKLIST (NUMTEL, Word1, sGeoRegionFrom, PROMOCODE, DateCreate, UpdateDate) "
                  "VALUES (?, ?, ?, ?, ?, ?)",
                  {Value(phone), Value(word), region, promo, now, now});
    } else {
        // A region or promo code given now replaces the old one; none given keeps it.
        p.db.exec("UPDATE BLACKLIST SET Word1 = ?, sGeoRegionFrom = COALESCE(?, sGeoRegionFrom), "
                  "PROMOCODE = COALESCE(?, PROMOCODE), UpdateDate = ? WHERE UniKey = ?",
                  {Value(word), region, promo, now, Value(old["UniKey"].asInt())});
    }
    p.db.exec("INSERT INTO SMS (InOut, SmsState, Priority, Phone, SmsText, DateCreate, DateUpdate) "
              "VALUES (1, 2, 1, ?, ?, ?, ?)",
              {Value(phone), Value(CodeMessage(word)), now, now});
}

// Accounts changed since @UpdateDate (every account when it is not given), then every
// account deleted from the directory, the latter with isDisabled set. A number in the
// black list is a disabled account.
void ChangedAccounts(ProcContext& p) {
    const Value since = p.in("@UpdateDate");
    const bool all = since.isNull() || since.asDateTime() <= db::DateTime::FromCivil(2000, 1, 1);
    // Every change of an account (and its making, by GETCODE or on the desktop) stamps it.
    const std::string changed = all ? "1=1" : "B.UpdateDate > ?";
    std::vector<Value> params;
    if (!all) params.push_back(since);
    p.setResult(p.db.query(
        "SELECT B.UniKey, B.NUMTEL, B.Word1, COALESCE(B.sGeoRegionFrom, 0) AS GeoRegionFrom, B.StatCallAll, "
        "B.StatRefusal, B.isBlackList AS isDisabled FROM BLACKLIST B WHERE " +
            changed +
            " UNION ALL SELECT R.PhoneKey AS UniKey, '' AS NUMTEL, '' AS Word1, 0 AS GeoRegionFrom, 0 AS StatCallAll, "
            "0 AS StatRefusal, 1 AS isDisabled FROM WEBAccountRemovals R ORDER BY UniKey",
        params));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case 4: NewCode(p); return;
        case 5: ChangedAccounts(p); return;
        default: p.unknownCode();
    }
}

const db::RegisterProcedure reg{{"P_WEB_NEW",
                                 {{"@R", Type::Int},
                                  {"@Phone", Type::Text},
                                  {"@GeoRegionFrom", Type::Int},
                                  {"@PROMOCODE", Type::Int},
                                  {"@UpdateDate", Type::DateTime}},
                                 Body, db::ReadOnlyCodes{5}}};

}  // namespace
}  // namespace dorvik::procedures
