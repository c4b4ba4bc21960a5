// Discount rules, the discounts of a phone number and of a VIP client, their dialogs, and
// the VIP client card.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;

namespace dorvik::desktop {

class TFramePhoneList;

// "Параметры скидки для клиентов".
class TFormAddDiscount : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddDiscount(QWidget* parent = nullptr);
    void enableAmounts();
};

class TFrameDiscount : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDiscount(QWidget* parent = nullptr);
    void InitFrame();
    void New();
    void Update();
    void Del();
    void ClearUnused(bool remove);

  private:
    bool runCard(bool isNew);
};

// "Скидка для VIP клиента": one discount of a client.
class TFormAddDiscountVIP : public FieldCard {
    Q_OBJECT
  public:
    TFormAddDiscountVIP(bool forPhone, QWidget* parent = nullptr);
    void LoadDiscounts();
    bool forPhone;
};

// The discounts of one owner (a phone number or a VIP client).
class TFrameClientDiscounts : public ListFrame {
    Q_OBJECT
  public:
    TFrameClientDiscounts(bool forPhone, QWidget* parent);
    long long owner = 0;
    QString hostCondition;  // the order card's " AND Zakaz IS NULL AND isEnabled=1"
    void InitFrame(long long ownerKey);
    void New();
    void Update();
    void Del();
    void SetBlock(bool block);

  protected:
    bool forPhone_;
    void write(bool isNew);
};

class TFramePhoneDiscount : public TFrameClientDiscounts {
    Q_OBJECT
  public:
    explicit TFramePhoneDiscount(QWidget* parent = nullptr) : TFrameClientDiscounts(true, parent) {}
};

class TFrameVIPDiscount : public TFrameClientDiscounts {
    Q_OBJECT
  public:
    explicit TFrameVIPDiscount(QWidget* parent = nullptr) : TFrameClientDiscounts(false, parent) {}
};

// "VIP клиент".
class TFormAddVIP : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddVIP(QWidget* parent = nullptr);
    bool isReadOnly = false;
    bool isNew = false;
    long long vip = 0;
    // Something was stored under the client (a number, a discount): Cancel is off then.
    bool isModifyChild = false;
    void LoadVIP(long long key);
    void ChildChanged();
    ListFrame* Remains;
    TFrameVIPDiscount* Discounts = nullptr;
    TFramePhoneList* Phones = nullptr;
    void reject() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QString proposedNumber_;
    bool shown_ = false;
};

}  // namespace dorvik::desktop
