// Client cards: the list with quick search, export and generation, and the card dialog.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace dorvik::desktop {

class TFramePhoneList;
class TFrameCashIn;

// "Генерация новых карт клиентов".
class TFormGenCards : public QDialog {
    Q_OBJECT
  public:
    explicit TFormGenCards(QWidget* parent = nullptr);
    QCheckBox* isEnabled;
    QCheckBox* isHasCash;
    QSpinBox* Discount;
    QSpinBox* CardCount;
    QSpinBox* CardDigits;
};

// "Карта клиента".
class TFormAddCard : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddCard(QWidget* parent = nullptr);
    long long card = 0;
    bool isNewCard = false;
    bool isReadOnly = false;
    // Something was stored under the card (an operation, a number): Cancel is off then.
    bool isModifyChild = false;
    void LoadCard(long long key, bool readOnly);
    void RecalcBalance();
    void ChildChanged();
    QLabel* Balance;
    ListFrame* Orders;
    TFrameCashIn* Operations;
    TFramePhoneList* Phones = nullptr;
    void reject() override;
};

class TFrameCards : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameCards(QWidget* parent = nullptr);
    long long vip = 0;
    QLineEdit* QuickSearch;
    void InitFrame(bool readOnly, long long vipKey);
    void New();
    void Up();
    void Del();
    void Generate();
    // Writes the selected numbers, CR LF ended; the count written, -1 when the file could
    // not be written.
    int ExportTo(const QString& path);
    void Export();
    void Print();
    void CopyCardNum();
    void Filter();
    // The quick-search condition of a typed text, quoted.
    static QString SearchCondition(const QString& text);
    // Asks the file name; tests replace it.
    std::function<QString()> askExportFile;
};

}  // namespace dorvik::desktop
