// Order types (transport types), their analogs and their distribution circles.
#include "database/procedures/codes/P_ZakazType.h"
#include "database/procedures/lists.h"
#include "database/procedures/row_columns.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The columns the order-type editor writes, in the order it sets them.
const std::vector<ColumnDecl>& TypeColumns() {
    // This one list feeds the insert, the update and the declared parameters, so a column added
    // here reaches all three. Pos and isDefault are left out on purpose of those paths: Insert and
    // MoveType set Pos, and the editor cannot change which type is the default. The list is a
    // local static, built at the first call, because the registration at the end of the file needs
    // it while the program's static objects are still being made.
    static const std::vector<ColumnDecl> cols{{"ZAKAZ_TYPE", Kind::Text},
                                              {"TC_tax", Kind::Money},
                                              {"TC_percent", Kind::Number},
                                              {"JShowFreeZakazTC", Kind::Flag},
                                              {"TC_image_index", Kind::Whole},
                                              {"ZembaCarrierType", Kind::Key},
                                              {"isGetFineOtkaz", Kind::Flag},
                                              {"GetFineOtkazSum", Kind::Money},
                                              {"DriverTaksaCash", Kind::Key},
                                              {"DriverTaksaCashIn", Kind::Key},
                                              {"LimitValue", Kind::Whole},
                                              {"isGetFineAutoSum", Kind::Flag},
                                              {"isToEndQueueClearZone", Kind::Flag},
                                              {"isSkipQueueClearZone", Kind::Flag},
                                              {"isChangeFreeClearZone", Kind::Flag},
                                              {"isChangeFreeToEnd", Kind::Flag},
                                              {"ReviewFineSum", Kind::Money},
                                              {"DriverReviewCashIn", Kind::Key},
                                              {"DriverReviewCash", Kind::Key},
                                              {"ClearZoneNoGPS", Kind::Whole},
                                              {"LimitPredv", Kind::Whole},
                                              {"isOrderCreate", Kind::Flag},
                                              {"OrderCreateRate", Kind::Key},
                                              {"OrderCreatePlace", Kind::Key},
                                              {"OrderCreateSrc", Kind::Key},
                                              {"JShowTaximeterStart", Kind::Flag},
                                              {"JShowTaximeterStop", Kind::Flag},
                                              {"isMakePhoto", Kind::Flag},
                                              {"PhotoNeedPhotoTime", Kind::Number},
                                              {"JShowEnterPIN", Kind::Flag},
                                              {"isEnabled", Kind::Flag},
                                              {"JToEndQueueOnlyMyParking", Kind::Flag},
                                              {"JToEndQueueOnlyMyParkingSkip", Kind::Flag},
                                              {"CellColor", Kind::Whole},
                                              {"LimitOrders", Kind::Whole},
                                              {"PhotoNeedWarningTime", Kind::Whole},
                                              {"PhotoNeedWarningInterval", Kind::Whole},
                                              {"JShowNewOrderMultiple", Kind::Flag},
                                              {"isGetFineRejectPredv", Kind::Flag},
                                              {"OrderCreateGetTo", Kind::Flag},
                                              {"ColorFontTrace", Kind::Whole},
                                              {"RatingFixedValue", Kind::Whole},
                                              {"JToEndQueueNewOrderDisconnect", Kind::Whole}};
    return cols;
}

// The settings of a distribution circle, in the order the circle editor sets them.
const std::vector<ColumnDecl>& CircleColumns() {
    // Shared by the insert, the update, both circle listings and the parameters. The owner type
    // and JNumCircle are not settings: InsertCircle sets them, and only moving or renumbering
    // changes the number afterwards.
    static const std::vector<ColumnDecl> cols{{"JWhereDriver", Kind::Whole},
                                              {"JNewDriverCount", Kind::Whole},
                                              {"JNewTime", Kind::Whole},
                                              {"JNewRepeat", Kind::Whole},
                                              {"JNewWaitTime", Kind::Whole},
                                              {"JCheckZakazType", Kind::Flag},
                                              {"JRepeateNotify", Kind::Flag},
                                              {"JSendToZTAnalog", Kind::Flag},
                                              {"JExitEmpty", Kind::Flag},
                                              {"JChangeZakazPlace", Kind::Flag},
                                              {"JChangeZakazPlaceKey", Kind::Key},
                                              {"JShowAsFree", Kind::Flag},
                                              {"JSendToZoneNear", Kind::Flag},
                                              {"JSendToGPSNear", Kind::Flag},
                                              {"isDriverAutoAssign", Kind::Flag},
                                              {"RadiusGPS", Kind::Whole},
                                              {"AddEqualRatingDrivers", Kind::Flag},
                                              {"JGPSAvailable", Kind::Flag},
                                              {"JSendToZTAnalogAdd", Kind::Flag},
                                              {"isZembaPublish", Kind::Flag},
                                              {"JUseAddressTo", Kind::Flag}};
    return cols;
}

// Builds the column list under the given alias: "J" gives "J.UniKey, J.ZAKAZ_TYPE, J.JNumCircle,
// J.JWhereDriver" and so on through CircleColumns. A setting added there appears in both circle
// listings without an edit here.
std::string CircleSelectList(const char* alias) {
    std::string s = std::string(alias) + ".UniKey, " + alias + ".ZAKAZ_TYPE, " + alias + ".JNumCircle";
    for (const ColumnDecl& c : CircleColumns()) s += std::string(", ") + alias + "." + c.name;
    return s;
}

// A carrier type by its id alone: each exchange connection keeps its own row of it.
#define CARRIER_NAMES                                                                               \
    "LEFT JOIN (SELECT CarrierType, MIN(CarrierTypeName) AS CarrierTypeName FROM ZembaCarrierType " \
    "GROUP BY CarrierType) C ON C.CarrierType = T.ZembaCarrierType"

// Analog and extra types are listed with the same columns.
const char* kTypeRow =
    "SELECT T.UniKey, T.isDefault, T.ZAKAZ_TYPE, T.TC_image_index, T.TC_tax, T.TC_percent, C.CarrierTypeName "
    "FROM ZAKAZ_TYPE T " CARRIER_NAMES " ";

// Reads a parameter as a whole number, ready to be bound in a query.
Value Int(const ProcContext& p, const char* name) {
    return Value(p.in(name).asInt());
}

// The inner select makes CarrierTypeName and TaksaGroupCount ordinary columns of ZT, so that a
// condition or a sort outside can name them. The carrier join is grouped by CarrierType; without
// that, a carrier kept by two exchange connections would list its order type twice.
void List(ProcContext& p) {
    SelectList(p,
               "SELECT * FROM (SELECT T.*, C.CarrierTypeName, (SELECT COUNT(*) FROM ZakazTypeDGTLink L "
               "WHERE L.ZakazTypeKey = T.UniKey) AS TaksaGroupCount FROM ZAKAZ_TYPE T " CARRIER_NAMES
               ") ZT WHERE 1=1",
               "ZT.Pos, ZT.ZAKAZ_TYPE");
}

void Insert(ProcContext& p) {
    // A new type goes to the end of the list: after a largest Pos of 6 it gets 7, and the first
    // type of an empty table gets 1.
    const Value pos(p.db.query("SELECT COALESCE(MAX(Pos), 0) AS m FROM ZAKAZ_TYPE")["m"].asInt() + 1);
    // Pos is passed beside the editor's columns because TypeColumns does not hold it. The new key
    // goes back in @UniKey.
    p.setOut("@UniKey", Value(InsertRow(p, "ZAKAZ_TYPE", TypeColumns(), {{"Pos", pos}}, "UniKey")));
}

void Update(ProcContext& p) {
    // The values come in the order of TypeColumns, the same order SetList follows; the key is
    // added last for the placeholder of the WHERE.
    std::vector<Value> v = ColumnValues(p, TypeColumns());
    v.push_back(Int(p, "@UniKey"));
    // The default type keeps its name.
    std::string set = SetList(TypeColumns());
    // 14 is the length of "ZAKAZ_TYPE = ?". The new text keeps exactly one placeholder, so the
    // values still line up with their columns. The search relies on the name column staying in
    // TypeColumns: if the text is not found, replace throws std::out_of_range.
    set.replace(set.find("ZAKAZ_TYPE = ?"), 14,
                "ZAKAZ_TYPE = CASE WHEN isDefault = 1 THEN ZAKAZ_TYPE ELSE ? END");
    p.db.exec("UPDATE ZAKAZ_TYPE SET " + set + " WHERE UniKey = ?", v);
}

// A type that orders, drivers or tariffs name stays, and so does the default type.
void Delete(ProcContext& p) {
    // Checks first, deletes afterwards: no row is touched until every reason to refuse has been
    // ruled out. The checks form a chain, so the caller gets the first reason found, and the later
    // tables are not queried.
    const Value key = Int(p, "@UniKey");
    db::Recordset t = p.db.query("SELECT isDefault FROM ZAKAZ_TYPE WHERE UniKey = ?", {key});
    const char* refusal = nullptr;
    // The test for an empty result comes first, since an unknown key has no isDefault to read.
    if (!t.empty() && t["isDefault"].asBool())
        refusal = "Тип транспортного средства по умолчанию удалить нельзя.";
    else if (!p.db.query("SELECT UniKey FROM base WHERE ZAKAZ_TYPE = ? LIMIT 1", {key}).empty())
        refusal =
            "Тип транспортного средства указан в заказах, удаление невозможно. Сделайте его недействующим.";
    else if (!p.db.query("SELECT UniKey FROM DRIVERS WHERE CarType = ? LIMIT 1", {key}).empty())
        refusal = "Тип транспортного средства указан у водителей, удаление невозможно.";
    else if (!p.db.query("SELECT UniKey FROM Rates WHERE ZAKAZ_TYPE = ? LIMIT 1", {key}).empty())
        refusal = "Тип транспортного средства указан в тарифах, удаление невозможно.";
    // The reason goes back through @SelectOrder, which the list otherwise uses for its sorting.
    if (refusal) {
        p.setOut("@SelectOrder", Value(refusal));
        return;
    }
    // Removes the type where it is an extra type of some circle, and the extra types of its own
    // circles. This has to run before the circles are deleted: the subquery finds them through
    // ZakazTypeJava, and with those rows gone it would match nothing and leave their extra types
    // behind.
    p.db.exec(
        "DELETE FROM CarTypeAnalogAdd WHERE CarType = ? OR CarTypeJava IN (SELECT UniKey FROM ZakazTypeJava "
        "WHERE ZAKAZ_TYPE = ?)",
        {key, key});
    // The circles and the DGT links go before the type row they refer to. Each statement takes the
    // key as its single value.
    for (const char* sql :
         {"DELETE FROM ZakazTypeJava WHERE ZAKAZ_TYPE = ?",
          "DELETE FROM ZakazTypeDGTLink WHERE ZakazTypeKey = ?", "DELETE FROM ZAKAZ_TYPE WHERE UniKey = ?"})
        p.db.exec(sql, {key});
    // The type may stand on either side of an analog pair, so both columns are tested.
    p.db.exec("DELETE FROM CarTypeAnalog WHERE CarTypeMain = ? OR CarTypeAnalog = ?", {key, key});
    // Null means the type was not refused; it also clears any text the caller passed in.
    p.setOut("@SelectOrder", Value());
}

// Positions run 1, 2, 3... in list order; a move swaps a row with its neighbour, and the
// ends stay where they are.
void MoveType(ProcContext& p, int step) {
    // The order matches the default order of List, with UniKey added so that rows equal in both
    // position and name have a fixed order too.
    db::Recordset rs = p.db.query("SELECT UniKey FROM ZAKAZ_TYPE ORDER BY Pos, ZAKAZ_TYPE, UniKey");
    std::vector<long long> keys;
    for (; !rs.eof(); rs.next()) keys.push_back(rs["UniKey"].asInt());
    const long long me = p.in("@UniKey").asInt();
    // With keys 10, 20, 30 and a move of 30 up, i is 2 and j is 1; the list becomes 10, 30, 20 and
    // is stored as positions 1, 2, 3.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != me)
            continue;
        // Signed on purpose: the first row moved up gives -1, which the range test rejects. In
        // std::size_t it would wrap round to a huge number.
        const long long j = static_cast<long long>(i) + step;
        if (j >= 0 && j < static_cast<long long>(keys.size()))
            std::swap(keys[i], keys[static_cast<std::size_t>(j)]);
        // Needed when moving down: the key now stands at the next index, so the loop would meet it
        // again and carry it on to the end of the list.
        break;
    }
    // All rows are written, not just the swapped pair. Gaps and equal positions from earlier
    // deletes or edits disappear, even when the row was at an end and nothing moved.
    for (std::size_t i = 0; i < keys.size(); ++i)
        p.db.exec("UPDATE ZAKAZ_TYPE SET Pos = ? WHERE UniKey = ?",
                  {Value(static_cast<long long>(i + 1)), Value(keys[i])});
}

// Numbers the circles of one type 1, 2, 3... in their present order, equal numbers by key. Circles
// 1, 2, 4 become 1, 2, 3.
void Renumber(ProcContext& p, const Value& type) {
    db::Recordset rs = p.db.query(
        "SELECT UniKey FROM ZakazTypeJava WHERE ZAKAZ_TYPE = ? ORDER BY JNumCircle, UniKey", {type});
    for (int n = 1; !rs.eof(); rs.next(), ++n)
        p.db.exec("UPDATE ZakazTypeJava SET JNumCircle = ? WHERE UniKey = ?",
                  {Value(n), Value(rs["UniKey"].asInt())});
}

void MoveCircle(ProcContext& p, int step) {
    const Value type = Int(p, "@ZAKAZ_TYPE_UniKey"), key = Int(p, "@UniKey");
    // The neighbour is looked up by its exact number, so the numbers must have no gaps. With
    // circles 1 and 4, moving the second up would look for 3 and find none; after renumbering it
    // looks for 1.
    Renumber(p, type);
    // Read after the renumbering, which may have changed the number of this very circle.
    db::Recordset me = p.db.query("SELECT JNumCircle FROM ZakazTypeJava WHERE UniKey = ?", {key});
    if (me.empty())
        return;
    const long long num = me["JNumCircle"].asInt();
    db::Recordset other =
        p.db.query("SELECT UniKey FROM ZakazTypeJava WHERE ZAKAZ_TYPE = ? AND JNumCircle = ?",
                   {type, Value(num + step)});
    // The first circle moved up looks for 0 and the last one moved down for a number past the end;
    // neither exists, so the ends stay.
    if (other.empty())
        return;
    // The neighbour takes the old number and the circle takes the neighbour's. Moving circle 3 up
    // writes 3 to the former circle 2, then 2 to the moved one.
    p.db.exec("UPDATE ZakazTypeJava SET JNumCircle = ? WHERE UniKey = ?",
              {Value(num), Value(other["UniKey"].asInt())});
    p.db.exec("UPDATE ZakazTypeJava SET JNumCircle = ? WHERE UniKey = ?", {Value(num + step), key});
}

void InsertCircle(ProcContext& p) {
    const Value type = Int(p, "@ZAKAZ_TYPE_UniKey");
    // The number is counted within the type, not over the whole table: a type with three circles
    // numbered 1 to 3 gets 4, a type with none gets 1.
    const Value num(
        p.db.query("SELECT COALESCE(MAX(JNumCircle), 0) AS m FROM ZakazTypeJava WHERE ZAKAZ_TYPE = ?",
                   {type})["m"]
            .asInt() +
        1);
    // The owner type and the number are added here because CircleColumns has neither.
    p.setOut("@UniKey", Value(InsertRow(p, "ZakazTypeJava", CircleColumns(),
                                        {{"ZAKAZ_TYPE", type}, {"JNumCircle", num}}, "UniKey")));
}

// Adds the pair once; a type is never its own analog.
void AddPair(ProcContext& p, const char* table, const char* a, const char* b, const Value& x,
             const Value& y) {
    // Table and column names cannot be bound as parameters, so they are joined into the text and
    // come from literals in Body; the two keys are bound. This function only looks for an existing
    // pair. The test that keeps a type from being paired with itself is made by the callers, and a
    // new caller has to make its own.
    const std::string t(table), ca(a), cb(b);
    if (p.db.query("SELECT UniKey FROM " + t + " WHERE " + ca + " = ? AND " + cb + " = ?", {x, y}).empty())
        p.db.exec("INSERT INTO " + t + " (" + ca + ", " + cb + ") VALUES (?, ?)", {x, y});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ZakazType::List:
            List(p);
            return;
        case proc::P_ZakazType::Add:
            Insert(p);
            return;
        case proc::P_ZakazType::Save:
            Update(p);
            return;
        case proc::P_ZakazType::TypeCircles:
            // The type is bound inside the subselect, so its key is handed to SelectList along
            // with the text. The wrapping lets JWhereDriverStr be used like a stored column. A
            // JWhereDriver outside 0 to 3, or null, gives an empty text.
            SelectList(p,
                       "SELECT * FROM (SELECT " + CircleSelectList("J") +
                           ", CASE J.JWhereDriver WHEN 0 THEN 'никому' WHEN 1 THEN 'любым свободным' "
                           "WHEN 2 THEN 'свободным в микрорайоне' WHEN 3 THEN 'свободным в районе' ELSE '' "
                           "END AS JWhereDriverStr "
                           "FROM ZakazTypeJava J WHERE J.ZAKAZ_TYPE = ?) J WHERE 1=1",
                       "JNumCircle", {Int(p, "@UniKey")});
            return;
        case proc::P_ZakazType::AddCircle:
            InsertCircle(p);
            return;
        case proc::P_ZakazType::SaveCircle: {
            // The owner type is part of the condition, so a circle key that belongs to another
            // type changes nothing. The circle keeps its number.
            UpdateRow(p, "ZakazTypeJava", CircleColumns(), {}, "UniKey = ? AND ZAKAZ_TYPE = ?",
                      {Int(p, "@UniKey"), Int(p, "@ZAKAZ_TYPE_UniKey")});
            return;
        }
        case proc::P_ZakazType::DeleteCircle: {
            const Value key = Int(p, "@UniKey");
            // The extra types hang on the circle's key and go before the circle itself.
            p.db.exec("DELETE FROM CarTypeAnalogAdd WHERE CarTypeJava = ?", {key});
            p.db.exec("DELETE FROM ZakazTypeJava WHERE UniKey = ? AND ZAKAZ_TYPE = ?",
                      {key, Int(p, "@ZAKAZ_TYPE_UniKey")});
            // Closes the gap: after circle 2 of 1, 2, 3 is deleted, circle 3 becomes 2.
            Renumber(p, Int(p, "@ZAKAZ_TYPE_UniKey"));
            return;
        }
        case proc::P_ZakazType::CircleUp:
            MoveCircle(p, -1);
            return;
        case proc::P_ZakazType::CircleDown:
            MoveCircle(p, +1);
            return;
        case proc::P_ZakazType::Delete:
            Delete(p);
            return;
        case proc::P_ZakazType::Analogs:
            // Lists the types entered as analogs of @UniKey. The relation has a direction: B being
            // an analog of A does not list A under B.
            p.setResult(
                p.db.query(std::string(kTypeRow) +
                               "JOIN CarTypeAnalog A ON A.CarTypeAnalog = T.UniKey WHERE A.CarTypeMain = ? "
                               "ORDER BY T.Pos, T.ZAKAZ_TYPE",
                           {Int(p, "@UniKey")}));
            return;
        case proc::P_ZakazType::AddAnalog:
            // A type paired with itself is passed over silently, with no error to the caller.
            if (Int(p, "@UniKey").asInt() != Int(p, "@CarTypeAnalog").asInt())
                AddPair(p, "CarTypeAnalog", "CarTypeMain", "CarTypeAnalog", Int(p, "@UniKey"),
                        Int(p, "@CarTypeAnalog"));
            return;
        case proc::P_ZakazType::DeleteAnalog:
            // Removes one direction only, the pair where @UniKey is the main type.
            p.db.exec("DELETE FROM CarTypeAnalog WHERE CarTypeMain = ? AND CarTypeAnalog = ?",
                      {Int(p, "@UniKey"), Int(p, "@CarTypeAnalog")});
            return;
        case proc::P_ZakazType::Circles:  // every distribution circle of every type, in circle order
            // The type's JShowFreeZakazTC is repeated on each of its circles, which spares the
            // reader a second query. The inner join leaves out a circle whose type no longer
            // exists.
            p.setResult(p.db.query(
                "SELECT " + CircleSelectList("J") +
                ", ZT.JShowFreeZakazTC FROM ZakazTypeJava J JOIN ZAKAZ_TYPE ZT ON ZT.UniKey = J.ZAKAZ_TYPE "
                "ORDER BY J.ZAKAZ_TYPE, J.JNumCircle, J.UniKey"));
            return;
        case proc::P_ZakazType::MoveUp:
            MoveType(p, -1);
            return;
        case proc::P_ZakazType::MoveDown:
            MoveType(p, +1);
            return;
        case proc::P_ZakazType::ExtraTypes:
            // @UniKey is the key of a circle here, not of an order type.
            p.setResult(
                p.db.query(std::string(kTypeRow) +
                               "JOIN CarTypeAnalogAdd A ON A.CarType = T.UniKey WHERE A.CarTypeJava = ? "
                               "ORDER BY T.Pos, T.ZAKAZ_TYPE",
                           {Int(p, "@UniKey")}));
            return;
        case proc::P_ZakazType::AddExtraType: {
            // A circle offers its own type already.
            db::Recordset circle = p.db.query("SELECT ZAKAZ_TYPE FROM ZakazTypeJava WHERE UniKey = ?",
                                              {Int(p, "@CarTypeAnalog")});
            // The parameters change roles against ExtraTypes: @CarTypeAnalog holds the circle and
            // @UniKey the type to add. An unknown circle adds nothing.
            if (!circle.empty() && circle["ZAKAZ_TYPE"].asInt() != Int(p, "@UniKey").asInt())
                AddPair(p, "CarTypeAnalogAdd", "CarTypeJava", "CarType", Int(p, "@CarTypeAnalog"),
                        Int(p, "@UniKey"));
            return;
        }
        case proc::P_ZakazType::DeleteExtraType:
            // Same roles as in AddExtraType: the circle in @CarTypeAnalog, the type in @UniKey.
            // The circle and the type themselves stay.
            p.db.exec("DELETE FROM CarTypeAnalogAdd WHERE CarTypeJava = ? AND CarType = ?",
                      {Int(p, "@CarTypeAnalog"), Int(p, "@UniKey")});
            return;
        default:
            p.unknownCode();
    }
}

// Joins the fixed parameters with those of the two column lists, so an editor column needs no
// second declaration here. @UniKey is InOut because adding a type or a circle returns its key, and
// @SelectOrder because Delete returns its refusal there.
std::vector<db::ParamDecl> Params() {
    return JoinParams(JoinParams({{"@R", Type::Int},
                                  {"@UniKey", Type::Int, db::Direction::InOut},
                                  {"@ZAKAZ_TYPE_UniKey", Type::Int},
                                  {"@JNumCircle", Type::Int},
                                  {"@CarTypeAnalog", Type::Int},
                                  {"@Pos", Type::Int},
                                  {"@SelectOrder", Type::Text, db::Direction::InOut}},
                                 TypeColumns()),
                      CircleColumns());
}

// Params() runs while this object is being made, before main, and reads both column lists. Each
// code handled in Body stands in one of the two lists here, and a new one has to be added in both
// places.
const db::RegisterProcedure reg{
    {"P_ZakazType", Params(), Body,
     db::Codes{
         .reads = {proc::P_ZakazType::List, proc::P_ZakazType::TypeCircles, proc::P_ZakazType::Analogs,
                   proc::P_ZakazType::Circles, proc::P_ZakazType::ExtraTypes},
         .writes = {proc::P_ZakazType::Add, proc::P_ZakazType::Save, proc::P_ZakazType::AddCircle,
                    proc::P_ZakazType::SaveCircle, proc::P_ZakazType::DeleteCircle,
                    proc::P_ZakazType::CircleUp, proc::P_ZakazType::CircleDown, proc::P_ZakazType::Delete,
                    proc::P_ZakazType::AddAnalog, proc::P_ZakazType::DeleteAnalog, proc::P_ZakazType::MoveUp,
                    proc::P_ZakazType::MoveDown, proc::P_ZakazType::AddExtraType,
                    proc::P_ZakazType::DeleteExtraType}}}};

}  // namespace
}  // namespace dorvik::procedures
