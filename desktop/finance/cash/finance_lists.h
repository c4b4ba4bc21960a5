// Deposit types, fines, payment terminals, outgoing payments with the carriers and the
// referral scheme.
#pragma once

#include <QDialog>
#include <vector>

#include "desktop/core/data/phone_record.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTabWidget;

namespace dorvik::desktop {

class TMaskEdit;

// Runs a card of fields over the list: filled from the current row (or the defaults), OK
// writes with the code (and the row's key when changing); the key stood on after, -1 when
// the card was cancelled.
long long RunFieldCard(ListFrame& list, FieldCard& card, bool isNew, int insertCode, int updateCode,
                       const std::string& keyParam = "@UniKey");

class TFrameZalogType : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZalogType(QWidget* parent = nullptr);
    void InitFrame(std::int32_t key, bool readOnlyFlag);
    void New();
    void Change();
    void Delete();
};

class TFrameFine : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameFine(QWidget* parent = nullptr);
    void InitFrame(bool picker);
    void New();
    void Change();
};

class TFrameQIWI : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameQIWI(QWidget* parent = nullptr);
    void InitFrame();
    // Loads the stored layout and puts the journal's own columns back into it.
    void loadLayout();

  private:
    void applyOwnColumns();
};

class TFrameQIWIProperties : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameQIWIProperties(QWidget* parent = nullptr);
    void InitFrame();
    void Edit(bool isNew);
};

// An outgoing payment: a new one is typed (sum, number from the phone directory, comment);
// a stored one shows what the sender made of it and lets only its comment change.
class TFormCashOutAdd : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormCashOutAdd(QWidget* parent = nullptr);
    // A new payment: today, the current user, the number typed.
    void NewPayment();
    // A stored payment (`P_CashOUT` 5); false when it is gone.
    bool LoadPayment(long long key);
    // The number typed: its mask, the directory and the carrier.
    void NUMTELChange();
    void ShowOrder();
    void EditPhone();
    void ShowPreviousOrders();

    TMaskEdit* NUMTEL;
    QLabel* PhoneLabel;
    QLabel* PhoneComment;
    QLabel* PhoneStat;
    QLabel* Carrier;
    QLabel *DateCreate, *UserCreated, *DateUpdate, *UserUpdated, *State, *DateProcess;
    QLabel *OrderDate, *OrderTrace, *DiscountName, *DiscountPercent, *DiscountSum;
    QPushButton *OrderButton, *PhoneCardButton, *OrdersButton;
    // The directory's record of the number (key 0: not in the directory) and the carrier's
    // shop key (empty: no carrier).
    TPhoneRecord phone;
    QString pattern;
    long long orderKey = 0;
};

class TFrameCashOut : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameCashOut(QWidget* parent = nullptr);
    void InitFrame(bool readOnlyFlag, std::int32_t phoneKey);
    void New();
    void Change();
    // Send again (9) or cancel (10), allowed only in some states.
    void Move(int code);
    std::int32_t phoneKey = 0;
    // The dialog of the current run, for the tests (instead of showing it).
    std::function<void(TFormCashOutAdd&)> onDialog;
};

// The carrier dialog with its number patterns, stored as they are edited.
class TFormAddPhoneOperator : public FieldCard {
    Q_OBJECT
  public:
    TFormAddPhoneOperator(std::int32_t carrier, QWidget* parent = nullptr);
    void LoadPatterns(long long select = 0);
    void AddPattern(const QString& mask);
    void DeletePattern();
    void MovePattern(int code);
    // A pattern is stored: the carrier can no longer be taken back by Cancel.
    bool patternsStored = false;
    std::int32_t carrier;
    QListWidget* Patterns;
    void reject() override;
};

class TFramePhoneOperator : public ListFrame {
    Q_OBJECT
  public:
    explicit TFramePhoneOperator(QWidget* parent = nullptr);
    void InitFrame(bool readOnlyFlag);
    void New();
    void Change();
    // The dialog of the current run, for the tests.
    std::function<void(TFormAddPhoneOperator&)> onDialog;
};

// One node of the subscriber tree: the driver's row and his children.
struct SubscriberNode {
    std::size_t row;
    std::vector<SubscriberNode> children;
};
// The subscriber forest of the links (rows of UniKey, DriverParent, ChildCount): in linear
// time, each driver once. A link cycle never reached from a driver without a referrer is
// shown from its first driver in row order, so nobody in the scheme is left out.
std::vector<SubscriberNode> BuildSubscriberTree(const db::Recordset& links);

class TFramePiramide : public ListFrame {
    Q_OBJECT
  public:
    explicit TFramePiramide(QWidget* parent = nullptr);
    void InitFrame();
    void Edit(bool isNew);
    void RefreshTree();
    QTabWidget* Pages;
    QTreeWidget* Tree;
};

}  // namespace dorvik::desktop
