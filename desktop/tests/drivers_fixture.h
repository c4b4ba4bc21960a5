// The demo office on a throw-away database with an administrator (or an operator) logged
// in, for the tests of the drivers' screens.
#pragma once

#include "desktop/core/settings/server_settings.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {

class DriversTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) return;
        connectAs(1, 1);
        dm_->LoadReferenceData();
        dm_->LoadUserRights();
        liveOffice();
    }
    // The office at work: three drivers on line in the centre (one busy, one without a
    // position) and today's messages both ways.
    void liveOffice() {
        auto c = admin();
        c->exec("UPDATE DriversPlace SET isOnline = 1, isFree = 1, Zone = 2, GeoRegion = 1, lat = 55.7558, lon = 37.6173, "
                "ClientType = 5, LastVersion = '2.0.0' WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE JLogin IN ('ivanov', 'popov'))");
        c->exec("UPDATE DriversPlace SET isOnline = 1, isFree = 0, Zone = 1, GeoRegion = 1, ClientType = 5, LastVersion = '2.0.0' "
                "WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE JLogin = 'petrov')");
        int y, mo, d, h, mi, sec;
        db::Now().ToCivil(y, mo, d, h, mi, sec);
        auto at = [&](int hour, int minute) { return db::Value(db::DateTime::FromCivil(y, mo, d, hour, minute)); };
        struct Msg {
            const char* login;
            const char* text;
            int hour, minute, inOut, isSend;
        } msgs[] = {{"ivanov", "Подъезжайте к вокзалу, там много заказов", 0, 10, 1, 1},
                    {"ivanov", "Понял, еду", 0, 15, 0, 1},
                    {"petrov", "Пробито колесо, задержусь на полчаса", 0, 20, 0, 1},
                    {"popov", "Зайдите в диспетчерскую за путевым листом", 0, 5, 1, 0}};
        for (const Msg& m : msgs)
            c->exec("INSERT INTO DriverMessages (Driver, Message, isSend, DateCreate, InOut, UserCreate) "
                    "SELECT UniKey, ?, ?, ?, ?, ? FROM DRIVERS WHERE JLogin = ?",
                    {db::Value(m.text), db::Value(m.isSend), at(m.hour, m.minute), db::Value(m.inOut),
                     m.inOut ? db::Value(2) : db::Value(), db::Value(m.login)});
    }
    void TearDown() override {
        db::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    long long driver(const char* login) {
        return admin()->query("SELECT UniKey FROM DRIVERS WHERE JLogin = ?", {db::Value(login)})["UniKey"].asInt();
    }
    long long count(const std::string& sql, std::vector<db::Value> args = {}) {
        return admin()->query("SELECT COUNT(*) AS n FROM " + sql, args)["n"].asInt();
    }
    // Answers the dialogs of one kind with a handler; the others are cancelled.
    template <class D>
    void onDialog(std::function<int(D&)> handler) {
        ui_.dialog = [handler](QDialog& d) {
            if (auto* x = qobject_cast<D*>(&d)) return handler(*x);
            return static_cast<int>(QDialog::Rejected);
        };
    }
};

}  // namespace dorvik::desktop::test
