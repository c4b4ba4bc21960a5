// Waybills: the list and the card.
#pragma once

#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace dorvik::desktop {

class TFrameDriveDoc : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriveDoc(QWidget* parent = nullptr);
    long long DriverKey = 0;
    void InitFrame(long long key, long long driver, bool readOnly);
    void New();
    void Up();
    // The chosen template of Report/DriverDocs over the selected waybills ("Q") and the
    // list ("CashIn_Dataset"); nothing without a selection.
    void PrintList();
};

class TFormAddDriverDoc : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddDriverDoc(QWidget* parent = nullptr);
    bool isNew = true;
    long long DocKey = 0, DriverKey = 0, CarKey = 0;
    void LoadDriverDoc(long long doc, long long driver, long long car);
    void LoadDriver(long long driver);
    void LoadCar(long long car);
    void TaxiNumExit();
    void GenNumber();
    bool Save();

    QDateEdit *DocDate, *DateDocBegin, *DateDocEnd;
    QLineEdit *DocSerial, *DocNumber, *TaxiNum;
    QLabel *DriverFIO, *CarGovNumber, *CarType, *CarTaxiNum, *CarState, *Created, *Changed;
    // Trip dates and their "00:00" times: plan start, fact start, plan end, fact end.
    QDateEdit* TripDate[4];
    QLineEdit* TripTime[4];
    QDoubleSpinBox *OdometerStart, *OdometerEnd, *SummaCash;
    QComboBox *Operator, *Mehanic;

  protected:
    bool canAccept() override;
};

}  // namespace dorvik::desktop
