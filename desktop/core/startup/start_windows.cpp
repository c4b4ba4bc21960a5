/*
 * Uses one form pointer for both the login dialog and the loading window, and hooks into the data
 * module so that a reload is shown on screen. The constructor wraps the connection's reload
 * function and takes the reference lists' step callback. From then on a reload opens the loading
 * window, runs the earlier function and closes the window, while the lists' steps arrive in
 * LoadingStep and move the bar. The lambdas hold this object, so the destructor takes them back
 * from the modules they were given to.
 */
#include "desktop/core/startup/start_windows.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/startup/login_form.h"

namespace dorvik::desktop {

TStartWindows::TStartWindows() : link_(TDbLink::Current()), refs_(TReferenceLists::Current()) {
    if (refs_)
        refs_->onStep = [this](const QString& text) { LoadingStep(text); };
    if (link_) {
        plainReload_ = link_->reload;
        // The local object closes the window from its destructor, so the window also goes away
        // when the wrapped reload leaves by an exception.
        link_->reload = [this] {
            struct Close {
                TStartWindows* windows;
                ~Close() { windows->CloseLoadingWindow(); }
            } close{this};
            ShowLoadingWindow();
            if (plainReload_)
                plainReload_();
        };
    }
}

TStartWindows::~TStartWindows() {
    delete loginForm_;
    // The data module may have gone first (a test's), or a newer one stands in: only the one
    // wired here is given back what it had.
    if (link_ && TDbLink::Current() == link_)
        link_->reload = plainReload_;
    if (refs_ && TReferenceLists::Current() == refs_)
        refs_->onStep = nullptr;
}

bool TStartWindows::ShowLoginDialog(int mode) {
    auto* f = new TFormLogin;
    loginForm_ = f;
    f->Username->setText(DbLink().loginName);
    f->pwd->clear();
    f->mode = mode;
    f->FormShow();
    const bool ok = UiService().exec(*f) == QDialog::Accepted;
    if (ok) {
        // Mode 1 hands the typed name and password to the connection. The other branch fills the
        // session's user from the Users list and then takes the login name from it, so fillUser
        // has to come first.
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

void TStartWindows::ShowLoadingWindow(int maxSteps) {
    if (loginForm_)
        return;
    loginForm_ = new TFormLogin;
    loginForm_->MakeProgress(maxSteps);
    loginForm_->show();
    UiService().processEvents();
}

void TStartWindows::LoadingStep(const QString& text) {
    if (!loginForm_)
        return;
    loginForm_->LabelLoading->setText(QStringLiteral("Загрузка") + QStringLiteral(": ") + text);
    QProgressBar* bar = loginForm_->ProgressBarLoading;
    // Steps beyond the expected number leave the bar full: with value and maximum both at 29, the
    // next step sets min(30, 29) = 29.
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
    LogLine(QStringLiteral("Загрузка") + QStringLiteral(":") + text);
    UiService().processEvents();
}

void TStartWindows::CloseLoadingWindow() {
    if (!loginForm_)
        return;
    delete loginForm_;
    loginForm_ = nullptr;
    UiService().processEvents();
}

void LoadingStep(const QString& text) {
    if (TStartWindows* windows = TStartWindows::Current())
        windows->LoadingStep(text);
}

}  // namespace dorvik::desktop
