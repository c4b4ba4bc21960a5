// The checks every way of leaving the order card with a saved order runs.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/references.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/route_editor.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

namespace {

// Does the order state need a driver?
bool StateNeedsDriver(int state) {
    if (!Refs().refOpen("ZakazPlace"))
        return false;
    const db::Recordset& rs = Refs().ref("ZakazPlace");
    const int key = rs.columnIndex("ZPLACE") >= 0 ? rs.columnIndex("ZPLACE") : rs.columnIndex("UniKey");
    const int flag = rs.columnIndex("isDriverExists");
    if (key < 0 || flag < 0)
        return false;
    for (std::size_t i = 0; i < rs.recordCount(); ++i)
        if (rs.row(i)[key].asInt() == state)
            return rs.row(i)[flag].asBool();
    return false;
}
}  // namespace

void TFormAddZakaz::OKClick() {
    if (isNew) {
        zakazPlace = 1;
        targetPlace = 1;
    }
    ValidateOrderCard();
}

bool TFormAddZakaz::ValidateOrderCard() {
    if (isReadOnly)
        return false;
    Ui& ui = UiService();
    const QString caption = windowTitle();
    auto ask = [&](const QString& text) {
        return ui.message(this, caption, text, Ui::Question, Ui::YesNo) == Ui::Yes;
    };
    auto tell = [&](const QString& text) { ui.message(this, caption, text, Ui::Info, Ui::Ok); };
    bool refused = false;

    if (isNew && Local().NewOrderReCheckZone && Local().HowGetZoneByHouse > 0)
        HouseFromExit();
    if (!isOwn && zakazPlace == 15) {
        tell(QStringLiteral("Это чужой заказ, он уже был принят с биржи!"));
        return false;
    }
    const bool bothStreets = !STREETFROM->currentText().isEmpty() && !STREETTO->currentText().isEmpty();
    if (bothStreets && price().units == 0 && Server().isControlZeroPrice &&
        !ask(QStringLiteral("Не указана цена заказа. Сохранить?")))
        refused = true;
    if (isDiscount->isChecked() && PRICE->value() > PriceFull->value() &&
        !ask(QStringLiteral("Полная цена заказа меньше цены заказа со скидкой! Сохранить?")))
        refused = true;
    if (isPredv->isChecked() && Predv_Date->date() == Predv_Date->minimumDate() &&
        !ask(QStringLiteral("Не установлена дата начала предварительного заказа! Сохранить?")))
        refused = true;
    if (Local().isCheckZone && zoneFrom == 0 &&
        !ask(QStringLiteral("Не установлена стоянка Откуда! Сохранить?")))
        refused = true;
    StoreMessageValues();

    // The driver by call sign.
    if (TAXINUM->text().trimmed().isEmpty())
        TAXINUM->setText(QStringLiteral("0"));
    const int callSign = TAXINUM->text().trimmed().toInt();
    std::int32_t found = 0;
    if (callSign != 0 && (isNew || placeAtLoad != 100)) {
        QString error, answer, name;
        std::int32_t carType = 0;
        found = CheckTaxiNum(callSign, error, answer, carType, name);
        if (found != 0) {
            driver = found;
            driverCarType = carType;
        } else {
            ClearDriver();
            ui.message(this, caption, error.isEmpty() ? answer : error, Ui::Info, Ui::Ok);
            refused = true;
        }
    }
    if (!isNew && placeAtLoad != 100) {
        QString name;
        const std::int32_t current = GetCurrentDriver(orderKey, name);
        if (found != 0 && current != 0 && found != current) {
            if (!ask(QStringLiteral("Заказ взял другой водитель ") + name +
                     QStringLiteral(". Заменить водителя?")))
                refused = true;
        } else if (driver == 0 && current != 0 && current != driverAtLoad) {
            if (!ask(QStringLiteral("Заказ успел взять другой водитель ") + name +
                     QStringLiteral(". Отобрать заказ у водителя?")))
                refused = true;
        }
    }
    const QString sign = TAXINUM->text().trimmed();
    if (!sign.isEmpty() && sign != QStringLiteral("0") && driver == 0 &&
        !ask(QStringLiteral("В заказе установлен позывной, но не привязан водитель. Продолжить?")))
        refused = true;
    if (driver == 0 && StateNeedsDriver(zakazPlace)) {
        tell(QStringLiteral("В заказе не выбран водитель."));
        refused = true;
    }
    if (zembaKey != 0 && isOwn && driver != 0) {
        tell(QStringLiteral("Заказ находится на бирже, либо был возвращен с нее"));
        TAXINUM->setText(QStringLiteral("0"));
        driver = 0;
        refused = true;
    }
    if (zembaKey != 0 && !isOwn && driver != 0 && zembaOrderState == 0) {
        tell(QStringLiteral("Примите заказ с биржи перед назначением водителя"));
        TAXINUM->setText(QStringLiteral("0"));
        driver = 0;
        refused = true;
    }
    // The route follows the card's addresses.
    if (route && rate.isCreateComplexTrackAuto && bothStreets &&
        (route->CountPoints() < 2 || (isNew && rate.OtherServiceCount > 0))) {
        SyncRouteEnds(false);
        if (route->count == 2)
            setPrice(route->points[2].Price);
    }
    if (route) {
        for (int i = 1; i <= route->count; ++i) {
            TComplexTrack& p = route->points[i];
            if (!p.inUse)
                continue;
            if (p.TrackType == 1) {
                p.Street = STREETFROM->currentText();
                p.House = HOUSEFROM->text();
                p.Zone = zoneFrom;
            } else if (p.TrackType == 6) {
                p.Street = STREETTO->currentText();
                p.House = HOUSETO->text();
                p.Zone = zoneTo;
            }
        }
    }
    if (isNew && price().units > 0 && rate.isDisableTaximeterByPrice)
        isTaximeter->setChecked(false);
    if (refused) {
        setResult(0);
        return false;
    }
    accept();
    return true;
}

bool TFormAddZakaz::CheckHourPayFields() {
    QString text;
    if (DateBeginHourPay->date() == DateBeginHourPay->minimumDate())
        text += QStringLiteral("Не введена дата начала поездки") + QLatin1Char('\n');
    if (!ValidTime(TimeBeginHourPay->text()))
        text += QStringLiteral("Неверно введено время начала поездки") + QLatin1Char('\n');
    if (DateEndHourPay->date() == DateEndHourPay->minimumDate())
        text += QStringLiteral("Не введена дата конца поездки") + QLatin1Char('\n');
    if (!ValidTime(TimeEndHourPay->text()))
        text += QStringLiteral("Неверно введено время конца поездки") + QLatin1Char('\n');
    if (Server().IsKmHourPay) {
        isKmEnabled->setChecked(true);
        if (KmBeginHourPay->value() == 0 && KmEndHourPay->value() == 0)
            text += QStringLiteral("Не введены обязательные показания спидометра") + QLatin1Char('\n');
    }
    if (text.isEmpty())
        return true;
    UiService().message(this, windowTitle(), text, Ui::Info, Ui::Ok);
    return false;
}

void TFormAddZakaz::CheckPredvTime(QLineEdit* edit) {
    if (!ValidTime(edit->text()))
        UiService().message(this, windowTitle(),
                            QStringLiteral("Время предварительного заказа введено неверно."), Ui::Info,
                            Ui::Ok);
}

std::int32_t TFormAddZakaz::CheckTaxiNum(int callSign, QString& error, QString& answer, std::int32_t& carType,
                                         QString& name) {
    error.clear();
    answer.clear();
    name.clear();
    carType = 0;
    db::DateTime moment = db::Now();
    const std::optional<db::DateTime> predv = DateAndTime(Predv_Date, Predv_Time);
    if (isPredv->isChecked() && predv && ValidTime(Predv_Time->text()))
        moment = *predv;
    else if (placeAtLoad == 100)
        moment = dateIn;
    try {
        const TTaxiNumDriver d =
            FindDriverByTaxiNum(RoadFromDM(), callSign, moment, Server().isControlTaxiNum);
        answer = d.answer;
        error = d.error;
        name = d.DriverFIO;
        carType = d.DriverCarType;
        return d.driver;
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base CheckTaxiNumF "), e);
        error.clear();
        answer.clear();
        name.clear();
        carType = 0;
        return 0;
    }
}

std::int32_t TFormAddZakaz::GetCurrentDriver(long long order, QString& name) {
    name.clear();
    try {
        return dorvik::desktop::GetCurrentDriver(RoadFromDM(), static_cast<std::int32_t>(order), name);
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base GetCurrentDriver "), e);
        name.clear();
        return 0;
    }
}

}  // namespace dorvik::desktop
