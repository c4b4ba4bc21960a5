// PIN-code packs of a contract (a tab of the legal person card), the pack window with its
// codes, the count dialog and the journal of codes typed by web clients.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

namespace dorvik::desktop {

// "Ввод данных": how many codes, without or with a validity period.
class TFormSelectNumder : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectNumder(QWidget* parent = nullptr);
    QLabel* Header;
    QRadioButton* WithoutPeriod;
    QRadioButton* WithPeriod;
    QSpinBox* Count;
    QSpinBox* PerDay;
    QDateEdit* DateBegin;
    QDateEdit* DateEnd;
    // The complaints OK shows ("" when the dialog may close).
    QString complaints() const;
    void done(int r) override;

  private:
    void enableParts();
};

// "Перечень кодов": the codes of one pack and its hand-over data.
class TFormPackCodesAdd : public QDialog {
    Q_OBJECT
  public:
    explicit TFormPackCodesAdd(QWidget* parent = nullptr);
    long long pack = 0;
    QLabel* Created;
    QLabel* Changed;
    QDateEdit* DelivDate;
    QLineEdit* FIO;
    QPlainTextEdit* Comments;
    ListFrame* Codes;
    void Refresh();
    void UnBlock();
    void Block();
    void OpenOrder();
    void PrintList();
};

// The packs of the current contract.
class TFramePackCodes : public ListFrame {
    Q_OBJECT
  public:
    explicit TFramePackCodes(QWidget* parent = nullptr);
    long long contract = 0;
    // Something was stored under the contract (the card's isModifyChild).
    std::function<void()> onStored;
    // Read-only keeps only "Заблокировать".
    void SetReadOnly(bool on);
    void SetContract(long long key);
    void NewPack();
    void EditPack();
    void DeletePack();
    void BlockPack();

  private:
    bool runPackWindow(long long key, bool isNew);
};

// "Журнал PIN кодов".
class TFramePINHistory : public ListFrame {
    Q_OBJECT
  public:
    explicit TFramePINHistory(QWidget* parent = nullptr);
    void InitFrame();
    void OpenOrder();
};

}  // namespace dorvik::desktop
