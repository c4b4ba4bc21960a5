// Order states (table ZAKAZ_PLACE): the list, the state editor's write and the states a
// driver's application may switch an order to from a given state.
#include "database/procedures/codes/P_ZakazPlace.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// Turns a yes/no parameter into the 1 or 0 that the flag columns hold. A caller that must keep
// null apart from "no" tests for it first, as SetConsoleState does.
Value Flag(const Value& v) {
    return Value(v.asBool() ? 1 : 0);
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_ZakazPlace::List: {  // list; @SelectOrder carries the list's sort clause
            // The state's number comes back under three names: ZPLACE, ZakazPlace and UniKey. The
            // left join keeps states without a web state, with a null WebStateName.
            SelectList(p,
                       "SELECT ZP.ZPLACE, ZP.ZPLACE AS ZakazPlace, ZP.ZPLACE AS UniKey, ZP.PLACE_NAME, "
                       "ZP.ToZone, ZP.ShapeColorZakaz, "
                       "ZP.ShapeColorCar, ZP.ImageIndex, ZP.ShowPrice, ZP.isTaximeterEnabled, "
                       "ZP.isGetGPSAddressFrom, "
                       "ZP.isOfflineEnabled, ZP.PredvInterval, ZP.TimerType, ZP.OrderWEBState, "
                       "ZP.isDriverToEndQueue, "
                       "ZP.isDriverExists, ZP.ActionKey, WS.WebStateName FROM ZAKAZ_PLACE ZP "
                       "LEFT JOIN WebState WS ON WS.UniKey = ZP.OrderWEBState WHERE 1=1",
                       "ZP.ZPLACE");
            return;
        }
        case proc::P_ZakazPlace::Change: {  // the editor's OK; the name is not edited here
            // Zero stands for "no web state" and is stored as null, the same as a parameter not
            // given.
            const Value web = p.in("@OrderWEBState").isNull() || p.in("@OrderWEBState").asInt() == 0
                                  ? Value()
                                  : Value(p.in("@OrderWEBState").asInt());
            // Every column named here is overwritten, with no fallback to the old value, so the
            // caller has to send the whole state and not just what changed. The values follow the
            // order of the placeholders, with the key last for the WHERE. It is a plain update: a
            // number that is not in the table adds no state.
            p.db.exec(
                "UPDATE ZAKAZ_PLACE SET ToZone = ?, ShapeColorCar = ?, ShapeColorZakaz = ?, ShowPrice = ?, "
                "ImageIndex = ?, TimerType = ?, OrderWEBState = ?, isTaximeterEnabled = ?, "
                "isDriverToEndQueue = ?, "
                "isDriverExists = ?, isGetGPSAddressFrom = ?, PredvInterval = ?, isOfflineEnabled = ? WHERE "
                "ZPLACE = ?",
                {Value(p.in("@ToZone").asInt()), Value(p.in("@ShapeColorCar").asInt()),
                 Value(p.in("@ShapeColorZakaz").asInt()), Flag(p.in("@ShowPrice")),
                 Value(p.in("@ImageIndex").asInt()), Value(p.in("@TimerType").asInt()), web,
                 Flag(p.in("@isTaximeterEnabled")), Flag(p.in("@isDriverToEndQueue")),
                 Flag(p.in("@isDriverExists")), Flag(p.in("@isGetGPSAddressFrom")),
                 Value(p.in("@PredvInterval").asInt()), Flag(p.in("@isOfflineEnabled")),
                 Value(p.in("@ZPLACE").asInt())});
            return;
        }
        case proc::P_ZakazPlace::NextStates:  // next states of a state
            // The pairs have a direction: a row 2, 5 lets state 2 go to 5 but not 5 to 2. A next
            // state that is absent from ZAKAZ_PLACE is still listed, with a null name.
            p.setResult(
                p.db.query("SELECT J.UniKey, J.ZakazPlaceNext, ZP.PLACE_NAME FROM ZakazPlaceJavaAdd J "
                           "LEFT JOIN ZAKAZ_PLACE ZP ON ZP.ZPLACE = J.ZakazPlaceNext WHERE J.ZakazPlace = ? "
                           "ORDER BY J.ZakazPlaceNext",
                           {Value(p.in("@ZPLACE").asInt())}));
            return;
        case proc::P_ZakazPlace::AddNextState:
            // Adding a pair that exists changes nothing and raises no error. The conflict clause
            // needs a unique index on exactly these two columns.
            p.db.exec(
                "INSERT INTO ZakazPlaceJavaAdd (ZakazPlace, ZakazPlaceNext) VALUES (?, ?) "
                "ON CONFLICT (ZakazPlace, ZakazPlaceNext) DO NOTHING",
                {Value(p.in("@ZPLACE").asInt()), Value(p.in("@ZakazPlaceNext").asInt())});
            return;
        case proc::P_ZakazPlace::DeleteNextState:
            // Removes this one direction; the reverse pair, if there is one, stays.
            p.db.exec("DELETE FROM ZakazPlaceJavaAdd WHERE ZakazPlace = ? AND ZakazPlaceNext = ?",
                      {Value(p.in("@ZPLACE").asInt()), Value(p.in("@ZakazPlaceNext").asInt())});
            return;
        // The console and profile tests stand in the ON clauses, not in a WHERE, so each state is
        // returned even when nothing was chosen for it. isVisible is then null and the reader can
        // fall back on isVisibleDef, which depends on the console type alone. @ConsoleType is
        // bound twice, once for each join.
        case proc::P_ZakazPlace::ConsoleStates:  // the states of a console: the profile's choice and the
                                                 // default
            p.setResult(
                p.db.query("SELECT ZP.ZPLACE, ZP.PLACE_NAME, V.isVisible, D.isVisibleDef FROM ZAKAZ_PLACE ZP "
                           "LEFT JOIN ZakazPlaceVisible V ON V.ZakazPlace = ZP.ZPLACE AND V.ConsoleType = ? "
                           "AND V.Profile = ? "
                           "LEFT JOIN ZakazPlaceVisibleDef D ON D.ZakazPlace = ZP.ZPLACE AND D.ConsoleType = "
                           "? ORDER BY ZP.ZPLACE",
                           {Value(p.in("@ConsoleType").asInt()), Value(p.in("@Profile").asInt()),
                            Value(p.in("@ConsoleType").asInt())}));
            return;
        case proc::P_ZakazPlace::SetConsoleState: {  // a profile's choice for a console: one row per state,
                                                     // console and profile
            const Value place(p.in("@ZPLACE").asInt()), console(p.in("@ConsoleType").asInt()),
                profile(p.in("@Profile").asInt());
            // Three values are possible: 1 shown, 0 hidden, null no choice. Passing null through
            // Flag would lose the third.
            const Value visible = p.in("@isVisible").isNull() ? Value() : Flag(p.in("@isVisible"));
            // The first choice inserts the row and later ones overwrite its isVisible, through the
            // unique key of the three columns. A null choice keeps the row but reads back in
            // ConsoleStates just like a missing one.
            p.db.exec(
                "INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible) VALUES (?, ?, "
                "?, ?) "
                "ON CONFLICT (ZakazPlace, ConsoleType, Profile) DO UPDATE SET isVisible = excluded.isVisible",
                {place, console, profile, visible});
            return;
        }
        // A code without a case above ends here, so a new code needs both a case and an entry in
        // the lists of the registration below.
        default:
            p.unknownCode();
    }
}

// The codes are split into those that only select and those that change rows. A code that starts
// to write has to move from the first list to the second.
const db::RegisterProcedure reg{
    {"P_ZakazPlace",
     {{"@R", Type::Int},
      {"@SelectOrder", Type::Text, db::Direction::InOut},
      {"@ZPLACE", Type::Int},
      {"@ZakazPlaceNext", Type::Int},
      {"@ToZone", Type::Int},
      {"@ShapeColorCar", Type::Int},
      {"@ShapeColorZakaz", Type::Int},
      {"@ShowPrice", Type::Bool},
      {"@ImageIndex", Type::Int},
      {"@TimerType", Type::Int},
      {"@OrderWEBState", Type::Int},
      {"@isTaximeterEnabled", Type::Bool},
      {"@isDriverToEndQueue", Type::Bool},
      {"@isDriverExists", Type::Bool},
      {"@isGetGPSAddressFrom", Type::Bool},
      {"@PredvInterval", Type::Int},
      {"@isOfflineEnabled", Type::Bool},
      {"@ConsoleType", Type::Int},
      {"@Profile", Type::Int},
      {"@isVisible", Type::Bool}},
     Body,
     db::Codes{.reads = {proc::P_ZakazPlace::List, proc::P_ZakazPlace::NextStates,
                         proc::P_ZakazPlace::ConsoleStates},
               .writes = {proc::P_ZakazPlace::Change, proc::P_ZakazPlace::AddNextState,
                          proc::P_ZakazPlace::DeleteNextState, proc::P_ZakazPlace::SetConsoleState}}}};

}  // namespace
}  // namespace dorvik::procedures
