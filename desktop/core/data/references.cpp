/*
 * Keeps the reference lists by name, each beside the loader that reads it, so that a single list
 * can be read again later. LoadServerProperties reads the users and the server's settings;
 * LoadReferenceData reads the larger set and needs the session's user filled in first, because his
 * key and profile go into some of the queries. Callers get references to the shared recordsets,
 * cursor included, so a walk in one place moves the row seen in another.
 */
#include "desktop/core/data/references.h"
#include "database/procedures/codes/P_Rates.h"

#include <QApplication>

#include "database/procedures/codes/P_FormAction.h"
#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_LPSrcGeoLink.h"
#include "database/procedures/codes/P_OrdersSrc.h"
#include "database/procedures/codes/P_ZakazExit.h"
#include "database/procedures/codes/P_ZakazPlace.h"
#include "database/procedures/codes/P_ZakazType.h"
#include "database/procedures/codes/Street_up.h"
#include "database/procedures/codes/blacklist_up.h"
#include "database/procedures/codes/user_up.h"
#include "database/procedures/codes/zone_up.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// Takes the call by value, so that a temporary built inside a loader reaches open as a named
// object.
db::Recordset OpenCall(db::Connection& c, db::Call call) {
    return c.open(call);
}
}  // namespace

// Dereferences the current instance without a check, so a TReferenceLists must be in force before
// the first call.
TReferenceLists& Refs() {
    return *TReferenceLists::Current();
}

TReferenceLists::TReferenceLists() = default;

TReferenceLists::~TReferenceLists() = default;

// An unknown name gives one static empty recordset common to all such names. It is renewed on each
// miss, so nothing done to it by an earlier caller stays.
db::Recordset& TReferenceLists::ref(const std::string& name) {
    static db::Recordset empty;
    auto it = refs_.find(name);
    if (it == refs_.end()) {
        empty = db::Recordset();
        return empty;
    }
    return it->second;
}

// Registers the loader before reading, so reopenRef can try again after a read that throws.
void TReferenceLists::load(const std::string& name, Loader loader) {
    // The old entry is destroyed before the read, so references taken from ref for this name are
    // invalid after load, and a failed read does not leave the old rows behind. Use reopenRef
    // where the old list must survive.
    refs_.erase(name);
    loaders_[name] = loader;
    refs_[name] = loader(DbLink().conn());
}

// Does nothing for a name that never went through a loader.
void TReferenceLists::reopenRef(const std::string& name) {
    auto it = loaders_.find(name);
    if (it == loaders_.end())
        return;
    // Read first: a list that cannot be read again stays as it was.
    db::Recordset fresh = it->second(DbLink().conn());
    // Assigning into the existing entry keeps references from ref valid, but they now see the new
    // rows and the new cursor.
    refs_[name] = std::move(fresh);
}

bool TReferenceLists::LoadServerProperties() {
    load("Users",
         [](db::Connection& c) { return OpenCall(c, db::Call("user_up").set("@R", proc::user_up::List)); });
    load("Properties", [](db::Connection& c) { return c.query("SELECT * FROM PROPERTIES ORDER BY UniKey"); });
    db::Recordset& props = ref("Properties");
    // The rows come ordered by UniKey, so the settings are taken from the one with the highest
    // key.
    props.last();
    Server().ReadRow(props);
    // FindCurrentUser reads the login type from the connection, so it has to be copied there
    // before the user is looked up.
    DbLink().AuthType = Server().AuthType;
    // The left join keeps the properties row even when its currency has no match in Measure;
    // NationalCurrencyStr is then NULL.
    load("ServerProp", [](db::Connection& c) {
        return c.query(
            "SELECT PP.*, MM.MeasureName AS NationalCurrencyStr FROM PROPERTIES PP "
            "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency ORDER BY PP.UniKey LIMIT 1");
    });
    Server().ReadServerProp(ref("ServerProp"));
    return true;
}

bool TReferenceLists::LoadReferenceData() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt stacks override cursors, so each set needs its restore. The destructor does it on every
    // way out, also when a query throws.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The key and the profile are copied into the loaders below, so reopenRef repeats a query for
    // the user of this load even if the session has changed since.
    const long long me = Session().user.CurrentUserUniKey;
    const long long profile = Session().user.UserProfile;

    step(QStringLiteral("версия БД ..."));
    {
        // Ordered by LASTUPDATE, so the last row is the latest version record.
        db::Recordset ver = DbLink().conn().query("SELECT * FROM DBVER ORDER BY LASTUPDATE");
        if (!ver.empty()) {
            ver.last();
            ProductVersion = ver.value("ProductVersion").asText();
            DBVERText = ver.value("DBVER").asText();
        } else {
            ProductVersion.clear();
            DBVERText = "неизвестно";
        }
    }
    // Turns a prepared call into a loader that can run many times: each run opens a fresh copy, so
    // whatever open may change in the call does not reach the next run.
    auto proc = [](db::Call call) {
        return [call](db::Connection& c) mutable {
            db::Call copy = call;
            return c.open(copy);
        };
    };
    step(QStringLiteral("профили пользователей ..."));
    load("Profiles", proc(db::Call("P_Profiles")));
    step(QStringLiteral("зоны/стоянки ..."));
    load("Zone", [](db::Connection& c) { return c.query("SELECT * FROM Zone ORDER BY NAMEZONE;"); });
    step(QStringLiteral("многоугольники ..."));
    load("ZoneRect", proc(db::Call("zone_up").set("@R", proc::zone_up::Polygons)));
    step(QStringLiteral("расстояния между зонами ..."));
    load("ZoneRange", [](db::Connection& c) { return c.query("SELECT * FROM ZONERANGE ORDER BY UniKey"); });
    step(QStringLiteral("города/районы ..."));
    // This list passes the user's key and GeoRegions below calls the same procedure without it, so
    // one cannot stand in for the other.
    load("Region", proc(db::Call("zone_up").set("@R", proc::zone_up::Regions).set("@CurrentUserUniKey", me)));
    step(QStringLiteral("виды завершения заказов ..."));
    load("QZakazExitType", proc(db::Call("P_ZakazExit").set("@R", proc::P_ZakazExit::List)));
    step(QStringLiteral("города/районы ..."));
    load("GeoRegions", proc(db::Call("zone_up").set("@R", proc::zone_up::Regions)));
    step(QStringLiteral("типы транспортных средств ..."));
    load("ZAKAZ_TYPE", proc(db::Call("P_ZakazType").set("@R", proc::P_ZakazType::List)));
    step(QStringLiteral("тарифы клиентов ..."));
    load("P_Rates", proc(db::Call("P_Rates").set("@R", proc::P_Rates::List)));
    step(QStringLiteral("улицы ..."));
    const Loader streets =
        proc(db::Call("Street_up").set("@R", proc::Street_up::List).set("@CurrentUserUniKey", me));
    load("Streets", streets);
    step(QStringLiteral("улицы ..."));
    // The destinations' list is the same read, the office's largest: a copy with a cursor of
    // its own instead of a second query; read again on its own, it queries as before.
    loaders_["Streets2"] = streets;
    refs_["Streets2"] = refs_["Streets"];
    step(QStringLiteral("статусы заказов ..."));
    load("ZakazPlace", proc(db::Call("P_ZakazPlace").set("@R", proc::P_ZakazPlace::List)));
    step(QStringLiteral("источники поступления заказов ..."));
    load("OrderSrc", proc(db::Call("P_OrdersSrc").set("@R", proc::P_OrdersSrc::List)));
    step(QStringLiteral("службы такси ..."));
    load("LPSrc", proc(db::Call("P_LPSrc").set("@R", proc::P_LPSrc::List)));
    step(QStringLiteral("привязки служб такси к тарифам ..."));
    // GetRateRecord and IsRateOfTaxiService search this list; without it no tariff counts as
    // linked to a service.
    load("LPSrcRateLink", proc(db::Call("P_LPSrc").set("@R", proc::P_LPSrc::RateLinks)));
    step(QStringLiteral("привязки служб такси к ГОРОДАМ ..."));
    load("LPSrcGeoLink", proc(db::Call("P_LPSrcGeoLink").set("@R", proc::P_LPSrcGeoLink::All)));
    step(QStringLiteral("настройки форм ..."));
    load("QFormActions", proc(db::Call("P_FormAction")
                                  .set("@R", proc::P_FormAction::List)
                                  .set("@Profile", profile)
                                  .set("@FormName", "FormAddZakaz")));
    step(QStringLiteral("типы телефонных номеров ..."));
    load("QPhoneTypes", proc(db::Call("blacklist_up").set("@R", proc::blacklist_up::PhoneTypes)));
    step(QStringLiteral("регистрация пользователя ..."));
    {
        // Executed directly and not through load, because it returns no list to keep; reopenRef
        // therefore cannot repeat it.
        db::Call c("user_up");
        c.set("@R", proc::user_up::LoggedIn).set("@UniKey", me);
        DbLink().conn().execute(c);
    }
    step(QStringLiteral("языки"));
    load("QLng", [](db::Connection& c) {
        return c.query("SELECT * FROM Languages WHERE isEnabled=1 Order By LngKey;");
    });
    return true;
}

}  // namespace dorvik::desktop
