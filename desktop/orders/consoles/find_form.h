// "Поиск заказов": the criteria of an order search; the search console is built from them.
#pragma once

#include <QDialog>

#include "desktop/core/data/mask_edit.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace dorvik::desktop {

class TFormAdminView;

class TFormFind : public QDialog {
    Q_OBJECT
  public:
    explicit TFormFind(QWidget* parent = nullptr);
    QDateEdit* Date1;
    QTimeEdit* Time1;
    QDateEdit* Date2;  // an empty date (its minimum) means "until now"
    QTimeEdit* Time2;
    QLineEdit* STREETFROM;
    QLineEdit* STREETTO;
    TMaskEdit* CLIENTTEL;
    QComboBox* ZakazExitType;
    QButtonGroup* isClearing;  // 0 all, 1 cash, 2 non-cash
    QLineEdit* TaxiNum;
    QComboBox* Driver;
    QSpinBox* OrderKey;
    QComboBox* User;
    QComboBox* CarType;
    QComboBox* GeoRegion;
    QComboBox* LpSrc;
    QComboBox* LegalPerson;
    QWidget* PanelUser;
    QWidget* PanelCarType;
    QWidget* PanelGeoRegion;

    // Loads the lists and applies the rights.
    void FormShow();
    // Leaving the call-sign field: the driver of that call sign, or "0" and no driver.
    void TaxiNumExit();
    // Choosing a driver writes his call sign.
    void DriverChange();

    // The search console's settings from the criteria.
    void FillConsole(TFormAdminView& console) const;
    // The extra conditions of the criteria, in their order.
    QString Conditions() const;

  private:
    bool syncing_ = false;
};

}  // namespace dorvik::desktop
