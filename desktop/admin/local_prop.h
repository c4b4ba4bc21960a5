// "Настройки программы": the workplace's own settings (dorvik.ini and the per-user key).
#pragma once

#include <QString>

#include "desktop/core/dialogs/field_card.h"

namespace dorvik::desktop {

class TSipSettingsPage;
class TSpRecordSettingsPage;

class TFormProp : public FieldCard {
    Q_OBJECT
  public:
    // iniPath: dorvik.ini beside the program.
    explicit TFormProp(const QString& iniPath, QWidget* parent = nullptr);
    // Shows the settings in effect.
    void FormShow();
    // Takes the controls into the settings in effect, applies the log and the map, saves.
    bool OKClick();

  private:
    QString iniPath_;
    TSipSettingsPage* sipPage_ = nullptr;
    // The recorder's page.
    TSpRecordSettingsPage* spRecord_ = nullptr;
};

}  // namespace dorvik::desktop
