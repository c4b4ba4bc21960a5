// What each card that creates its record before OK writes under the record, in one table, so
// that every cancel takes the same care: rows hung under rows go first, cash operations are
// taken back through their balances, phone numbers go only when nothing else holds them.
#include "database/procedures/new_records.h"

#include <functional>
#include <string>
#include <vector>

#include "database/procedures/cash_balances.h"
#include "database/procedures/phone_owners.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Value;

// Rows of `table` whose `column` names the record (or a row above them); rows of `under`
// hang on these rows' own key `key`.
struct Owned {
    const char* table;
    const char* column;
    const char* key = nullptr;
    std::vector<Owned> under{};
};

struct RecordKind {
    NewRecord kind;
    const char* table;
    const char* key;
    std::vector<Owned> rows;
    // The table linking phone numbers to the record, its column; the record's creation time.
    // (Both or neither.)
    const char* phoneLinks = nullptr;
    const char* phoneColumn = nullptr;
    const char* created = nullptr;
    // The CashIn column that books operations to the record.
    const char* cashColumn = nullptr;
    // What other records keep of this one, made to forget it before it goes.
    std::function<void(ProcContext&, const Value&)> forget{};
    // What tells a record still as its create code left it (none: any record of the kind).
    const char* stillNew = nullptr;
};

const std::vector<RecordKind>& RecordKinds() {
    static const std::vector<RecordKind> kinds{
        {NewRecord::Driver,
         "DRIVERS",
         "UniKey",
         {{"PiramideLink", "DriverParent"},
          {"PiramideLink", "DriverChild"},
          {"Zalog", "DRIVER"},
          {"DriversBan", "Driver"},
          {"TAXI_DR", "DRIVER"},
          {"TAKSA", "DRIVER"},
          {"BalanceSheet", "Driver"},
          {"DriverCardLog", "Driver"},
          {"DriverOnlineHistory", "Driver"},
          {"DriverMessages", "Driver"},
          {"DriverRatingValue", "Driver"},
          {"DriverRatingJournal", "Driver"},
          {"DriverCarLink", "Driver"},
          {"DriversPlace", "Driver"}},
         "PhoneDrivers",
         "DriverKey",
         "DateCreate",
         "DRIVER",
         [](ProcContext& p, const Value& driver) {
             // A car given to him in "Используемые ТС" is free again.
             p.db.exec("UPDATE Cars SET Driver = NULL WHERE Driver = ?", {driver});
         },
         // A saved driver has his surname.
         "FA = ''"},
        {NewRecord::Car,
         "Cars",
         "UniKey",
         {{"DriverCarLink", "Car"},
          {"CarRequirementLink", "Car"},
          {"DriverPhotoCarLink", "Car"},
          {"CarAudio", "Car"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         [](ProcContext& p, const Value& car) {
             p.db.exec("UPDATE TAXI_DR SET Car = NULL WHERE Car = ?", {car});
             p.db.exec(
                 "UPDATE DRIVERS SET Car = 0, GOV_NUMBER = '', DriverPhotoKey = 0, DateUpdate = ? WHERE Car "
                 "= ?",
                 {Value(p.now()), car});
         }},
        {NewRecord::Tariff,
         "Rates",
         "UniKey",
         {{"Rate_OtherService_Link", "Rate"},
          {"Rate_OtherService_Link_Driver", "Rate"},
          {"Rate_ZakazExitType_Link", "Rate"},
          {"GPXRate", "Rate"},
          {"RateDriverTaksa", "Rate"},
          {"LPSrcRateLink", "Rate"}}},
        {NewRecord::DriverTariffGroup,
         "DriverTaksaGroup",
         "UniKeyDTG",
         {{"DriverTaksaItem", "DriverTaksaGroup", "UniKeyDTI", {{"DriverTaksaItemTime", "DriverTaksaItem"}}},
          {"ZakazTypeDGTLink", "DriverTaksaGroup"}}},
        {NewRecord::Street, "COD_STREET", "UniKey", {{"COD_HOUSE", "Street"}}},
        {NewRecord::ClientCard,
         "Cards",
         "UniKey",
         {},
         "PhoneCardsLink",
         "CardKey",
         "DateCreate",
         "Card",
         [](ProcContext& p, const Value& card) {
             p.db.exec("UPDATE BLACKLIST SET CardKey = NULL WHERE CardKey = ?", {card});
         },
         "CardNumber = ''"},
        {NewRecord::VipClient,
         "VIP",
         "UniKey",
         {{"DiscountVIP", "VIP"}},
         "PhoneVIPs",
         "VIPKey",
         "DateCreate",
         nullptr,
         [](ProcContext& p, const Value& vip) {
             p.db.exec("UPDATE Cards SET VIPKey = NULL WHERE VIPKey = ?", {vip});
         },
         "FIO = '' AND COALESCE(NUM, '') = ''"},
        {NewRecord::Employee,
         "Users",
         "UniKey",
         {{"UserGeoRegions", "UserKey"}, {"UserZakazTypes", "UserKey"}},
         "PhoneUsers",
         "UserKey",
         "DateCreate",
         "UserPerson",
         {},
         "FIO = '' AND UserName = '' AND isDefault = 0"},
    };
    return kinds;
}

// Deletes the rows of `o` under the records `owners` selects (a sub-query giving keys), the
// rows hung under them first.
void DropOwned(ProcContext& p, const Owned& o, const std::string& owners, const Value& key) {
    const std::string mine = std::string(o.column) + " IN (" + owners + ")";
    for (const Owned& u : o.under)
        DropOwned(p, u, std::string("SELECT ") + o.key + " FROM " + o.table + " WHERE " + mine, key);
    p.db.exec(std::string("DELETE FROM ") + o.table + " WHERE " + mine, {key});
}

// Operations booked to the record, the second operations hung on them first.
void DropCash(ProcContext& p, const char* column, const Value& key) {
    const std::string mine = std::string("SELECT UniKey FROM CashIn WHERE ") + column + " = ?";
    db::Recordset seconds =
        p.db.query("SELECT UniKey FROM CashIn WHERE CashInParent IN (" + mine + ") ORDER BY UniKey", {key});
    for (; !seconds.eof(); seconds.next()) DeleteCashOperation(p, seconds["UniKey"].asInt());
    db::Recordset own = p.db.query(mine + " ORDER BY UniKey", {key});
    for (; !own.eof(); own.next()) DeleteCashOperation(p, own["UniKey"].asInt());
}

// The record's numbers lose their link; a number the card entered goes with it, with its
// change log: one that no one else holds, nobody called from, not on the black list, made
// after the record. A number that stays names its remaining owners.
void DropPhones(ProcContext& p, const RecordKind& k, const Value& key) {
    const db::Recordset linked = p.db.query(
        std::string(
            "SELECT L.PhoneKey, CASE WHEN B.isBlackList = 0 AND B.StatCallAll = 0 AND B.DateCreate >= "
            "(SELECT R.") +
            k.created + " FROM " + k.table + " R WHERE R." + k.key +
            " = ?) THEN 1 ELSE 0 END AS Entered FROM " + k.phoneLinks +
            " L JOIN BLACKLIST B ON B.UniKey = L.PhoneKey WHERE L." + k.phoneColumn + " = ?",
        {key, key});
    p.db.exec(std::string("DELETE FROM ") + k.phoneLinks + " WHERE " + k.phoneColumn + " = ?", {key});
    for (std::size_t i = 0; i < linked.recordCount(); ++i) {
        const std::int64_t phone = linked.row(i).at(0).asInt();
        const Value v(phone);
        const bool held = !p.db.query(
                                   "SELECT 1 FROM PhoneUsers WHERE PhoneKey = ? UNION ALL SELECT 1 FROM "
                                   "PhoneLegalPersons WHERE PhoneKey = ? "
                                   "UNION ALL SELECT 1 FROM PhoneDrivers WHERE PhoneKey = ? UNION ALL SELECT "
                                   "1 FROM PhoneVIPs WHERE PhoneKey = ? "
                                   "UNION ALL SELECT 1 FROM PhoneCardsLink WHERE PhoneKey = ? UNION ALL "
                                   "SELECT 1 FROM Cards WHERE PhoneKey = ? "
                                   "UNION ALL SELECT 1 FROM DiscountPhone WHERE PhoneKey = ?",
                                   {v, v, v, v, v, v, v})
                               .empty();
        if (linked.row(i).at(1).asInt() == 1 && !held) {
            p.db.exec("DELETE FROM PhoneChangeLog WHERE PhoneKey = ?", {v});
            p.db.exec("DELETE FROM BLACKLIST WHERE UniKey = ?", {v});
            // A number that lived only in the dropped record was never anyone's web account:
            // the removal its delete announced is taken back with it.
            p.db.exec("DELETE FROM WEBAccountRemovals WHERE PhoneKey = ?", {v});
        } else {
            RefreshClientNames(p, phone);
        }
    }
}

}  // namespace

bool DropNewRecord(ProcContext& p, NewRecord kind, long long key) {
    const RecordKind* k = nullptr;
    for (const RecordKind& c : RecordKinds())
        if (c.kind == kind)
            k = &c;
    if (!k || key <= 0)
        return false;
    const Value record(key);
    const std::string where =
        std::string(" WHERE ") + k->key + " = ?" + (k->stillNew ? std::string(" AND ") + k->stillNew : "");
    if (p.db.query(std::string("SELECT 1 FROM ") + k->table + where, {record}).empty())
        return false;
    if (k->phoneLinks)
        DropPhones(p, *k, record);
    if (k->cashColumn)
        DropCash(p, k->cashColumn, record);
    for (const Owned& o : k->rows) DropOwned(p, o, "?", record);
    if (k->forget)
        k->forget(p, record);
    p.db.exec(std::string("DELETE FROM ") + k->table + where, {record});
    return true;
}

}  // namespace dorvik::procedures
