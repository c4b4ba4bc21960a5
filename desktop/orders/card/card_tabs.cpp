/*
 * Builds the tab pages of the order card in code, with the small input makers and converters they
 * share. Each page is a TCardPage, whose constructor installs the vertical layout that the later
 * rows are added to, so a page's own constructor can start adding at once. The pages hold widgets
 * and almost no behaviour: the card reads and fills them through their public members, and buttons
 * carry an action name rather than a handler. One convention ties the dates together: a date box
 * standing at its minimum means "no date", which DateBox sets up, ClearDate restores and
 * DateAndTime reads as absent.
 */
#include "desktop/orders/card/card_tabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTime>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace dorvik::desktop {

namespace card_ui {

// Used for odometer readings as well as for sums. Values are rounded to two decimals by the box,
// so 12.345 does not survive a round trip through it.
QDoubleSpinBox* MoneyEdit(QWidget* parent, const char* name) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    // The range must be set before any value: a spin box starts with 0 to 99.99 and clamps, so 350
    // would turn into 99.99. Negative values are allowed.
    e->setRange(-100000000, 100000000);
    e->setDecimals(2);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

QDateEdit* DateBox(QWidget* parent, const char* name) {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The minimum date doubles as the mark for an empty box, so it cannot be entered as a real
    // date. Changing it needs no change in ClearDate or DateAndTime, which ask the box for it.
    e->setMinimumDate(QDate(1899, 12, 30));
    // Shown in place of the minimum date. It is one space because Qt treats an empty special text
    // as none and would show the date itself.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDate(e->minimumDate());
    return e;
}

QLineEdit* TimeBox(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The mask takes digits in four places but does not check their range: 25:99 can be typed, and
    // DateAndTime deals with it.
    e->setInputMask(QStringLiteral("99:99;_"));
    e->setText(QStringLiteral("00:00"));
    // Never narrower than its "00:00", however its row is squeezed.
    e->setFixedWidth(std::max(60, e->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 18));
    return e;
}

// The returned layout has no parent yet; the caller must add it to another layout, which then owns
// it. With a stretched widget that one takes the spare width, and with none the widgets are packed
// to the left.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, QWidget* stretched) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    for (QWidget* w : widgets) h->addWidget(w, w == stretched ? 1 : 0);
    if (!stretched)
        h->addStretch();
    return h;
}

// The date decides whether there is a value at all: a blank date gives nothing, even with a time
// typed in. A date with an unreadable time still counts, at midnight, so 25:99 on 5 March is read
// as 5 March 00:00.
std::optional<db::DateTime> DateAndTime(const QDateEdit* date, const QLineEdit* time) {
    if (date->date() == date->minimumDate() || !date->date().isValid())
        return std::nullopt;
    const QDate d = date->date();
    QTime t = QTime::fromString(time->text().trimmed(), QStringLiteral("hh:mm"));
    // An hour typed as one digit leaves a blank in the mask, and the box returns the text without
    // it, such as "9:05", which the two-digit format does not accept.
    if (!t.isValid())
        t = QTime::fromString(time->text().trimmed(), QStringLiteral("h:mm"));
    if (!t.isValid())
        t = QTime(0, 0);
    // Seconds are set to 0, as the box has no place for them: a time shown as 14:05 is read as
    // 14:05:00.
    return db::DateTime::FromCivil(d.year(), d.month(), d.day(), t.hour(), t.minute(), 0);
}

void ClearDate(QDateEdit* date) {
    // Going back to the minimum is what makes the box blank and DateAndTime return nothing.
    date->setDate(date->minimumDate());
}

// Drops the zeros that say nothing: 300.00 becomes "300", 12.50 becomes "12.5" and 12.05 stays as
// it is.
QString MoneyText(db::Currency c) {
    QString s = QString::number(c.ToDouble(), 'f', 2);
    // Zeros are cut only behind a decimal point, otherwise 300 would shrink to 3. The loop stops
    // at the point itself, which is then removed if nothing is left after it.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

}  // namespace card_ui

using namespace card_ui;

// ---- the page ----

TCardPage::TCardPage(const char* name) {
    setObjectName(QLatin1String(name));
    // Given the page as its parent, the layout becomes the page's own, which rows() depends on.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
}

QVBoxLayout* TCardPage::rows() const {
    // The cast holds because the constructor installs a QVBoxLayout; a page that replaced its
    // layout with another kind would break every later rows() call.
    return static_cast<QVBoxLayout*>(layout());
}

// Adds a flat list to the bottom of the page and returns it for the tab to keep; the page owns it
// as its parent.
QTreeWidget* TCardPage::addList(const char* name, const QStringList& headers) {
    auto* t = Named(new QTreeWidget(this), name);
    t->setRootIsDecorated(false);
    t->setHeaderLabels(headers);
    // A column is widened to its caption plus 24 pixels where it would be narrower, and keeps its
    // width where it is already enough, so captions are not cut off.
    for (int i = 0; i < headers.size(); ++i)
        t->setColumnWidth(
            i, std::max(t->columnWidth(i), t->header()->fontMetrics().horizontalAdvance(headers[i]) + 24));
    rows()->addWidget(t);
    return t;
}

// The result depends on stacked. A stacked column is added to the page here and null is returned,
// so there is nothing for the caller to place. A side-by-side row is returned unplaced: the caller
// may append more widgets, as TServicesTab does with its totals, and must then add it to the page.
QHBoxLayout* TCardPage::actionButtons(std::initializer_list<const char*> actions, bool stacked) {
    auto* h = new QHBoxLayout;
    auto* v = new QVBoxLayout;
    v->setSpacing(1);
    for (const char* n : actions) {
        auto* b = new QToolButton(this);
        // The button gets only the name of its action; no text, icon or click handler is set here,
        // so the name must match the one the action is looked up by.
        b->setProperty("actionName", QLatin1String(n));
        if (stacked) {
            // The client tabs are narrow: their buttons stand one under another.
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            v->addWidget(b);
        } else {
            h->addWidget(b);
        }
    }
    if (stacked) {
        rows()->addLayout(v);
        // Both layouts are made up front and one goes unused. It has no parent to free it, so it
        // is deleted here, and the other branch does the same.
        delete h;
        return nullptr;
    }
    delete v;
    return h;
}

// ---- tabs ----

THistoryTab::THistoryTab() : TCardPage("TabHistory") {
    // Sets up the columns only; rows are not added here, and cells cannot be edited by hand.
    HistoryGrid = Named(new QTableWidget(this), "HistoryGrid");
    HistoryGrid->setColumnCount(5);
    HistoryGrid->setHorizontalHeaderLabels({QStringLiteral("-"), QStringLiteral("D"), QStringLiteral("ФИО"),
                                            QStringLiteral("Действие"), QStringLiteral("дата и время")});
    HistoryGrid->verticalHeader()->hide();
    HistoryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows()->addWidget(HistoryGrid);
}

// Lays the page out on one grid whose row numbers, not the order of the calls, decide what stands
// where: the switches in row 0, the trip's dates in row 1, odometer readings in row 2, tariff
// figures in row 3, the minimum price switch in row 4 and the ways of counting in row 5.
THourPayTab::THourPayTab() : TCardPage("TabHourPay") {
    auto* g = new QGridLayout;
    rows()->addLayout(g);
    hourpay = Named(new QCheckBox(QStringLiteral("почасовая оплата (Ctrl+F3)"), this), "hourpay");
    isKmEnabled = Named(new QCheckBox(QStringLiteral("оплата за километраж"), this), "isKmEnabled");
    isAddMinPrice = Named(new QCheckBox(QStringLiteral("суммировать с минимальной стоимостью заказа"), this),
                          "isAddMinPrice");
    DateBeginHourPay = DateBox(this, "DateBeginHourPay");
    TimeBeginHourPay = TimeBox(this, "TimeBeginHourPay");
    DateEndHourPay = DateBox(this, "DateEndHourPay");
    TimeEndHourPay = TimeBox(this, "TimeEndHourPay");
    // The odometer boxes are money boxes, so readings have two decimals and no arrows.
    KmBeginHourPay = MoneyEdit(this, "KmBeginHourPay");
    KmEndHourPay = MoneyEdit(this, "KmEndHourPay");
    ButHourNow = Named(new QPushButton(QStringLiteral("Сейчас"), this), "ButHourNow");
    ButGetKmFromMap = Named(new QPushButton(QStringLiteral("С карты"), this), "ButGetKmFromMap");
    // The trip's two ends side by side, the ways of counting under them: the page is as low
    // as the card's tabs are.
    g->setVerticalSpacing(2);
    g->addWidget(hourpay, 0, 0, 1, 2);
    g->addWidget(isKmEnabled, 0, 3, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Начало поездки:"), this), 1, 0);
    g->addWidget(DateBeginHourPay, 1, 1);
    g->addWidget(TimeBeginHourPay, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Конец поездки:"), this), 1, 3);
    g->addWidget(DateEndHourPay, 1, 4);
    g->addWidget(TimeEndHourPay, 1, 5);
    // Over the end's time: the row of the trip's ends is as wide as the tab.
    g->addWidget(ButHourNow, 0, 5, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Начальные показания\nспидометра"), this), 2, 0);
    g->addWidget(KmBeginHourPay, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Конечные показания\nспидометра"), this), 2, 3);
    g->addWidget(KmEndHourPay, 2, 4);
    g->addWidget(ButGetKmFromMap, 2, 5, 1, 2);
    g->addWidget(isAddMinPrice, 4, 0, 1, 7);
    // Column 7 holds no widget of its own and takes the spare width, which keeps the fields
    // together on the left.
    g->setColumnStretch(7, 1);
    HourPayTypeBox =
        Named(new QGroupBox(QStringLiteral("Варианты расчета почасового/покилометражного заказа"), this),
              "HourPayType");
    auto* rv = new QVBoxLayout(HourPayTypeBox);
    rv->setContentsMargins(6, 0, 6, 2);
    rv->setSpacing(0);
    HourPayType = new QButtonGroup(this);
    const QString items[] = {QStringLiteral("суммировать все включенные части расчета"),
                             QStringLiteral("выбрать максимум из почасовой и километража"),
                             QStringLiteral("считать по настройке \"максимальный километраж\""),
                             QStringLiteral("за 1й час - минимальная оплата, за послед. - час+км")};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(items[i], HourPayTypeBox);
        // The id is the position in items and is the very number stored as HourPayType, so the
        // captions cannot be reordered, or one put in between, without changing what stored orders
        // mean.
        HourPayType->addButton(r, i);
        rv->addWidget(r);
    }
    // The choice in force until an order is loaded; LoadHourPay leaves it when the stored id has
    // no button.
    HourPayType->button(1)->setChecked(true);
    g->addWidget(HourPayTypeBox, 5, 0, 1, 8);
    auto* t = new QHBoxLayout;
    MinHourPrice1 = Named(new QLabel(this), "MinHourPrice1");
    MinutesIncluded1 = Named(new QLabel(this), "MinutesIncluded1");
    HourPrice1 = Named(new QLabel(this), "HourPrice1");
    OneKmHourPrice1 = Named(new QLabel(this), "OneKmHourPrice1");
    MaxKm1 = Named(new QLabel(this), "MaxKm1");
    KmIncludedLabel = Named(new QLabel(QStringLiteral("км включено:"), this), "KmIncludedLabel");
    KmIncluded1 = Named(new QLabel(this), "KmIncluded1");
    // Each figure after its caption, the pairs well apart: read as one line they ran together
    // ("300 руб.мин. вкл.:10").
    t->setSpacing(4);
    // KmIncludedLabel is a member while the other captions are local, because ShowRate has to hide
    // it together with its figure.
    const std::pair<QLabel*, QLabel*> pairs[] = {
        {new QLabel(QStringLiteral("мин.:"), this), MinHourPrice1},
        {new QLabel(QStringLiteral("мин. вкл.:"), this), MinutesIncluded1},
        {new QLabel(QStringLiteral("час:"), this), HourPrice1},
        {new QLabel(QStringLiteral("км:"), this), OneKmHourPrice1},
        {new QLabel(QStringLiteral("макс. км:"), this), MaxKm1},
        {KmIncludedLabel, KmIncluded1}};
    for (const auto& [caption, figure] : pairs) {
        // The gap goes before each pair but the first, so the line starts at the left edge.
        if (caption != pairs[0].first)
            t->addSpacing(16);
        caption->setBuddy(figure);
        t->addWidget(caption);
        t->addWidget(figure);
    }
    t->addStretch();
    g->addLayout(t, 3, 0, 1, 8);
}

// Shows the tariff's figures for reading only. Sums get the currency after a space, so 300.00 is
// shown as "300" and the currency, while minutes and kilometres are bare numbers.
void THourPayTab::ShowRate(const TRateRecord& rate, const QString& currency) {
    const QString cur = QLatin1Char(' ') + currency;
    MinHourPrice1->setText(MoneyText(rate.MinHourPrice) + cur);
    OneKmHourPrice1->setText(MoneyText(rate.OneKmHourPrice) + cur);
    HourPrice1->setText(MoneyText(rate.HourPrice) + cur);
    MinutesIncluded1->setText(QString::number(rate.MinutesIncluded));
    MaxKm1->setText(QString::number(rate.MaxKm));
    KmIncluded1->setText(QString::number(rate.KmIncluded, 'g', 18));
    // A tariff with no kilometres included hides both the figure and its caption, so that no
    // caption is left without a number.
    KmIncluded1->setVisible(rate.KmIncluded > 0);
    KmIncludedLabel->setVisible(rate.KmIncluded > 0);
}

// Hands over the fields as they stand, for a check of what was filled in: the dates are reduced to
// set or not set, and the times stay as typed text, so a badly typed time can still be told from
// midnight.
THourPayEntry THourPayTab::Entry() const {
    THourPayEntry h;
    h.beginDateSet = DateBeginHourPay->date() != DateBeginHourPay->minimumDate();
    h.beginTime = TimeBeginHourPay->text();
    h.endDateSet = DateEndHourPay->date() != DateEndHourPay->minimumDate();
    h.endTime = TimeEndHourPay->text();
    h.kmBegin = KmBeginHourPay->value();
    h.kmEnd = KmEndHourPay->value();
    return h;
}

// The checkbox is made by the caller and placed here beside the buttons. Once it has this page as
// its parent it is deleted with it, so the caller must not delete it as well.
TFinesTab::TFinesTab(QCheckBox* autoFines) : TCardPage("TabSheetFine") {
    FinesView = addList("FinesView", {QStringLiteral("Дата и время"), QStringLiteral("Наименование штрафа"),
                                      QStringLiteral("Сумма")});
    auto* h = new QHBoxLayout;
    for (const char* n : {"FinesNew", "FinesDel", "FinesReplace", "RefreshFines"}) {
        auto* b = new QToolButton(this);
        // Unlike those from actionButtons, these buttons also get an object name, made from the
        // action's: "FinesNew" gives "ButFinesNew".
        b->setObjectName(QStringLiteral("But") + QLatin1String(n));
        b->setProperty("actionName", QLatin1String(n));
        h->addWidget(b);
    }
    autoFines->setParent(this);
    h->addWidget(autoFines);
    h->addStretch();
    rows()->addLayout(h);
}

TServicesTab::TServicesTab() : TCardPage("TabSheetAdditionalServices") {
    AdditionalServicesView = addList("AdditionalServicesView", {QStringLiteral("Наименование услуги"),
                                                                QStringLiteral("у.е."), QStringLiteral("%")});
    // With stacked false the row comes back unplaced, so the two totals can be appended to it
    // before it is added at the end.
    QHBoxLayout* h =
        actionButtons({"NewAdditionalService", "DelAdditionalService", "RefreshAdditionalService"}, false);
    h->addWidget(new QLabel(QStringLiteral("Итого фиксированный сбор (у.е.):"), this));
    // Both totals are created empty; nothing in this constructor computes them.
    LabelAddServiceSumFixedValue = Named(new QLabel(this), "LabelAddServiceSumFixedValue");
    h->addWidget(LabelAddServiceSumFixedValue);
    h->addWidget(new QLabel(QStringLiteral("Итого % от цены заказа:"), this));
    LabelAddServiceSumPercentValue = Named(new QLabel(this), "LabelAddServiceSumPercentValue");
    h->addWidget(LabelAddServiceSumPercentValue);
    h->addStretch();
    rows()->addLayout(h);
}

TRequirementsTab::TRequirementsTab() : TCardPage("TabSheetRequirements") {
    // The caption is added before the list, since rows stand in the order they are added.
    rows()->addWidget(
        new QLabel(QStringLiteral("Обязательные требования к ТС при ее автоматическом поиске"), this));
    CarRequirementsView = addList("CarRequirementsView",
                                  {QStringLiteral("Наименование возможности"), QStringLiteral("Значение")});
}

TEventsTab::TEventsTab() : TCardPage("TabSheetDates") {
    auto* g = new QGridLayout;
    rows()->addLayout(g);
    DateBegin = DateBox(this, "DateBegin");
    TimeBegin = TimeBox(this, "TimeBegin");
    DateTaxiWait = DateBox(this, "DateTaxiWait");
    TimeTaxiWait = TimeBox(this, "TimeTaxiWait");
    DateTaxiGo = DateBox(this, "DateTaxiGo");
    TimeTaxiGo = TimeBox(this, "TimeTaxiGo");
    // Each line joins a caption with its date and time boxes, so the loop gives all three events
    // the same layout and the same clearing button. The boxes must exist before the array is
    // filled, as it copies their pointers.
    struct Line {
        const char* caption;
        QDateEdit* d;
        QLineEdit* t;
    } lines[] = {{"Дата и время принятия заказа водителем:", DateBegin, TimeBegin},
                 {"Дата и время прибытия к клиенту:", DateTaxiWait, TimeTaxiWait},
                 {"Дата и время посадки пассажира:", DateTaxiGo, TimeTaxiGo}};
    int r = 0;
    for (const Line& line : lines) {
        // The caption is a narrow literal holding Cyrillic text, so it is decoded as UTF-8
        // explicitly.
        g->addWidget(new QLabel(QString::fromUtf8(line.caption), this), r, 0);
        g->addWidget(line.d, r, 1);
        g->addWidget(line.t, r, 2);
        auto* clear = new QPushButton(QStringLiteral("X"), this);
        clear->setToolTip(QStringLiteral("Очистить поле."));
        // The handler captures these copies of the pointers, because the array is gone once the
        // constructor returns. The boxes themselves live as long as the page, which is also the
        // context of the connection.
        QDateEdit* d = line.d;
        QLineEdit* t = line.t;
        connect(clear, &QPushButton::clicked, this, [d, t] {
            // Blanking the date is what makes DateAndTime return nothing; the time is reset too,
            // so an old hour does not reappear when a new date is picked.
            ClearDate(d);
            t->setText(QStringLiteral("00:00"));
        });
        g->addWidget(clear, r, 3);
        ++r;
    }
    // The clearing buttons as narrow as their "X"; the room left stays on the right.
    g->setColumnStretch(4, 1);
}

TFinanceTab::TFinanceTab() : TCardPage("TabOper") {
    auto* f = new QFormLayout;
    rows()->addLayout(f);
    // Starts at "0", the text OpenNew also puts in, while the debt stays blank until a stored
    // order is opened.
    ClearingPrice = Named(new QLabel(QStringLiteral("0"), this), "ClearingPrice");
    DebtLabel = Named(new QLabel(this), "Debt");
    f->addRow(QStringLiteral("Сумма со счета контрагента:"), ClearingPrice);
    f->addRow(QStringLiteral("Долг водителя:"), DebtLabel);
}

// The labels start empty, and the buttons have captions but no handlers here; what they do is
// connected by the page's user.
TVIPTab::TVIPTab() : TCardPage("TabVIP") {
    auto* f = new QFormLayout;
    rows()->addLayout(f);
    FIO = Named(new QLabel(this), "FIO");
    NUM = Named(new QLabel(this), "NUM");
    TEL = Named(new QLabel(this), "TEL");
    VIPDiscount = Named(new QLabel(this), "VIPDiscount");
    f->addRow(QStringLiteral("ФИО:"), FIO);
    f->addRow(QStringLiteral("Номер карты:"), NUM);
    f->addRow(QStringLiteral("Телефоны:"), TEL);
    f->addRow(QStringLiteral("Скидка %:"), VIPDiscount);
    // A long name breaks into lines rather than widening the narrow tab.
    for (QLabel* l : {FIO, NUM, TEL}) l->setWordWrap(true);
    FindVIPButton = Named(new QPushButton(QStringLiteral("Найти"), this), "FindVIP");
    SelectVIPButton = Named(new QPushButton(QStringLiteral("Выбор"), this), "SelectVIPButton");
    DelVIP = Named(new QPushButton(QStringLiteral("Убрать VIP"), this), "DelVIP");
    GetDiscount = Named(new QPushButton(QStringLiteral("Сделать скидку"), this), "GetDiscount");
    DiscountButton = Named(new QPushButton(QStringLiteral("Призовая"), this), "DiscountButton");
    LabelCoin = Named(new QLabel(this), "LabelCoin");
    // Two buttons a row, paired so that the column of state buttons stays as narrow as they are.
    rows()->addLayout(Row({FindVIPButton, SelectVIPButton}));
    rows()->addLayout(Row({DelVIP, DiscountButton}));
    rows()->addLayout(Row({GetDiscount, LabelCoin}));
}

TLegalPersonTab::TLegalPersonTab() : TCardPage("TabOrg") {
    auto* f = new QFormLayout;
    rows()->addLayout(f);
    // Dashes stand in for the organisation and its head until a contract's details are shown, so
    // the rows do not look missing.
    LegalPersonName = Named(new QLabel(QStringLiteral("-------------------"), this), "LegalPersonName");
    BOSS = Named(new QLabel(QStringLiteral("-------------------"), this), "BOSS");
    f->addRow(QStringLiteral("Организация:"), LegalPersonName);
    f->addRow(QStringLiteral("Руководитель:"), BOSS);
    for (QLabel* l : {LegalPersonName, BOSS}) l->setWordWrap(true);
    // The result is ignored because a stacked column is already on the page and the call returns
    // null.
    actionButtons({"EnterPIN", "DeletePIN", "FindLegalPerson", "ViewLegalPerson"}, true);
}

// Apart from the card number, which can be typed, the fields are labels filled from outside.
TClientCardTab::TClientCardTab() : TCardPage("TabSheetCard") {
    auto* f = new QFormLayout;
    rows()->addLayout(f);
    CardNumber = Named(new QLineEdit(this), "CardNumber");
    CardDiscount = Named(new QLabel(this), "CardDiscount");
    CardActiveBalance = Named(new QLabel(this), "CardActiveBalance");
    // Stays "0" for an order without a client card, since ShowLoadedClient writes the sum only
    // when there is one.
    CardSum = Named(new QLabel(QStringLiteral("0"), this), "CardSum");
    f->addRow(QStringLiteral("Номер карты:"), CardNumber);
    f->addRow(QStringLiteral("Скидка:"), CardDiscount);
    f->addRow(QStringLiteral("Баланс:"), CardActiveBalance);
    f->addRow(QStringLiteral("Сумма:"), CardSum);
    actionButtons({"CardEnter", "CardRemove", "CardView"}, true);
}

}  // namespace dorvik::desktop
