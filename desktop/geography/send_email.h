// The choice of subject and recipients before the price journal is mailed: every client
// organisation, or one picked from the list. The caller writes and sends the letters.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/db/recordset.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dorvik::desktop {

class TFormSendEmail : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSendEmail(QWidget* parent = nullptr);
    // Reads the organisations again and starts with "all of them"; false when the list
    // could not be read.
    bool FormShow();
    // The addresses the choice gives, in list order: with "all" every address that is not
    // blank (trimmed); with one organisation its address as stored, empty or not.
    std::vector<QString> Recipients() const;
    void PickClick();

    QLineEdit* Subj;
    QRadioButton* RB1;
    QRadioButton* RB2;
    QComboBox* LegalPerson;
    QPushButton* Pick;
    // The letter's form: plain text only, so the choice is shown disabled.
    QComboBox* InfType;

  private:
    db::Recordset orgs_;
    void toggle();
};

}  // namespace dorvik::desktop
