// The PIN code entry of a legal person's order: a masked edit grouped by two digits.
#pragma once

#include <QDialog>

class QLineEdit;

namespace dorvik::desktop {

class TFormSelectPIN : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectPIN(QWidget* parent = nullptr);
    QLineEdit* PINEdit;
    // The mask of a code of n digits: "00-00-0" for five.
    static QString MaskFor(int digits);
    // A code laid into the groups of the mask.
    static QString Grouped(const QString& code, int digits);
    // The entered code without "-", trimmed; set by OK.
    QString code;
    void done(int r) override;

  private:
    int digits_ = 0;
};

}  // namespace dorvik::desktop
