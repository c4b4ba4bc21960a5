// The rewrite rules of telephone numbers and the rule card, which also tries a rule on a
// sample number before it is stored.
#pragma once

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/fwd.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace dorvik::desktop {

class TFormAddPhonePatterns : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddPhonePatterns(QWidget* parent = nullptr);
    // Fills the card from the list's current row.
    void LoadFrom(const ListFrame& list);
    // The rule's parameters (without the key): all for a write, without the uses for a trial.
    void BindRule(db::Call& call, bool withUses) const;
    // "Проверить": the card's rule on the sample number.
    void TestRule();

    QComboBox* IFNumDigit;
    QLineEdit* TestPhone;
    QLineEdit* TestResult;
    QPushButton* TestButton;

  private:
    void actionChanged();
};

class TFramePhonePatterns : public ListFrame {
    Q_OBJECT
  public:
    explicit TFramePhonePatterns(QWidget* parent = nullptr);
    void InitFrame(long long key = 0);
    void New();
    void Change();
    void Delete();
    // Runs the card (a test puts its own runner in place of the modal dialog).
    bool editRule(TFormAddPhonePatterns& card);
};

}  // namespace dorvik::desktop
