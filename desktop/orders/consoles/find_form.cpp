/*
 * Lets the user describe the orders to look for and turns the answers into the filters of an order
 * console. The constructor builds the fields, FormShow then loads the look-ups and hides the
 * fields the user has no right to, and after the dialog is accepted FillConsole copies the result
 * into a console. Dates, streets and the phone go into the console's own fields, while the other
 * choices become SQL text made by Conditions. Call sign and driver follow each other, with a flag
 * that keeps one change from setting off the other.
 */
#include "desktop/orders/consoles/find_form.h"

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_LegalPerson.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/startup/driver_hooks.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimeEdit>

#include "database/procedures/codes/zone_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/orders/consoles/admin_view.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// The key of a look-up's chosen row; 0 for none.
long long KeyOf(const QComboBox* box) {
    const db::Value v = ChosenKey(box);
    return v.isNull() ? 0 : v.asInt();
}

// Fills a look-up from a list: its text column shown, its key kept.
void Fill(QComboBox* box, db::Recordset rs, const char* key, const char* text) {
    // The chosen key is remembered because clear() drops the selection. Row 0 is always the blank
    // row, on which the clear buttons and Choose rely.
    const long long current = KeyOf(box);
    box->clear();
    box->addItem(QString(), QVariant());
    for (rs.first(); !rs.eof(); rs.next())
        box->addItem(QString::fromStdString(rs[text].asText()),
                     QVariant::fromValue(static_cast<qlonglong>(rs[key].asInt())));
    if (current)
        box->setCurrentIndex(box->findData(QVariant::fromValue(static_cast<qlonglong>(current))));
}

void Choose(QComboBox* box, long long key) {
    // Key 0 selects the blank row, and so does a key that is not in the list, for which findData
    // returns -1. The key is wrapped in the same type that Fill stored.
    const int i = key ? box->findData(QVariant::fromValue(static_cast<qlonglong>(key))) : 0;
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// The field and its buttons share one wrapper, so hiding the wrapper hides them together. FormShow
// does this with the panels.
QWidget* WithButtons(QWidget* field, std::initializer_list<QPushButton*> buttons) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(field, 1);
    for (QPushButton* b : buttons) {
        b->setFixedWidth(28);
        h->addWidget(b);
    }
    return w;
}

db::DateTime Combine(const QDate& d, const QTime& t) {
    return db::DateTime::FromCivil(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

}  // namespace

TFormFind::TFormFind(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Поиск заказов"));
    auto* form = new QFormLayout(this);
    const QDate today = QDate::currentDate();
    Date1 = new QDateEdit(today, this);
    Date1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    Time1 = new QTimeEdit(QTime(0, 0), this);
    Date2 = new QDateEdit(today, this);
    Date2->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Qt shows this text in place of the date when the field stands at its minimum date, so the
    // field looks empty. FillConsole reads that date as no end given.
    Date2->setSpecialValueText(QStringLiteral(" "));
    // Together with the start at 00:00 the default range covers the whole of today, up to
    // 23:59:59.
    Time2 = new QTimeEdit(QTime(23, 59, 59), this);
    Time2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto pair = [](QWidget* a, QWidget* b) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a);
        h->addWidget(b);
        return w;
    };
    form->addRow(QStringLiteral("с"), pair(Date1, Time1));
    form->addRow(QStringLiteral("по"), pair(Date2, Time2));
    STREETFROM = new QLineEdit(this);
    STREETTO = new QLineEdit(this);
    form->addRow(QStringLiteral("Адрес \"откуда\":"), STREETFROM);
    form->addRow(QStringLiteral("Адрес \"куда\":"), STREETTO);
    CLIENTTEL = new TMaskEdit(this);
    CLIENTTEL->setObjectName(QStringLiteral("CLIENTTEL"));
    CLIENTTEL->SetEditMask(QStringLiteral("!C(000)000-00-00;1;_"));
    CLIENTTEL->setMaxLength(15);
    CLIENTTEL->setStyleSheet(QStringLiteral("font-size: %1pt; color: %2;")
                                 .arg(Local().PhoneFontSize)
                                 .arg(ColorFromNumber(Local().PhoneFontColor).name()));
    // textEdited comes only from the user's typing, not from setText, so text set by the program
    // does not run the mask adjustment through this connection.
    connect(CLIENTTEL, &QLineEdit::textEdited, this, [this] { PhoneEditAdjustMask(CLIENTTEL); });
    form->addRow(QStringLiteral("Телефон клиента:"), CLIENTTEL);
    auto clear = [this](QComboBox* box) {
        auto* b = new QPushButton(QStringLiteral("×"), this);
        connect(b, &QPushButton::clicked, box, [box] { box->setCurrentIndex(0); });
        return b;
    };
    ZakazExitType = new QComboBox(this);
    form->addRow(QStringLiteral("Как завершен заказ:"), WithButtons(ZakazExitType, {clear(ZakazExitType)}));
    isClearing = new QButtonGroup(this);
    {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        int id = 0;
        for (const char* t : {"все", "наличный расчет", "безналичный расчет"}) {
            auto* r = new QRadioButton(QString::fromUtf8(t), w);
            // The ids 0, 1 and 2 follow the order of the captions, and Conditions tests them by
            // number. Reordering the captions would change the meaning of the filter.
            isClearing->addButton(r, id++);
            h->addWidget(r);
        }
        isClearing->button(0)->setChecked(true);
        form->addRow(QStringLiteral("Способ оплаты заказа"), w);
    }
    TaxiNum = new QLineEdit(QStringLiteral("0"), this);
    TaxiNum->setObjectName(QStringLiteral("TaxiNum"));
    // Only digits reach the call sign.
    TaxiNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), TaxiNum));
    TaxiNum->setMaximumWidth(70);
    Driver = new QComboBox(this);
    Driver->setObjectName(QStringLiteral("Driver"));
    auto* pickDriver = new QPushButton(QStringLiteral("..."), this);
    connect(pickDriver, &QPushButton::clicked, this, [this] {
        const std::int32_t key = DriversHook().PickDriver(QString());
        // No driver was picked, so the current choice stays.
        if (key <= 0)
            return;
        DbLink().Guard(QStringLiteral("TFormFind.ButtonSelectDriverClick"), [&] {
            db::Call c("P_DRIVERS");
            // The picked key is named in the selection so that the reloaded list can hold a driver
            // the current one lacks.
            c.set("@R", proc::P_DRIVERS::WorkingByName)
                .set("@SelectOrder", " OR v_state=1 OR UniKey=" + std::to_string(key) + " ORDER BY FIO");
            Fill(Driver, DbLink().conn().open(c), "UNIKEY", "FIO");
        });
        // A changed selection triggers DriverChange, which fills in the call sign. If the reload
        // failed and the key is not in the list, the blank row is chosen.
        Choose(Driver, key);
    });
    form->addRow(QStringLiteral("Водитель"), pair(TaxiNum, WithButtons(Driver, {pickDriver})));
    connect(TaxiNum, &QLineEdit::editingFinished, this, [this] { TaxiNumExit(); });
    connect(Driver, &QComboBox::currentIndexChanged, this, [this] { DriverChange(); });
    OrderKey = new QSpinBox(this);
    // 0 means no key was given, and Conditions then adds nothing for it.
    OrderKey->setRange(0, 2147483647);
    form->addRow(QStringLiteral("Ключ записи в БД:"), OrderKey);
    User = new QComboBox(this);
    PanelUser = WithButtons(User, {clear(User)});
    form->addRow(QStringLiteral("Сотрудник:"), PanelUser);
    CarType = new QComboBox(this);
    PanelCarType = WithButtons(CarType, {clear(CarType)});
    form->addRow(QStringLiteral("Тип транспортного средства:"), PanelCarType);
    GeoRegion = new QComboBox(this);
    PanelGeoRegion = WithButtons(GeoRegion, {clear(GeoRegion)});
    form->addRow(QStringLiteral("Район/город"), PanelGeoRegion);
    LpSrc = new QComboBox(this);
    form->addRow(QStringLiteral("Служба такси:"), WithButtons(LpSrc, {clear(LpSrc)}));
    LegalPerson = new QComboBox(this);
    form->addRow(QStringLiteral("Собственник ТС (контрагент), выполнившего заказ:"),
                 WithButtons(LegalPerson, {clear(LegalPerson)}));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Must run before the dialog is shown. The look-ups load under one Guard, so an error in one of
// them also skips those after it. The lists of users and regions are loaded only for users who may
// see these fields.
void TFormFind::FormShow() {
    const bool user = Session().CheckRight(QStringLiteral("FF_FieldUser"), QStringLiteral("Visible"));
    const bool carType = Session().CheckRight(QStringLiteral("FF_FieldCarType"), QStringLiteral("Visible"));
    const bool region = Session().CheckRight(QStringLiteral("FF_FieldGeoRegion"), QStringLiteral("Visible"));
    SetFieldVisible(PanelUser, user);
    SetFieldVisible(PanelCarType, carType);
    SetFieldVisible(PanelGeoRegion, region);
    DbLink().Guard(QStringLiteral("TFormFind.FormShow"), [&] {
        db::Connection& c = DbLink().conn();
        Fill(Driver,
             c.open(db::Call("P_DRIVERS")
                        .set("@R", proc::P_DRIVERS::Names)
                        .set("@UserUpdate", Session().user.CurrentUserUniKey)
                        .set("@UniKey", db::Value())),
             "UNIKEY", "FIO");
        Fill(LpSrc, c.open(db::Call("P_LPSrc").set("@R", proc::P_LPSrc::Choice)), "UniKey", "TaxiName");
        Fill(LegalPerson, c.open(db::Call("P_LegalPerson").set("@R", proc::P_LegalPerson::List)), "UniKey",
             "OrgName");
        if (Refs().refOpen("QZakazExitType"))
            Fill(ZakazExitType, Refs().ref("QZakazExitType"), "UniKey", "ZakazExitName");
        if (Refs().refOpen("ZAKAZ_TYPE"))
            Fill(CarType, Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE");
        if (user && Refs().refOpen("Users"))
            Fill(User, Refs().ref("Users"), "UniKey", "FIO");
        if (region)
            Fill(GeoRegion, c.open(db::Call("zone_up").set("@R", proc::zone_up::Regions)), "UniKey",
                 "NameGeoRegion");
    });
}

// Looks up the driver of the typed call sign when editing ends. Empty text, 0 and a number too
// large for int do not reach the database; like an unknown call sign or a failed call they leave
// driver at 0, which resets both fields.
void TFormFind::TaxiNumExit() {
    bool ok = false;
    const int n = TaxiNum->text().toInt(&ok);
    long long driver = 0;
    if (ok && n > 0)
        DbLink().Guard(QStringLiteral("TFormFind.TaxiNumExit"), [&] {
            db::Call c("P_DRIVERS");
            c.set("@R", proc::P_DRIVERS::OfTaxiNum).set("@TaxiNum", n).out("@UniKey");
            DbLink().conn().execute(c);
            driver = c.get("@UniKey").isNull() ? 0 : c.get("@UniKey").asInt();
        });
    // Changing the driver's row fires DriverChange at once. Without the flag it would query the
    // database again and write its own call sign over the number just typed.
    syncing_ = true;
    if (driver == 0) {
        TaxiNum->setText(QStringLiteral("0"));
        Driver->setCurrentIndex(0);
    } else {
        Choose(Driver, driver);
    }
    syncing_ = false;
}

// Shows the call sign of the driver chosen in the list. With the blank row, no row found or a
// failed call it shows 0. setText does not emit editingFinished, so this does not start
// TaxiNumExit.
void TFormFind::DriverChange() {
    if (syncing_)
        return;
    const long long key = KeyOf(Driver);
    QString taxi = QStringLiteral("0");
    if (key)
        DbLink().Guard(QStringLiteral("TFormFind.DriverChange"), [&] {
            db::Recordset rs = DbLink().conn().open(
                db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::Names).set("@UniKey", key));
            if (!rs.empty())
                taxi = QString::number(rs["TaxiNum"].asInt());
        });
    TaxiNum->setText(taxi);
}

// Builds the extra SQL conditions, each with a leading AND so that they can be joined: cashless
// payment and driver 15 give " AND isClearing=1 AND Driver=15". The text uses the aliases bbb and
// DRV, which the list query has to define. The legal person is matched through the car held at
// DateBegin, or at DateIn if that is NULL: with car A until 10 March and car B from 11 March, an
// order begun on 5 March is tested against car A.
QString TFormFind::Conditions() const {
    QString s;
    if (isClearing->checkedId() == 1)
        s += QStringLiteral(" AND isClearing=0");
    if (isClearing->checkedId() == 2)
        s += QStringLiteral(" AND isClearing=1");
    // Keys of 0 or below add nothing, so a blank look-up means no restriction. Only numbers are
    // inserted, so no quoting is needed.
    auto add = [&s](const QString& prefix, long long key, const QString& suffix = QString()) {
        if (key > 0)
            s += prefix + QString::number(key) + suffix;
    };
    add(QStringLiteral(" AND OtkazClienta="), KeyOf(ZakazExitType));
    add(QStringLiteral(" AND Driver="), KeyOf(Driver));
    add(QStringLiteral(" AND bbb.UniKey="), OrderKey->value());
    // This runs after the dialog has closed, when isVisible would be false for each field;
    // isHidden is true only for a panel that was itself hidden. The condition keeps orders with at
    // least one HISTORY row of the chosen user.
    if (!PanelUser->isHidden())
        add(QStringLiteral(
                " AND (SELECT Count(*) FROM HISTORY HHH WHERE HHH.BASEKEY=bbb.UNIKEY AND HHH.USERKEY="),
            KeyOf(User), QStringLiteral(")>0"));
    if (!PanelCarType->isHidden())
        add(QStringLiteral(" AND bbb.ZAKAZ_TYPE="), KeyOf(CarType));
    if (!PanelGeoRegion->isHidden())
        add(QStringLiteral(" AND bbb.GeoFrom="), KeyOf(GeoRegion));
    add(QStringLiteral(" AND bbb.LpSrc="), KeyOf(LpSrc));
    // The car the driver drove at the order's time belonged to the legal person.
    add(QStringLiteral(
            " AND EXISTS (SELECT 1 FROM Cars ccc WHERE ccc.UniKey IN (SELECT ttt.Car FROM TAXI_DR ttt "
            "WHERE ttt.DRIVER=DRV.UniKey AND ttt.DATEIN<=COALESCE(bbb.DateBegin,bbb.DateIn) "
            "AND (ttt.DATEOUT IS NULL OR ttt.DATEOUT>=COALESCE(bbb.DateBegin,bbb.DateIn))) "
            "AND ccc.LegalPerson="),
        KeyOf(LegalPerson), QStringLiteral(")"));
    return s;
}

// Only sets fields, so it must be called before the console is initialised. The streets and the
// phone are passed as values of their own and do not enter the SQL text of Conditions.
void TFormFind::FillConsole(TFormAdminView& console) const {
    console.viewType = 4;
    console.autoRefresh = false;
    console.date1 = Combine(Date1->date(), Time1->time());
    // An end date at the field's minimum means the present moment, and the end time is then
    // ignored. Otherwise date and time are joined to the second.
    console.date2 = Date2->date() == Date2->minimumDate() ? db::Now() : Combine(Date2->date(), Time2->time());
    console.streetFrom = STREETFROM->text().trimmed();
    console.streetTo = STREETTO->text().trimmed();
    console.clientTel = StripPhone(CLIENTTEL->text()).trimmed();
    console.extraConditions = Conditions();
}

}  // namespace dorvik::desktop
