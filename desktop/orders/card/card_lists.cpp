// The order card's lists: history, fines, extra services, car requirements, order types,
// and the driver by call sign with the free-drivers hint.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <cmath>
#include <map>

#include <QApplication>
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "desktop/finance/offers.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/queue/taxi_rating.h"
#include "desktop/tariffs/offers.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString Hash2(double v) {
    QString s = QString::number(v, 'f', 2);
    // Infinity and NaN are formatted without a point, so they skip the trimming.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// The state picture of a history action.
int StatePicture(long long v) {
    // Several actions share a picture: 2 and 5 both give 10, 9 and 10 both give 8. An action
    // outside the list gives -1, which RefreshHistory takes as "no icon" and still stores in the
    // cell.
    switch (v) {
        case 1:
            return 1;
        case 2:
            return 10;
        case 3:
            return 13;
        case 4:
            return 4;
        case 5:
            return 10;
        case 6:
            return 11;
        case 7:
            return 22;
        case 8:
            return 12;
        case 9:
            return 8;
        case 10:
            return 8;
        case 11:
            return 15;
        case 12:
            return 24;
        case 13:
            return 25;
        case 14:
            return 26;
        case 15:
            return 19;
        case 100:
            return 6;
        default:
            return -1;
    }
}
// A picture of the state list: a round mark in the picture's own colour with its number,
// so that equal states look alike down the history.
QIcon StateListPicture(int picture) {
    // Each picture is painted once and kept for the life of the program. The map and the pixmaps
    // are meant for the GUI thread alone, as there is no lock.
    static std::map<int, QIcon> cache;
    auto it = cache.find(picture);
    if (it != cache.end())
        return it->second;
    QPixmap px(16, 16);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    // A step of 47 degrees keeps neighbouring numbers apart in hue: picture 10 gives 470 % 360 =
    // 110, picture 11 gives 517 % 360 = 157.
    p.setBrush(QColor::fromHsv((picture * 47) % 360, 170, 220));
    p.setPen(Qt::darkGray);
    p.drawEllipse(1, 1, 14, 14);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(picture));
    // Painting must be finished before the pixmap is handed to the icon, which shares its data.
    p.end();
    return cache.emplace(picture, QIcon(px)).first->second;
}
}  // namespace

// ---- history ----

void TFormAddZakaz::RefreshHistory() {
    // Emptied before the query, so that a load that fails at once leaves an empty grid and not the
    // previous rows.
    TabHistory->HistoryGrid->setRowCount(0);
    try {
        db::Recordset rs = LoadHistory(RoadFromDM(), static_cast<std::int32_t>(model_.orderKey()));
        // The rows must exist before they are filled: QTableWidget does not take an item for a row
        // beyond its count.
        TabHistory->HistoryGrid->setRowCount(static_cast<int>(rs.recordCount()));
        int r = 0;
        for (rs.first(); !rs.eof(); rs.next(), ++r) {
            const int pic = StatePicture(rs["ActionKey"].asInt());
            auto* state = new QTableWidgetItem;
            // The picture number is stored beside the icon, -1 for none, so the state of a row can
            // be read without looking at the image. The tooltip carries the action's own number,
            // which tells apart actions that share a picture.
            state->setData(Qt::UserRole, pic);
            if (pic >= 0)
                state->setIcon(StateListPicture(pic));
            state->setToolTip(QString::number(rs["ActionKey"].asInt()));
            state->setBackground(Qt::white);
            TabHistory->HistoryGrid->setItem(r, 0, state);
            auto* manual = new QTableWidgetItem;
            // A driver set by hand gets picture 6, the same one that action 100 has in the first
            // column.
            manual->setData(Qt::UserRole, rs["isSetDriverManual"].asBool() ? 6 : -1);
            if (rs["isSetDriverManual"].asBool())
                manual->setIcon(StateListPicture(6));
            manual->setBackground(Qt::white);
            TabHistory->HistoryGrid->setItem(r, 1, manual);
            TabHistory->HistoryGrid->setItem(r, 2, new QTableWidgetItem(Q(rs["FIO"].asText())));
            TabHistory->HistoryGrid->setItem(r, 3, new QTableWidgetItem(Q(rs["ACTIONNAME"].asText())));
            TabHistory->HistoryGrid->setItem(
                r, 4,
                new QTableWidgetItem(rs["ACTIONDATE"].isNull()
                                         ? QString()
                                         : FormatDateTime(rs["ACTIONDATE"].asDateTime(),
                                                          QStringLiteral("dd.mm.yyyy hh:nn:ss"))));
        }
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base history.Open "), e);
    }
}

// ---- fines ----

void TFormAddZakaz::RefreshFines() {
    // A successful load replaces the whole list, including fines added or marked on the card and
    // not saved yet. After a failure the old list and its view stay as they were.
    try {
        fines = LoadFines(RoadFromDM(), static_cast<std::int32_t>(model_.orderKey()));
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base QFineBase "), e);
        return;
    }
    ShowFines();
}

// Rebuilds the view from the fines vector, leaving out those flagged as deleted. Rows and vector
// indexes therefore drift apart: with fines 0, 1 and 2 and fine 1 flagged, the two rows carry
// indexes 0 and 2. Code that starts from a row must use the stored index, not the row's position.
void TFormAddZakaz::ShowFines() {
    TabSheetFine->FinesView->clear();
    for (std::size_t i = 0; i < fines.size(); ++i) {
        const TFine& f = fines[i];
        if (f.flag)
            continue;
        auto* it = new QTreeWidgetItem(TabSheetFine->FinesView, {f.DateCreate, f.FineName, f.Price});
        it->setData(0, Qt::UserRole, static_cast<int>(i));
    }
}

// Adds a picked fine to the list in memory only; nothing is written to the database here. A type
// of zero or less after the picker means that nothing was chosen.
void TFormAddZakaz::FinesNew() {
    if (model_.isReadOnly())
        return;
    TFine f;
    PickFine(f);
    if (f.FineType <= 0)
        return;
    // Key 0 marks a fine that is not stored yet; FinesDel relies on it to choose between erasing
    // the entry and flagging it.
    f.FineKey = 0;
    // In this format "mm" is the month and "nn" the minutes, the same form the history dates use.
    f.DateCreate = FormatDateTime(db::Now(), QStringLiteral("dd.mm.yyyy hh:nn:ss"));
    f.flag = false;
    fines.push_back(f);
    ShowFines();
}

void TFormAddZakaz::FinesDel() {
    if (model_.isReadOnly())
        return;
    QTreeWidgetItem* it = TabSheetFine->FinesView->currentItem();
    if (!it)
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    // A negative index turns into a huge unsigned number here, so the one comparison below catches
    // both ends of the range.
    const auto i = static_cast<std::size_t>(it->data(0, Qt::UserRole).toInt());
    if (i >= fines.size())
        return;
    // A fine not stored yet simply leaves the list: nothing is written for it.
    if (fines[i].FineKey != 0)
        fines[i].flag = true;
    else
        fines.erase(fines.begin() + static_cast<std::ptrdiff_t>(i));
    // The rebuild is required after an erase and not just for show: the later fines move down by
    // one, so the indexes stored in the old rows would point to the wrong entries.
    ShowFines();
}

// Takes the driver off the order with a fine and sends the order to a new search. The sum comes
// from the order type of the driver's car when that type sets it automatically, otherwise the
// operator picks a fine. Nothing on the card changes until the operator confirms; after that the
// driver is cleared, the search restarted and the save checks are run.
void TFormAddZakaz::FinesReplace() {
    if (model_.isReadOnly())
        return;
    Ui& ui = UiService();
    if (model_.driver() == 0) {
        ui.message(this, windowTitle(), QStringLiteral("Не введен водитель !"), Ui::Info, Ui::Ok);
        return;
    }
    bool automatic = false;
    db::Currency sum{};
    QString name;
    if (model_.driverCarType() > 0 && Refs().refOpen("ZAKAZ_TYPE")) {
        const db::Recordset& t = Refs().ref("ZAKAZ_TYPE");
        for (std::size_t i = 0; i < t.recordCount(); ++i)
            if (t.row(i)[t.columnIndex("UniKey")].asInt() == model_.driverCarType()) {
                // A column absent from the reference has a negative index. Without the automatic
                // flag's column the operator is asked for the fine; without the sum's column the
                // sum stays zero.
                const int a = t.columnIndex("isGetFineAutoSum"), s = t.columnIndex("GetFineOtkazSum");
                automatic = a >= 0 && t.row(i)[a].asBool();
                if (s >= 0)
                    sum = t.row(i)[s].asCurrency();
            }
    }
    if (!automatic) {
        TFine f;
        PickFine(f);
        if (f.FineType <= 0)
            return;
        // The picked fine holds its price as text; text that is not a number gives 0. This
        // replaces a sum that the loop above may have read from a type without the automatic flag.
        sum = db::Currency::FromDouble(f.Price.toDouble());
        name = f.FineName;
    }
    if (ui.message(this, QStringLiteral("Предупреждение"),
                   QStringLiteral("Водитель будет снят с заказа со штрафом ") + Hash2(sum.ToDouble()) +
                       QStringLiteral("\r\n") +
                       QStringLiteral("Заказ будет отправлен на поиск ТС заново. Продолжить?"),
                   Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    // The key must be read before the model forgets the driver, since the removal fine is
    // addressed to him.
    const std::int32_t removed = model_.driver();
    TAXINUM->setText(QStringLiteral("0"));
    model_.ClearDriver();
    for (TFine& f : fines) f.flag = true;
    model_.SearchAgain(isPredv->isChecked());
    // The removal fine goes with the order's save, in the same transaction.
    removalFine = TDriverRemovalFine{removed, sum,
                                     QStringLiteral("Штраф") + QLatin1Char(' ') + name +
                                         QStringLiteral(" за заказ №") + QString::number(model_.orderKey())};
    // The removal fine is already in place when the checks run, because a passed check leads on to
    // the save. When they refuse, it is dropped, so that a later save of this card does not write
    // it.
    if (!ValidateOrderCard()) {
        removalFine.reset();
        ui.message(this, windowTitle(), QStringLiteral("Из-за ошибок невозможно сделать штраф"), Ui::Info,
                   Ui::Ok);
    }
}

// ---- extra services ----

void TFormAddZakaz::RefreshAdditionalService() {
    // As with the fines, a successful load discards unsaved changes of the list, and a failed one
    // leaves both list and view alone.
    try {
        services = LoadServices(RoadFromDM(), static_cast<std::int32_t>(model_.orderKey()));
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base QAddService "), e);
        return;
    }
    ShowAdditionalServices();
}

// Rebuilds the view and both totals from the services not marked with flag2. Fixed prices and
// percentages are summed apart: 50.00 with 5 % and 25.50 with 2.5 % show as "75.5" and "7.5%". The
// percentages are not turned into money here.
void TFormAddZakaz::ShowAdditionalServices() {
    TabSheetAdditionalServices->AdditionalServicesView->clear();
    db::Currency fixed{};
    double percent = 0;
    for (std::size_t i = 0; i < services.size(); ++i) {
        const TAdditionalService& s = services[i];
        if (s.flag2)
            continue;
        auto* it = new QTreeWidgetItem(TabSheetAdditionalServices->AdditionalServicesView,
                                       {s.ServiceName, Hash2(s.Price.ToDouble()), Hash2(s.PercentPrice)});
        it->setData(0, Qt::UserRole, static_cast<int>(i));
        // Only a service with flag1 gets a check state; the other rows show no box at all, not an
        // empty one.
        if (s.flag1)
            it->setCheckState(0, Qt::Checked);
        // Adding the integer units keeps the total exact; it becomes a double only for display.
        fixed.units += s.Price.units;
        percent += s.PercentPrice;
    }
    TabSheetAdditionalServices->LabelAddServiceSumFixedValue->setText(Hash2(fixed.ToDouble()));
    TabSheetAdditionalServices->LabelAddServiceSumPercentValue->setText(Hash2(percent) + QLatin1Char('%'));
}

// A service can be added only while its tab is shown on the card, since the new row is displayed
// there and the tab is brought to the front at the end.
void TFormAddZakaz::NewAdditionalService() {
    if (model_.isReadOnly() || !tabShown(TabSheetAdditionalServices))
        return;
    TAdditionalService s;
    PickAdditionalService(0, s);
    if (s.ServiceKey == 0)
        return;
    // Row key 0 means not stored yet, which lets DelAdditionalService simply erase the entry.
    s.RowKey = 0;
    s.ZakazKey = static_cast<std::int32_t>(model_.orderKey());
    services.push_back(s);
    ShowAdditionalServices();
    PCOther->setCurrentWidget(TabSheetAdditionalServices);
}

void TFormAddZakaz::DelAdditionalService() {
    if (model_.isReadOnly())
        return;
    QTreeWidgetItem* it = TabSheetAdditionalServices->AdditionalServicesView->currentItem();
    if (!it)
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    const auto i = static_cast<std::size_t>(it->data(0, Qt::UserRole).toInt());
    if (i >= services.size())
        return;
    // A stored service stays in the vector with its key and is only marked; the view and the
    // totals skip it from then on. An unsaved one is erased, and the rebuild below renews the
    // indexes held by the rows.
    if (services[i].RowKey != 0)
        services[i].flag2 = true;
    else
        services.erase(services.begin() + static_cast<std::ptrdiff_t>(i));
    ShowAdditionalServices();
}

// ---- car requirements ----

void TFormAddZakaz::RefreshRequirements() {
    // On success the operator's unsaved ticks and values give way to the stored ones; on failure
    // they are kept.
    try {
        requirements = LoadRequirements(RoadFromDM(), static_cast<std::int32_t>(model_.orderKey()));
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base QRequirements "), e);
        return;
    }
    ShowCarRequirements();
}

void TFormAddZakaz::ShowCarRequirements() {
    // Filling the tree sets check states, which would emit itemChanged and run the handler below
    // for half-built rows. The block lasts to the end of the method and does not hinder the
    // connections made there.
    const QSignalBlocker b(TabSheetRequirements->CarRequirementsView);
    TabSheetRequirements->CarRequirementsView->clear();
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        const TCarRequirement& r = requirements[i];
        // The second column is filled only for a requirement with a range value; for a plain
        // yes-or-no one it stays blank.
        auto* it = new QTreeWidgetItem(TabSheetRequirements->CarRequirementsView,
                                       {r.RequireName, r.isRangeValue ? Hash2(r.Value) : QString()});
        it->setData(0, Qt::UserRole, static_cast<int>(i));
        it->setCheckState(0, r.isSelected ? Qt::Checked : Qt::Unchecked);
        // The box stays visible in a read-only card but cannot be toggled.
        if (model_.isReadOnly())
            it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
    }
    // This method runs on every refresh, while the handlers must be connected once. The property
    // on the view remembers that; otherwise one double click would open the number dialog several
    // times.
    if (!TabSheetRequirements->CarRequirementsView->property("wired").toBool()) {
        TabSheetRequirements->CarRequirementsView->setProperty("wired", true);
        connect(TabSheetRequirements->CarRequirementsView, &QTreeWidget::itemChanged, this,
                [this](QTreeWidgetItem* it, int) {
                    // The rows are rebuilt at each refresh, so the handler finds its requirement
                    // by the index stored in the row and holds no pointer to it.
                    const auto i = static_cast<std::size_t>(it->data(0, Qt::UserRole).toInt());
                    if (i < requirements.size())
                        requirements[i].isSelected = it->checkState(0) == Qt::Checked;
                });
        connect(TabSheetRequirements->CarRequirementsView, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* it, int) {
                    const auto i = static_cast<std::size_t>(it->data(0, Qt::UserRole).toInt());
                    // A number can be entered only for a ticked requirement that takes one, in a
                    // card open for editing.
                    if (model_.isReadOnly() || i >= requirements.size() || !requirements[i].isSelected ||
                        !requirements[i].isRangeValue)
                        return;
                    TFormSelectNum d(this);
                    d.setWindowTitle(QStringLiteral("Ввод числа"));
                    d.Num->setValue(requirements[i].Value);
                    if (UiService().exec(d) != QDialog::Accepted)
                        return;
                    requirements[i].Value = d.Num->value();
                    // Changing the text also emits itemChanged; the block keeps this update from
                    // being handled as a change of the tick.
                    const QSignalBlocker bl(TabSheetRequirements->CarRequirementsView);
                    it->setText(1, Hash2(requirements[i].Value));
                });
    }
}

// ---- order type ----

void TFormAddZakaz::RefreshCarTypelist() {
    if (!Refs().refOpen("ZAKAZ_TYPE"))
        return;
    // Clearing, filling and selecting would each signal a new current index; the block hides the
    // rebuild from whatever listens to the list.
    const QSignalBlocker b(CarType);
    CarType->clear();
    const db::Recordset& t = Refs().ref("ZAKAZ_TYPE");
    // The key and name columns are required; the enabled column is optional, and without it every
    // type is offered.
    const int k = t.columnIndex("UniKey"), n = t.columnIndex("ZAKAZ_TYPE"), e = t.columnIndex("isEnabled");
    if (k < 0 || n < 0)
        return;
    for (std::size_t i = 0; i < t.recordCount(); ++i)
        if (e < 0 || t.row(i)[e].asBool())
            CarType->addItem(Q(t.row(i)[n].asText()), t.row(i)[k].asInt32());
    // An order may have a type that is now disabled. It is added at the end of the list, so that
    // the card can still show it: with type 7 disabled, the first loop skips it and this one puts
    // it back for an order of type 7 only.
    if (CarType->findData(orderType) < 0)
        for (std::size_t i = 0; i < t.recordCount(); ++i)
            if (t.row(i)[k].asInt() == orderType)
                CarType->addItem(Q(t.row(i)[n].asText()), orderType);
    // If the type is not in the reference either, findData gives -1 and the list stands without a
    // selection.
    CarType->setCurrentIndex(CarType->findData(orderType));
}

// ---- driver by call sign ----

void TFormAddZakaz::ClearDriver() {
    TAXINUM->setText(QStringLiteral("0"));
    model_.ClearDriver();
    BORT->clear();
    DriverFIO->clear();
}

// Settles the driver once a call sign has been entered. Empty text, "0" and text that is not a
// whole number, such as "12a", all mean no driver. Any other number goes through CheckTaxiNum, and
// a refused one is cleared before the operator is told why.
void TFormAddZakaz::TaxiNumExit() {
    QToolTip::hideText();
    if (TAXINUM->text().trimmed().isEmpty()) {
        TAXINUM->setText(QStringLiteral("0"));
        model_.ClearDriver();
    }
    bool ok = false;
    const int sign = TAXINUM->text().trimmed().toInt(&ok);
    if (!ok || sign == 0) {
        ClearDriver();
    } else {
        QString error, answer, name;
        std::int32_t carType = 0;
        const std::int32_t found = CheckTaxiNum(sign, error, answer, carType, name);
        // An order that was already closed when loaded accepts the call sign even if no driver is
        // found, so its car and name are not wiped. On this path the answer is the car's text; on
        // the refusing path it is the message shown when there is no error text.
        if (found != 0 || model_.closedAtLoad()) {
            BORT->setText(answer);  // the car he drives under this call sign
            DriverFIO->setText(name);
            model_.SetDriver(found, carType);
        } else {
            ClearDriver();
            UiService().message(this, windowTitle(), error.isEmpty() ? answer : error, Ui::Info, Ui::Ok);
        }
    }
    // Runs after every branch, as the driver, car and name may have changed in any of them.
    StoreMessageValues();
}

// The rows of the main window's drivers queue (ZONE, isFree, TaxiNum, ClientTypeName, FIO,
// RealNAMEZONE, GeoRegion); none while no window shows the queue.
static const db::Recordset* DriversQueueRows() {
    // The pointer leads into the queue's own model in the main window. It is for immediate use and
    // must not be kept, as the window may close or the queue may change.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TMainForm*>(w); main && main->frameTaxiRating)
            return &main->frameTaxiRating->model->recordset();
    return nullptr;
}

// Lists up to six free drivers, the nearest first: those in the order's zone, then other zones of
// the same region, then the rest. With 2 free in the zone, 3 in the region and 10 elsewhere, the
// hint shows 2, 3 and 1. The order inside a group is that of the queue.
QString TFormAddZakaz::FreeDriversHint() const {
    const db::Recordset* rows = DriversQueueRows();
    if (!rows)
        return {};
    const db::Recordset& q = *rows;
    QStringList lines;
    auto line = [&](std::size_t i) {
        auto v = [&](const char* c) { return Q(q.row(i)[q.columnIndex(c)].asText()); };
        return v("TaxiNum") + QStringLiteral(" [") + v("ClientTypeName") + QStringLiteral("] ") + v("FIO") +
               QStringLiteral(" (") + v("RealNAMEZONE") + QStringLiteral(")") + QStringLiteral("\r\n");
    };
    // The three conditions exclude each other, so no row is listed twice. Both loops check the
    // limit, which ends the search as soon as six lines are collected.
    for (int pass = 0; pass < 3 && lines.size() < 6; ++pass) {
        for (std::size_t i = 0; i < q.recordCount() && lines.size() < 6; ++i) {
            if (!q.row(i)[q.columnIndex("isFree")].asBool())
                continue;
            const bool sameZone = q.row(i)[q.columnIndex("ZONE")].asInt() == zoneFrom;
            const bool sameRegion = q.row(i)[q.columnIndex("GeoRegion")].asInt() == geoFrom;
            if ((pass == 0 && sameZone) || (pass == 1 && !sameZone && sameRegion) ||
                (pass == 2 && !sameZone && !sameRegion))
                lines << line(i);
        }
    }
    return lines.join(QString());
}

void TFormAddZakaz::ShowFreeDrivers() {
    // The drivers queue lives in the main window's side panel; without it there is nothing to show.
    const QString text = FreeDriversHint();
    // The text is empty both when no queue is shown and when nobody is free; neither case opens a
    // tooltip.
    if (text.isEmpty())
        return;
    // Opens at the field's upper right corner, leaving the call sign readable; TaxiNumExit hides
    // it.
    QToolTip::showText(TAXINUM->mapToGlobal(QPoint(TAXINUM->width(), 0)), text, TAXINUM);
}

void TFormAddZakaz::SendOrderToDriver() {
    Ui& ui = UiService();
    if (model_.driver() <= 0) {
        ui.message(this, windowTitle(), QStringLiteral("Водитель не выбран"), Ui::Info, Ui::Ok);
        return;
    }
    std::optional<TDriverPhone> mobile;
    try {
        // Only a mobile number can take the message.
        mobile = DriverMobilePhone(RoadFromDM(), model_.driver());
    } catch (const std::exception& e) {
        LogCardFailure(QStringLiteral("Base P_Phone "), e);
        return;
    }
    if (!mobile) {
        ui.message(this, windowTitle(), QStringLiteral("Не найден номер мобильного телефона водителя."),
                   Ui::Info, Ui::Ok);
        return;
    }
    // The message is put together from what the fields show now, unsaved edits included; only the
    // order's date comes from the model. Destination, place and price are left out when empty or
    // zero.
    QString text = QStringLiteral("Заказ ") +
                   FormatDateTime(model_.dateIn(), QStringLiteral("dd.mm.yyyy hh:nn")) +
                   QStringLiteral(" Откуда:") + STREETFROM->currentText();
    if (!HOUSEFROM->text().isEmpty())
        text += QStringLiteral(",") + HOUSEFROM->text();
    if (!STREETTO->currentText().isEmpty()) {
        text += QStringLiteral(" Куда:") + STREETTO->currentText();
        text += QStringLiteral(",") + HOUSETO->text();
    }
    if (!PLACE->text().isEmpty())
        text += QLatin1Char(' ') + PLACE->text();
    // Currency units are ten-thousandths, and the integer division drops the fraction: 2505000
    // units, or 250.50, are sent as 250.
    if (price().units > 0)
        text += QStringLiteral(", Цена:") + QString::number(price().units / 10000) +
                QString::fromStdString(Server().NationalCurrencyStr);
    TPhoneRecord driverPhone;
    driverPhone.Phone = mobile->number;
    driverPhone.PhoneKey = mobile->phoneKey;
    TelephonyHook().ComposeSms(this, driverPhone, text, false, nullptr,
                               QStringLiteral("TFormAddZakaz.BitBtn4Click"));
}

void TFormAddZakaz::SendSmsToClient() {
    const QString number = StripPhone(CLIENTTEL->Text()).trimmed();
    if (number.isEmpty())
        return;
    // The number in the field replaces the caller's stored one before the mobile check, so it is
    // updated even when no SMS can be sent.
    phone.Phone = number;
    if (!IsMobilePhone(number))
        return;
    // An existing order never falls through to the separate SMS window: without the frame of its
    // SMS tab nothing is opened.
    if (!model_.isNew()) {
        if (smsFrame)
            TelephonyHook().NewSmsInTab(smsFrame);
        return;
    }
    // Only a new order gets here. The snapshot is passed by address, so it has to be current at
    // this moment; TaxiNumExit refreshes the message values after a driver change.
    TelephonyHook().ComposeSms(this, phone, QString(), model_.isReadOnly(), &snapshot,
                               QStringLiteral("TFormAddZakaz.BitBtnSMSClick"));
}

}  // namespace dorvik::desktop
