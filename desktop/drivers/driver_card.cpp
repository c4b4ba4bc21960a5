/*
 * Builds the driver's card and the pieces it uses: a ban list, a deposit dialog, a call-sign
 * dialog and the card itself. One table of personal fields drives building, loading, comparing and
 * saving them, while the tabs load their lists for the same DriverKey. StartNew or LoadDriver sets
 * that key and must come before FormShow, which applies the rights and loads the tabs. FillSave
 * and ChangedFields hand the personal fields to the caller that saves them. Deposits, tariffs,
 * call signs, bans and subscribers are written straight from their tabs, so cancelling the card
 * does not undo them.
 */
#include "desktop/drivers/driver_card.h"
#include "database/procedures/codes/P_Cars.h"
#include "database/procedures/codes/P_Drivers_Actions.h"

#include "database/procedures/codes/P_BalanceSheet.h"
#include "database/procedures/codes/P_DRIVERS.h"
#include "desktop/cars/offers.h"
#include "desktop/drivers/offers.h"
#include "desktop/finance/cash/cash_lists.h"
#include "desktop/finance/cash/finance_lists.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_Piramide.h"
#include "database/procedures/codes/P_TAKSA.h"
#include "database/procedures/codes/P_TAXI_DR.h"
#include "database/procedures/codes/P_zalog.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/ratings.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/call_signs.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/language.h"
#include "desktop/core/data/rate_record.h"
#include "desktop/core/data/rates.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/data/taxpayer_number.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/phones/phone_list.h"
#include "desktop/tariffs/tariff_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// fromStdString reads the bytes as UTF-8, so text from the database layer has to arrive in that
// encoding for Cyrillic to survive.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// ---- the card's personal fields: one table, one binding ----

const db::DateTime kZeroDate = db::DateTime::FromCivil(1899, 12, 30);

// Captions are UTF-8 literals, hence fromUtf8; fromLatin1 would turn each Cyrillic letter into two
// wrong characters. Kinds that have no length of their own leave maxLength at 0.
CardField Field(const char* name, FieldKind kind, const char* caption, int maxLength = 0) {
    return {.name = name, .kind = kind, .caption = QString::fromUtf8(caption), .maxLength = maxLength};
}

CardField MaskField(const char* name, const char* caption, const char* mask) {
    CardField f = Field(name, FieldKind::Mask, caption);
    f.mask = QString::fromLatin1(mask);
    return f;
}

// A date the card stores as the empty date when blank.
CardField RequiredDay(const char* name, const char* caption) {
    // A blank date of this kind is bound as 30.12.1899 instead of null, and FieldChanged treats
    // the two as the same empty date. The licence expiry, v_date_end, is deliberately not built
    // this way: it stays a plain Day field, and Validate tests it for null.
    CardField f = Field(name, FieldKind::Day, caption);
    f.emptyValue = db::Value(kZeroDate);
    return f;
}

// In the order of the changed-fields list, then the fields it leaves out.
const std::vector<CardField>& PersonalFields() {
    // Built once, on the first call, and shared from then on. Each name does several jobs: it
    // finds the widget, names the column that fillFromRow reads and is bound by FillSave. A field
    // added here therefore needs both a column in the loaded row and a place in the saving call,
    // and the order of the entries is also the order on the form.
    static const std::vector<CardField> f = [] {
        CardField balance =
            Field("ControlBalance", FieldKind::Radio, "Баланс водителя не может уходить в минус -");
        balance.items = {QStringLiteral("не контролировать"), QStringLiteral("больше остатка залога"),
                         QStringLiteral("больше глубины кредита:")};
        CardField credit = Field("ControlBalanceSum", FieldKind::SpinMoney, "глубина кредита:");
        credit.min = 0;
        credit.max = 1e9;
        CardField region = Field("JLockGeoRegion", FieldKind::Lookup, "Район");
        region.zeroIsNone = true;
        return std::vector<CardField>{
            Field("FA", FieldKind::Text, "Фамилия", 32),
            Field("IM", FieldKind::Text, "Имя", 32),
            Field("OT", FieldKind::Text, "Отчество", 32),
            MaskField("INN", "ИНН", "000000000099;_"),
            MaskField("p_ser", "Серия паспорта", "00 00;_"),
            MaskField("p_num", "Номер паспорта", "000000;_"),
            Field("p_organ", FieldKind::Text, "Кем выдан", 128),
            RequiredDay("p_date", "Дата выдачи"),
            Field("COMMENT", FieldKind::Memo, "Дополнительная информация", 512),
            Field("p_place", FieldKind::Text, "Место прописки", 128),
            Field("p_birth", FieldKind::Text, "Место рождения", 128),
            Field("i_place", FieldKind::Text, "Место жительства", 128),
            Field("v_ser", FieldKind::Text, "Серия водительского удостоверения", 32),
            MaskField("v_num", "Номер водительского удостоверения", "000000;_"),
            RequiredDay("v_date", "Дата выдачи удостоверения"),
            Field("v_date_end", FieldKind::Day, "Действует до"),
            Field("JLogin", FieldKind::Text, "Имя входа", 32),
            Field("JPassword", FieldKind::Password, "Пароль", 32),
            Field("JEnterPrice", FieldKind::Check, "водитель сам вводит стоимость проезда"),
            balance,
            credit,
            region,
            Field("isJLockGeoRegion", FieldKind::Check, "водитель будет работать только в этом районе"),
            Field("v_state", FieldKind::Check, "уволен"),
            Field("ControlBalanceClearing", FieldKind::Check, "разрешить брать безналичные заказы в минусе"),
        };
    }();
    return f;
}

// The texts of the changed-fields list, by field.
const std::vector<std::pair<const char*, const char*>>& ChangedTexts() {
    // ChangedFields looks up every name here among the built fields and uses the result without a
    // null check, so a name must also stand in PersonalFields and in the loaded row. The password
    // entry reports only that it changed, never its value.
    static const std::vector<std::pair<const char*, const char*>> t{
        {"FA", "фамилия; "},
        {"IM", "имя; "},
        {"OT", "отчество; "},
        {"INN", "ИНН; "},
        {"p_ser", "серия паспорта; "},
        {"p_num", "номер паспорта; "},
        {"p_organ", "орган; "},
        {"p_date", "дата выдачи паспорта; "},
        {"COMMENT", "комментарий; "},
        {"p_place", "прописка; "},
        {"p_birth", "место рождения; "},
        {"i_place", "место жительства; "},
        {"v_ser", "серия водит. удостов.; "},
        {"v_num", "номер водит. удостов.; "},
        {"v_date", "дата выдачи водит. удостов.; "},
        {"v_date_end", "срок водит. удостов.; "},
        {"JLogin", "логин; "},
        {"JPassword", "пароль; "},
        {"JEnterPrice", "ручной ввод цены; "},
        {"ControlBalance", "контроль баланса; "},
        {"ControlBalanceSum", "сумма контроля баланса; "},
        {"JLockGeoRegion", "район работы; "},
        {"isJLockGeoRegion", "ограничение районы работы; "},
        {"v_state", "увольнение; "},
    };
    return t;
}

// Whether a field differs from its loaded value: texts exactly, the rest by value.
bool FieldChanged(FieldKind kind, const db::Value& now, const db::Value& loaded) {
    switch (kind) {
        case FieldKind::Day: {
            // Null and 30.12.1899 both count as empty. A passport date stored as the zero date and
            // shown blank is thus unchanged, while filling in a blank date or clearing a filled
            // one is a change.
            const bool loadedEmpty = loaded.isNull() || loaded.asDateTime() == kZeroDate;
            const bool nowEmpty = now.isNull() || now.asDateTime() == kZeroDate;
            if (loadedEmpty || nowEmpty)
                return loadedEmpty != nowEmpty;
            // Dividing the seconds by 86400 drops the time of day, since the card edits days only.
            // For instance 172800 and 208800 both give 2 and are equal, while 259200 gives 3 and
            // is a change.
            return now.asDateTime().secs / 86400 != loaded.asDateTime().secs / 86400;
        }
        case FieldKind::Check:
            // The loaded value may be any number, and whatever is not 0 counts as ticked. A stored
            // 2 with the box ticked is no change; a stored 2 with the box cleared is one.
            return now.asBool() != (loaded.asInt() != 0);
        case FieldKind::Radio:
        case FieldKind::Lookup:
            return now.asInt() != loaded.asInt();
        case FieldKind::SpinMoney:
            // Money is compared as currency, not as floating point, so a sum that was not touched
            // does not look changed because of binary rounding.
            return now.asCurrency() != loaded.asCurrency();
        default:
            return now.asText() != loaded.asText();
    }
}

GridColumn Col(const char* field, const char* title, int width = 100) {
    return GridColumn(field, QString::fromUtf8(title), width);
}

// A list on a tab of the card: its procedure and list code, the driver as a parameter.
ListFrame* TabList(QWidget* tab, const char* logName, std::string procedure, int code,
                   const char* driverParam, std::vector<GridColumn> columns, const long long* driver) {
    // The layout on the tab makes the list fill the page, so a tab passed in must not have a
    // layout already. Columns go into the model before applyWidths, which then has widths to apply
    // to the grid.
    auto* f = new ListFrame(tab);
    f->logName = QString::fromLatin1(logName);
    f->procedure = std::move(procedure);
    f->listCode = code;
    f->model->setColumns(std::move(columns));
    f->model->applyWidths(f->MainGrid);
    const std::string param = driverParam;
    // The lambda keeps the pointer and reads the driver at the moment a call is prepared. The
    // lists are built in the card's constructor, before StartNew or LoadDriver sets the key;
    // copying the value here would fix it at whatever it was then. The pointed-to key must live as
    // long as the list, which holds for a member of the card that owns it.
    f->filterParams = [driver, param](db::Call& c) { c.set(param, db::Value(*driver)); };
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(f);
    return f;
}

}  // namespace

// ---- bans ----

TFrameDriversBan::TFrameDriversBan(QWidget* parent) : ListFrame(parent) {
    // The DB alias in the default order and in InitFrame's condition belongs to the query behind
    // the Bans code, so the three have to change together. The descending order puts the latest
    // ban first.
    setObjectName(QStringLiteral("FrameDriversBan"));
    logName = QStringLiteral("TFrameDriversBan");
    procedure = "P_Drivers_Actions";
    listCode = proc::P_Drivers_Actions::Bans;
    defaultOrder = QStringLiteral(" ORDER BY DB.DateBegin DESC");
    std::vector<GridColumn> cols{Col("DateBegin", "Дата бана", 130), Col("DateEnd", "Дата разрешения", 130),
                                 Col("Reason", "Причина", 240), Col("FIOBegin", "Забанил", 160),
                                 Col("FIOEnd", "Разрешил", 160)};
    cols[1].color = ColorFromNumber(8978383);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    // The toolbar shows BanEnd, BanBegin, Refresh in this order.
    QAction* refresh = action(QStringLiteral("Refresh"));
    // removeAction only takes the action off the toolbar and does not delete it, so the same
    // object can go back at the end once the two ban actions are in place.
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("BanEnd"), QStringLiteral("Разрешить работу"), QStringLiteral("D_BanEnd"), true,
              [this] { BanEnd(); })
        ->setToolTip(QStringLiteral("Убрать бан водителю"));
    addAction(QStringLiteral("BanBegin"), QStringLiteral("Создать бан"), QStringLiteral("D_BanBegin"), true,
              [this] { BanBegin(); })
        ->setToolTip(QStringLiteral("Создать бан водителю от текущего момента"));
    toolBar->addAction(refresh);
    refresh->setToolTip(QStringLiteral("Обновить информацию с сервера"));
}

void TFrameDriversBan::InitFrame() {
    applyRights();
    // DriverKey must be set before this call, because its value is written into the condition text
    // here. Changing the key later has no effect on the list until InitFrame runs again.
    fixedConditions = QStringLiteral(" AND DB.Driver=") + QString::number(DriverKey);
    Refresh();
}

void TFrameDriversBan::BanBegin() {
    TFormSelectPlainText d(this);
    d.setWindowTitle(QStringLiteral("Введите причину бана"));
    d.SetOptions(false, false, true);
    d.Memo->setObjectName(QStringLiteral("Reason"));
    // At most 128 characters can be typed.
    connect(d.Memo, &QPlainTextEdit::textChanged, &d, [&d] {
        // setPlainText emits textChanged again, so this handler calls itself once more. The text
        // is then exactly 128 long, the test fails and the recursion ends. The cursor is moved to
        // the end because setPlainText puts it back at the start, and further typing would
        // otherwise land before the text.
        if (d.Memo->toPlainText().size() > 128) {
            d.Memo->setPlainText(d.Memo->toPlainText().left(128));
            d.Memo->moveCursor(QTextCursor::End);
        }
    });
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("P_Drivers_Actions");
    // The reason is cut to 128 once more on its way into the call, so the limit holds even without
    // the handler above. No start date is sent from here; the action's tooltip describes the ban
    // as starting at the current moment.
    c.set("@R", proc::P_Drivers_Actions::BanBegin)
        .set("@Reason", d.Memo->toPlainText().left(128).toStdString())
        .set("@Driver", DriverKey);
    c.set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
    write(c, true, false);
    setChanged();
}

void TFrameDriversBan::BanEnd() {
    // An empty list means there is no ban to lift, so nothing is asked or sent.
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите снять бан?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_Drivers_Actions");
    // The call names the driver and not a row, so which ban is selected in the grid plays no part
    // in what is lifted.
    c.set("@R", proc::P_Drivers_Actions::BanEnd)
        .set("@Driver", DriverKey)
        .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
    write(c, true, false);
    setChanged();
}

// ---- deposit dialog ----

TFormAddZalog::TFormAddZalog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Залог"));
    auto* form = new QFormLayout(this);
    DATEOF = BlankableDateEdit(this);
    SUMMA = new QDoubleSpinBox(this);
    SUMMA->setObjectName(QStringLiteral("SUMMA"));
    // Negative sums are allowed, so one dialog can record money put in and money taken out. Zero
    // is the one value that done refuses, as it stands for a sum not entered.
    SUMMA->setRange(-1e9, 1e9);
    SUMMA->setDecimals(2);
    TYPEOF = new QComboBox(this);
    TYPEOF->setObjectName(QStringLiteral("TYPEOF"));
    // Keys are stored as qlonglong, the type used by the findData searches here and in UpZalog. If
    // the list fails to load, the box stays empty with index -1 and done will not accept the
    // dialog.
    DbLink().Guard(QStringLiteral("TFormAddZalog.Types"), [this] {
        db::Recordset t = DbLink().conn().open(db::Call("P_zalog").set("@R", proc::P_zalog::Types));
        for (t.first(); !t.eof(); t.next())
            TYPEOF->addItem(Q(t["NameZalog"].asText()), QVariant::fromValue<qlonglong>(t["UniKey"].asInt()));
    });
    Creator = new QLabel(this);
    Changer = new QLabel(this);
    Created = new QLabel(this);
    Changed = new QLabel(this);
    form->addRow(QStringLiteral("Дата"), DATEOF);
    form->addRow(QStringLiteral("Сумма"), SUMMA);
    // "...": the deposit types list read-only in a window of its own.
    auto* pick = new QPushButton(QStringLiteral("..."), this);
    // The window is a local object, so the chosen key has to be read before this handler ends.
    // Cancelling, or accepting an empty list, leaves the current type as it was.
    connect(pick, &QPushButton::clicked, this, [this] {
        QDialog w(this);
        w.setWindowTitle(QStringLiteral("Выберите тип залога из списка"));
        auto* v = new QVBoxLayout(&w);
        auto* types = new TFrameZalogType(&w);
        v->addWidget(types);
        v->addWidget(OkCancelButtons(&w));
        types->InitFrame(0, true);
        if (UiService().exec(w) != QDialog::Accepted || types->model->recordset().empty())
            return;
        // findData gives -1 for a key that the box does not hold; max raises it to 0, which
        // selects the first type instead of leaving the box blank.
        TYPEOF->setCurrentIndex(
            std::max(0, TYPEOF->findData(QVariant::fromValue<qlonglong>(types->currentKey()))));
    });
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(TYPEOF, 1);
    typeRow->addWidget(pick);
    form->addRow(QStringLiteral("Тип залога"), typeRow);
    form->addRow(QStringLiteral("Создал"), Creator);
    form->addRow(QStringLiteral("Изменил"), Changer);
    form->addRow(QStringLiteral("Создано"), Created);
    form->addRow(QStringLiteral("Изменено"), Changed);
    form->addRow(OkCancelButtons(this));
}

void TFormAddZalog::done(int r) {
    // The check runs only on OK, so Cancel closes the dialog whatever it holds. The messages are
    // gathered and shown together, and returning without calling QDialog::done keeps the dialog
    // open with its input. Callers can therefore rely on a sum other than zero, a date and a type
    // after Accepted.
    if (r == QDialog::Accepted) {
        QString text;
        if (SUMMA->value() == 0)
            text += QStringLiteral("Не введена сумма! ");
        if (DateOf(DATEOF).isNull())
            text += QStringLiteral("Не введена дата! ");
        if (TYPEOF->currentIndex() < 0)
            text += QStringLiteral("Не введен тип залога! ");
        if (!text.isEmpty()) {
            UiService().message(this, QStringLiteral("Ошибка"), text, Ui::Error, Ui::Ok);
            return;
        }
    }
    QDialog::done(r);
}

// ---- call-sign dialog ----

TFormAddTaxiDR::TFormAddTaxiDR(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Период действия позывного"));
    auto* form = new QFormLayout(this);
    TAXINUM = new QSpinBox(this);
    // Zero is within the range so that the box can stand for "not entered"; canAccept refuses it.
    TAXINUM->setRange(0, 999999);
    DATEIN = BlankableDateEdit(this);
    TIMEIN = new QTimeEdit(this);
    DATEOUT = BlankableDateEdit(this);
    // The end time is preset to the last minute of the day, so choosing only an end date makes the
    // call sign valid through that day. With the default of midnight the period would stop as that
    // day begins.
    TIMEOUT = new QTimeEdit(QTime(23, 59), this);
    form->addRow(QStringLiteral("Позывной"), TAXINUM);
    auto pair = [this](QWidget* a, QWidget* b) {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a);
        h->addWidget(b);
        return w;
    };
    form->addRow(QStringLiteral("Действует с"), pair(DATEIN, TIMEIN));
    form->addRow(QStringLiteral("Действует по"), pair(DATEOUT, TIMEOUT));
    form->addRow(new QLabel(
        QStringLiteral("Если позывной еще действует, можете оставить дату окончания\r\nпустой"), this));
    auto* now = new QPushButton(QStringLiteral("Сейчас"), this);
    now->setToolTip(QStringLiteral("Установить время и дату окончания поездки в текущие значения."));
    // Both parts are set together; a date alone would keep the time already in the box, 23:59
    // unless it was changed.
    connect(now, &QPushButton::clicked, this, [this] {
        DATEOUT->setDate(TodayDate());
        TIMEOUT->setTime(NowTime());
    });
    form->addRow(now);
    CarDescr = new QLabel(this);
    CarType = new QLabel(this);
    CarTaxi = new QLabel(this);
    CarState = new QLabel(this);
    form->addRow(QStringLiteral("Транспортное средство"), CarDescr);
    form->addRow(QStringLiteral("Тип"), CarType);
    form->addRow(QStringLiteral("Позывной (по умолчанию):"), CarTaxi);
    form->addRow(QStringLiteral("Состояние"), CarState);
    auto* pick = new QPushButton(QStringLiteral("Выбрать"), this);
    auto* clear = new QPushButton(QStringLiteral("Убрать"), this);
    CreateCar = new QPushButton(QStringLiteral("Создать"), this);
    auto* busy = new QPushButton(QStringLiteral("Занятые"), this);
    busy->setToolTip(QStringLiteral("Быстро просмотреть список занятых позывных."));
    // CarKey is an invalid QVariant when no car is chosen, and that becomes a null value for the
    // picker. A null answer means nothing was picked, so the present car stays. The Create button
    // follows the same path with 1 as the last argument.
    connect(pick, &QPushButton::clicked, this, [this] {
        const db::Value car = PickCar(CarKey.isValid() ? db::Value(CarKey.toLongLong()) : db::Value(), 0);
        if (!car.isNull())
            SetCar(QVariant::fromValue<qlonglong>(car.asInt()));
    });
    connect(CreateCar, &QPushButton::clicked, this, [this] {
        const db::Value car = PickCar(CarKey.isValid() ? db::Value(CarKey.toLongLong()) : db::Value(), 1);
        if (!car.isNull())
            SetCar(QVariant::fromValue<qlonglong>(car.asInt()));
    });
    // An invalid key makes SetCar skip its query and show an empty recordset, which clears the
    // four car labels. The call sign already entered is left alone.
    connect(clear, &QPushButton::clicked, this, [this] { SetCar(QVariant()); });
    connect(busy, &QPushButton::clicked, this, [this] {
        TFormDriversState s(this);
        UiService().exec(s);
    });
    auto* buttons = new QWidget(this);
    auto* h = new QHBoxLayout(buttons);
    for (QPushButton* b : {pick, clear, CreateCar, busy}) h->addWidget(b);
    form->addRow(buttons);
    form->addRow(OkCancelButtons(this));
}

void TFormAddTaxiDR::showCar(const db::Recordset& car) {
    // An empty recordset is the normal way to show "no car": the labels are cleared so that
    // nothing of the previous car remains beside a missing key.
    if (car.empty()) {
        for (QLabel* l : {CarDescr, CarType, CarTaxi, CarState}) l->clear();
        return;
    }
    CarDescr->setText(Q(car["GOV_NUMBER"].asText()));
    CarType->setText(Q(car["ZAKAZ_TYPE"].asText()));
    CarTaxi->setText(Q(car["TaxiNum"].asText()));
    CarState->setText(car["IsJunk"].asBool() ? QStringLiteral("Списана или не работает.")
                                             : QStringLiteral("Работает."));
}

// The driver's current car is the car of his row.
void TFormAddTaxiDR::LoadDriverCar(long long driver) {
    // The key is reset first, so a driver without a car, or a failed query, ends with no car and
    // not with one left from before. It is set again only after a row has been found.
    CarKey = QVariant();
    db::Recordset car;
    DbLink().Guard(QStringLiteral("TFormAddTaxiDR.LoadDriverCar"), [&] {
        car =
            DbLink().conn().open(db::Call("P_Cars").set("@R", proc::P_Cars::OfDriver).set("@UniKey", driver));
    });
    showCar(car);
    if (car.empty())
        return;
    // The call sign last used with the car comes first, the car's own after it.
    const long long last = car["Taxi"].asInt();
    // For example, with 105 last used and 27 as the car's own number, the box gets 105; with 0 and
    // 27 it gets 27. When both are 0 the box is not touched, and the user has to enter a number
    // before canAccept lets the dialog through.
    if (last != 0 || car["TaxiNum"].asInt() != 0)
        TAXINUM->setValue(static_cast<int>(last != 0 ? last : car["TaxiNum"].asInt()));
    CarKey = QVariant::fromValue<qlonglong>(car["UniKey"].asInt());
}

void TFormAddTaxiDR::SetCar(const QVariant& car) {
    // Setting a car also overwrites the call sign when the car has one of its own. A caller that
    // wants another number shown must set TAXINUM after this call, as UpTaxiNum does.
    CarKey = car;
    db::Recordset rs;
    if (car.isValid())
        DbLink().Guard(QStringLiteral("TFormAddTaxiDR.SetCar"), [&] {
            // The condition is joined into the query text as a string, which is limited to digits
            // and a sign because the key is converted to a number first.
            rs = DbLink().conn().open(
                db::Call("P_Cars")
                    .set("@R", proc::P_Cars::List)
                    .set("@SelectOrder", " AND CC.UniKey=" + std::to_string(car.toLongLong())));
        });
    showCar(rs);
    if (!rs.empty() && rs["TaxiNum"].asInt() != 0)
        TAXINUM->setValue(rs["TaxiNum"].asInt32());
}

db::Value TFormAddTaxiDR::start() const {
    return DateTimeOf(DATEIN, TIMEIN);
}
db::Value TFormAddTaxiDR::end() const {
    return DateTimeOf(DATEOUT, TIMEOUT);
}

bool TFormAddTaxiDR::canAccept() {
    QString msg;
    if (TAXINUM->value() == 0)
        msg += QStringLiteral("Не введен позывной ! ");
    if (start().isNull())
        msg += QStringLiteral("Не введена дата Начала! ");
    // An end equal to the start is refused as well: 10:00 to 10:00 on one day fails, 10:00 to
    // 10:01 passes. A null end skips this test, since it marks a call sign that is still in use. A
    // null start is reported above and must not reach asDateTime here.
    if (!end().isNull() && !start().isNull() && end().asDateTime() <= start().asDateTime())
        msg += QStringLiteral("Дата начала больше даты окончания действия позывного! ");
    if (msg.isEmpty())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"), msg, Ui::Error, Ui::Ok);
    return false;
}

// ---- the card ----

TFormDriverCard::TFormDriverCard(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Карточка водителя"));
    resize(1100, 680);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* history = new QPushButton(QStringLiteral("История изменений карточки водителя"), this);
    auto* actions = new QPushButton(QStringLiteral("Оперативка"), this);
    auto* photos = new QPushButton(QStringLiteral("Фото от водителя"), this);
    photos->setObjectName(QStringLiteral("DriverPhotos"));
    // The three buttons read DriverKey when clicked and not when connected, because the
    // constructor runs before the key is known.
    connect(photos, &QPushButton::clicked, this,
            [this] { ShowDriverPhotos(static_cast<std::int32_t>(DriverKey), 0); });
    connect(history, &QPushButton::clicked, this,
            [this] { ShowDriverCardLog(static_cast<std::int32_t>(DriverKey)); });
    connect(actions, &QPushButton::clicked, this,
            [this] { ShowDriverActions(static_cast<std::int32_t>(DriverKey)); });
    const QString currency = Q(Server().NationalCurrencyStr);
    LabelBalance = new QLabel(this);
    LabelBalance->setObjectName(QStringLiteral("LabelBalance"));
    LabelZalog = new QLabel(this);
    LabelZalog->setObjectName(QStringLiteral("LabelZalog"));
    top->addWidget(new QLabel(QStringLiteral("Текущий баланс (") + currency + QStringLiteral("):"), this));
    top->addWidget(LabelBalance);
    top->addWidget(new QLabel(QStringLiteral("Остаток залога (") + currency + QStringLiteral("):"), this));
    top->addWidget(LabelZalog);
    top->addStretch();
    top->addWidget(history);
    top->addWidget(actions);
    top->addWidget(photos);
    outer->addLayout(top);

    auto* body = new QHBoxLayout;
    auto* personal = new QWidget(this);
    auto* grid = new QFormLayout(personal);
    // The fields are built one by one, not as a whole table, so that the password confirmation can
    // be placed directly under the password. JPassword2 is not in PersonalFields, so FillSave does
    // not send it; it serves the comparison in Validate.
    for (const CardField& f : PersonalFields()) {
        fields.build(personal, grid, {f});
        if (f.kind == FieldKind::Password)
            fields.build(personal, grid,
                         {Field("JPassword2", FieldKind::Password, "Подтверждение пароля", 32)});
    }
    fields.setLookup("JLockGeoRegion", Refs().ref("GeoRegions"), "UniKey", "NameGeoRegion");
    // This is the default for a new driver. For an existing one fillFromRow replaces it with the
    // stored value.
    static_cast<QCheckBox*>(field("ControlBalanceClearing"))->setChecked(true);
    // The region list is open only while the region lock is ticked.
    auto* lock = static_cast<QCheckBox*>(field("isJLockGeoRegion"));
    // toggled fires only when the state changes, so the closed state for an unticked box has to be
    // set by hand. Later, when fillFromRow ticks the box for a locked driver, the signal opens the
    // region list.
    field("JLockGeoRegion")->setEnabled(false);
    connect(lock, &QCheckBox::toggled, field("JLockGeoRegion"), &QWidget::setEnabled);
    DateCreate = new QLabel(personal);
    DateUpdate = new QLabel(personal);
    GovNumber = new QLabel(personal);
    grid->addRow(QStringLiteral("Дата создания:"), DateCreate);
    grid->addRow(QStringLiteral("Последнее изменение:"), DateUpdate);
    grid->addRow(QStringLiteral("Описание транспортного средства:"), GovNumber);
    PhotoBox = new QLabel(personal);
    PhotoBox->setFixedSize(120, 150);
    PhotoBox->setFrameShape(QFrame::Box);
    PhotoBox->setScaledContents(true);
    auto* load = new QPushButton(QStringLiteral("Загрузить"), personal);
    auto* clearPhoto = new QPushButton(QStringLiteral("Очистить"), personal);
    connect(load, &QPushButton::clicked, this, [this] {
        const QString file =
            ChooseOpenFile(this, QStringLiteral("Загрузка фотографии"), QString(),
                           QStringLiteral("Файлы с фото (*.bmp *.jpg *.png);;Все файлы (*.*)"));
        if (file.isEmpty())
            return;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = f.readAll();
        // The bytes are decoded before anything is kept, so a file that is not a picture leaves
        // both the stored photo and the one on screen as they were. What is kept is the file's own
        // content, not the decoded pixmap, so saving does not encode the picture again.
        QPixmap px;
        if (!px.loadFromData(bytes)) {
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Неверный формат фотографии!"),
                                Ui::Error, Ui::Ok);
            return;
        }
        photo = bytes;
        PhotoBox->setPixmap(px);
    });
    connect(clearPhoto, &QPushButton::clicked, this, [this] {
        // Emptying the bytes is what removes the photo on saving, as FillSave sends null for an
        // empty array; clearing the label alone would change only the screen.
        photo.clear();
        PhotoBox->clear();
    });
    grid->addRow(PhotoBox);
    grid->addRow(load, clearPhoto);
    // The personal fields scroll on small screens.
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(personal);
    scroll->setWidgetResizable(true);
    // Only the height scrolls: the fields keep their whole width beside the tabs.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical scroll bar and both frame edges take room from the fields, so they are added to
    // the width. With fields 420 wide, a bar of 17 and a frame of 1 the minimum is 420 + 17 + 2 =
    // 439. Since horizontal scrolling is off, anything less would cut the fields with no way to
    // reach them.
    scroll->setMinimumWidth(personal->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth());
    body->addWidget(scroll, 2);

    Pages = new QTabWidget(this);
    auto tab = [this](const char* title) {
        auto* w = new QWidget(Pages);
        Pages->addTab(w, QString::fromUtf8(title));
        return w;
    };
    TabFinance = tab("Финансы");
    // FormShow gets this inner tab widget back through findChild on TabFinance, not from a member.
    // A second QTabWidget placed beside it could be found in its place.
    auto* fin = new QTabWidget(TabFinance);
    auto* finLayout = new QVBoxLayout(TabFinance);
    finLayout->setContentsMargins(0, 0, 0, 0);
    finLayout->addWidget(fin);
    auto subTab = [fin](const char* title) {
        auto* w = new QWidget(fin);
        fin->addTab(w, QString::fromUtf8(title));
        return w;
    };
    TabZalog = subTab("Залог");
    Zalog = TabList(TabZalog, "TFrameZalog", "P_zalog", proc::P_zalog::Entries, "@DRIVER",
                    {Col("DATEOF", "Дата", 90), Col("SUMMA", "Сумма", 80), Col("NameZalog", "Операция", 140),
                     Col("DateCreate", "Создано", 120), Col("DateUpdate", "Изменено", 120),
                     Col("CreateFIO", "Создал", 140), Col("UpdateFIO", "Изменил", 140)},
                    &DriverKey);
    Zalog->addAction(QStringLiteral("NewZalog"), QStringLiteral("Новый"), QStringLiteral("D_NewZalog"), true,
                     [this] { NewZalog(); });
    Zalog->addAction(QStringLiteral("UpZalog"), QStringLiteral("Изменить"), QStringLiteral("D_UpZalog"), true,
                     [this] { UpZalog(); });
    Zalog->addAction(QStringLiteral("DelZalog"), QStringLiteral("Удалить"), QStringLiteral("D_DelZalog"),
                     true, [this] { DelZalog(); });
    // A double click goes through the action and so respects its enabled state: where rights or
    // read-only mode disable the change button, it does nothing.
    connect(Zalog->MainGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (QAction* a = Zalog->action(QStringLiteral("UpZalog")); a && a->isEnabled())
            a->trigger();
    });
    TabTaksa = subTab("Тарифы");
    Taksa =
        TabList(TabTaksa, "TFrameTaksa", "P_TAKSA", proc::P_TAKSA::DriverTariffs, "@DRIVER",
                {Col("TaksaName", "Тип тарифа водителя", 160), Col("RateName", "Тариф для клиентов*", 160),
                 Col("taxi_percent", "Процент", 70), Col("taxi_taksa", "Такса", 70),
                 Col("DATEIN", "Дата начала", 120), Col("DATEOUT", "Дата окончания", 120)},
                &DriverKey);
    {
        // Taken off and added back last, so that the toolbar shows New, Change, Refresh. The
        // pointer is tested because the lookup is by name, and both steps are skipped if there is
        // no such action.
        QAction* refresh = Taksa->action(QStringLiteral("Refresh"));
        if (refresh)
            Taksa->toolBar->removeAction(refresh);
        Taksa
            ->addAction(QStringLiteral("NewTaksa"), QStringLiteral("Новый"), QStringLiteral("D_NewTaksa"),
                        true, [this] { NewTaksa(); })
            ->setToolTip(QStringLiteral("Создать новый тариф для водителя."));
        Taksa
            ->addAction(QStringLiteral("UpTaksa"), QStringLiteral("Изменить"), QStringLiteral("D_UpTaksa"),
                        true, [this] { UpTaksa(); })
            ->setToolTip(QStringLiteral("Изменить тариф для водителя."));
        if (refresh) {
            Taksa->toolBar->addAction(refresh);
            refresh->setToolTip(QStringLiteral("Обновить данные с сервера"));
        }
        // A double click changes the tariff whatever the action's state.
        connect(Taksa->MainGrid, &QAbstractItemView::doubleClicked, this, [this] { UpTaksa(); });
    }
    TabCashIn = subTab("Платежи");
    CashIn = new TFrameCashIn(TabCashIn);
    (new QVBoxLayout(TabCashIn))->addWidget(CashIn);
    TabBalance = subTab("Баланс");
    Balance = TabList(TabBalance, "TFrameBalanceSheet", "P_BalanceSheet", proc::P_BalanceSheet::DriverMonths,
                      "@UniKey",
                      {Col("DateBegin", "Начало периода", 110), Col("DateEnd", "Конец периода", 110),
                       Col("SumBegin", "На начало периода", 120), Col("SumEnd", "На конец периода", 120)},
                      &DriverKey);
    // StartNew finds this action by its name to disable it, so the name must stay the same in both
    // places.
    Balance->addAction(QStringLiteral("FullReCalc"), QStringLiteral("Пересчитать"), QString(), true,
                       [this] { FullRecalc(); });
    TabPiramide = subTab("Подписчики (пирамида)");
    Piramide =
        TabList(TabPiramide, "TFramePiramideDriver", "P_Piramide", proc::P_Piramide::Subscribers, "@DRIVER",
                {Col("v_state", "-", 16), Col("DateCreate", "Дата добавления", 120),
                 Col("TaxiNum", "Позывной", 70), Col("FIO", "ФИО подписчика", 240)},
                &DriverKey);
    {
        // TabList takes plain columns, so the state picture is added afterwards on a copy. The
        // copy has to be set on the model again, and the widths applied again, for the change to
        // show.
        std::vector<GridColumn> cols = Piramide->model->columns();
        cols[0].picture = DriverStatePicture;
        Piramide->model->setColumns(cols);
        Piramide->model->applyWidths(Piramide->MainGrid);
    }
    Piramide
        ->addAction(QStringLiteral("AddSubscriber"), QStringLiteral("Добавить"), QString(), true,
                    [this] { AddSubscriber(); })
        ->setToolTip(QStringLiteral("Добавить подписчика"));
    Piramide
        ->addAction(QStringLiteral("DelSubscriber"), QStringLiteral("Удалить"), QString(), true,
                    [this] { DelSubscriber(); })
        ->setToolTip(QStringLiteral("Удалить подписчика"));

    TabTaxi = tab("Позывные и ТС");
    // Two pages: the call-sign periods and the cars the driver may use.
    TaxiPages = new QTabWidget(TabTaxi);
    (new QVBoxLayout(TabTaxi))->addWidget(TaxiPages);
    auto* taxiNums = new QWidget(TaxiPages);
    TaxiPages->addTab(taxiNums, QStringLiteral("Позывные"));
    TabCars = new QWidget(TaxiPages);
    TaxiPages->addTab(TabCars, QStringLiteral("Используемые ТС"));
    Cars = new TFrameCars(TabCars);
    (new QVBoxLayout(TabCars))->addWidget(Cars);
    Taxi = TabList(taxiNums, "TFrameTaxiDR", "P_TAXI_DR", proc::P_TAXI_DR::DriverPeriods, "@DRIVER",
                   {Col("TAXI", "Позывной", 70), Col("DATEIN", "Дата начала", 130),
                    Col("DATEOUT", "Дата окончания", 130), Col("GOV_NUMBER", "Описание ТС", 200),
                    Col("ZAKAZ_TYPE", "Тип ТС", 120)},
                   &DriverKey);
    Taxi->addAction(QStringLiteral("NewTaxiNum"), QStringLiteral("Новый"), QString(), true,
                    [this] { NewTaxiNum(); });
    Taxi->addAction(QStringLiteral("UpTaxiNum"), QStringLiteral("Изменить"), QStringLiteral("D_NewTaxiNum"),
                    true, [this] { UpTaxiNum(); });
    Taxi->addAction(QStringLiteral("CloseTaxiNum"), QStringLiteral("Закрыть позывной"), QString(), true,
                    [this] { CloseTaxiNum(); });
    // A double click changes the period whatever the action's state.
    connect(Taxi->MainGrid, &QAbstractItemView::doubleClicked, this, [this] {
        // The flag is read at each click, not when the card is built, because FormShow may still
        // turn the card read-only after this connection is made.
        if (!isReadOnly)
            UpTaxiNum();
    });
    TabPhones = tab("Телефоны");
    Phones = new TFramePhoneList(TabPhones);
    (new QVBoxLayout(TabPhones))->addWidget(Phones);
    TabBan = tab("Баны");
    Bans = new TFrameDriversBan(TabBan);
    (new QVBoxLayout(TabBan))->addWidget(Bans);
    TabRating = tab("Рейтинг");
    Rating = new TFrameDriverRatingSimple(TabRating);
    (new QVBoxLayout(TabRating))->addWidget(Rating);
    TabOther = tab("Прочее");
    {
        auto* f = new QFormLayout(TabOther);
        auto* promo = new QSpinBox(TabOther);
        promo->setReadOnly(true);
        f->addRow(QStringLiteral("Промо код:"), promo);
    }
    body->addWidget(Pages, 3);
    outer->addLayout(body, 1);
    outer->addWidget(OkCancelButtons(this));
}

void TFormDriverCard::StartNew(long long key) {
    // With no row loaded, ChangedFields returns an empty text, since there is nothing to compare
    // with. The key is supplied by the caller, so the tabs and FillSave already have one to work
    // with before the driver is saved for the first time.
    isNew = true;
    DriverKey = key;
    rowLoaded_ = false;
    static_cast<QLineEdit*>(field("FA"))->clear();
    const QString today = TodayDate().toString(QStringLiteral("dd.MM.yyyy"));
    DateCreate->setText(today);
    DateUpdate->setText(today);
    // Only the full recalculation is switched off for a new driver, and nothing here switches it
    // back on; LoadDriver leaves the action as it finds it.
    Balance->action(QStringLiteral("FullReCalc"))->setEnabled(false);
}

bool TFormDriverCard::LoadDriver(long long key, const db::Value& deposit) {
    DriverKey = key;
    bool ok = DbLink().Guard(QStringLiteral("TFormDriverCard.LoadDriver"), [&] {
        row_ =
            DbLink().conn().open(db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::One).set("@UniKey", key));
    });
    // A failed query and a key with no row are treated alike: the method returns false and the
    // fields are not filled. The key has already been set by then, so a caller that gets false
    // should not go on to FormShow as if a driver were loaded.
    if (!ok || row_.empty())
        return false;
    rowLoaded_ = true;
    fillFromRow();
    // The deposit figure is passed in by the caller, while the balance comes from the row. After
    // the first QuickBalance both labels are filled from one answer of the server.
    LabelZalog->setText(MoneyText(deposit));
    return true;
}

void TFormDriverCard::fillFromRow() {
    for (const CardField& f : PersonalFields()) fields.setValue(f.name, row_[f.name]);
    // The confirmation starts equal to the stored password; otherwise Validate would refuse to
    // save a card whose password nobody touched.
    fields.setValue("JPassword2", row_["JPassword"]);
    LabelBalance->setText(MoneyText(row_["DriverSUMDolg"]));
    DateCreate->setText(OfficeDate(row_["DateCreate"]));
    DateUpdate->setText(OfficeDate(row_["DateUpdate"]));
    GovNumber->setText(Q(row_["GOV_NUMBER"].asText()));
    // Keeps the state as it was on loading, apart from the check box, which the user may change
    // before saving.
    loadedState = row_["v_state"].asInt32();
    photo.clear();
    PhotoBox->clear();
    const db::Value& p = row_["Photo"];
    if (!p.isNull() && !p.asBlob().bytes.empty()) {
        const QByteArray bytes = QByteArray::fromStdString(p.asBlob().bytes);
        QPixmap px;
        // The bytes are kept only when they decode, so photo and PhotoBox agree. The old picture
        // was cleared above, so a driver without a photo does not show the previous one's.
        if (px.loadFromData(bytes)) {
            photo = bytes;
            PhotoBox->setPixmap(px);
        } else {
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Неверный формат фотографии!"),
                                Ui::Error, Ui::Ok);
        }
    }
}

void TFormDriverCard::FormShow() {
    // The log covers one showing of the card. Tabs governed by rights are hidden first and shown
    // again below, so a right that is missing leaves its tab hidden with no further code.
    ActionsLog.clear();
    for (QWidget* t : {TabTaxi, TabPhones, TabBan, TabFinance, TabRating})
        Pages->setTabVisible(Pages->indexOf(t), false);
    auto* fin = TabFinance->findChild<QTabWidget*>();
    for (QWidget* t : {TabTaksa, TabBalance}) fin->setTabVisible(fin->indexOf(t), false);
    auto right = [](const char* key, const char* value) {
        return Session().CheckRight(QString::fromLatin1(key), QString::fromLatin1(value));
    };
    Taxi->action(QStringLiteral("UpTaxiNum"))->setEnabled(right("D_NewTaxiNum", "Enabled"));
    if (right("D_PageTaxi", "Visible")) {
        Pages->setTabVisible(Pages->indexOf(TabTaxi), true);
        Taxi->Refresh();
    }
    // The right is tested here beside the flag because isReadOnly takes it in only further down.
    // The flag must be set before applyRights for the actions to follow it.
    Taksa->readOnly = isReadOnly || right("DriverCard", "ReadOnly");
    Taksa->applyRights();
    if (right("D_PageTaksa", "Visible")) {
        fin->setTabVisible(fin->indexOf(TabTaksa), true);
        Taksa->Refresh();
    }
    if (right("D_PageBalance", "Visible")) {
        fin->setTabVisible(fin->indexOf(TabBalance), true);
        Balance->Refresh();
    }
    Pages->setTabVisible(Pages->indexOf(TabOther), right("D_PageOther", "Visible"));
    const bool ratings = right("D_PageRatings", "Visible");
    // From here on the flag covers both the caller's choice and the user's right, so the frames
    // below need to test only isReadOnly. It is only ever raised here and not lowered, so a card
    // opened read-only stays so even for a user with full rights.
    if (right("DriverCard", "ReadOnly"))
        isReadOnly = true;
    const bool zalog = right("D_PageZalog", "Visible");
    fin->setTabVisible(fin->indexOf(TabZalog), zalog);
    Zalog->readOnly = isReadOnly;
    Zalog->applyRights();
    if (zalog)
        Zalog->Refresh();
    // Payments need a driver key besides the right: with key 0 the page stays hidden and its frame
    // is not initialised.
    const bool cash = right("D_PageCash", "Visible") && DriverKey != 0;
    fin->setTabVisible(fin->indexOf(TabCashIn), cash);
    if (cash) {
        // The driver, the embedded mode and the callback are set before InitFrame, so that the
        // frame starts with them already in place.
        CashIn->IsEmbedded = true;
        CashIn->DriverKey = static_cast<std::int32_t>(DriverKey);
        // Money booked here moves the balance the card shows.
        CashIn->onChanged = [this] { QuickBalance(); };
        CashIn->InitFrame(isReadOnly);
    }
    Piramide->readOnly = isReadOnly;
    Piramide->applyRights();
    Piramide->Refresh();
    // Hiding the toolbar takes away the new, change, close and recalculate buttons at once. The
    // double click on Taxi bypasses the toolbar, which is why its handler tests isReadOnly itself.
    for (ListFrame* f : {Taxi, Balance})
        if (isReadOnly)
            f->toolBar->hide();
    // The driver's numbers: given, changed, unlinked and made main here.
    Phones->readOnly = isReadOnly;
    Phones->ownerKind = QStringLiteral("Driver");
    // The phone list serves more than one kind of owner, so it needs both the kind and the key,
    // and both before InitFrame.
    Phones->ownerKey = static_cast<std::int32_t>(DriverKey);
    Phones->InitFrame(false);
    if (isReadOnly)
        Phones->action(QStringLiteral("MakeAsMain"))->setEnabled(false);
    // The cars he may use: linked, unlinked and assigned here; an assignment moves his call sign.
    Cars->readOnly = isReadOnly;
    Cars->OnChanged = [this](bool, bool) { OnFrameChanged(); };
    Cars->InitFrame(0, DriverKey);
    if (isReadOnly)
        for (const char* n : {"Set", "Link", "Unlink"})
            Cars->action(QString::fromLatin1(n))->setEnabled(false);
    TaxiPages->setCurrentIndex(0);
    // The ban frame builds its condition from DriverKey inside InitFrame, so the key has to be set
    // first; set afterwards, the list would show the bans of the previous key.
    Bans->DriverKey = DriverKey;
    Bans->readOnly = isReadOnly;
    Bans->onChanged = [this] { OnFrameChanged(); };
    Bans->InitFrame();
    if (ratings) {
        Pages->setTabVisible(Pages->indexOf(TabRating), true);
        Rating->readOnly = isReadOnly;
        Rating->InitFrame(DriverKey);
    }
    // These pages were hidden at the start and appear only now, after their frames have been set
    // up. TabFinance has to be visible before the line that may make it current.
    for (QWidget* t : {TabPhones, TabBan, TabFinance}) Pages->setTabVisible(Pages->indexOf(t), true);
    if (isReadOnly)
        fields.setReadOnly(true);
    // Call signs come first where the right allows them. Otherwise the card opens on Finance,
    // which was made visible just above and so can always be selected.
    Pages->setCurrentWidget(Pages->isTabVisible(Pages->indexOf(TabTaxi)) ? TabTaxi : TabFinance);
}

void TFormDriverCard::FillSave(db::Call& c) const {
    // The procedure and its @R code are not set here; the caller creates the call and chooses
    // between adding and saving. Every personal field is bound, changed or not, so the call
    // carries the whole card and not a difference.
    c.set("@UNIKEY", DriverKey);
    for (const CardField& f : PersonalFields()) fields.bind(c, {f.name});
    // An empty photo is sent as null, which is how the Clear button reaches the database.
    c.set("@Photo", photo.isEmpty() ? db::Value() : db::Value(db::Blob{photo.toStdString()}));
    c.set("@UserUpdate", Session().user.CurrentUserUniKey);
}

QString TFormDriverCard::ChangedFields() const {
    // A card started with StartNew has no loaded row, so no field counts as changed and the text
    // is empty.
    if (!rowLoaded_)
        return {};
    QString s;
    for (const auto& [name, text] : ChangedTexts())
        if (FieldChanged(fields.field(name)->kind, fields.value(name), row_[name]))
            s += QString::fromUtf8(text);
    return s;
}

void TFormDriverCard::AddToActionsLog(const QString& text) {
    // The separator goes in front of every entry but the first, so two entries read "A; B" with
    // nothing trailing.
    if (!ActionsLog.isEmpty())
        ActionsLog += QStringLiteral("; ");
    ActionsLog += text;
}

QString TFormDriverCard::Validate() {
    QString msg;
    auto text = [this](const char* name) { return static_cast<QLineEdit*>(field(name))->text(); };
    if (text("FA").isEmpty())
        msg += QStringLiteral("Не введена фамилия! ");
    if (Server().isControlDriverCardNum) {
        // Underscores and spaces are stripped before the test, so a series made up of mask blanks
        // counts as not entered.
        if (QString(text("v_ser")).remove(QLatin1Char('_')).trimmed().isEmpty())
            msg += QStringLiteral("Не введена серия водительского удостоверения!\r\n");
        if (fields.text("v_num").isEmpty())
            msg += QStringLiteral("Не введен номер водительского удостоверения!\r\n");
        if (fields.value("v_date_end").isNull())
            msg += QStringLiteral("Не введена дата окончания действия водительского удостоверения!\r\n");
    }
    if (text("JPassword") != text("JPassword2"))
        msg += Language().Tr(QStringLiteral("Не верно введен пароль!")) + QStringLiteral("\r\n");
    // The server is asked about duplicates only when the checks above found nothing, so an
    // incomplete card costs no query and the user sees the simple errors first.
    if (msg.isEmpty()) {
        db::Call c("P_DRIVERS");
        const QString login = text("JLogin").trimmed();
        // @UNIKEY works both ways: it takes the card's own key in and is read back as the answer,
        // where 1 means a refusal with its reason in @COMMENT. An empty login goes as null and not
        // as an empty string, so that drivers without a login are not sent as sharing one.
        c.set("@R", proc::P_DRIVERS::Duplicates)
            .set("@UNIKEY", DriverKey)
            .set("@v_ser", text("v_ser").toStdString())
            .set("@v_num", text("v_num").trimmed().toStdString())
            .set("@FA", text("FA").trimmed().toStdString())
            .set("@IM", text("IM").trimmed().toStdString())
            .set("@OT", text("OT").trimmed().toStdString())
            .set("@p_ser", text("p_ser").toStdString())
            .set("@p_num", text("p_num").trimmed().toStdString())
            .set("@JLogin", login.isEmpty() ? db::Value() : db::Value(login.toStdString()))
            .out("@COMMENT");
        DbLink().conn().execute(c);
        if (c.get("@UNIKEY").asInt() == 1)
            msg += Q(c.get("@COMMENT").asText()) + QStringLiteral("\r\n");
    }
    // This check stands outside the block above, so its message can join earlier ones. An empty
    // number is accepted, and a wrong one is refused only when the server setting asks for the
    // control.
    const QString inn = fields.text("INN").remove(QLatin1Char('_')).trimmed();
    if (!inn.isEmpty() && !CheckINN(inn) && Server().isControlDriverINN)
        msg += Language().Tr(QStringLiteral("Не верно введен ИНН!")) + QStringLiteral("\r\n");
    return msg;
}

bool TFormDriverCard::canAccept() {
    // A read-only card has nothing to save, so OK closes it without checks; otherwise an old card
    // with a missing licence number could not be closed with OK.
    if (isReadOnly)
        return true;
    const QString msg = Validate();
    if (msg.isEmpty())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"), msg, Ui::Error, Ui::Ok);
    return false;
}

void TFormDriverCard::showFigures(const db::Recordset& rs) {
    // When the server returns no row, the labels keep their last figures instead of going blank.
    if (rs.empty())
        return;
    LabelBalance->setText(MoneyText(rs["DriverSumDolg"]));
    LabelZalog->setText(MoneyText(rs["DriverSumZalog"]));
}

void TFormDriverCard::QuickBalance() {
    // Asks the server for the balance and the deposit and updates just the two labels; the month
    // list on the Balance tab is not reloaded.
    RunLong([this] {
        db::Call c("P_DRIVERS");
        c.set("@R", proc::P_DRIVERS::Balance).set("@UNIKEY", DriverKey);
        showFigures(DbLink().conn().open(c));
    });
}

void TFormDriverCard::FullRecalc() {
    if (UiService().message(
            this, QStringLiteral("Предупреждение"),
            QStringLiteral("Произвести перасчет всего баланса водителя?\r\nМожет занять длительное время!"),
            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    // The answer has the same two columns as the quick query, so showFigures serves both. The
    // month list is reloaded after the recalculation and not before, as it would otherwise show
    // the old sums.
    RunLong([this] {
        db::Call c("P_DRIVERS");
        c.set("@R", proc::P_DRIVERS::Recalculate).set("@UNIKEY", DriverKey);
        showFigures(DbLink().conn().open(c));
    });
    Balance->Refresh();
    AddToActionsLog(QStringLiteral("пересчет всего баланса"));
}

void TFormDriverCard::OnFrameChanged() {
    // Called after a ban or a change of cars. Such a change can also affect the call signs, so the
    // period list and the vehicle text are read again together with the figures.
    QuickBalance();
    Taxi->Refresh();
    GovNumber->setText(GetDriverTaxiNums(static_cast<std::int32_t>(DriverKey)));
}

// ---- deposits ----

namespace {
QString PlainNumber(double v) {
    // Fifteen significant digits hold any sum the dialog allows: 1e9 with two decimals needs
    // twelve, so no exponent appears. Trailing zeros are dropped, 1500.50 giving "1500.5" and
    // 1500.00 giving "1500", and the decimal sign is a point in every locale.
    return QString::number(v, 'g', 15);
}

// A deposit entry written from the dialog: a new one or the given entry; then the list,
// the card's log and the figures.
void WriteZalog(TFormDriverCard& card, const TFormAddZalog& d, proc::P_zalog::Code code, long long key,
                const QString& logText) {
    db::Call c("P_zalog");
    // The sum is turned into currency here, so what is stored is an exact decimal amount and not
    // the floating-point value of the box.
    c.set("@R", code)
        .set("@DRIVER", card.DriverKey)
        .set("@DATEOF", DateOf(d.DATEOF))
        .set("@SUMMA", db::Currency::FromDouble(d.SUMMA->value()))
        .set("@TYPEOF", d.TYPEOF->currentData().toLongLong())
        .set("@User", Session().user.CurrentUserUniKey);
    // Key 0 stands for a new entry, and the parameter is then left out of the call altogether.
    if (key)
        c.set("@UNIKEY", key);
    DbLink().conn().execute(c);
    card.Zalog->Refresh();
    card.AddToActionsLog(logText + QLatin1Char(' ') + PlainNumber(d.SUMMA->value()));
    card.QuickBalance();
}
}  // namespace

void TFormDriverCard::NewZalog() {
    TFormAddZalog d(this);
    // The date is prefilled but can be changed. Creator and Created are only shown to the user;
    // WriteZalog sends the user's key and neither of these texts.
    d.DATEOF->setDate(TodayDate());
    d.Creator->setText(Session().user.FIO);
    d.Created->setText(QStringLiteral("сейчас"));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    WriteZalog(*this, d, proc::P_zalog::Add, 0, QStringLiteral("новая операция залога"));
}

void TFormDriverCard::UpZalog() {
    if (Zalog->model->recordset().empty())
        return;
    TFormAddZalog d(this);
    // The dialog is filled from the selected row of the list, without another query. The row's key
    // is read after OK and goes with the Save code, so the entry is changed and not added a second
    // time.
    SetDate(d.DATEOF, Zalog->currentValue("DATEOF"));
    d.SUMMA->setValue(Zalog->currentValue("SUMMA").asCurrency().ToDouble());
    d.TYPEOF->setCurrentIndex(std::max(
        0, d.TYPEOF->findData(QVariant::fromValue<qlonglong>(Zalog->currentValue("TYPEOF").asInt()))));
    d.Creator->setText(Q(Zalog->currentValue("CreateFIO").asText()));
    d.Changer->setText(Q(Zalog->currentValue("UpdateFIO").asText()));
    d.Created->setText(OfficeDate(Zalog->currentValue("DateCreate")));
    d.Changed->setText(OfficeDate(Zalog->currentValue("DateUpdate")));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    WriteZalog(*this, d, proc::P_zalog::Save, Zalog->currentKey(),
               QStringLiteral("изменение операции залога"));
}

void TFormDriverCard::DelZalog() {
    if (Zalog->model->recordset().empty())
        return;
    if (UiService().message(this, Language().Tr(QStringLiteral("Предупреждение")),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    // The key is taken from the selected row before Refresh, which reloads the list and may move
    // the selection.
    DbLink().conn().execute(
        db::Call("P_zalog").set("@R", proc::P_zalog::Delete).set("@UniKey", Zalog->currentKey()));
    Zalog->Refresh();
    AddToActionsLog(QStringLiteral("удаление операции залога"));
    QuickBalance();
}

// ---- tariffs ----

namespace {
// The tariff row written from the dialog: code 3 new, 2 the dialog's row. The key written,
// 0 when its period overlaps another tariff of the driver.
long long WriteTaksa(TFormDriverCard& card, const TFormAddTaksa& d) {
    db::Call c("P_TAKSA");
    // rowKey alone decides between adding and changing: 0 adds, and any other value changes that
    // row and is sent as its key. NewTaksa and UpTaksa must therefore set it before the dialog is
    // run.
    c.set("@R", d.rowKey ? proc::P_TAKSA::Change : proc::P_TAKSA::Add).set("@DRIVER", card.DriverKey);
    if (d.rowKey)
        c.set("@UniKey", d.rowKey);
    d.bind(c, {"DATEIN", "DATEOUT", "TAXI_percent", "TAXI_taksa", "taxi_calc", "TaksaType", "Rate",
               "DriverTaksaGroupKey", "isDefault"});
    db::Recordset rs;
    RunLong([&] { rs = DbLink().conn().open(c); });
    return rs.empty() ? 0 : rs["ret"].asInt();
}

// Shows the dialog; on OK writes the row, logs it or tells of the overlap, and reloads.
bool RunTaksa(TFormDriverCard& card, TFormAddTaksa& d, const QString& logText) {
    if (UiService().exec(d) != QDialog::Accepted)
        return false;
    const long long key = WriteTaksa(card, d);
    if (key)
        card.AddToActionsLog(logText + QString::number(key));
    else
        UiService().message(&card, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Такой тариф существует в введенном вами периоде!"), Ui::Warning,
                            Ui::Ok);
    // The list is reloaded after a refusal too, so the user sees the tariffs that overlap. The row
    // is located only when a key came back, since 0 names no row.
    card.Taksa->Refresh();
    if (key)
        card.Taksa->locate(key);
    // True means that OK was pressed, not that the row was written: it is also returned after the
    // overlap message. UpTaksa uses it to decide whether to ask for the balance again.
    return true;
}
}  // namespace

void TFormDriverCard::NewTaksa() {
    TFormAddTaksa d(this);
    d.Prepare(db::Value());
    // The defaults come first and the values below replace some of them; in the reverse order they
    // would overwrite the type, the rate and the start.
    d.setDefaults();
    d.setValue("TaksaType", db::Value(0));
    TRateRecord rate;
    GetRateRecord(0, 0, rate);
    // A record with key 0 means no rate was found, and the rate is then left as the defaults set
    // it.
    if (rate.UniKey)
        d.setValue("Rate", db::Value(rate.UniKey));
    d.setValue("DATEIN", db::Value(db::Now()));
    d.rowKey = 0;
    d.ShowType();
    RunTaksa(*this, d, QStringLiteral("create taksa "));
}

void TFormDriverCard::UpTaksa() {
    if (Taksa->model->recordset().empty())
        return;
    TFormAddTaksa d(this);
    // The row's own tariff group is given to Prepare before the values are set, while a new tariff
    // passes null.
    d.Prepare(Taksa->currentValue("DriverTaksaGroupKey"));
    for (const char* f : {"DATEIN", "DATEOUT", "TAXI_percent", "TAXI_taksa", "taxi_calc", "TaksaType", "Rate",
                          "isDefault", "DriverTaksaGroupKey"})
        d.setValue(f, Taksa->currentValue(f));
    d.rowKey = Taksa->currentKey();
    // A row without a start date gives a default DateTime, since asDateTime is meant for a value
    // that is present.
    d.shownStart =
        Taksa->currentValue("DATEIN").isNull() ? db::DateTime{} : Taksa->currentValue("DATEIN").asDateTime();
    d.ShowType();
    if (RunTaksa(*this, d, QStringLiteral("change taksa ")))
        QuickBalance();
}

// ---- call signs ----

void TFormDriverCard::NewTaxiNum() {
    TFormAddTaxiDR d(this);
    d.DATEIN->setDate(TodayDate());
    d.TIMEIN->setTime(NowTime());
    // Fills in the driver's present car and a suggested call sign, so the usual case needs only
    // OK. The number can still be changed by hand afterwards.
    d.LoadDriverCar(DriverKey);
    d.IsNewPeriod = true;
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    const db::Value start = d.start(), end = d.end();
    const db::Value car = d.CarKey.isValid() ? db::Value(d.CarKey.toLongLong()) : db::Value();
    QString message;
    // The second argument is the period's key, 0 for a new one. canAccept does not let a null
    // start through, so asDateTime has a value here; the end may be null and is passed on as it
    // is.
    const int r = SetDriverTaxiNum(static_cast<std::int32_t>(DriverKey), 0, car, start.asDateTime(), end,
                                   d.TAXINUM->value(), message);
    // Result 2 cannot be overridden: the message is shown and nothing is written. Result 1 is a
    // conflict the user may accept, which by the question's wording closes the existing call
    // signs; any answer but Yes stops. Other results go straight on to the write.
    if (r == 2) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка: ") + message, Ui::Error,
                            Ui::Ok);
        return;
    }
    if (r == 1 && UiService().message(
                      this, QStringLiteral("Dorvik"),
                      QStringLiteral("Ошибка: ") + message +
                          QStringLiteral("\r\nВсе равно создать новый позывной и закрыть существующие ?"),
                      Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_TAXI_DR");
    c.set("@R", proc::P_TAXI_DR::NewPeriod)
        .set("@DRIVER", DriverKey)
        .set("@Car", car)
        .set("@DATEIN", start)
        .set("@DATEOUT", end)
        .set("@TAXI", d.TAXINUM->value());
    // The new period's key comes back from the procedure and is used after the reload to select
    // the new row.
    c.out("@UNIKEY");
    RunLong([&] { DbLink().conn().execute(c); });
    Taxi->Refresh();
    Taxi->locate(c.get("@UNIKEY").asInt());
    GovNumber->setText(GetDriverTaxiNums(static_cast<std::int32_t>(DriverKey)));
    AddToActionsLog(QStringLiteral("новый позывной ") + QString::number(d.TAXINUM->value()));
}

void TFormDriverCard::UpTaxiNum() {
    if (Taxi->model->recordset().empty())
        return;
    TFormAddTaxiDR d(this);
    const db::Value car = Taxi->currentValue("Car");
    // A car key of null or 0 both mean no car. SetCar runs before the next line because it puts
    // the car's own number into the box: with 27 on the car and 105 in the period, the reverse
    // order would show 27 and save it on OK.
    d.SetCar(car.isNull() || car.asInt() == 0 ? QVariant() : QVariant::fromValue<qlonglong>(car.asInt()));
    d.TAXINUM->setValue(Taxi->currentValue("TAXI").asInt32());
    SetDateTime(d.DATEIN, d.TIMEIN, Taxi->currentValue("DATEIN"));
    SetDateTime(d.DATEOUT, d.TIMEOUT, Taxi->currentValue("DATEOUT"));
    d.IsNewPeriod = false;
    d.CreateCar->hide();
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    const long long key = Taxi->currentKey();
    const db::Value start = d.start(), end = d.end();
    const db::Value newCar = d.CarKey.isValid() ? db::Value(d.CarKey.toLongLong()) : db::Value();
    QString message;
    // Unlike NewTaxiNum, any result above 0 stops the change here; there is no question that lets
    // the user override a conflict when editing an existing period.
    if (SetDriverTaxiNum(static_cast<std::int32_t>(DriverKey), static_cast<std::int32_t>(key), newCar,
                         start.asDateTime(), end, d.TAXINUM->value(), message) > 0) {
        UiService().message(this, QStringLiteral("Dorvik"), QStringLiteral("Ошибка: ") + message, Ui::Error,
                            Ui::Ok);
        return;
    }
    db::Call c("P_TAXI_DR");
    c.set("@R", proc::P_TAXI_DR::Save)
        .set("@DRIVER", DriverKey)
        .set("@UNIKEY", key)
        .set("@Car", newCar)
        .set("@DATEIN", start)
        .set("@DATEOUT", end);
    c.set("@TAXI", d.TAXINUM->value());
    DbLink().conn().execute(c);
    Taxi->Refresh();
    Taxi->locate(key);
    // The vehicle text is read again because the period may now have another car, and the balance
    // is asked for because the changed dates may affect it.
    GovNumber->setText(GetDriverTaxiNums(static_cast<std::int32_t>(DriverKey)));
    QuickBalance();
    AddToActionsLog(QStringLiteral("изменение позывного"));
}

void TFormDriverCard::CloseTaxiNum() {
    if (Taxi->model->recordset().empty())
        return;
    const db::Value out = Taxi->currentValue("DATEOUT");
    // A null end marks a call sign still in use. A period that has an end date, even one in the
    // future, is reported as closed and left unchanged; its end can be edited through UpTaxiNum.
    if (!out.isNull()) {
        UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Позывной ") + Q(Taxi->currentValue("TAXI").asText()) +
                                QStringLiteral(" уже закрыт ") + Q(out.asText()),
                            Ui::Info, Ui::Ok);
        return;
    }
    DbLink().conn().execute(
        db::Call("P_TAXI_DR").set("@R", proc::P_TAXI_DR::EndNow).set("@UNIKEY", Taxi->currentKey()));
    Taxi->Refresh();
    AddToActionsLog(QStringLiteral("закрытие позывного"));
}

// ---- referral subscribers ----

void TFormDriverCard::AddSubscriber() {
    // A result of 0 means the user picked no driver.
    const std::int32_t child = PickDriver(QString());
    if (child == 0)
        return;
    db::Call c("P_Piramide");
    // @DRIVER is the subscriber here and @UniKey the driver of this card. In the list's own query
    // @DRIVER is the card's driver, so the two must not be mixed up when this call is changed.
    c.set("@R", proc::P_Piramide::AddSubscriber).set("@DRIVER", child).set("@UniKey", DriverKey);
    DbLink().conn().execute(c);
    // @UniKey is read back as the answer, and 0 means the chosen driver was already a subscriber.
    if (c.get("@UniKey").asInt() == 0)
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Выбранный водитель уже является подписчиком !"), Ui::Question,
                            Ui::Ok);
    Piramide->Refresh();
    // Without the DriverChild column the index is negative and the loop does not start. Otherwise
    // the chosen driver's row is selected, which also shows where an existing subscriber stands in
    // the list.
    const int col = Piramide->model->recordset().columnIndex("DriverChild");
    for (int r = 0; col >= 0 && r < Piramide->model->rowCount(); ++r)
        if (Piramide->valueAt(r, "DriverChild").asInt() == child)
            Piramide->MainGrid->selectRow(r);
    AddToActionsLog(QStringLiteral("новый подписчик пирамиды"));
}

void TFormDriverCard::DelSubscriber() {
    if (Piramide->model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить ?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    // A subscription is removed by its pair of drivers, not by a row key: the selected row gives
    // the subscriber, and the card gives the driver he is attached to.
    DbLink().conn().execute(db::Call("P_Piramide")
                                .set("@R", proc::P_Piramide::RemoveSubscriber)
                                .set("@DRIVER", Piramide->currentValue("DriverChild").asInt())
                                .set("@UniKey", DriverKey));
    Piramide->Refresh();
    AddToActionsLog(QStringLiteral("удаление подписчика пирамиды"));
}

}  // namespace dorvik::desktop
