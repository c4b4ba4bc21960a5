// The client phone directory: a number's card as the phone record reads it, its type,
// and the phone types (mobile, local, internal); numbers added, changed and deleted with
// their history, bound to and unbound from their owners, and the web code word.
#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

#include "database/procedures/code_word.h"
#include "database/procedures/codes/ZakazPlace.h"
#include "database/procedures/codes/blacklist_up.h"
#include "database/procedures/lists.h"
#include "database/procedures/phone_owners.h"
#include "database/procedures/phone_rewrite.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The card with what the phone record needs besides its own columns, the count of the
// number's unfinished orders among them (the current call offers those first).
const std::string& CardSelect() {
    // The text is built once, on the first call, and shared by every later one. It stops after the
    // alias B and a trailing space, so the caller must append its own WHERE clause that names its
    // columns through B, as the Card code in Body does with a key or with the condition from
    // ByNumber.
    static const std::string sql =
        "SELECT B.UniKey, B.NUMTEL, B.BlackListComment, B.isBlackList, B.StatCallAll, B.PrevStatCallAll, "
        "B.StatRefusal, B.PrevStatRefusal, B.PhoneType, B.Word1, B.isAudioRobotEnabled, B.sGeoRegionFrom, "
        "B.sStreetFrom, B.sHouseFrom, B.sLatFrom, B.sLonFrom, B.sGeoRegionTo, B.sStreetTo, B.sHouseTo, "
        "B.sLatTo, "
        "B.sLonTo, B.ClientNames, B.CardKey, "
        "(SELECT COUNT(*) FROM base Z WHERE Z.Phone = B.NUMTEL AND Z.ZAKAZPLACE < " +
        InSql(proc::ZakazPlace::Closed) +
        ") AS isActiveZakazCount, "
        "(SELECT COUNT(*) FROM Cards C WHERE C.PhoneKey = B.UniKey) AS CardCount FROM BLACKLIST B ";
    return sql;
}

// One owner kind: its link table, the owner's column and how the owner is named.
struct OwnerKind {
    // One row serves two operation codes. OwnerOf finds the row by either of them, and Body then
    // compares the code with link to tell a binding from an unbinding.
    proc::blacklist_up::Code link, unlink;
    const char* table;
    const char* column;
    // It must take the owner's key as its single argument and give the name in a column called n.
    // Link runs it to check that the owner exists, and RefreshClientNames reads n from it.
    const char* nameSql;  // the owner's name by its key
};
// The order of the rows is the order of the names in ClientNames: users, legal persons, drivers,
// VIPs, then cards. Table and column names go into the SQL text by concatenation, so they have to
// stay constants from this table and not come from a parameter. Delete walks the same rows, so a
// kind added here is also cleared when its number is deleted; its two codes need a place in the
// registration's writes as well.
constexpr OwnerKind kOwners[] = {
    {proc::blacklist_up::LinkUser, proc::blacklist_up::UnlinkUser, "PhoneUsers", "UserKey",
     "SELECT FIO AS n FROM Users WHERE UniKey = ?"},
    {proc::blacklist_up::LinkLegalPerson, proc::blacklist_up::UnlinkLegalPerson, "PhoneLegalPersons", "LPKey",
     "SELECT OrgName AS n FROM LegalPerson WHERE UniKey = ?"},
    {proc::blacklist_up::LinkDriver, proc::blacklist_up::UnlinkDriver, "PhoneDrivers", "DriverKey",
     "SELECT FA || ' ' || IM AS n FROM DRIVERS WHERE UniKey = ?"},
    {proc::blacklist_up::LinkVip, proc::blacklist_up::UnlinkVip, "PhoneVIPs", "VIPKey",
     "SELECT FIO AS n FROM VIP WHERE UniKey = ?"},
    {proc::blacklist_up::LinkCard, proc::blacklist_up::UnlinkCard, "PhoneCardsLink", "CardKey",
     "SELECT CardNumber AS n FROM Cards WHERE UniKey = ?"},
};

// The result points into kOwners and needs no freeing. Null means the code is not about owners,
// which is what lets Body go on to its switch.
const OwnerKind* OwnerOf(int code) {
    for (const OwnerKind& o : kOwners)
        if (o.link == code || o.unlink == code)
            return &o;
    return nullptr;
}

bool Exists(ProcContext& p, const char* sql, std::int64_t key) {
    return !p.db.query(sql, {Value(key)}).empty();
}

// Binds the number to the owner; @RET 1 when the link is in place afterwards.
void Link(ProcContext& p, const OwnerKind& o) {
    const std::int64_t phone = p.in("@UniKey").asInt(), owner = p.in("@pKey").asInt();
    // The failure answer is set first, so both early returns below leave 0 for an unknown number
    // or an unknown owner.
    p.setOut("@RET", Value(0));
    if (!Exists(p, "SELECT UniKey FROM BLACKLIST WHERE UniKey = ?", phone))
        return;
    // A row is enough here, even one with an empty name: the owner may be bound, and
    // RefreshClientNames will simply skip it.
    if (p.db.query(o.nameSql, {Value(owner)}).empty())
        return;
    // Looking for the pair before inserting makes a repeated binding harmless: the second call
    // adds no row, refreshes the names and still answers 1.
    const std::string where =
        std::string(" FROM ") + o.table + " WHERE " + o.column + " = ? AND PhoneKey = ?";
    if (p.db.query("SELECT UniKey" + where, {Value(owner), Value(phone)}).empty())
        p.db.exec(std::string("INSERT INTO ") + o.table + " (" + o.column + ", PhoneKey) VALUES (?, ?)",
                  {Value(owner), Value(phone)});
    // This has to follow the insert, because the names are rebuilt from the link tables
    // themselves.
    RefreshClientNames(p, phone);
    p.setOut("@RET", Value(1));
}

void Unlink(ProcContext& p, const OwnerKind& o) {
    const std::int64_t phone = p.in("@UniKey").asInt();
    // Both the owner and the number are in the condition, so the number's other owners and the
    // owner's other numbers stay bound. If the pair is not there, nothing is deleted and the names
    // are rebuilt all the same; @RET is not touched.
    p.db.exec(std::string("DELETE FROM ") + o.table + " WHERE " + o.column + " = ? AND PhoneKey = ?",
              {Value(p.in("@pKey").asInt()), Value(phone)});
    RefreshClientNames(p, phone);
}

// A change made without a current user is stored with a NULL UserKey, and the ChangeLog query
// still shows it because it joins Users from the left. The text is held to its first 1024 bytes.
void LogChange(ProcContext& p, std::int64_t phone, const std::string& text) {
    p.db.exec("INSERT INTO PhoneChangeLog (PhoneKey, DateUpdate, UserKey, Changes) VALUES (?, ?, ?, ?)",
              {Value(phone), Value(p.now()),
               p.in("@CurrentUserUniKey").isNull() ? Value() : Value(p.in("@CurrentUserUniKey").asInt()),
               Value(text.substr(0, 1024))});
}

// The card's columns as the caller set them; an empty code word is no code word.
struct CardValues {
    std::string comment;
    // The two flags, robot and black, are held as 0 or 1, the form in which they are written to
    // their columns.
    int type, robot, black, prevRefusal, prevCalls;
    // These two are kept as Value because each may be NULL in the row, which a plain string or
    // integer could not express.
    Value word, region;
};
// Insert and Update both take their values from here, so a number added and a number changed
// follow the same rules for flags, empty words and regions.
CardValues ReadCard(ProcContext& p) {
    CardValues v;
    v.comment = p.in("@BlackListComment").asText();
    v.type = p.in("@PhoneType").asInt32();
    v.robot = p.in("@isAudioRobotEnabled").asBool() ? 1 : 0;
    v.black = p.in("@IsBlackList").asBool() ? 1 : 0;
    v.prevRefusal = p.in("@PrevStatRefusal").asInt32();
    v.prevCalls = p.in("@PrevStatCallAll").asInt32();
    v.word =
        p.in("@Word1").isNull() || p.in("@Word1").asText().empty() ? Value() : Value(p.in("@Word1").asText());
    // A region key of 0 means no region and is stored as NULL, while 5, for example, is stored as
    // 5.
    v.region = p.in("@GeoRegionFrom").isNull() || p.in("@GeoRegionFrom").asInt() == 0
                   ? Value()
                   : Value(p.in("@GeoRegionFrom").asInt());
    return v;
}

// @RET: the new key, or 0 with the existing number's key in @UniKey.
void Insert(ProcContext& p) {
    const std::string number = p.in("@NUMTEL").asText();
    if (number.empty())
        throw db::DbError("Не введен номер телефона!");
    // The match is on the number exactly as it was passed. Should several rows hold it, the lowest
    // key is the one reported.
    db::Recordset old =
        p.db.query("SELECT UniKey FROM BLACKLIST WHERE NUMTEL = ? ORDER BY UniKey LIMIT 1", {Value(number)});
    if (!old.empty()) {
        // An existing number is left as it is: none of the caller's card values are written to it
        // and nothing is logged. The caller recognises the case by the 0 and can open the card by
        // the key.
        p.setOut("@RET", Value(0));
        p.setOut("@UniKey", Value(old["UniKey"].asInt()));
        return;
    }
    const CardValues v = ReadCard(p);
    // RETURNING hands back the new key from the same statement, so no second query is needed to
    // find the row. The key is then used for the history entry and for both output parameters.
    db::Recordset id = p.db.query(
        "INSERT INTO BLACKLIST (NUMTEL, BlackListComment, PhoneType, isAudioRobotEnabled, Word1, "
        "isBlackList, "
        "PrevStatRefusal, PrevStatCallAll, sGeoRegionFrom, DateCreate, UpdateDate) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
        {Value(number), Value(v.comment), Value(v.type), Value(v.robot), v.word, Value(v.black),
         Value(v.prevRefusal), Value(v.prevCalls), v.region, Value(p.now()), Value(p.now())});
    const std::int64_t key = id["UniKey"].asInt();
    LogChange(p, key, "Номер внесен в справочник" + std::string(v.black ? ", в черном списке" : ""));
    p.setOut("@RET", Value(key));
    p.setOut("@UniKey", Value(key));
}

// @RET 1 when the number is no longer there; the history keeps what changed.
void Update(ProcContext& p) {
    const std::int64_t key = p.in("@UniKey").asInt();
    // The old values have to be read before the UPDATE below, since the history is made by
    // comparing them with the new ones.
    db::Recordset old = p.db.query(
        "SELECT BlackListComment, PhoneType, isAudioRobotEnabled, Word1, isBlackList, PrevStatRefusal, "
        "PrevStatCallAll, "
        "sGeoRegionFrom FROM BLACKLIST WHERE UniKey = ?",
        {Value(key)});
    if (old.empty()) {
        p.setOut("@RET", Value(1));
        return;
    }
    // The card is replaced as a whole, not column by column, so the caller must send the values it
    // wants to keep too. A code word or region passed as NULL clears the stored one.
    const CardValues v = ReadCard(p);
    std::string changes;
    // Equal values add nothing. A phone type going from 1 to 2 adds "Тип номера: 1 -> 2", and a
    // further difference is joined to it with "; ", so one save makes one history entry however
    // many columns changed.
    auto note = [&](const char* what, const std::string& from, const std::string& to) {
        if (from == to)
            return;
        if (!changes.empty())
            changes += "; ";
        changes += std::string(what) + ": " + from + " -> " + to;
    };
    auto yesNo = [](bool b) { return std::string(b ? "да" : "нет"); };
    note("Комментарий", old["BlackListComment"].asText(), v.comment);
    note("Тип номера", std::to_string(old["PhoneType"].asInt()), std::to_string(v.type));
    note("Черный список", yesNo(old["isBlackList"].asBool()), yesNo(v.black));
    note("Голосовой робот", yesNo(old["isAudioRobotEnabled"].asBool()), yesNo(v.robot));
    // The code word itself is a secret: only that it changed is kept.
    if (old["Word1"].asText() != v.word.asText())
        note("Кодовое слово", "", "изменено");
    note("Всего заказов (перенос)", std::to_string(old["PrevStatCallAll"].asInt()),
         std::to_string(v.prevCalls));
    note("Неудачных (перенос)", std::to_string(old["PrevStatRefusal"].asInt()),
         std::to_string(v.prevRefusal));
    note("Местонахождение", old["sGeoRegionFrom"].asText(), v.region.asText());
    // The row is written even when nothing differs, so UpdateDate moves on each save of an
    // existing number, while the history gets an entry only for a real difference.
    p.db.exec(
        "UPDATE BLACKLIST SET BlackListComment = ?, PhoneType = ?, isAudioRobotEnabled = ?, Word1 = ?, "
        "isBlackList = ?, "
        "PrevStatRefusal = ?, PrevStatCallAll = ?, sGeoRegionFrom = ?, UpdateDate = ? WHERE UniKey = ?",
        {Value(v.comment), Value(v.type), Value(v.robot), v.word, Value(v.black), Value(v.prevRefusal),
         Value(v.prevCalls), v.region, Value(p.now()), Value(key)});
    if (!changes.empty())
        LogChange(p, key, changes);
    p.setOut("@RET", Value(0));
}

// @UniKey NULL when the number was not there.
void Delete(ProcContext& p) {
    const std::int64_t key = p.in("@UniKey").asInt();
    if (!Exists(p, "SELECT UniKey FROM BLACKLIST WHERE UniKey = ?", key)) {
        p.setOut("@UniKey", Value());
        return;
    }
    // The rows that refer to the number go first and the number itself last, so at no step does a
    // link point to a number already deleted.
    for (const OwnerKind& o : kOwners)
        p.db.exec(std::string("DELETE FROM ") + o.table + " WHERE PhoneKey = ?", {Value(key)});
    // The change history is removed together with the number, so nothing is logged for the
    // deletion here: the entry would hang on a key that no longer exists.
    for (const char* t : {"ROUTES_BY_PHONE", "PhoneChangeLog"})
        p.db.exec(std::string("DELETE FROM ") + t + " WHERE PhoneKey = ?", {Value(key)});
    p.db.exec("DELETE FROM BLACKLIST WHERE UniKey = ?", {Value(key)});
    p.setOut("@UniKey", Value(key));
}

// The driver's main number: one per driver.
void MakeMain(ProcContext& p) {
    // The number must already be bound to the driver. Without this check the first UPDATE would
    // clear the driver's present main number and the second would find no row to mark, leaving him
    // with none.
    const Value driver(p.in("@pKey").asInt()), phone(p.in("@UniKey").asInt());
    if (p.db.query("SELECT UniKey FROM PhoneDrivers WHERE DriverKey = ? AND PhoneKey = ?", {driver, phone})
            .empty())
        return;
    // All the driver's numbers are cleared before one is marked. In the other order the clearing
    // would wipe the new mark as well.
    p.db.exec("UPDATE PhoneDrivers SET isMainDriver = 0 WHERE DriverKey = ?", {driver});
    p.db.exec("UPDATE PhoneDrivers SET isMainDriver = 1 WHERE DriverKey = ? AND PhoneKey = ?",
              {driver, phone});
}

// A number is found under whichever of its written forms the directory holds it (brackets
// and dashes, a trunk prefix a rewrite rule turns into a country code...), the form as
// given first: the condition and its arguments.
struct NumberLookup {
    // It holds the whole tail of a query, from WHERE to LIMIT 1, and expects BLACKLIST under the
    // alias B.
    std::string where;
    std::vector<Value> args;
};
// With two forms, X as given and Y, the condition becomes IN (?, ?) and the arguments X, Y, X. The
// last X fills the placeholder in ORDER BY, so a row stored as X wins over one stored as Y even if
// its key is higher; rows of equal standing go by the lower key.
NumberLookup ByNumber(ProcContext& p) {
    NumberLookup l;
    std::string in;
    for (const std::string& f : PhoneForms(p.db, p.in("@NUMTEL").asText())) {
        in += l.args.empty() ? "?" : ", ?";
        l.args.emplace_back(f);
    }
    // The placeholders are filled by position, so this repeat of the first form must come after
    // all the forms of the IN list. It relies on PhoneForms giving at least one form.
    l.args.push_back(l.args.front());
    l.where =
        "WHERE B.NUMTEL IN (" + in + ") ORDER BY CASE WHEN B.NUMTEL = ? THEN 0 ELSE 1 END, B.UniKey LIMIT 1";
    return l;
}

// CardCount adds the cards that name this number in their own row to those bound through
// PhoneCardsLink: one of the first and two of the second give 3. A number bound to several VIPs
// shows the lowest VIP key, and one bound to none shows NULL.
constexpr const char* kReadOne =
    "SELECT B.UniKey, B.BlackListComment, B.isBlackList AS IsBlackList, B.PhoneType, B.NUMTEL, B.Word1, "
    "B.sGeoRegionFrom AS GeoRegionFrom, B.isAudioRobotEnabled, "
    "(SELECT MIN(V.VIPKey) FROM PhoneVIPs V WHERE V.PhoneKey = B.UniKey) AS VIPKey, B.UpdateDate, "
    "B.DateCreate AS CreateDatePhone, B.PrevStatRefusal, B.PrevStatCallAll, B.StatRefusal, B.StatCallAll, "
    "B.PROMOCODE, "
    "(SELECT COUNT(*) FROM Cards C WHERE C.PhoneKey = B.UniKey) + "
    "(SELECT COUNT(*) FROM PhoneCardsLink L WHERE L.PhoneKey = B.UniKey) AS CardCount FROM BLACKLIST B WHERE "
    "B.UniKey = ?";

void Body(ProcContext& p) {
    // The owner codes are settled by the table before the switch, so they have no cases below.
    if (const OwnerKind* o = OwnerOf(p.R())) {
        if (o->link == p.R())
            Link(p, *o);
        else
            Unlink(p, *o);
        return;
    }
    switch (p.R()) {
        case proc::blacklist_up::Add:
            Insert(p);
            return;
        case proc::blacklist_up::Delete:
            Delete(p);
            return;
        case proc::blacklist_up::Change:
            Update(p);
            return;
        case proc::blacklist_up::NewCodeWord:
            // The word is only generated and handed back; no row changes. It takes effect when the
            // caller saves it through Add or Change, and that is why this code stands among the
            // reads in the registration.
            p.setOut("@Word1", Value(NewCodeWord()));
            return;
        case proc::blacklist_up::MakeMain:
            MakeMain(p);
            return;
        case proc::blacklist_up::ChangeLog:
            // The key breaks ties between entries with the same time, so the later one still comes
            // first.
            p.setResult(
                p.db.query("SELECT L.UniKey, L.DateUpdate, U.FIO, L.Changes FROM PhoneChangeLog L LEFT JOIN "
                           "Users U ON U.UniKey = L.UserKey "
                           "WHERE L.PhoneKey = ? ORDER BY L.DateUpdate DESC, L.UniKey DESC",
                           {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::blacklist_up::Card: {  // the card of a number, or of a key when one is given
            const Value& key = p.in("@UniKey");
            // A positive key decides alone and @NUMTEL is then ignored. A NULL, zero or negative
            // key leads to the search by number.
            if (!key.isNull() && key.asInt() > 0) {
                p.setResult(p.db.query(CardSelect() + "WHERE B.UniKey = ?", {Value(key.asInt())}));
            } else {
                const NumberLookup l = ByNumber(p);
                p.setResult(p.db.query(CardSelect() + l.where, l.args));
            }
            return;
        }
        case proc::blacklist_up::Directory: {  // the directory; @Driver limits it to a driver's own numbers
            // WHERE 1=1 lets the driver's condition be appended with a plain AND. The isMainDriver
            // column is 1 when the number is marked as main for some driver, whether or not
            // @Driver is given.
            std::string sql =
                "SELECT bbb.UniKey, bbb.NUMTEL, bbb.PhoneType, bbb.isBlackList, "
                "CASE WHEN EXISTS (SELECT 1 FROM PhoneDrivers M WHERE M.PhoneKey = bbb.UniKey AND "
                "M.isMainDriver = 1) "
                "THEN 1 ELSE 0 END AS isMainDriver, bbb.ClientNames, "
                "bbb.BlackListComment, bbb.StatCallAll, bbb.sStreetFrom AS STREETFROM, bbb.sHouseFrom AS "
                "HouseFrom, "
                "bbb.sStreetTo AS StreetTo, bbb.sGeoRegionFrom AS GeoRegionFrom, bbb.DateCreate, "
                "bbb.UpdateDate "
                "FROM BLACKLIST bbb WHERE 1=1";
            // It stays empty without @Driver, so the arguments match the placeholders in either
            // case.
            std::vector<Value> args;
            if (!p.in("@Driver").isNull()) {
                sql += " AND bbb.UniKey IN (SELECT PhoneKey FROM PhoneDrivers WHERE DriverKey = ?)";
                args.push_back(Value(p.in("@Driver").asInt()));
            }
            SelectList(p, sql, "bbb.UniKey", args);
            return;
        }
        case proc::blacklist_up::PhoneTypes:
            p.setResult(p.db.query("SELECT UniKey, PhoneTypeName FROM PhoneTypes ORDER BY UniKey"));
            return;
        case proc::blacklist_up::One: {  // one number of the directory by its key, or the type of a known
                                         // number
            if (!p.in("@UniKey").isNull() && p.in("@UniKey").asInt() > 0) {
                p.setResult(p.db.query(kReadOne, {Value(p.in("@UniKey").asInt())}));
                return;
            }
            // The answer has a different shape here: by number only the key and the type come
            // back, not the full row that kReadOne gives.
            const NumberLookup l = ByNumber(p);
            p.setResult(p.db.query("SELECT B.UniKey, B.PhoneType FROM BLACKLIST B " + l.where, l.args));
            return;
        }
        // This works because the rows come in key order: a cache whose highest key is 100 gets 101
        // and up and can take the last row as its next mark. Changes to numbers it already holds,
        // and deletions, are not reported.
        case proc::blacklist_up::AddedSince:  // numbers added since the highest key a local cache holds
            p.setResult(p.db.query("SELECT UniKey, NUMTEL FROM BLACKLIST WHERE UniKey > ? ORDER BY UniKey",
                                   {Value(p.in("@UniKey").asInt())}));
            return;
        default:
            p.unknownCode();
    }
}

// A code added to Body has to be listed here too, under reads or writes by whether it changes
// rows. The parameters that the functions above fill with setOut, @UniKey, @RET and @Word1, are
// declared InOut.
const db::RegisterProcedure reg{
    {"blacklist_up",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@NUMTEL", Type::Text},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@Driver", Type::Int},
      {"@RET", Type::Int, db::Direction::InOut},
      {"@pKey", Type::Int},
      {"@BlackListComment", Type::Text},
      {"@PhoneType", Type::Int},
      {"@isAudioRobotEnabled", Type::Bool},
      {"@Word1", Type::Text, db::Direction::InOut},
      {"@IsBlackList", Type::Bool},
      {"@PrevStatRefusal", Type::Int},
      {"@PrevStatCallAll", Type::Int},
      {"@GeoRegionFrom", Type::Int},
      {"@CurrentUserUniKey", Type::Int}},
     Body,
     db::Codes{
         .reads = {proc::blacklist_up::Directory, proc::blacklist_up::Card, proc::blacklist_up::PhoneTypes,
                   proc::blacklist_up::One, proc::blacklist_up::NewCodeWord, proc::blacklist_up::AddedSince,
                   proc::blacklist_up::ChangeLog},
         .writes = {proc::blacklist_up::Add, proc::blacklist_up::Delete, proc::blacklist_up::Change,
                    proc::blacklist_up::LinkUser, proc::blacklist_up::LinkLegalPerson,
                    proc::blacklist_up::LinkDriver, proc::blacklist_up::LinkVip,
                    proc::blacklist_up::UnlinkUser, proc::blacklist_up::UnlinkLegalPerson,
                    proc::blacklist_up::UnlinkDriver, proc::blacklist_up::UnlinkVip,
                    proc::blacklist_up::MakeMain, proc::blacklist_up::LinkCard,
                    proc::blacklist_up::UnlinkCard}}}};

}  // namespace

// The owners' names shown beside a number, kept with the number so lists need no joins.
void RefreshClientNames(db::ProcContext& p, std::int64_t phone) {
    // The list is rebuilt from nothing each time, not patched, so it can be called after any
    // change to the links. A number bound to a user named Anna and to cards 15 and 27 gets "Anna,
    // 15, 27": kinds in the order of kOwners, and within a kind the order in which the link rows
    // are keyed.
    std::string names;
    for (const OwnerKind& o : kOwners) {
        db::Recordset keys = p.db.query(std::string("SELECT ") + o.column + " AS k FROM " + o.table +
                                            " WHERE PhoneKey = ? ORDER BY UniKey",
                                        {Value(phone)});
        for (std::size_t r = 0; r < keys.recordCount(); ++r) {
            db::Recordset n = p.db.query(o.nameSql, {keys.row(r).at(0)});
            // A link whose owner no longer exists, or whose owner has an empty name, is passed
            // over and leaves no stray comma.
            if (n.empty() || n["n"].asText().empty())
                continue;
            if (!names.empty())
                names += ", ";
            names += n["n"].asText();
        }
    }
    if (names.size() > 1024)
        names.resize(1024);
    // The write happens with an empty list as well; otherwise a number that lost its last owner
    // would keep showing the old name.
    p.db.exec("UPDATE BLACKLIST SET ClientNames = ? WHERE UniKey = ?", {Value(names), Value(phone)});
}

}  // namespace dorvik::procedures
