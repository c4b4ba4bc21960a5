// The login dialog and the loading window of the start. The main window keeps them: while
// it lives, the reference lists tell their loading steps in the loading window, and a
// connection opened again reloads the lists and rights under it.
#pragma once

#include <QString>
#include <functional>

#include "desktop/core/base/current_instance.h"

namespace dorvik::desktop {

class TDbLink;
class TFormLogin;
class TReferenceLists;

class TStartWindows : public CurrentInstance<TStartWindows> {
  public:
    TStartWindows();
    ~TStartWindows();
    TStartWindows(const TStartWindows&) = delete;
    TStartWindows& operator=(const TStartWindows&) = delete;

    // Mode 1 asks for the database login, mode 2 for the program user; false when cancelled.
    bool ShowLoginDialog(int mode);
    void ShowLoadingWindow(int maxSteps = 29);
    void LoadingStep(const QString& text);
    void CloseLoadingWindow();

  private:
    // The login dialog while it is open, else the loading window while it is shown.
    TFormLogin* loginForm_ = nullptr;
    TDbLink* link_ = nullptr;
    TReferenceLists* refs_ = nullptr;
    std::function<void()> plainReload_;
};

// A step of the start told in the loading window, when a main window shows one.
void LoadingStep(const QString& text);

}  // namespace dorvik::desktop
