// Grid layouts: the columns of a form with their defaults and each user's own values.
#include "database/procedures/codes/P_GridPatterns.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Keeps grid layouts in two tables: GridPatterns holds a form's columns with their default look,
// and GridPatternsUser holds what a user has set for such a column. Reading joins both and returns
// the defaults and the user's values side by side, while writing fills in missing numbers through
// IntOr and then stores the column and the user's row. Deleting a column removes it for all users,
// and resetting removes one user's values on one form. The two tables are linked by GridPattern,
// which holds the UniKey of the column.
Value IntOr(const Value& v, long long def) {
    return Value(v.isNull() ? def : v.asInt());
}
// Null stays null here, unlike in IntOr, since a missing pattern or comment has no substitute
// value.
Value TextOrNull(const Value& v) {
    return v.isNull() ? Value() : Value(v.asText());
}

// One column written for a user, or as everybody's default.
void Write(ProcContext& p) {
    const std::string form = p.in("@FormName").asText();
    const long long user = p.in("@User").asInt();
    const Value caption(p.in("@DisplayName").asText());
    // The flag is bound as the number 1 or 0.
    const Value visible(p.in("@isVisible").asBool() ? 1 : 0);
    // The substitute is used only for a null: a missing width becomes 64, but a width given as 0
    // is stored as 0.
    const Value align = IntOr(p.in("@Alignment"), 2), width = IntOr(p.in("@Width"), 64);
    const Value color = IntOr(p.in("@Color"), 16777215), buttonColor = IntOr(p.in("@ButtonColor"), 15790320);
    const Value pos = IntOr(p.in("@Pos"), 0), buttonAlign = IntOr(p.in("@ButtonAlignment"), 0);
    const Value pattern = TextOrNull(p.in("@DatePattern")), comment = TextOrNull(p.in("@Comment"));
    // A null key and any key of zero or below both mean that the column is not in the table yet.
    long long key = p.in("@UniKey").isNull() ? 0 : p.in("@UniKey").asInt();
    if (key <= 0) {
        // A column new to the form: the values given are its defaults too.
        db::Recordset r = p.db.query(
            "INSERT INTO GridPatterns (FormName, FieldName, Comment, DefDisplayName, DefColor, DefAlignment, "
            "DefWidth, "
            "DefButtonColor, DefPos, DefIsVisible, DefButtonAlignment, DefDatePattern) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
            {Value(form), Value(p.in("@FieldName").asText()), comment, caption, color, align, width,
             buttonColor, pos, visible, buttonAlign, pattern});
        // The generated key is needed below, where the user's own row is linked to the column.
        key = r["UniKey"].asInt();
    } else {
        // For a known column only the comment, shared by all users, is changed here. Its form and
        // field names stay, and its defaults change only when @isSaveDefault is set.
        p.db.exec("UPDATE GridPatterns SET Comment = ? WHERE UniKey = ?", {comment, Value(key)});
    }
    // Set on both paths, so the caller that passed no key learns the new one and can send it next
    // time. Without it the next write would insert the column again.
    p.setOut("@UniKey", Value(key));
    if (p.in("@isSaveDefault").asBool()) {
        // Changing the defaults does not touch the rows other users already have; it shows only
        // for users without values of their own.
        p.db.exec(
            "UPDATE GridPatterns SET DefDisplayName = ?, DefColor = ?, DefAlignment = ?, DefWidth = ?, "
            "DefButtonColor = ?, "
            "DefPos = ?, DefIsVisible = ?, DefButtonAlignment = ?, DefDatePattern = ? WHERE UniKey = ?",
            {caption, color, align, width, buttonColor, pos, visible, buttonAlign, pattern, Value(key)});
    }
    // Looking first keeps one row for a column and user: the first write inserts it and later ones
    // update it. A write with @isSaveDefault gets here too, so the user's own row always follows
    // the values given.
    db::Recordset mine =
        p.db.query("SELECT UniKey FROM GridPatternsUser WHERE GridPattern = ? AND UserKey = ?",
                   {Value(key), Value(user)});
    if (mine.empty()) {
        p.db.exec(
            "INSERT INTO GridPatternsUser (GridPattern, UserKey, DisplayName, Color, Alignment, Width, "
            "ButtonColor, Pos, "
            "IsVisible, ButtonAlignment, DatePattern) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {Value(key), Value(user), caption, color, align, width, buttonColor, pos, visible, buttonAlign,
             pattern});
    } else {
        // The row is addressed by its own key found above, not by the key of the column.
        p.db.exec(
            "UPDATE GridPatternsUser SET DisplayName = ?, Color = ?, Alignment = ?, Width = ?, ButtonColor = "
            "?, Pos = ?, "
            "IsVisible = ?, ButtonAlignment = ?, DatePattern = ? WHERE UniKey = ?",
            {caption, color, align, width, buttonColor, pos, visible, buttonAlign, pattern,
             Value(mine["UniKey"].asInt())});
    }
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_GridPatterns::Columns:  // the form's columns in the user's order
            // The user is matched in the join condition and not in WHERE, so columns this user
            // never changed still come back, with null in the U fields. A column with DefPos 3 and
            // the user's Pos 1 sorts at 1; without a user's row it sorts at 3.
            p.setResult(
                p.db.query("SELECT G.UniKey, G.FieldName, G.Comment, G.DefDisplayName, G.DefColor, "
                           "G.DefAlignment, G.DefWidth, "
                           "G.DefButtonColor, G.DefPos, G.DefIsVisible, G.DefButtonAlignment, "
                           "G.DefDatePattern, U.DisplayName, "
                           "U.Color, U.Alignment, U.Width, U.ButtonColor, U.Pos, U.IsVisible, "
                           "U.ButtonAlignment, U.DatePattern "
                           "FROM GridPatterns G LEFT JOIN GridPatternsUser U ON U.GridPattern = G.UniKey AND "
                           "U.UserKey = ? "
                           "WHERE G.FormName = ? ORDER BY COALESCE(U.Pos, G.DefPos), G.UniKey",
                           {Value(p.in("@User").asInt()), Value(p.in("@FormName").asText())}));
            return;
        case proc::P_GridPatterns::Write:
            Write(p);
            return;
        case proc::P_GridPatterns::Delete:  // a column removed from the form
            // The users' rows go before the column they point to, so no moment is left in which
            // they refer to a missing column.
            p.db.exec("DELETE FROM GridPatternsUser WHERE GridPattern = ?", {Value(p.in("@UniKey").asInt())});
            p.db.exec("DELETE FROM GridPatterns WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_GridPatterns::Reset:  // the user's own values dropped: the defaults show again
            // The subquery limits this to one form; the user's layouts of other forms and
            // everybody's defaults remain.
            p.db.exec(
                "DELETE FROM GridPatternsUser WHERE UserKey = ? AND GridPattern IN "
                "(SELECT UniKey FROM GridPatterns WHERE FormName = ?)",
                {Value(p.in("@User").asInt()), Value(p.in("@FormName").asText())});
            return;
        default:
            p.unknownCode();
    }
}

// @UniKey is InOut because Write hands back the key of the column. Body reads its parameters by
// these names, so renaming one means changing both places.
const db::RegisterProcedure reg{
    {"P_GridPatterns",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int, db::Direction::InOut},
      {"@FormName", Type::Text},
      {"@User", Type::Int},
      {"@FieldName", Type::Text},
      {"@isVisible", Type::Bool},
      {"@DisplayName", Type::Text},
      {"@Alignment", Type::Int},
      {"@Width", Type::Int},
      {"@Color", Type::Int},
      {"@ButtonColor", Type::Int},
      {"@Pos", Type::Int},
      {"@Comment", Type::Text},
      {"@ButtonAlignment", Type::Int},
      {"@DatePattern", Type::Text},
      {"@isSaveDefault", Type::Bool},
      {"@SelectOrder", Type::Text, db::Direction::InOut}},
     Body,
     db::Codes{.reads = {proc::P_GridPatterns::Columns},
               .writes = {proc::P_GridPatterns::Write, proc::P_GridPatterns::Delete,
                          proc::P_GridPatterns::Reset}}}};

}  // namespace
}  // namespace dorvik::procedures
