// The login window: asks for the database login (mode 1) or a program user from the
// list (mode 2), and doubles as the start-up progress window.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace dorvik::desktop {

class TFormLogin : public QDialog {
    Q_OBJECT
  public:
    explicit TFormLogin(QWidget* parent = nullptr);
    int mode = 1;
    QLabel* L1;
    QLineEdit* Username;
    QLabel* L2;
    QLineEdit* pwd;
    QLabel* L3;
    QComboBox* LC1;  // FIO shown, UniKey as the item's data
    QPushButton* OK;
    QPushButton* Cancel;
    QLabel* LabelLoading;
    QProgressBar* ProgressBarLoading;

    // Sets the controls up for the mode (before the window is shown).
    void FormShow();
    void OKClick();
    // Turns the window into the progress window with n steps.
    void MakeProgress(int n);
};

}  // namespace dorvik::desktop
