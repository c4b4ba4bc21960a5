// Window-object settings: the blocks and actions of a form as a profile sees them. The
// window's defaults (names, hot keys, positions, descriptions) change only in developer
// mode; a profile keeps its own visibility, enabled state, hot key and position.
#include "database/procedures/codes/P_FormAction.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps two layers of settings for the objects of a form: defaults in FormActions, and each
// profile's own values in FormActionProfile. Objects merges the layers into one ordered list,
// which serves both the List code and MoveObject, so moves work on the same order that is shown.
// Saving and moving first make sure the profile's row exists, because their updates change only
// rows already there. The developer flag decides whether defaults are written too, and adding an
// object does nothing without it. Flags are stored as 1 or 0.
Value Flag(const Value& v) {
    return Value(v.asBool() ? 1 : 0);
}

// The profile's row of an object, made when missing.
void EnsureProfileRow(ProcContext& p, const Value& object, const Value& profile) {
    // The new row gets only its two keys; the caller's UPDATE fills in the rest. Without the row
    // that UPDATE would match nothing and the setting would be lost silently.
    if (p.db.query("SELECT UniKey FROM FormActionProfile WHERE FormAction = ? AND Profile = ?",
                   {object, profile})
            .empty())
        p.db.exec("INSERT INTO FormActionProfile (FormAction, Profile) VALUES (?, ?)", {object, profile});
}

// The profile test sits in the ON clause, so objects without a profile row still appear, with null
// profile columns; in WHERE it would drop them. A profile Pos outranks DefPos: an object with
// DefPos 4 and Pos 1 sorts at 1, and without Pos at 4. UniKey breaks ties.
db::Recordset Objects(ProcContext& p) {
    return p.db.query(
        "SELECT F.UniKey, F.FormName, F.InnerName, F.isAction, F.DefDisplayName, F.DefHotKey, F.DefPos, "
        "F.Comment, "
        "FP.Visible, FP.Enabled, FP.HotKey, FP.Pos FROM FormActions F "
        "LEFT JOIN FormActionProfile FP ON FP.FormAction = F.UniKey AND FP.Profile = ? "
        "WHERE F.FormName = ? ORDER BY COALESCE(FP.Pos, F.DefPos), F.UniKey",
        {Value(p.in("@Profile").asInt()), Value(p.in("@FormName").asText())});
}

void AddObject(ProcContext& p) {
    if (!p.in("@isDeveloper").asBool())
        return;
    const Value form(p.in("@FormName").asText());
    // A new object goes last on its form: a highest DefPos of 5 gives 6. With no objects MAX is
    // NULL, which COALESCE turns into 0, giving 1.
    const Value pos = p.db.query(
        "SELECT COALESCE(MAX(DefPos), 0) + 1 AS n FROM FormActions WHERE FormName = ?", {form})["n"];
    p.db.exec(
        "INSERT INTO FormActions (FormName, InnerName, isAction, DefDisplayName, DefHotKey, DefPos, Comment) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {form, Value(p.in("@InnerName").asText()), Flag(p.in("@isAction")),
         Value(p.in("@DefDisplayName").asText()), Value(p.in("@DefHotKey").asText()), pos,
         Value(p.in("@Comment").asText())});
}

void ChangeObject(ProcContext& p) {
    const Value object(p.in("@UniKey").asInt());
    const Value profile(p.in("@Profile").asInt());
    // This test must come before EnsureProfileRow, which would otherwise insert a profile row for
    // an object that does not exist.
    if (p.db.query("SELECT UniKey FROM FormActions WHERE UniKey = ?", {object}).empty())
        return;
    EnsureProfileRow(p, object, profile);
    // The value of @DefHotKey goes into the profile's HotKey here. A null stays null, while an
    // empty text is passed on as text.
    p.db.exec(
        "UPDATE FormActionProfile SET Visible = ?, Enabled = ?, HotKey = ? WHERE FormAction = ? AND Profile "
        "= ?",
        {Flag(p.in("@Visible")), Flag(p.in("@Enabled")),
         p.in("@DefHotKey").isNull() ? Value() : Value(p.in("@DefHotKey").asText()), object, profile});
    if (p.in("@isDeveloper").asBool())
        p.db.exec(
            "UPDATE FormActions SET DefDisplayName = ?, Comment = ?, InnerName = ?, isAction = ? WHERE "
            "UniKey = ?",
            {Value(p.in("@DefDisplayName").asText()), Value(p.in("@Comment").asText()),
             Value(p.in("@InnerName").asText()), Flag(p.in("@isAction")), object});
}

// Swaps the object with its neighbour in the profile's order (and in the window's default
// order in developer mode); the profile's order is numbered afresh.
void MoveObject(ProcContext& p, int step) {
    // Only the objects of @FormName are loaded, so an object never moves past one of another form.
    db::Recordset rows = Objects(p);
    std::vector<long long> keys;
    for (rows.first(); !rows.eof(); rows.next()) keys.push_back(rows["UniKey"].asInt());
    const long long key = p.in("@UniKey").asInt();
    std::size_t i = 0;
    while (i < keys.size() && keys[i] != key) ++i;
    // The search ran to the end, so the key is not on this form and nothing is written.
    if (i == keys.size())
        return;
    // Signed arithmetic is needed because moving the first object up gives 0 - 1 = -1, which an
    // unsigned index would wrap to a huge number. Moves past either end leave the order as it was.
    const long long j = static_cast<long long>(i) + step;
    if (j < 0 || j >= static_cast<long long>(keys.size()))
        return;
    std::swap(keys[i], keys[static_cast<std::size_t>(j)]);
    const Value profile(p.in("@Profile").asInt());
    const bool developer = p.in("@isDeveloper").asBool();
    // Every object is renumbered from 1, not just the swapped pair, because some may still sort by
    // DefPos or share a position. With keys 11, 12, 13, moving 13 up gives 11, 13, 12, stored as
    // positions 1, 2, 3.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        EnsureProfileRow(p, Value(keys[k]), profile);
        p.db.exec("UPDATE FormActionProfile SET Pos = ? WHERE FormAction = ? AND Profile = ?",
                  {Value(static_cast<long long>(k + 1)), Value(keys[k]), profile});
        // The defaults take the whole order of this profile, not just the swap, so profiles with
        // no Pos of their own follow it too.
        if (developer)
            p.db.exec("UPDATE FormActions SET DefPos = ? WHERE UniKey = ?",
                      {Value(static_cast<long long>(k + 1)), Value(keys[k])});
    }
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_FormAction::List:
            p.setResult(Objects(p));
            return;
        case proc::P_FormAction::Add:
            return AddObject(p);
        case proc::P_FormAction::Save:
            return ChangeObject(p);
        case proc::P_FormAction::MoveUp:
            // Up means one place nearer the start of the list, hence the negative step.
            return MoveObject(p, -1);
        case proc::P_FormAction::MoveDown:
            return MoveObject(p, +1);
        default:
            p.unknownCode();
    }
}

// Each name that the functions above read through p.in is declared here, so a new input has to be
// added in both places. List is the sole read; the other four codes change tables.
const db::RegisterProcedure reg{
    {"P_FormAction",
     {{"@R", Type::Int},
      {"@Profile", Type::Int},
      {"@FormName", Type::Text},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@isDeveloper", Type::Bool},
      {"@Comment", Type::Text},
      {"@InnerName", Type::Text},
      {"@isAction", Type::Bool},
      {"@DefHotKey", Type::Text},
      {"@DefDisplayName", Type::Text},
      {"@Visible", Type::Bool},
      {"@Enabled", Type::Bool}},
     Body,
     db::Codes{.reads = {proc::P_FormAction::List},
               .writes = {proc::P_FormAction::Add, proc::P_FormAction::Save, proc::P_FormAction::MoveUp,
                          proc::P_FormAction::MoveDown}}}};

}  // namespace
}  // namespace dorvik::procedures
