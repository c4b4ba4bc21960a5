#include "desktop/admin/register.h"

#include <QAction>
#include <QTableView>

#include "desktop/admin/about.h"
#include "desktop/admin/form_action.h"
#include "desktop/admin/local_prop.h"
#include "desktop/admin/server_prop.h"
#include "desktop/admin/lng_messages.h"
#include "desktop/admin/rights.h"
#include "desktop/admin/sessions.h"
#include "desktop/admin/tasks.h"
#include "desktop/admin/users.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/startup/main_form.h"

namespace dorvik::desktop {

namespace {

void Add(TMainForm& form, const QString& name, const QString& caption, std::function<void()> handler, bool logged = true) {
    form.WireAction(name, caption, logged ? QStringLiteral("TMainForm.") + name + QStringLiteral(":") : QString(),
                    std::move(handler));
}

template <class Dialog>
void RunModal(TMainForm& form) {
    Dialog d(&form);
    UiService().exec(d);
}

}  // namespace

void RegisterAdminScreens(TMainForm& form) {
    Add(form, QStringLiteral("Smena"), QStringLiteral("Смены"), [&form] { RunModal<TFormSmena>(form); });
    Add(form, QStringLiteral("Users"), QStringLiteral("Сотрудники"), [&form] {
        auto* f = new TFrameUsers(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    Add(form, QStringLiteral("ClearDataBase"), QStringLiteral("Очистка базы данных"),
        [&form] { RunModal<TFormClearDatabase>(form); });
    Add(form, QStringLiteral("Profiles"), QStringLiteral("Профили пользователей"), [&form] {
        auto* f = new TFrameRights(form.Panel2);
        for (QAction* a : form.MainActionList) f->mainActions << a->objectName();
        form.ShowInWorkPanel(f, [f] {
            f->InitFrame();
            f->SetProfile(1);
            f->RefreshExecute();
        });
    });
    Add(form, QStringLiteral("Tasks"), QStringLiteral("Планировщик задач"), [&form] {
        auto* f = new TFrameTasks(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
        f->tasks->MainGrid->setFocus();
    });
    Add(form, QStringLiteral("ServerSessions"), QStringLiteral("Сессии пользователей"), [&form] {
        auto* f = new TFrameServerSessions(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    Add(form, QStringLiteral("LngMessages"), QStringLiteral("Редактор сообщений"),
        [&form] { RunModal<TFormLngMessages>(form); }, false);
    form.WireAction(QStringLiteral("ServerProp"), QStringLiteral("Общие настройки"), QStringLiteral("TMainForm.ServerProp:"),
                    [&form] {
                        TFormServerProp d(form.programDir() + QStringLiteral("/dorvik.ini"), &form);
                        UiService().exec(d);
                    });
    form.WireAction(QStringLiteral("Properties"), QStringLiteral("Настройки клиентской части"),
                    QStringLiteral("TMainForm.Properties:"), [&form] {
                        TFormProp d(form.programDir() + QStringLiteral("/dorvik.ini"), &form);
                        UiService().exec(d);
                        // OK or Cancel: the phone follows the settings in effect.
                        form.AfterProperties();
                    });
    form.WireAction(QStringLiteral("About"), QStringLiteral("О программе"), QString(), [&form] {
        TAboutBox box(form.productVersion, form.clientVersion, &form);
        UiService().exec(box);
    });
}

}  // namespace dorvik::desktop
