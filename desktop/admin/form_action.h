// Window-object settings of a form, per profile.
#pragma once

#include <QDialog>

#include "database/procedures/codes/P_FormAction.h"
#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QLabel;

namespace dorvik::desktop {

class TFormAction : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAction(QWidget* parent = nullptr);
    void InitForForm(const QString& formName);
    void RefreshExecute();
    // The edit panel from the current row.
    void FillPanel();
    void NewExecute();
    void ApplyExecute();
    void Move(proc::P_FormAction::Code code);
    long long profileKey() const;

    QString formName;
    bool newMode = false;
    ListFrame* list;
    QComboBox* ProfileCombo;
    QLineEdit* FADisplayName;
    QCheckBox* FAisAction;
    QCheckBox* FAVisible;
    QCheckBox* FAEnabled;
    QComboBox* FAHotKey;
    QPlainTextEdit* FAComment;
    QLineEdit* FAInnerName;
    QLabel* FAInnerNameLabel;
    QLineEdit* FAPos;
};

// The 37 hot key names of the choice: "(нет)", F1..F12, Ctrl+F1.., Shift+F1...
QStringList HotKeyNames();

}  // namespace dorvik::desktop

namespace dorvik::desktop {}  // namespace dorvik::desktop
