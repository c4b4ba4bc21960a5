// Passengers' web order requests: the list and the card in which an operator corrects a
// request, turns it into an order or refuses it into the recycle bin.
#pragma once

#include <vector>

#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace dorvik::desktop {

class TMaskEdit;

// The web state that highlights a waiting request and the recycle bin's.
constexpr int kWebStateWaiting = 6;
constexpr int kWebStateRecycleBin = 9;

class TFrameWEB : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameWEB(QWidget* parent = nullptr);
    void InitFrame();
    // The one-day period conditions of "Все" and "Корзина".
    static QString DayCondition();
    static QString RecycleCondition();

    void Change();
    void Refuse();
    void Delete();
    void Unlock();
};

class TFormAddWEB : public FieldCard {
    Q_OBJECT
  public:
    TFormAddWEB(std::int32_t key, bool readOnly, QWidget* parent = nullptr);
    // Fills the card from the request (the card's start).
    void LoadRequest();

    // "В новый заказ (F1)": the order card for a new order made of the request; true when
    // the order was saved and linked.
    bool ToOrder();
    // "Отказ - в корзину (F8)".
    void ToRecycleBin();
    void FillPhonePanel();

    std::int32_t key = 0;
    bool isReadOnly = false;
    std::int32_t zakaz = 0, orderSrc = 0, lpSrc = 0, rate = 0;
    QString pin;
    double latFrom = 0, lonFrom = 0, latTo = 0, lonTo = 0;
    TPhoneRecord phone;
    std::vector<TCarRequirement> requirements;

    TMaskEdit* Phone;
    QLabel* PhoneLabel;
    QLabel* PhoneInfo[3];
    QLabel* PINLabel;
    QLabel* PINCode;
    QLabel* Dates;
    QLabel* Coordinates;
    QLabel* RateName;
    QLabel* OrderSrcName;
    QLabel* LPSrcName;
    QLabel* LinkLabel;
    QPushButton* ToOrderButton;
    QPushButton* RecycleButton;
    QPushButton* SMSButton;
    QPushButton* CallButton;
    QPushButton* LinkButton;
    QPushButton* MapButton;
    QPushButton* LPSrcButton;
    QTableWidget* Requirements;

  private:
    bool loading_ = false;
    bool save();
    void phoneEdited();
};

}  // namespace dorvik::desktop
