// The demo office on a throw-away database with an administrator (or an operator) logged
// in, for the tests of the drivers' screens.
#pragma once

#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {

class DriversTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Refs().LoadReferenceData();
        Session().LoadUserRights();
        liveOffice();
    }
    // The office at work: three drivers on line in the centre (one busy, one without a
    // position); today's messages both ways come with the demo.
    void liveOffice() {
        auto c = admin();
        c->exec(
            "UPDATE DriversPlace SET isOnline = 1, isFree = 1, Zone = 2, GeoRegion = 1, lat = 55.7558, lon = "
            "37.6173, "
            "ClientType = 5, LastVersion = '2.0.0' WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE JLogin "
            "IN ('ivanov', 'popov'))");
        c->exec(
            "UPDATE DriversPlace SET isOnline = 1, isFree = 0, Zone = 1, GeoRegion = 1, ClientType = 5, "
            "LastVersion = '2.0.0' "
            "WHERE Driver IN (SELECT UniKey FROM DRIVERS WHERE JLogin = 'petrov')");
    }
    void TearDown() override {
        db::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    long long driver(const char* login) {
        return admin()
            ->query("SELECT UniKey FROM DRIVERS WHERE JLogin = ?", {db::Value(login)})["UniKey"]
            .asInt();
    }
    long long count(const std::string& sql, std::vector<db::Value> args = {}) {
        return admin()->query("SELECT COUNT(*) AS n FROM " + sql, args)["n"].asInt();
    }
    // Answers the dialogs of one kind with a handler; the others are cancelled.
    template <class D>
    void onDialog(std::function<int(D&)> handler) {
        ui_.dialog = [handler](QDialog& d) {
            if (auto* x = qobject_cast<D*>(&d))
                return handler(*x);
            return static_cast<int>(QDialog::Rejected);
        };
    }
};

}  // namespace dorvik::desktop::test
