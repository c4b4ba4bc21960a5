// Employees: their list, the employee card and the work shifts.
#pragma once

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/fwd.h"

class QLabel;

namespace dorvik::desktop {

class LinkList;
class TFramePhoneList;

class TFrameUsers : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameUsers(QWidget* parent = nullptr);
    // Starts with working employees only; a picker's list cannot create or change.
    void InitFrame(bool pickerMode = false);
    void ToggleWorking();
    void NewExecute();
    void UpExecute();
    bool pickerMode = false;
    bool working = false;  // "Работающие": only working employees
};

class TFormAddUser : public FieldCard {
    Q_OBJECT
  public:
    TFormAddUser(long long key, bool readOnlyCard, QWidget* parent = nullptr);
    // Fills the card from the current row of the list.
    void FillFrom(const ListFrame& list);
    // Regions page caption, account rights, the built-in employee's limits, the linked lists.
    void FormShow();
    // The save call (@R=2) with the card's values.
    db::Call SaveCall() const;

    long long key;
    bool readOnlyCard;
    bool isDefault = false;
    LinkList* regions;
    LinkList* types;
    // "Телефоны": the employee's numbers in the phone directory.
    TFramePhoneList* phones;
};

class TFormSmena : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSmena(QWidget* parent = nullptr);
    void NewExecute();
    void UpExecute();
    ListFrame* list;

  private:
    // The shift card: the name (at most 32 characters) or false on Cancel.
    bool EditName(const QString& caption, QString& name);
};

}  // namespace dorvik::desktop
