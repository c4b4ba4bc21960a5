// Profiles and the rights model: the template tree of structure elements shared by every
// profile, each element's named parameters, and one on/off value per profile and parameter.
// Value rows name their element and parameter (SNameIn, DNameIn), which is how the program
// asks for a right; the template gives them keys and display names. A profile's cash
// operation types live here too.
#include "database/procedures/codes/P_Profiles.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Reads a parameter as a whole number ready for binding. Where a missing value has a meaning of
// its own, as with @Parent or @MenuImageID, the caller tests isNull first.
Value Key(const ProcContext& p, const char* name) {
    return Value(p.in(name).asInt());
}
// Turns a switch into exactly 1 or 0, the form in which the flags and the right values are stored.
Value Flag(const ProcContext& p, const char* name) {
    return Value(p.in(name).asBool() ? 1 : 0);
}
// Keeps a missing text apart from an empty one: null is bound as NULL, while an empty string stays
// an empty string.
Value TextOrNull(const ProcContext& p, const char* name) {
    return p.in(name).isNull() ? Value() : Value(p.in(name).asText());
}

// Reports a refusal as text in @SelectOrder instead of throwing. It does not stop the operation by
// itself, so callers leave at once with "return Refuse(...)", before they have written anything.
void Refuse(ProcContext& p, const std::string& text) {
    p.setOut("@SelectOrder", Value(text));
}

// Every (element, parameter) a profile holds a value for: the template's parameters and
// any right written by name without one.
const char* const kPairs =
    "SELECT S.SNameIn AS SNameIn, D.DNameIn AS DNameIn FROM PStructureParams D JOIN PStructure S ON S.UniKey "
    "= D.Element "
    "UNION SELECT SNameIn, DNameIn FROM ProfileRights";

void AddElement(ProcContext& p) {
    // An element without a parent is stored under 0, so top-level elements are found by Parent = 0
    // and not by NULL.
    const Value parent = p.in("@Parent").isNull() ? Value(0) : Key(p, "@Parent");
    // The position is counted over the whole tree, not among the siblings. If the highest Pos is 7
    // the new element gets 8, and in an empty table it gets 0 + 1 = 1. A new element thus comes
    // last wherever it hangs. No right values are created here, since those belong to parameters.
    const long long pos = p.db.query("SELECT COALESCE(MAX(Pos), 0) + 1 AS n FROM PStructure")["n"].asInt();
    p.setOut(
        "@ProfileUniKey",
        p.db.query("INSERT INTO PStructure (Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID, Pos) "
                   "VALUES (?, ?, ?, ?, ?, ?) RETURNING UniKey",
                   {parent, Flag(p, "@isMainMenu"), Value(p.in("@NameIn").asText()),
                    Value(p.in("@NameDisplay").asText()),
                    p.in("@MenuImageID").isNull() ? Value() : Key(p, "@MenuImageID"), Value(pos)})["UniKey"]);
}

// Changes an element's names, menu flag and picture; its parent and position stay as they are.
// Value rows refer to elements by SNameIn and not by key, so a rename has to be carried over to
// ProfileRights as well.
void ChangeElement(ProcContext& p) {
    const Value key = Key(p, "@ProfileUniKey");
    // The old name must be read before the update overwrites it, because it is the only way to
    // find the value rows afterwards. An unknown key ends the operation quietly.
    db::Recordset old = p.db.query("SELECT SNameIn FROM PStructure WHERE UniKey = ?", {key});
    if (old.empty())
        return;
    const std::string from = old["SNameIn"].asText(), to = p.in("@NameIn").asText();
    p.db.exec(
        "UPDATE PStructure SET SNameDisplay = ?, SNameIn = ?, isMainMenu = ?, MenuImageID = ? WHERE UniKey = "
        "?",
        {Value(p.in("@NameDisplay").asText()), Value(to), Flag(p, "@isMainMenu"),
         p.in("@MenuImageID").isNull() ? Value() : Key(p, "@MenuImageID"), key});
    // The values follow a renamed element, unless another element still carries the old name.
    if (from != to && p.db.query("SELECT UniKey FROM PStructure WHERE SNameIn = ?", {Value(from)}).empty())
        p.db.exec("UPDATE ProfileRights SET SNameIn = ? WHERE SNameIn = ?", {Value(to), Value(from)});
}

void AddParameter(ProcContext& p) {
    // @Parent carries the key of the element that is to own the parameter, and @ProfileUniKey
    // returns the key of the new parameter.
    const Value element = Key(p, "@Parent");
    db::Recordset el = p.db.query("SELECT SNameIn FROM PStructure WHERE UniKey = ?", {element});
    if (el.empty())
        return Refuse(p, "Элемент структуры не найден!");
    const Value name(p.in("@NameIn").asText());
    // Names need to be unique only within one element; the same DNameIn under another element is
    // accepted.
    if (!p.db.query("SELECT UniKey FROM PStructureParams WHERE Element = ? AND DNameIn = ?", {element, name})
             .empty())
        return Refuse(p, "Такой параметр у элемента уже есть!");
    p.setOut("@ProfileUniKey", p.db.query("INSERT INTO PStructureParams (Element, DNameIn, DNameDisplay) "
                                          "VALUES (?, ?, ?) RETURNING UniKey",
                                          {element, name, Value(p.in("@NameDisplay").asText())})["UniKey"]);
    // Every profile gets the new parameter switched off.
    p.db.exec(
        "INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT P.UniKey, ?, ?, 0 FROM "
        "Profiles P "
        "WHERE NOT EXISTS (SELECT 1 FROM ProfileRights R WHERE R.Profile = P.UniKey AND R.SNameIn = ? "
        "AND R.DNameIn = ?)",
        {el["SNameIn"], name, el["SNameIn"], name});
}

// Renames a parameter in the template and then in the profiles' values, which know it only by its
// element's name and its own.
void ChangeParameter(ProcContext& p) {
    const Value key = Key(p, "@ProfileUniKey");
    // Both old names are fetched first: the next statement replaces DNameIn, and the values can be
    // matched only by the pair as it was before.
    db::Recordset old = p.db.query(
        "SELECT D.DNameIn, S.SNameIn FROM PStructureParams D JOIN PStructure S ON S.UniKey = D.Element WHERE "
        "D.UniKey = ?",
        {key});
    if (old.empty())
        return;
    const Value to(p.in("@NameIn").asText());
    p.db.exec("UPDATE PStructureParams SET DNameIn = ?, DNameDisplay = ? WHERE UniKey = ?",
              {to, Value(p.in("@NameDisplay").asText()), key});
    p.db.exec("UPDATE ProfileRights SET DNameIn = ? WHERE SNameIn = ? AND DNameIn = ?",
              {to, old["SNameIn"], old["DNameIn"]});
}

// Removes an element together with its parameters, and with the profiles' values once nothing in
// the template carries its name. Elements must be deleted from the leaves upwards, because one
// with children is refused.
void DeleteElement(ProcContext& p) {
    const Value key = Key(p, "@ProfileUniKey");
    if (!p.db.query("SELECT UniKey FROM PStructure WHERE Parent = ? LIMIT 1", {key}).empty())
        return Refuse(p, "Нельзя удалить элемент, у которого есть вложенные элементы!");
    // The name is saved now, since the row holding it is gone by the time the values are cleaned
    // up.
    db::Recordset el = p.db.query("SELECT SNameIn FROM PStructure WHERE UniKey = ?", {key});
    if (el.empty())
        return;
    p.db.exec("DELETE FROM PStructureParams WHERE Element = ?", {key});
    p.db.exec("DELETE FROM PStructure WHERE UniKey = ?", {key});
    // Several elements may share one SNameIn and therefore the same value rows. The values go only
    // with the last of them: with two elements called A, deleting the first keeps the rights, and
    // deleting the second removes them.
    if (p.db.query("SELECT UniKey FROM PStructure WHERE SNameIn = ? LIMIT 1", {el["SNameIn"]}).empty())
        p.db.exec("DELETE FROM ProfileRights WHERE SNameIn = ?", {el["SNameIn"]});
}

// Creates the profile row first, because the rights that follow need its key, then fills in a zero
// for each pair from kPairs. That list also reads the existing value rows, so a right known only
// by name in some other profile reaches the new one too.
void AddProfile(ProcContext& p) {
    const std::string name = p.in("@NameDisplay").asText();
    if (name.empty())
        return Refuse(p, "Не введено наименование профиля!");
    if (!p.db.query("SELECT UniKey FROM Profiles WHERE ProfileName = ?", {Value(name)}).empty())
        return Refuse(p, "Профиль с наименованием \"" + name + "\" уже существует!");
    // A missing photo count becomes 10, the same number the profiles list shows for a stored NULL.
    const Value photos = p.in("@DriverPhotoCount").isNull() ? Value(10) : Key(p, "@DriverPhotoCount");
    // isDefault is written as a fixed 0, so adding a profile cannot make it the default one.
    const Value key = p.db.query(
        "INSERT INTO Profiles (ProfileName, ProfileType, isDefault, DefaultAction, "
        "isSetZakazProp, DriverPhotoCount, isAllAccess) VALUES (?, ?, 0, ?, ?, ?, ?) "
        "RETURNING UniKey",
        {Value(name), Key(p, "@UserProfileType"), TextOrNull(p, "@DefaultAction"), Flag(p, "@isSetZakazProp"),
         photos, Flag(p, "@isAllAccess")})["UniKey"];
    // A new profile holds every right, switched off.
    p.db.exec(
        std::string(
            "INSERT INTO ProfileRights (Profile, SNameIn, DNameIn, PValue) SELECT DISTINCT ?, X.SNameIn, "
            "X.DNameIn, 0 FROM (") +
            kPairs + ") X",
        {key});
    p.setOut("@ProfileUniKey", key);
}

// All the refusals come before the first DELETE, so a profile is either left whole or removed with
// its rights, cash type links and form actions. An unknown key does nothing.
void DeleteProfile(ProcContext& p) {
    const Value key = Key(p, "@ProfileUniKey");
    db::Recordset prof = p.db.query("SELECT ProfileName, isDefault FROM Profiles WHERE UniKey = ?", {key});
    if (prof.empty())
        return;
    if (prof["isDefault"].asBool())
        return Refuse(p, "Нельзя удалить профиль по умолчанию: " + prof["ProfileName"].asText());
    // Employees must never be left without a profile.
    if (!p.db.query("SELECT UniKey FROM Users WHERE UserProfile = ? LIMIT 1", {key}).empty())
        return Refuse(
            p, "Профиль \"" + prof["ProfileName"].asText() + "\" назначен сотрудникам, его нельзя удалить!");
    // The rows that point at the profile go first and the profile itself last, so that no step
    // leaves them referring to a missing profile.
    p.db.exec("DELETE FROM ProfileRights WHERE Profile = ?", {key});
    p.db.exec("DELETE FROM ProfileCashInT WHERE Profile = ?", {key});
    p.db.exec("DELETE FROM FormActionProfile WHERE Profile = ?", {key});
    p.db.exec("DELETE FROM Profiles WHERE UniKey = ?", {key});
}

void ChangeProfile(ProcContext& p) {
    const Value key = Key(p, "@ProfileUniKey");
    const std::string name = p.in("@NameDisplay").asText();
    // An empty name means "keep the present one", so it is not checked. The profile's own key is
    // left out of the search; otherwise saving it under an unchanged name would be refused as a
    // duplicate.
    if (!name.empty() &&
        !p.db.query("SELECT UniKey FROM Profiles WHERE ProfileName = ? AND UniKey <> ?", {Value(name), key})
             .empty())
        return Refuse(p, "Профиль с наименованием \"" + name + "\" уже существует!");
    // NULLIF turns an empty name into NULL and COALESCE then falls back to the stored ProfileName,
    // so '' leaves "Night" as "Night". DefaultAction has no such fallback: a null parameter clears
    // it. isDefault is not touched.
    p.db.exec(
        "UPDATE Profiles SET ProfileName = COALESCE(NULLIF(?, ''), ProfileName), DefaultAction = ?, "
        "ProfileType = ?, isSetZakazProp = ?, isAllAccess = ?, DriverPhotoCount = ? WHERE UniKey = ?",
        {Value(name), TextOrNull(p, "@DefaultAction"), Key(p, "@UserProfileType"), Flag(p, "@isSetZakazProp"),
         Flag(p, "@isAllAccess"), Key(p, "@DriverPhotoCount"), key});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Profiles::NoCode:  // opened without an operation code: the profiles list
        case proc::P_Profiles::Profiles:
            // ProfileType is returned twice, the second time under the name of the
            // @UserProfileType parameter. COALESCE gives rows with no stored setting or photo
            // count the values 0 and 10.
            p.setResult(
                p.db.query("SELECT UniKey, ProfileName, ProfileType, ProfileType AS UserProfileType, "
                           "isDefault, DefaultAction, "
                           "COALESCE(isSetZakazProp, 0) AS isSetZakazProp, COALESCE(DriverPhotoCount, 10) AS "
                           "DriverPhotoCount, "
                           "isAllAccess FROM Profiles ORDER BY UniKey"));
            return;
        case proc::P_Profiles::Elements:
            // Siblings come out in the order they were added; UniKey settles equal positions, so
            // the order stays stable.
            p.setResult(p.db.query(
                "SELECT UniKey, Parent, isMainMenu, SNameIn, SNameDisplay, MenuImageID FROM PStructure "
                "ORDER BY Pos, UniKey"));
            return;
        case proc::P_Profiles::AddElement:
            return AddElement(p);
        // The profile's value rows lead the query and the template only decorates them. MIN picks
        // one element when several share a name, so a value is not repeated: for elements 4 and 9
        // with the same SNameIn, only 4 is joined. Without a template display name the internal
        // DNameIn is shown.
        case proc::P_Profiles::Rights:
            // Rights written by name for an element outside the template still reach the
            // program's checks; they have no element or parameter key.
            p.setResult(p.db.query(
                "SELECT R.UniKey, R.Profile, S.UniKey AS UniKeyS, D.UniKey AS UniKeyD, R.SNameIn, R.DNameIn, "
                "COALESCE(D.DNameDisplay, R.DNameIn) AS DNameDisplay, R.PValue FROM ProfileRights R "
                "LEFT JOIN PStructure S ON S.UniKey = (SELECT MIN(X.UniKey) FROM PStructure X WHERE "
                "X.SNameIn = R.SNameIn) "
                "LEFT JOIN PStructureParams D ON D.Element = S.UniKey AND D.DNameIn = R.DNameIn "
                "WHERE R.Profile = ? ORDER BY R.UniKey",
                {Key(p, "@ProfileUniKey")}));
            return;
        case proc::P_Profiles::ChangeElement:
            return ChangeElement(p);
        case proc::P_Profiles::AddParameter:
            return AddParameter(p);
        // Two parameters are borrowed here: @ProfileUniKey is the key of the value row, which the
        // Rights list returns as UniKey, and not that of a profile, while @isMainMenu carries the
        // new on or off state.
        case proc::P_Profiles::SetRight:
            p.db.exec("UPDATE ProfileRights SET PValue = ? WHERE UniKey = ?",
                      {Flag(p, "@isMainMenu"), Key(p, "@ProfileUniKey")});
            return;
        case proc::P_Profiles::ChangeParameter:
            return ChangeParameter(p);
        case proc::P_Profiles::AddProfile:
            return AddProfile(p);
        case proc::P_Profiles::DeleteProfile:
            return DeleteProfile(p);
        case proc::P_Profiles::ChangeProfile:
            return ChangeProfile(p);
        case proc::P_Profiles::DeleteElement:
            return DeleteElement(p);
        case proc::P_Profiles::CashTypes:
            p.setResult(
                p.db.query("SELECT C.UniKey AS UNIKEY, C.CashInName, C.Comments FROM ProfileCashInT L "
                           "JOIN CashInT C ON C.UniKey = L.CashInT WHERE L.Profile = ? ORDER BY C.CashInName",
                           {Key(p, "@ProfileUniKey")}));
            return;
        // Only the link to the profile is removed; the cash type itself stays in CashInT.
        case proc::P_Profiles::RemoveCashType:
            p.db.exec("DELETE FROM ProfileCashInT WHERE Profile = ? AND CashInT = ?",
                      {Key(p, "@ProfileUniKey"), Key(p, "@CashInTKey")});
            return;
        case proc::P_Profiles::AddCashType:
            // An existing link is left alone, so adding the same type twice still gives one row
            // and CashTypes does not list it double.
            if (p.db.query("SELECT UniKey FROM ProfileCashInT WHERE Profile = ? AND CashInT = ?",
                           {Key(p, "@ProfileUniKey"), Key(p, "@CashInTKey")})
                    .empty())
                p.db.exec("INSERT INTO ProfileCashInT (Profile, CashInT) VALUES (?, ?)",
                          {Key(p, "@ProfileUniKey"), Key(p, "@CashInTKey")});
            return;
        default:
            p.unknownCode();
    }
}

// The operations share one set of parameters, and their meaning depends on @R: @ProfileUniKey may
// be the key of a profile, an element, a parameter or a value row, and @NameDisplay serves
// profiles as well as template entries.
const db::RegisterProcedure reg{
    {"P_Profiles",
     {{"@R", Type::Int},
      {"@ProfileUniKey", Type::Int, db::Direction::InOut},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@NameDisplay", Type::Text},
      {"@NameIn", Type::Text},
      {"@Parent", Type::Int},
      {"@isMainMenu", Type::Bool},
      {"@MenuImageID", Type::Int},
      {"@DefaultAction", Type::Text},
      {"@UserProfileType", Type::Int},
      {"@isSetZakazProp", Type::Bool},
      {"@isAllAccess", Type::Bool},
      {"@DriverPhotoCount", Type::Int},
      {"@CashInTKey", Type::Int}},
     Body,
     db::Codes{.reads = {proc::P_Profiles::NoCode, proc::P_Profiles::Profiles, proc::P_Profiles::Elements,
                         proc::P_Profiles::Rights, proc::P_Profiles::CashTypes},
               .writes = {proc::P_Profiles::AddElement, proc::P_Profiles::ChangeElement,
                          proc::P_Profiles::AddParameter, proc::P_Profiles::SetRight,
                          proc::P_Profiles::ChangeParameter, proc::P_Profiles::AddProfile,
                          proc::P_Profiles::DeleteProfile, proc::P_Profiles::ChangeProfile,
                          proc::P_Profiles::DeleteElement, proc::P_Profiles::RemoveCashType,
                          proc::P_Profiles::AddCashType}}}};

}  // namespace
}  // namespace dorvik::procedures
