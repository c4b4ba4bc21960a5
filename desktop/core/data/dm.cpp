#include "desktop/core/data/dm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/login_form.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"

namespace dorvik::desktop {

TDM* DM() {
    return TDM::Current();
}

TDM::TDM()
    : link_(std::make_unique<TDbLink>()),
      session_(std::make_unique<TUserSession>()),
      refs_(std::make_unique<TReferenceLists>()) {
    refs_->onStep = [this](const QString& text) { LoadingStep(text); };
    // A connection opened again reloads the lists and rights under the loading window.
    link_->reload = [this] {
        struct Close {
            TDM* dm;
            ~Close() { dm->CloseLoadingWindow(); }
        } close{this};
        ShowLoadingWindow();
        refs_->LoadReferenceData();
        session_->LoadUserRights();
    };
}

TDM::~TDM() {
    if (loginForm_)
        delete loginForm_;
}

// ---- login and progress ----

bool TDM::ShowLoginDialog(int mode) {
    auto* f = new TFormLogin;
    loginForm_ = f;
    f->Username->setText(DbLink().loginName);
    f->pwd->clear();
    f->mode = mode;
    f->FormShow();
    const bool ok = UiService().exec(*f) == QDialog::Accepted;
    if (ok) {
        if (mode == 1) {
            DbLink().loginName = f->Username->text();
            DbLink().setLoginPassword(f->pwd->text());
        } else {
            Session().fillUser(Refs().ref("Users"));
            DbLink().loginName = Session().user.UserName;
        }
    }
    loginForm_ = nullptr;
    delete f;
    return ok;
}

void TDM::ShowLoadingWindow(int maxSteps) {
    if (loginForm_)
        return;
    loginForm_ = new TFormLogin;
    loginForm_->MakeProgress(maxSteps);
    loginForm_->show();
    UiService().processEvents();
}

void TDM::LoadingStep(const QString& text) {
    if (!loginForm_)
        return;
    loginForm_->LabelLoading->setText(QStringLiteral("Загрузка") + QStringLiteral(": ") + text);
    QProgressBar* bar = loginForm_->ProgressBarLoading;
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
    LogLine(QStringLiteral("Загрузка") + QStringLiteral(":") + text);
    UiService().processEvents();
}

void TDM::CloseLoadingWindow() {
    if (!loginForm_)
        return;
    delete loginForm_;
    loginForm_ = nullptr;
    UiService().processEvents();
}

}  // namespace dorvik::desktop
