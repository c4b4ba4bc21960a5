// Legal persons (counterparties): the list, the card with its contracts, and the contracts
// picker.
#pragma once

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace dorvik::desktop {

class TFrameActs;
class TFrameCashIn;
class TFramePackCodes;
class TFramePhoneList;
class TFrameLPSrc;

class TFrameLegalPerson : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameLegalPerson(QWidget* parent = nullptr);
    // Set by the host before InitFrame.
    bool PickMode = false;
    QString FilterText;  // " AND LP.IsOwnOrg=1"...
    void InitFrame();
    void New();
    void Up();
    void Del();
};

class TFormAddLegalPerson : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddLegalPerson(QWidget* parent = nullptr);
    bool isReadOnly = false;
    bool isNewLegalPerson = false;
    long long legalPerson = 0;
    long long contract = 0;  // the current contract
    bool isModify = false;
    bool isModifyChild = false;
    void LoadLegalPerson(long long key);
    void ChildChanged(bool changed);
    void SetModify();

    // Contracts.
    void ContractRefreshExecute();
    void ContractShowCurExecute();
    bool SaveContract();
    void NewContract();
    void DeleteContract();
    void RecalcBalance();
    bool ExistsINNKPP();
    void OKClick();

    QTreeWidget* Tree;
    QTabWidget* ContractPages;
    QLabel* NoContracts;
    QLabel* BalanceLabel;
    QLabel* CreditLabel;
    FieldBinder contractFields;
    TFrameActs* Acts = nullptr;
    TFramePackCodes* Packs = nullptr;
    TFrameCashIn* Payments = nullptr;
    TFramePhoneList* Phones = nullptr;
    TFrameLPSrc* Services = nullptr;
    QAction* ContractNew;
    QAction* ContractDel;
    QAction* ContractSave;
    bool contractChanged = false;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool loading_ = true;
    bool shown_ = false;
    void prepare();
    void nodeSelected(QTreeWidgetItem* item);
    void applyButtons();
};

// The contracts of one legal person or of all, as the pickers show them.
class TFrameContracts : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameContracts(QWidget* parent = nullptr);
    bool PickMode = false;
    void InitFrame(long long legalPerson);
};

}  // namespace dorvik::desktop
