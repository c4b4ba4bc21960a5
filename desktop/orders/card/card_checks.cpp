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
bool StateNeedsDriver(proc::ZakazPlace::State state) {
    // A missing reference, a missing column or a state without a row all answer false, so a gap in
    // the directory does not make the save demand a driver.
    if (!Refs().refOpen("ZakazPlace"))
        return false;
    const db::Recordset& rs = Refs().ref("ZakazPlace");
    // The state is matched by ZPLACE when the table has that column and by UniKey otherwise.
    // columnIndex gives a negative number for an absent column, which is tested before any row is
    // indexed.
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

// The choice has to be in the model before the checks run, because ValidateOrderCard closes the
// card itself once they pass. Its result is therefore not needed here.
void TFormAddZakaz::OKClick() {
    model_.ChooseSave();
    ValidateOrderCard();
}

TOrderEntry TFormAddZakaz::Entry() const {
    TOrderEntry e;
    e.streetFrom = STREETFROM->currentText();
    e.streetTo = STREETTO->currentText();
    e.callSign = TAXINUM->text();
    e.price = price();
    e.priceFull = db::Currency::FromDouble(PriceFull->value());
    e.isDiscount = isDiscount->isChecked();
    e.isPredv = isPredv->isChecked();
    // The minimum date of the editor stands for "no date entered", so a new minimum for the widget
    // also changes what counts as set.
    e.predvDateSet = Predv_Date->date() != Predv_Date->minimumDate();
    e.zoneFrom = zoneFrom;
    return e;
}

// The driver of the typed call sign ("0" when none is typed); a sign nobody has is told and
// refuses the save.
std::int32_t TFormAddZakaz::DriverOfCallSign(bool& refused) {
    if (TAXINUM->text().trimmed().isEmpty())
        TAXINUM->setText(QStringLiteral("0"));
    // toInt gives 0 for text that is not a number, so such text counts as no call sign and starts
    // no search. An order already closed when loaded is not searched either, and 0 is returned for
    // it.
    const int callSign = TAXINUM->text().trimmed().toInt();
    std::int32_t found = 0;
    if (callSign != 0 && !model_.closedAtLoad()) {
        QString error, answer, name;
        std::int32_t carType = 0;
        found = CheckTaxiNum(callSign, error, answer, carType, name);
        if (found != 0) {
            model_.SetDriver(found, carType);
        } else {
            ClearDriver();
            UiService().message(this, windowTitle(), error.isEmpty() ? answer : error, Ui::Info, Ui::Ok);
            refused = true;
        }
    }
    return found;
}

// The route's ends are the card's addresses when it is saved.
void TFormAddZakaz::RouteFollowsAddresses() {
    const bool bothStreets = !STREETFROM->currentText().isEmpty() && !STREETTO->currentText().isEmpty();
    // The ends are rebuilt only for a route with fewer than two points, or for a new order whose
    // tariff has services. A saved order with three points skips this block, and only the loop
    // below updates it.
    if (route && model_.rate().isCreateComplexTrackAuto && bothStreets &&
        (route->CountPoints() < 2 || (model_.isNew() && model_.rate().OtherServiceCount > 0))) {
        SyncRouteEnds(false);
        // Points are numbered from 1, so with exactly two of them points[2] is the last one and
        // its price becomes the price of the order.
        if (route->count == 2)
            setPrice(route->points[2].Price);
    }
    if (route) {
        for (int i = 1; i <= route->count; ++i) {
            TComplexTrack& p = route->points[i];
            if (!p.inUse)
                continue;
            // Track type 1 takes the "from" address and type 6 the "to" address. Other types keep
            // what they hold.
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
}

bool TFormAddZakaz::ValidateOrderCard() {
    // A read-only card is neither checked nor accepted here.
    if (model_.isReadOnly())
        return false;
    Ui& ui = UiService();
    const QString caption = windowTitle();
    bool refused = false;
    // Every question is asked, each refusal keeps the card open; a stop ends the checks.
    auto put = [&](const std::vector<TCardCheck>& checks) {
        for (const TCardCheck& c : checks) {
            if (c.kind == TCardCheck::Ask) {
                if (ui.message(this, caption, c.text, Ui::Question, Ui::YesNo) != Ui::Yes)
                    refused = true;
                continue;
            }
            ui.message(this, caption, c.text, Ui::Info, Ui::Ok);
            refused = true;
            if (c.kind == TCardCheck::Stop)
                return false;
        }
        return true;
    };

    // This runs before Entry() takes its snapshot, so that the checks see the zone as it stands
    // after the house has been looked at again.
    if (model_.isNew() && Local().NewOrderReCheckZone && Local().HowGetZoneByHouse > 0)
        HouseFromExit();
    TCheckSettings settings;
    settings.controlZeroPrice = Server().isControlZeroPrice;
    settings.checkZone = Local().isCheckZone;
    if (!put(model_.EntryChecks(Entry(), settings)))
        return false;
    // Reached even when a question was answered No: only a Stop leaves earlier. The later checks
    // still run then, so the user hears of every problem in one attempt.
    StoreMessageValues();

    const std::int32_t found = DriverOfCallSign(refused);
    TDriverNow now;
    if (!model_.isNew() && !model_.closedAtLoad())
        now.driver = GetCurrentDriver(model_.orderKey(), now.name);
    // Read after DriverOfCallSign, which may set or clear the driver, and before DriverChecks,
    // which may drop him. Otherwise the comparison below could not tell that these checks removed
    // him.
    const bool hadDriver = model_.driver() != 0;
    // The result of put is not needed: a Stop has already set refused, and the steps below are to
    // run in either case.
    put(model_.DriverChecks(Entry(), found, now, StateNeedsDriver(model_.place())));
    // An order of the exchange keeps no driver: its call sign goes with him.
    if (hadDriver && model_.driver() == 0)
        TAXINUM->setText(QStringLiteral("0"));
    RouteFollowsAddresses();
    if (model_.isNew() && price().units > 0 && model_.rate().isDisableTaximeterByPrice)
        isTaximeter->setChecked(false);
    // This is the single place where refusals gathered above take effect. accept() must stay
    // behind it, since it closes the dialog.
    if (refused) {
        setResult(0);
        return false;
    }
    accept();
    return true;
}

bool TFormAddZakaz::CheckHourPayFields() {
    // The box is forced on before Entry() reads the tab, so the check judges the values as the
    // server setting demands them.
    if (Server().IsKmHourPay)
        TabHourPay->isKmEnabled->setChecked(true);
    const QString text = TOrderModel::HourPayProblems(TabHourPay->Entry(), Server().IsKmHourPay);
    if (text.isEmpty())
        return true;
    UiService().message(this, windowTitle(), text, Ui::Info, Ui::Ok);
    return false;
}

// Only warns: nothing is returned and the text stays as typed.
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
    // The driver is sought for the moment the order applies to: a valid advance time first, then
    // the order's own date if it was closed at load, else now. An advance order for 18:00 typed at
    // noon looks for the holder of the sign at 18:00.
    db::DateTime moment = db::Now();
    const std::optional<db::DateTime> predv = DateAndTime(Predv_Date, Predv_Time);
    if (isPredv->isChecked() && predv && ValidTime(Predv_Time->text()))
        moment = *predv;
    else if (model_.closedAtLoad())
        moment = model_.dateIn();
    try {
        const TTaxiNumDriver d =
            FindDriverByTaxiNum(RoadFromDM(), callSign, moment, Server().isControlTaxiNum);
        answer = d.answer;
        error = d.error;
        name = d.DriverFIO;
        carType = d.DriverCarType;
        return d.driver;
    } catch (const std::exception& e) {
        // A failed query looks like a sign with no driver: all outputs are emptied, so nothing
        // half-filled reaches the caller, which then clears the driver and refuses the save.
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
        // The namespace is spelled out because the member of the same name hides the free
        // function. On failure 0 and an empty name are returned.
        return dorvik::desktop::GetCurrentDriver(RoadFromDM(), static_cast<std::int32_t>(order), name);
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base GetCurrentDriver "), e);
        name.clear();
        return 0;
    }
}

}  // namespace dorvik::desktop
