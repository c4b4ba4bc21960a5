// The order card's tabs, one widget each: the order's history, hourly pay, fines, services,
// requirements, events and finance under the fields; the VIP client, the legal person and the
// client card in the left column. Each lays out its own fields; the card fills them.
#pragma once

#include <QString>
#include <QWidget>
#include <initializer_list>
#include <optional>

#include "desktop/orders/card/order_model.h"

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QVBoxLayout;

namespace dorvik::desktop {

// The card's field makers, shared by its fields and its tabs.
namespace card_ui {
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}
QDoubleSpinBox* MoneyEdit(QWidget* parent, const char* name);
// A date that may be empty: its least date shows blank.
QDateEdit* DateBox(QWidget* parent, const char* name);
// "hh:mm", never narrower than its text.
QLineEdit* TimeBox(QWidget* parent, const char* name);
// A row of widgets without margins: the first stretches, the rest keep their own widths.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, QWidget* stretched = nullptr);
// A date edit plus a time text; unset when the date is empty.
std::optional<db::DateTime> DateAndTime(const QDateEdit* date, const QLineEdit* time);
void ClearDate(QDateEdit* date);
// An amount without trailing zeros ("300", "12.5").
QString MoneyText(db::Currency c);
}  // namespace card_ui

// A page of the card's tabs: its rows one under another, the room left at the bottom.
class TCardPage : public QWidget {
  public:
    explicit TCardPage(const char* name);
    QVBoxLayout* rows() const;
    // A list of the page, every column at least as wide as its title.
    QTreeWidget* addList(const char* name, const QStringList& headers);
    // Tool buttons that take the card's actions of these names.
    QHBoxLayout* actionButtons(std::initializer_list<const char*> actions, bool stacked);
};

class THistoryTab : public TCardPage {
  public:
    THistoryTab();
    QTableWidget* HistoryGrid;
};

// Hourly and kilometre pay: the trip's ends, the odometer, how the parts add up and the
// tariff's figures.
class THourPayTab : public TCardPage {
  public:
    THourPayTab();
    // The tariff's hour and kilometre figures, each after its caption.
    void ShowRate(const TRateRecord& rate, const QString& currency);
    THourPayEntry Entry() const;
    QCheckBox* hourpay;
    QCheckBox* isKmEnabled;
    QCheckBox* isAddMinPrice;
    QDateEdit* DateBeginHourPay;
    QLineEdit* TimeBeginHourPay;
    QDateEdit* DateEndHourPay;
    QLineEdit* TimeEndHourPay;
    QDoubleSpinBox* KmBeginHourPay;
    QDoubleSpinBox* KmEndHourPay;
    QButtonGroup* HourPayType;
    QGroupBox* HourPayTypeBox;
    QPushButton* ButHourNow;
    QPushButton* ButGetKmFromMap;

  private:
    QLabel* MinHourPrice1;
    QLabel* OneKmHourPrice1;
    QLabel* HourPrice1;
    QLabel* MinutesIncluded1;
    QLabel* MaxKm1;
    QLabel* KmIncluded1;
    QLabel* KmIncludedLabel;
};

class TFinesTab : public TCardPage {
  public:
    // `autoFines`: the order's "авто штрафы" box, beside the buttons.
    explicit TFinesTab(QCheckBox* autoFines);
    QTreeWidget* FinesView;
};

class TServicesTab : public TCardPage {
  public:
    TServicesTab();
    QTreeWidget* AdditionalServicesView;
    QLabel* LabelAddServiceSumFixedValue;
    QLabel* LabelAddServiceSumPercentValue;
};

class TRequirementsTab : public TCardPage {
  public:
    TRequirementsTab();
    QTreeWidget* CarRequirementsView;
};

// The driver accepted, the car arrived, the passenger boarded: each date may be cleared.
class TEventsTab : public TCardPage {
  public:
    TEventsTab();
    QDateEdit* DateBegin;
    QLineEdit* TimeBegin;
    QDateEdit* DateTaxiWait;
    QLineEdit* TimeTaxiWait;
    QDateEdit* DateTaxiGo;
    QLineEdit* TimeTaxiGo;
};

class TFinanceTab : public TCardPage {
  public:
    TFinanceTab();
    QLabel* ClearingPrice;
    QLabel* DebtLabel;
};

class TVIPTab : public TCardPage {
  public:
    TVIPTab();
    QLabel* FIO;
    QLabel* NUM;
    QLabel* TEL;
    QLabel* VIPDiscount;
    QPushButton* FindVIPButton;
    QPushButton* SelectVIPButton;
    QPushButton* DelVIP;
    QPushButton* GetDiscount;
    QPushButton* DiscountButton;
    QLabel* LabelCoin;
};

class TLegalPersonTab : public TCardPage {
  public:
    TLegalPersonTab();
    QLabel* LegalPersonName;
    QLabel* BOSS;
};

class TClientCardTab : public TCardPage {
  public:
    TClientCardTab();
    QLineEdit* CardNumber;
    QLabel* CardDiscount;
    QLabel* CardActiveBalance;
    QLabel* CardSum;
};

}  // namespace dorvik::desktop
