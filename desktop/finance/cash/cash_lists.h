// The cash operations journal, the operation types and cash desks with their cards, and
// the monthly balance sheet.
#pragma once

#include "database/procedures/codes/P_BalanceSheet.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/finance/cash/cash_card.h"

class QProgressBar;

namespace dorvik::desktop {

class TFrameCashIn : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameCashIn(QWidget* parent = nullptr);
    // A hosting card sets these before InitFrame; the keys apply only when embedded.
    bool IsEmbedded = false;
    std::int32_t LegalPersonKey = 0, ContractKey = 0, DriverKey = 0, CardKey = 0;
    void InitFrame(bool readOnlyFlag);
    void New();
    void Change();
    void Delete();
    void Print();
    // The records handed to the card; they keep their values from one opening to the next.
    TCashIn first, second;

  private:
    // Money booked: the host hears of every booking (its balance moved each time), and the
    // changed flag stays set.
    void booked();
};

class TFrameCashInT : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameCashInT(QWidget* parent = nullptr);
    bool isPicker = false;
    void InitFrame(std::int32_t kind = 0);
    void New();
    void Change();
};

class TFrameCashTypes : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameCashTypes(QWidget* parent = nullptr);
    void InitFrame();
    void New();
    void Change();
};

class TFrameBalanceSheet : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameBalanceSheet(QWidget* parent = nullptr);
    void InitFrame();
    // "Пересчитать все" (2), "Пересчитать месяц" (3), "Закрыть предыдущий месяц" (4).
    void Recalculate(proc::P_BalanceSheet::Code code);
    // Refreshes the list and stands on the month that was chosen before.
    void RefreshKeepingMonth();
    // Stands on the row of the month, however the backend typed the grouped date.
    bool selectMonth(const db::Value& month);
    QProgressBar* Progress;
};

// The start-up check: true when the previous month is closed (or the check failed).
bool CheckClosePrevMonth(QWidget* parent);

}  // namespace dorvik::desktop
