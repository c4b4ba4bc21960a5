/*
 * Binds the administration's navigation actions to the main form by name. A handler builds its
 * screen when it is called: dialogs live on the stack and run modally, while frames are created
 * under Panel2 and go to ShowInWorkPanel with a lambda that initialises them. The handlers hold a
 * reference to the form, so it must outlive them.
 */
#include "desktop/admin/register.h"

#include <QAction>
#include <QTableView>

#include "desktop/admin/about.h"
#include "desktop/admin/form_action.h"
#include "desktop/admin/lng_messages.h"
#include "desktop/admin/local_prop.h"
#include "desktop/admin/rights.h"
#include "desktop/admin/server_prop.h"
#include "desktop/admin/sessions.h"
#include "desktop/admin/tasks.h"
#include "desktop/admin/users.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/startup/main_form.h"

namespace dorvik::desktop {

namespace {

// Fits dialogs whose constructor needs just the parent; those that want a path or versions are
// built in their own handlers.
template <class Dialog>
void RunModal(TMainForm& form) {
    Dialog d(&form);
    UiService().exec(d);
}

}  // namespace

void RegisterAdminScreens(TMainForm& form) {
    form.wire("Smena", [&form] { RunModal<TFormSmena>(form); });
    form.wire("Users", [&form] {
        auto* f = new TFrameUsers(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    form.wire("ClearDataBase", [&form] { RunModal<TFormClearDatabase>(form); });
    form.wire("Profiles", [&form] {
        auto* f = new TFrameRights(form.Panel2);
        // The profile card later offers as default action only elements whose inner names are
        // among these.
        for (QAction* a : form.MainActionList) f->mainActions << a->objectName();
        form.ShowInWorkPanel(f, [f] {
            f->InitFrame();
            // Starts at the profile with key 1, which ProfileDelete also returns to.
            f->SetProfile(1);
            f->RefreshExecute();
        });
    });
    form.wire("Tasks", [&form] {
        auto* f = new TFrameTasks(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
        f->tasks->MainGrid->setFocus();
    });
    form.wire("ServerSessions", [&form] {
        auto* f = new TFrameServerSessions(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    form.wire("LngMessages", [&form] { RunModal<TFormLngMessages>(form); });
    form.wire("ServerProp", [&form] {
        TFormServerProp d(form.stateFile(QStringLiteral("dorvik.ini")), &form);
        UiService().exec(d);
    });
    form.wire("Properties", [&form] {
        TFormProp d(form.stateFile(QStringLiteral("dorvik.ini")), &form);
        UiService().exec(d);
        // OK or Cancel: the phone follows the settings in effect.
        form.AfterProperties();
    });
    form.wire("About", [&form] {
        TAboutBox box(form.productVersion, form.clientVersion, &form);
        UiService().exec(box);
    });
}

}  // namespace dorvik::desktop
