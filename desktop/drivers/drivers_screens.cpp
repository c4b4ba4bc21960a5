/*
 * Wires the drivers' screens into the main form and supplies the openers other subsystems use for
 * a driver's cards. Registration stores a factory for each name, so a list frame is built and
 * initialised when its action runs and then handed to the work panel. The openers prepare a card,
 * run it modally and turn acceptance into a bool or a key. Taking and releasing a message row use
 * one procedure branch, told apart by @isLocked.
 */
#include "desktop/drivers/drivers_screens.h"
#include "database/procedures/codes/P_Drivers_Actions.h"
#include "desktop/drivers/offers.h"

#include <QAction>
#include <QLayout>
#include <QTableView>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/drivers/driver_action.h"
#include "desktop/drivers/driver_docs.h"
#include "desktop/drivers/driver_messages.h"
#include "desktop/drivers/drivers_frame.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

void RegisterDriverScreens(TMainForm& form) {
    auto add = [&form](const char* name, std::function<ListFrame*(QWidget*)> open) {
        // The factory is copied into the handler, while the form is held by reference and must
        // outlive its wiring.
        form.wire(name, [&form, open] { form.ShowInWorkPanel(open(form.Panel2)); });
    };
    add("Drivers", [](QWidget* parent) {
        auto* f = new TFrameDrivers(parent);
        f->InitFrame(Local().isShowFindDriverForm);
        return f;
    });
    add("DriverMessages", [](QWidget* parent) {
        auto* f = new TFrameDriverMessages(parent);
        f->InitFrame(0);
        return f;
    });
    add("DriverDocs", [](QWidget* parent) {
        auto* f = new TFrameDriveDoc(parent);
        f->InitFrame(0, 0, false);
        return f;
    });
}

// ---- openers offered to the other subsystems ----

bool ShowDriverActions(std::int32_t driver) {
    TFormDriverAction card;
    card.DriverKey = driver;
    card.FormShow();
    return UiService().exec(card) == QDialog::Accepted;
}

bool OpenDriverMessage(QWidget* owner, int mode, long long key) {
    TFormAddDriverMessage card(owner);
    // A refused load returns before the dialog is shown, so the caller gets false for a row held
    // elsewhere as well as for Cancel.
    if (!card.LoadMessage(mode, key)) {
        UiService().message(owner, QStringLiteral("Ошибка"),
                            QStringLiteral("Сообщение уже открыто другим сотрудником."), Ui::Error, Ui::Ok);
        return false;
    }
    return UiService().exec(card) == QDialog::Accepted;
}

long long ShowDriverDoc(long long doc, long long driver, long long car) {
    TFormAddDriverDoc card;
    card.LoadDriverDoc(doc, driver, car);
    // Cancel gives 0 even when an existing waybill was opened.
    return UiService().exec(card) == QDialog::Accepted ? card.DocKey : 0;
}

bool LockDriverMessageRow(long long message) {
    db::Call c("P_Drivers_Actions");
    c.set("@R", proc::P_Drivers_Actions::LockMessage)
        .set("@isLocked", 1)
        .set("@UniKey", message)
        .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
    // Runs without Guard, unlike the release below, so a database error is left to the caller.
    DbLink().conn().execute(c);
    return c.get("@ret").asBool();
}

void UnlockDriverMessageRow(long long message) {
    DbLink().Guard(QStringLiteral("TDM.UnlockDriverMessage"), [&] {
        db::Call c("P_Drivers_Actions");
        c.set("@R", proc::P_Drivers_Actions::LockMessage)
            .set("@isLocked", 0)
            .set("@UniKey", message)
            .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
        DbLink().conn().execute(c);
    });
}

}  // namespace dorvik::desktop
