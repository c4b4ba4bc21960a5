#include "desktop/drivers/driver_card.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QPixmap>
#include <QTextCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/core/data/dm.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/drivers_frame.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// ---- the card's personal fields: one table, one binding ----

enum class Kind { Text, Mask, Memo, Date, DateOrNull, Password, Check, Radio, Money, Region };

struct CardField {
    const char* name;
    Kind kind;
    const char* label;
    int maxLength;        // texts; 0: no limit
    const char* mask;     // mask edits
    const char* changed;  // the text of the changed-fields list; nullptr: not listed
};

// In the order of the changed-fields list, then the fields it leaves out.
const std::vector<CardField>& CardFields() {
    static const std::vector<CardField> f{
        {"FA", Kind::Text, "Фамилия", 32, nullptr, "фамилия; "},
        {"IM", Kind::Text, "Имя", 32, nullptr, "имя; "},
        {"OT", Kind::Text, "Отчество", 32, nullptr, "отчество; "},
        {"INN", Kind::Mask, "ИНН", 0, "000000000099;_", "ИНН; "},
        {"p_ser", Kind::Mask, "Серия паспорта", 0, "00 00;_", "серия паспорта; "},
        {"p_num", Kind::Mask, "Номер паспорта", 0, "000000;_", "номер паспорта; "},
        {"p_organ", Kind::Text, "Кем выдан", 128, nullptr, "орган; "},
        {"p_date", Kind::Date, "Дата выдачи", 0, nullptr, "дата выдачи паспорта; "},
        {"COMMENT", Kind::Memo, "Дополнительная информация", 512, nullptr, "комментарий; "},
        {"p_place", Kind::Text, "Место прописки", 128, nullptr, "прописка; "},
        {"p_birth", Kind::Text, "Место рождения", 128, nullptr, "место рождения; "},
        {"i_place", Kind::Text, "Место жительства", 128, nullptr, "место жительства; "},
        {"v_ser", Kind::Text, "Серия водительского удостоверения", 32, nullptr, "серия водит. удостов.; "},
        {"v_num", Kind::Mask, "Номер водительского удостоверения", 0, "000000;_", "номер водит. удостов.; "},
        {"v_date", Kind::Date, "Дата выдачи удостоверения", 0, nullptr, "дата выдачи водит. удостов.; "},
        {"v_date_end", Kind::DateOrNull, "Действует до", 0, nullptr, "срок водит. удостов.; "},
        {"JLogin", Kind::Text, "Имя входа", 32, nullptr, "логин; "},
        {"JPassword", Kind::Password, "Пароль", 32, nullptr, "пароль; "},
        {"JEnterPrice", Kind::Check, "водитель сам вводит стоимость проезда", 0, nullptr, "ручной ввод цены; "},
        {"ControlBalance", Kind::Radio, "Баланс водителя не может уходить в минус -", 0, nullptr, "контроль баланса; "},
        {"ControlBalanceSum", Kind::Money, "глубина кредита:", 0, nullptr, "сумма контроля баланса; "},
        {"JLockGeoRegion", Kind::Region, "Район", 0, nullptr, "район работы; "},
        {"isJLockGeoRegion", Kind::Check, "водитель будет работать только в этом районе", 0, nullptr, "ограничение районы работы; "},
        {"v_state", Kind::Check, "уволен", 0, nullptr, "увольнение; "},
        {"ControlBalanceClearing", Kind::Check, "разрешить брать безналичные заказы в минусе", 0, nullptr, nullptr},
    };
    return f;
}

const db::DateTime kZeroDate = db::DateTime::FromCivil(1899, 12, 30);

QString MaskText(const QLineEdit* e) {
    QString t = e->text();
    t.remove(QLatin1Char('_'));
    return t.trimmed();
}

QString FieldText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    return {};
}

// The radio buttons of balance control live in a box; its group gives the checked id.
QButtonGroup* RadioGroup(QWidget* box) { return box->findChild<QButtonGroup*>(); }

db::Value FieldValue(const CardField& f, QWidget* w) {
    switch (f.kind) {
        case Kind::Text:
        case Kind::Password:
        case Kind::Memo: return db::Value(FieldText(w).toStdString());
        // A mask edit with nothing typed holds only the mask's literals.
        case Kind::Mask: return db::Value(MaskText(static_cast<QLineEdit*>(w)).isEmpty() ? std::string() : FieldText(w).toStdString());
        case Kind::Date: {
            const db::Value d = DateOf(static_cast<QDateEdit*>(w));
            return d.isNull() ? db::Value(kZeroDate) : d;
        }
        case Kind::DateOrNull: return DateOf(static_cast<QDateEdit*>(w));
        case Kind::Check: return db::Value(static_cast<QCheckBox*>(w)->isChecked());
        case Kind::Radio: return db::Value(std::max(0, RadioGroup(w)->checkedId()));
        case Kind::Money: return db::Value(db::Currency::FromDouble(static_cast<QDoubleSpinBox*>(w)->value()));
        case Kind::Region: {
            const QVariant k = static_cast<QComboBox*>(w)->currentData();
            return k.isValid() ? db::Value(k.toLongLong()) : db::Value();
        }
    }
    return {};
}

void SetFieldValue(const CardField& f, QWidget* w, const db::Value& v) {
    switch (f.kind) {
        case Kind::Text:
        case Kind::Password:
        case Kind::Mask: static_cast<QLineEdit*>(w)->setText(Q(v.asText())); return;
        case Kind::Memo: static_cast<QPlainTextEdit*>(w)->setPlainText(Q(v.asText())); return;
        case Kind::Date:
        case Kind::DateOrNull: SetDate(static_cast<QDateEdit*>(w), v.isNull() || v.asDateTime() == kZeroDate ? db::Value() : v); return;
        case Kind::Check: static_cast<QCheckBox*>(w)->setChecked(v.asInt() != 0); return;
        case Kind::Radio:
            if (QAbstractButton* b = RadioGroup(w)->button(v.asInt32())) b->setChecked(true);
            return;
        case Kind::Money: static_cast<QDoubleSpinBox*>(w)->setValue(v.asCurrency().ToDouble()); return;
        case Kind::Region: {
            auto* c = static_cast<QComboBox*>(w);
            const int i = v.asInt() ? c->findData(QVariant::fromValue<qlonglong>(v.asInt())) : -1;
            c->setCurrentIndex(i < 0 ? 0 : i);
            return;
        }
    }
}

// Whether a field differs from its loaded value: texts exactly, the rest by value.
bool FieldChanged(const CardField& f, QWidget* w, const db::Value& loaded) {
    const db::Value now = FieldValue(f, w);
    switch (f.kind) {
        case Kind::Date:
        case Kind::DateOrNull: {
            const bool loadedEmpty = loaded.isNull() || loaded.asDateTime() == kZeroDate;
            const bool nowEmpty = now.isNull() || now.asDateTime() == kZeroDate;
            if (loadedEmpty || nowEmpty) return loadedEmpty != nowEmpty;
            return now.asDateTime().secs / 86400 != loaded.asDateTime().secs / 86400;
        }
        case Kind::Check: return now.asBool() != (loaded.asInt() != 0);
        case Kind::Radio:
        case Kind::Region: return now.asInt() != loaded.asInt();
        case Kind::Money: return now.asCurrency() != loaded.asCurrency();
        default: return now.asText() != loaded.asText();
    }
}

QWidget* MakeField(const CardField& f, QWidget* parent) {
    switch (f.kind) {
        case Kind::Text:
        case Kind::Password: {
            auto* e = new QLineEdit(parent);
            if (f.maxLength) e->setMaxLength(f.maxLength);
            if (f.kind == Kind::Password) e->setEchoMode(QLineEdit::Password);
            return e;
        }
        case Kind::Mask: {
            auto* e = new QLineEdit(parent);
            e->setInputMask(QString::fromLatin1(f.mask));
            return e;
        }
        case Kind::Memo: return new QPlainTextEdit(parent);
        case Kind::Date:
        case Kind::DateOrNull: return BlankableDateEdit(parent);
        case Kind::Check: return new QCheckBox(QString::fromUtf8(f.label), parent);
        case Kind::Money: {
            auto* s = new QDoubleSpinBox(parent);
            s->setRange(0, 1e9);
            s->setDecimals(2);
            return s;
        }
        case Kind::Region: {
            auto* c = new QComboBox(parent);
            c->addItem(QString(), QVariant());
            db::Recordset& regions = DM()->ref("GeoRegions");
            for (regions.first(); !regions.eof(); regions.next())
                c->addItem(Q(regions["NameGeoRegion"].asText()), QVariant::fromValue<qlonglong>(regions["UniKey"].asInt()));
            return c;
        }
        case Kind::Radio: {
            auto* box = new QWidget(parent);
            auto* l = new QVBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            auto* g = new QButtonGroup(box);
            const char* items[] = {"не контролировать", "больше остатка залога", "больше глубины кредита:"};
            for (int i = 0; i < 3; ++i) {
                auto* r = new QRadioButton(QString::fromUtf8(items[i]), box);
                g->addButton(r, i);
                l->addWidget(r);
            }
            g->button(0)->setChecked(true);
            return box;
        }
    }
    return nullptr;
}

GridColumn Col(const char* field, const char* title, int width = 100) {
    return GridColumn(field, QString::fromUtf8(title), width);
}

// A list on a tab of the card: its procedure and list code, the driver as a parameter.
ListFrame* TabList(QWidget* tab, const char* logName, std::string procedure, int code, const char* driverParam,
                   std::vector<GridColumn> columns, const long long* driver) {
    auto* f = new ListFrame(tab);
    f->logName = QString::fromLatin1(logName);
    f->procedure = std::move(procedure);
    f->listCode = code;
    f->model->setColumns(std::move(columns));
    f->model->applyWidths(f->MainGrid);
    const std::string param = driverParam;
    f->filterParams = [driver, param](db::Call& c) { c.set(param, db::Value(*driver)); };
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(f);
    return f;
}

}  // namespace

// ---- bans ----

TFrameDriversBan::TFrameDriversBan(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameDriversBan"));
    logName = QStringLiteral("TFrameDriversBan");
    procedure = "P_Drivers_Actions";
    listCode = 1;
    defaultOrder = QStringLiteral(" ORDER BY DB.DateBegin DESC");
    std::vector<GridColumn> cols{Col("DateBegin", "Дата бана", 130), Col("DateEnd", "Дата разрешения", 130),
                                 Col("Reason", "Причина", 240), Col("FIOBegin", "Забанил", 160), Col("FIOEnd", "Разрешил", 160)};
    cols[1].color = ColorFromNumber(8978383);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    // The toolbar shows BanEnd, BanBegin, Refresh in this order.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("BanEnd"), QStringLiteral("Разрешить работу"), QStringLiteral("D_BanEnd"), true, [this] { BanEnd(); })
        ->setToolTip(QStringLiteral("Убрать бан водителю"));
    addAction(QStringLiteral("BanBegin"), QStringLiteral("Создать бан"), QStringLiteral("D_BanBegin"), true, [this] { BanBegin(); })
        ->setToolTip(QStringLiteral("Создать бан водителю от текущего момента"));
    toolBar->addAction(refresh);
    refresh->setToolTip(QStringLiteral("Обновить информацию с сервера"));
}

void TFrameDriversBan::InitFrame() {
    applyRights();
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
        if (d.Memo->toPlainText().size() > 128) {
            d.Memo->setPlainText(d.Memo->toPlainText().left(128));
            d.Memo->moveCursor(QTextCursor::End);
        }
    });
    if (UiService().exec(d) != QDialog::Accepted) return;
    db::Call c("P_Drivers_Actions");
    c.set("@R", 2).set("@Reason", d.Memo->toPlainText().left(128).toStdString()).set("@Driver", DriverKey);
    c.set("@CurrentUserUniKey", DM()->user.CurrentUserUniKey);
    write(c, true, false);
    setChanged();
}

void TFrameDriversBan::BanEnd() {
    if (model->recordset().empty()) return;
    if (UiService().message(this, QStringLiteral("Предупреждение"), QStringLiteral("Вы действительно хотите снять бан?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_Drivers_Actions");
    c.set("@R", 3).set("@Driver", DriverKey).set("@CurrentUserUniKey", DM()->user.CurrentUserUniKey);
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
    SUMMA->setRange(0, 1e9);
    SUMMA->setDecimals(2);
    TYPEOF = new QComboBox(this);
    DM()->Guard(QStringLiteral("TFormAddZalog.Types"), [this] {
        db::Recordset t = DM()->conn().open(db::Call("P_zalog").set("@R", 5));
        for (t.first(); !t.eof(); t.next())
            TYPEOF->addItem(Q(t["NameZalog"].asText()), QVariant::fromValue<qlonglong>(t["UniKey"].asInt()));
    });
    Creator = new QLabel(this);
    Changer = new QLabel(this);
    Created = new QLabel(this);
    Changed = new QLabel(this);
    form->addRow(QStringLiteral("Дата"), DATEOF);
    form->addRow(QStringLiteral("Сумма"), SUMMA);
    form->addRow(QStringLiteral("Операция"), TYPEOF);
    form->addRow(QStringLiteral("Создал"), Creator);
    form->addRow(QStringLiteral("Изменил"), Changer);
    form->addRow(QStringLiteral("Создано"), Created);
    form->addRow(QStringLiteral("Изменено"), Changed);
    form->addRow(OkCancelButtons(this));
}

// ---- call-sign dialog ----

TFormAddTaxiDR::TFormAddTaxiDR(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Период действия позывного"));
    auto* form = new QFormLayout(this);
    TAXINUM = new QSpinBox(this);
    TAXINUM->setRange(0, 999999);
    DATEIN = BlankableDateEdit(this);
    TIMEIN = new QTimeEdit(this);
    DATEOUT = BlankableDateEdit(this);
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
    form->addRow(new QLabel(QStringLiteral("Если позывной еще действует, можете оставить дату окончания\r\nпустой"), this));
    auto* now = new QPushButton(QStringLiteral("Сейчас"), this);
    now->setToolTip(QStringLiteral("Установить время и дату окончания поездки в текущие значения."));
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
    connect(pick, &QPushButton::clicked, this, [this] {
        const db::Value car = DM()->PickCar(CarKey.isValid() ? db::Value(CarKey.toLongLong()) : db::Value(), 0);
        if (!car.isNull()) SetCar(QVariant::fromValue<qlonglong>(car.asInt()));
    });
    connect(CreateCar, &QPushButton::clicked, this, [this] {
        const db::Value car = DM()->PickCar(CarKey.isValid() ? db::Value(CarKey.toLongLong()) : db::Value(), 1);
        if (!car.isNull()) SetCar(QVariant::fromValue<qlonglong>(car.asInt()));
    });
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
    if (car.empty()) {
        for (QLabel* l : {CarDescr, CarType, CarTaxi, CarState}) l->clear();
        return;
    }
    CarDescr->setText(Q(car["GOV_NUMBER"].asText()));
    CarType->setText(Q(car["ZAKAZ_TYPE"].asText()));
    CarTaxi->setText(Q(car["TaxiNum"].asText()));
    CarState->setText(car["IsJunk"].asBool() ? QStringLiteral("Списана или не работает.") : QStringLiteral("Работает."));
}

// The driver's current car is the car of his row.
void TFormAddTaxiDR::LoadDriverCar(long long driver) {
    CarKey = QVariant();
    db::Recordset car;
    DM()->Guard(QStringLiteral("TFormAddTaxiDR.LoadDriverCar"), [&] {
        car = DM()->conn().open(db::Call("P_Cars").set("@R", 1).set(
            "@SelectOrder", " AND CC.UniKey=(SELECT Car FROM DRIVERS WHERE UniKey=" + std::to_string(driver) + ")"));
    });
    showCar(car);
    if (car.empty()) return;
    if (car["TaxiNum"].asInt() != 0) TAXINUM->setValue(car["TaxiNum"].asInt32());
    CarKey = QVariant::fromValue<qlonglong>(car["UniKey"].asInt());
}

void TFormAddTaxiDR::SetCar(const QVariant& car) {
    CarKey = car;
    db::Recordset rs;
    if (car.isValid())
        DM()->Guard(QStringLiteral("TFormAddTaxiDR.SetCar"), [&] {
            rs = DM()->conn().open(
                db::Call("P_Cars").set("@R", 1).set("@SelectOrder", " AND CC.UniKey=" + std::to_string(car.toLongLong())));
        });
    showCar(rs);
    if (!rs.empty() && rs["TaxiNum"].asInt() != 0) TAXINUM->setValue(rs["TaxiNum"].asInt32());
}

db::Value TFormAddTaxiDR::start() const { return DateTimeOf(DATEIN, TIMEIN); }
db::Value TFormAddTaxiDR::end() const { return DateTimeOf(DATEOUT, TIMEOUT); }

bool TFormAddTaxiDR::canAccept() {
    QString msg;
    if (TAXINUM->value() == 0) msg += QStringLiteral("Не введен позывной ! ");
    if (start().isNull()) msg += QStringLiteral("Не введена дата Начала! ");
    if (!end().isNull() && !start().isNull() && end().asDateTime() <= start().asDateTime())
        msg += QStringLiteral("Дата начала больше даты окончания действия позывного! ");
    if (msg.isEmpty()) return true;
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
    // The photo review belongs to the photo screens, which join later.
    photos->setEnabled(false);
    connect(history, &QPushButton::clicked, this, [this] { DM()->ShowDriverCardLog(static_cast<std::int32_t>(DriverKey)); });
    connect(actions, &QPushButton::clicked, this, [this] { DM()->ShowDriverActions(static_cast<std::int32_t>(DriverKey)); });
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
    for (const CardField& f : CardFields()) {
        QWidget* w = MakeField(f, personal);
        w->setObjectName(QString::fromLatin1(f.name));
        fields[f.name] = w;
        if (f.kind == Kind::Check)
            grid->addRow(w);
        else
            grid->addRow(QString::fromUtf8(f.label), w);
        if (f.kind == Kind::Password) {
            auto* again = new QLineEdit(personal);
            again->setObjectName(QStringLiteral("JPassword2"));
            again->setMaxLength(32);
            again->setEchoMode(QLineEdit::Password);
            fields["JPassword2"] = again;
            grid->addRow(QStringLiteral("Подтверждение пароля"), again);
        }
    }
    static_cast<QCheckBox*>(field("ControlBalanceClearing"))->setChecked(true);
    // The region list is open only while the region lock is ticked.
    auto* lock = static_cast<QCheckBox*>(field("isJLockGeoRegion"));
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
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Загрузка фотографии"), QString(),
                                                          QStringLiteral("Файлы с фото (*.bmp *.jpg *.png);;Все файлы (*.*)"));
        if (file.isEmpty()) return;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = f.readAll();
        QPixmap px;
        if (!px.loadFromData(bytes)) {
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Неверный формат фотографии!"), Ui::Error, Ui::Ok);
            return;
        }
        photo = bytes;
        PhotoBox->setPixmap(px);
    });
    connect(clearPhoto, &QPushButton::clicked, this, [this] {
        photo.clear();
        PhotoBox->clear();
    });
    grid->addRow(PhotoBox);
    grid->addRow(load, clearPhoto);
    // The personal fields scroll on small screens.
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(personal);
    scroll->setWidgetResizable(true);
    body->addWidget(scroll, 2);

    Pages = new QTabWidget(this);
    auto tab = [this](const char* title) {
        auto* w = new QWidget(Pages);
        Pages->addTab(w, QString::fromUtf8(title));
        return w;
    };
    TabFinance = tab("Финансы");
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
    Zalog = TabList(TabZalog, "TFrameZalog", "P_zalog", 1, "@DRIVER",
                    {Col("DATEOF", "Дата", 90), Col("SUMMA", "Сумма", 80), Col("NameZalog", "Операция", 140),
                     Col("DateCreate", "Создано", 120), Col("DateUpdate", "Изменено", 120), Col("CreateFIO", "Создал", 140),
                     Col("UpdateFIO", "Изменил", 140)},
                    &DriverKey);
    Zalog->addAction(QStringLiteral("NewZalog"), QStringLiteral("Новый"), QStringLiteral("D_NewZalog"), true, [this] { NewZalog(); });
    Zalog->addAction(QStringLiteral("UpZalog"), QStringLiteral("Изменить"), QStringLiteral("D_UpZalog"), true, [this] { UpZalog(); });
    Zalog->addAction(QStringLiteral("DelZalog"), QStringLiteral("Удалить"), QStringLiteral("D_DelZalog"), true, [this] { DelZalog(); });
    connect(Zalog->MainGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (QAction* a = Zalog->action(QStringLiteral("UpZalog")); a && a->isEnabled()) a->trigger();
    });
    TabTaksa = subTab("Тарифы");
    {
        // The driver tariff dialog belongs to the tariffs screens, which join later.
        auto* l = new QVBoxLayout(TabTaksa);
        auto* bar = new QToolBar(TabTaksa);
        for (const char* c : {"Новый", "Изменить"}) bar->addAction(QString::fromUtf8(c))->setEnabled(false);
        l->addWidget(bar);
        l->addStretch();
    }
    TabBalance = subTab("Баланс");
    Balance = TabList(TabBalance, "TFrameBalanceSheet", "P_BalanceSheet", 5, "@UniKey",
                      {Col("DateBegin", "Начало периода", 110), Col("DateEnd", "Конец периода", 110),
                       Col("SumBegin", "На начало периода", 120), Col("SumEnd", "На конец периода", 120)},
                      &DriverKey);
    Balance->addAction(QStringLiteral("FullReCalc"), QStringLiteral("Пересчитать"), QString(), true, [this] { FullRecalc(); });
    TabPiramide = subTab("Подписчики (пирамида)");
    Piramide = TabList(TabPiramide, "TFramePiramideDriver", "P_Piramide", 4, "@DRIVER",
                       {Col("v_state", "-", 16), Col("DateCreate", "Дата добавления", 120), Col("TaxiNum", "Позывной", 70),
                        Col("FIO", "ФИО подписчика", 240)},
                       &DriverKey);
    {
        std::vector<GridColumn> cols = Piramide->model->columns();
        cols[0].picture = DriverStatePicture;
        Piramide->model->setColumns(cols);
        Piramide->model->applyWidths(Piramide->MainGrid);
    }
    Piramide->addAction(QStringLiteral("AddSubscriber"), QStringLiteral("Добавить"), QString(), true, [this] { AddSubscriber(); })
        ->setToolTip(QStringLiteral("Добавить подписчика"));
    Piramide->addAction(QStringLiteral("DelSubscriber"), QStringLiteral("Удалить"), QString(), true, [this] { DelSubscriber(); })
        ->setToolTip(QStringLiteral("Удалить подписчика"));

    TabTaxi = tab("Позывные и ТС");
    Taxi = TabList(TabTaxi, "TFrameTaxiDR", "P_TAXI_DR", 1, "@DRIVER",
                   {Col("TAXI", "Позывной", 70), Col("DATEIN", "Дата начала", 130), Col("DATEOUT", "Дата окончания", 130),
                    Col("GOV_NUMBER", "Описание ТС", 200), Col("ZAKAZ_TYPE", "Тип ТС", 120)},
                   &DriverKey);
    Taxi->addAction(QStringLiteral("NewTaxiNum"), QStringLiteral("Новый"), QString(), true, [this] { NewTaxiNum(); });
    Taxi->addAction(QStringLiteral("UpTaxiNum"), QStringLiteral("Изменить"), QStringLiteral("D_NewTaxiNum"), true, [this] { UpTaxiNum(); });
    Taxi->addAction(QStringLiteral("CloseTaxiNum"), QStringLiteral("Закрыть позывной"), QString(), true, [this] { CloseTaxiNum(); });
    // A double click changes the period whatever the action's state.
    connect(Taxi->MainGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (!isReadOnly) UpTaxiNum();
    });
    TabBan = tab("Баны");
    Bans = new TFrameDriversBan(TabBan);
    (new QVBoxLayout(TabBan))->addWidget(Bans);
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
    isNew = true;
    DriverKey = key;
    rowLoaded_ = false;
    static_cast<QLineEdit*>(field("FA"))->clear();
    const QString today = TodayDate().toString(QStringLiteral("dd.MM.yyyy"));
    DateCreate->setText(today);
    DateUpdate->setText(today);
    Balance->action(QStringLiteral("FullReCalc"))->setEnabled(false);
}

bool TFormDriverCard::LoadDriver(long long key, const db::Value& deposit) {
    DriverKey = key;
    bool ok = DM()->Guard(QStringLiteral("TFormDriverCard.LoadDriver"), [&] {
        row_ = DM()->conn().open(db::Call("P_DRIVERS").set("@R", 5).set("@UniKey", key));
    });
    if (!ok || row_.empty()) return false;
    rowLoaded_ = true;
    fillFromRow();
    LabelZalog->setText(MoneyText(deposit));
    return true;
}

void TFormDriverCard::fillFromRow() {
    for (const CardField& f : CardFields()) SetFieldValue(f, field(f.name), row_[f.name]);
    static_cast<QLineEdit*>(field("JPassword2"))->setText(Q(row_["JPassword"].asText()));
    LabelBalance->setText(MoneyText(row_["DriverSUMDolg"]));
    DateCreate->setText(Q(row_["DateCreate"].asText()));
    DateUpdate->setText(Q(row_["DateUpdate"].asText()));
    GovNumber->setText(Q(row_["GOV_NUMBER"].asText()));
    loadedState = row_["v_state"].asInt32();
    photo.clear();
    PhotoBox->clear();
    const db::Value& p = row_["Photo"];
    if (!p.isNull() && !p.asBlob().bytes.empty()) {
        const QByteArray bytes = QByteArray::fromStdString(p.asBlob().bytes);
        QPixmap px;
        if (px.loadFromData(bytes)) {
            photo = bytes;
            PhotoBox->setPixmap(px);
        } else {
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Неверный формат фотографии!"), Ui::Error, Ui::Ok);
        }
    }
}

void TFormDriverCard::FormShow() {
    ActionsLog.clear();
    for (QWidget* t : {TabTaxi, TabBan, TabFinance}) Pages->setTabVisible(Pages->indexOf(t), false);
    auto* fin = TabFinance->findChild<QTabWidget*>();
    for (QWidget* t : {TabTaksa, TabBalance}) fin->setTabVisible(fin->indexOf(t), false);
    auto right = [](const char* key, const char* value) {
        return DM()->CheckRight(QString::fromLatin1(key), QString::fromLatin1(value));
    };
    Taxi->action(QStringLiteral("UpTaxiNum"))->setEnabled(right("D_NewTaxiNum", "Enabled"));
    if (right("D_PageTaxi", "Visible")) {
        Pages->setTabVisible(Pages->indexOf(TabTaxi), true);
        Taxi->Refresh();
    }
    if (right("D_PageTaksa", "Visible")) fin->setTabVisible(fin->indexOf(TabTaksa), true);
    if (right("D_PageBalance", "Visible")) {
        fin->setTabVisible(fin->indexOf(TabBalance), true);
        Balance->Refresh();
    }
    Pages->setTabVisible(Pages->indexOf(TabOther), right("D_PageOther", "Visible"));
    if (right("DriverCard", "ReadOnly")) isReadOnly = true;
    const bool zalog = right("D_PageZalog", "Visible");
    fin->setTabVisible(fin->indexOf(TabZalog), zalog);
    Zalog->readOnly = isReadOnly;
    Zalog->applyRights();
    if (zalog) Zalog->Refresh();
    Piramide->readOnly = isReadOnly;
    Piramide->applyRights();
    Piramide->Refresh();
    for (ListFrame* f : {Taxi, Balance})
        if (isReadOnly) f->toolBar->hide();
    Bans->DriverKey = DriverKey;
    Bans->readOnly = isReadOnly;
    Bans->onChanged = [this] { OnFrameChanged(); };
    Bans->InitFrame();
    for (QWidget* t : {TabBan, TabFinance}) Pages->setTabVisible(Pages->indexOf(t), true);
    if (isReadOnly)
        for (auto& [name, w] : fields) w->setEnabled(false);
    Pages->setCurrentWidget(Pages->isTabVisible(Pages->indexOf(TabTaxi)) ? TabTaxi : TabFinance);
}

void TFormDriverCard::FillSave(db::Call& c) const {
    c.set("@UNIKEY", DriverKey);
    for (const CardField& f : CardFields()) c.set(std::string("@") + f.name, FieldValue(f, field(f.name)));
    c.set("@Photo", photo.isEmpty() ? db::Value() : db::Value(db::Blob{photo.toStdString()}));
    c.set("@UserUpdate", DM()->user.CurrentUserUniKey);
}

QString TFormDriverCard::ChangedFields() const {
    if (!rowLoaded_) return {};
    QString s;
    for (const CardField& f : CardFields())
        if (f.changed && FieldChanged(f, field(f.name), row_[f.name])) s += QString::fromUtf8(f.changed);
    return s;
}

void TFormDriverCard::AddToActionsLog(const QString& text) {
    if (!ActionsLog.isEmpty()) ActionsLog += QStringLiteral("; ");
    ActionsLog += text;
}

QString TFormDriverCard::Validate() {
    QString msg;
    auto text = [this](const char* name) { return FieldText(field(name)); };
    if (text("FA").isEmpty()) msg += QStringLiteral("Не введена фамилия! ");
    if (Server().isControlDriverCardNum) {
        if (QString(text("v_ser")).remove(QLatin1Char('_')).trimmed().isEmpty())
            msg += QStringLiteral("Не введена серия водительского удостоверения!\r\n");
        if (MaskText(static_cast<QLineEdit*>(field("v_num"))).isEmpty())
            msg += QStringLiteral("Не введен номер водительского удостоверения!\r\n");
        if (DateOf(static_cast<QDateEdit*>(field("v_date_end"))).isNull())
            msg += QStringLiteral("Не введена дата окончания действия водительского удостоверения!\r\n");
    }
    if (text("JPassword") != text("JPassword2")) msg += DM()->Tr(QStringLiteral("Не верно введен пароль!")) + QStringLiteral("\r\n");
    if (msg.isEmpty()) {
        db::Call c("P_DRIVERS");
        const QString login = text("JLogin").trimmed();
        c.set("@R", 8)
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
        DM()->conn().execute(c);
        if (c.get("@UNIKEY").asInt() == 1) msg += Q(c.get("@COMMENT").asText()) + QStringLiteral("\r\n");
    }
    const QString inn = MaskText(static_cast<QLineEdit*>(field("INN")));
    if (!inn.isEmpty() && !TDM::CheckINN(inn) && Server().isControlDriverINN)
        msg += DM()->Tr(QStringLiteral("Не верно введен ИНН!")) + QStringLiteral("\r\n");
    return msg;
}

bool TFormDriverCard::canAccept() {
    if (isReadOnly) return true;
    const QString msg = Validate();
    if (msg.isEmpty()) return true;
    UiService().message(this, QStringLiteral("Ошибка"), msg, Ui::Error, Ui::Ok);
    return false;
}

void TFormDriverCard::showFigures(const db::Recordset& rs) {
    if (rs.empty()) return;
    LabelBalance->setText(MoneyText(rs["DriverSumDolg"]));
    LabelZalog->setText(MoneyText(rs["DriverSumZalog"]));
}

void TFormDriverCard::QuickBalance() {
    RunLong([this] {
        db::Call c("P_DRIVERS");
        c.set("@R", 13).set("@UNIKEY", DriverKey);
        showFigures(DM()->conn().open(c));
    });
}

void TFormDriverCard::FullRecalc() {
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Произвести перасчет всего баланса водителя?\r\nМожет занять длительное время!"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    RunLong([this] {
        db::Call c("P_DRIVERS");
        c.set("@R", 7).set("@UNIKEY", DriverKey);
        showFigures(DM()->conn().open(c));
    });
    Balance->Refresh();
    AddToActionsLog(QStringLiteral("пересчет всего баланса"));
}

void TFormDriverCard::OnFrameChanged() {
    QuickBalance();
    Taxi->Refresh();
}

// ---- deposits ----

namespace {
QString PlainNumber(double v) { return QString::number(v, 'g', 15); }

// A deposit entry written from the dialog: code 3 new, 2 the given entry; then the list,
// the card's log and the figures.
void WriteZalog(TFormDriverCard& card, const TFormAddZalog& d, int code, long long key, const QString& logText) {
    db::Call c("P_zalog");
    c.set("@R", code)
        .set("@DRIVER", card.DriverKey)
        .set("@DATEOF", DateOf(d.DATEOF))
        .set("@SUMMA", db::Currency::FromDouble(d.SUMMA->value()))
        .set("@TYPEOF", d.TYPEOF->currentData().toLongLong())
        .set("@User", DM()->user.CurrentUserUniKey);
    if (key) c.set("@UNIKEY", key);
    DM()->conn().execute(c);
    card.Zalog->Refresh();
    card.AddToActionsLog(logText + QLatin1Char(' ') + PlainNumber(d.SUMMA->value()));
    card.QuickBalance();
}
}  // namespace

void TFormDriverCard::NewZalog() {
    TFormAddZalog d(this);
    d.DATEOF->setDate(TodayDate());
    d.Creator->setText(DM()->user.FIO);
    d.Created->setText(QStringLiteral("сейчас"));
    if (UiService().exec(d) != QDialog::Accepted) return;
    WriteZalog(*this, d, 3, 0, QStringLiteral("новая операция залога"));
}

void TFormDriverCard::UpZalog() {
    if (Zalog->model->recordset().empty()) return;
    TFormAddZalog d(this);
    SetDate(d.DATEOF, Zalog->currentValue("DATEOF"));
    d.SUMMA->setValue(Zalog->currentValue("SUMMA").asCurrency().ToDouble());
    d.TYPEOF->setCurrentIndex(std::max(0, d.TYPEOF->findData(QVariant::fromValue<qlonglong>(Zalog->currentValue("TYPEOF").asInt()))));
    d.Creator->setText(Q(Zalog->currentValue("CreateFIO").asText()));
    d.Changer->setText(Q(Zalog->currentValue("UpdateFIO").asText()));
    d.Created->setText(Q(Zalog->currentValue("DateCreate").asText()));
    d.Changed->setText(Q(Zalog->currentValue("DateUpdate").asText()));
    if (UiService().exec(d) != QDialog::Accepted) return;
    WriteZalog(*this, d, 2, Zalog->currentKey(), QStringLiteral("изменение операции залога"));
}

void TFormDriverCard::DelZalog() {
    if (Zalog->model->recordset().empty()) return;
    if (UiService().message(this, DM()->Tr(QStringLiteral("Предупреждение")), QStringLiteral("Вы действительно хотите удалить?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    DM()->conn().execute(db::Call("P_zalog").set("@R", 4).set("@UniKey", Zalog->currentKey()));
    Zalog->Refresh();
    AddToActionsLog(QStringLiteral("удаление операции залога"));
    QuickBalance();
}

// ---- call signs ----

void TFormDriverCard::NewTaxiNum() {
    TFormAddTaxiDR d(this);
    d.DATEIN->setDate(TodayDate());
    d.TIMEIN->setTime(NowTime());
    d.LoadDriverCar(DriverKey);
    d.IsNewPeriod = true;
    if (UiService().exec(d) != QDialog::Accepted) return;
    const db::Value start = d.start(), end = d.end();
    const db::Value car = d.CarKey.isValid() ? db::Value(d.CarKey.toLongLong()) : db::Value();
    QString message;
    const int r = DM()->SetDriverTaxiNum(static_cast<std::int32_t>(DriverKey), 0, car, start.asDateTime(), end,
                                         d.TAXINUM->value(), message);
    if (r == 2) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка: ") + message, Ui::Error, Ui::Ok);
        return;
    }
    if (r == 1 && UiService().message(this, QStringLiteral("Dorvik"),
                                      QStringLiteral("Ошибка: ") + message +
                                          QStringLiteral("\r\nВсе равно создать новый позывной и закрыть существующие ?"),
                                      Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_TAXI_DR");
    c.set("@R", 3).set("@DRIVER", DriverKey).set("@Car", car).set("@DATEIN", start).set("@DATEOUT", end).set("@TAXI", d.TAXINUM->value());
    c.out("@UNIKEY");
    RunLong([&] { DM()->conn().execute(c); });
    Taxi->Refresh();
    Taxi->locate(c.get("@UNIKEY").asInt());
    GovNumber->setText(DM()->GetDriverTaxiNums(static_cast<std::int32_t>(DriverKey)));
    AddToActionsLog(QStringLiteral("новый позывной ") + QString::number(d.TAXINUM->value()));
}

void TFormDriverCard::UpTaxiNum() {
    if (Taxi->model->recordset().empty()) return;
    TFormAddTaxiDR d(this);
    const db::Value car = Taxi->currentValue("Car");
    d.SetCar(car.isNull() || car.asInt() == 0 ? QVariant() : QVariant::fromValue<qlonglong>(car.asInt()));
    d.TAXINUM->setValue(Taxi->currentValue("TAXI").asInt32());
    SetDateTime(d.DATEIN, d.TIMEIN, Taxi->currentValue("DATEIN"));
    SetDateTime(d.DATEOUT, d.TIMEOUT, Taxi->currentValue("DATEOUT"));
    d.IsNewPeriod = false;
    d.CreateCar->hide();
    if (UiService().exec(d) != QDialog::Accepted) return;
    const long long key = Taxi->currentKey();
    const db::Value start = d.start(), end = d.end();
    const db::Value newCar = d.CarKey.isValid() ? db::Value(d.CarKey.toLongLong()) : db::Value();
    QString message;
    if (DM()->SetDriverTaxiNum(static_cast<std::int32_t>(DriverKey), static_cast<std::int32_t>(key), newCar, start.asDateTime(), end,
                               d.TAXINUM->value(), message) > 0) {
        UiService().message(this, QStringLiteral("Dorvik"), QStringLiteral("Ошибка: ") + message, Ui::Error, Ui::Ok);
        return;
    }
    db::Call c("P_TAXI_DR");
    c.set("@R", 2).set("@DRIVER", DriverKey).set("@UNIKEY", key).set("@Car", newCar).set("@DATEIN", start).set("@DATEOUT", end);
    c.set("@TAXI", d.TAXINUM->value());
    DM()->conn().execute(c);
    Taxi->Refresh();
    Taxi->locate(key);
    GovNumber->setText(DM()->GetDriverTaxiNums(static_cast<std::int32_t>(DriverKey)));
    QuickBalance();
    AddToActionsLog(QStringLiteral("изменение позывного"));
}

void TFormDriverCard::CloseTaxiNum() {
    if (Taxi->model->recordset().empty()) return;
    const db::Value out = Taxi->currentValue("DATEOUT");
    if (!out.isNull()) {
        UiService().message(this, QStringLiteral("ДОРВИК"),
                            QStringLiteral("Позывной ") + Q(Taxi->currentValue("TAXI").asText()) + QStringLiteral(" уже закрыт ") +
                                Q(out.asText()),
                            Ui::Info, Ui::Ok);
        return;
    }
    DM()->conn().execute(db::Call("P_TAXI_DR").set("@R", 11).set("@UNIKEY", Taxi->currentKey()));
    Taxi->Refresh();
    AddToActionsLog(QStringLiteral("закрытие позывного"));
}

// ---- referral subscribers ----

void TFormDriverCard::AddSubscriber() {
    const std::int32_t child = DM()->PickDriver(QString());
    if (child == 0) return;
    db::Call c("P_Piramide");
    c.set("@R", 5).set("@DRIVER", child).set("@UniKey", DriverKey);
    DM()->conn().execute(c);
    if (c.get("@UniKey").asInt() == 0)
        UiService().message(this, QStringLiteral("Предупреждение"), QStringLiteral("Выбранный водитель уже является подписчиком !"),
                            Ui::Question, Ui::Ok);
    Piramide->Refresh();
    const int col = Piramide->model->recordset().columnIndex("DriverChild");
    for (int r = 0; col >= 0 && r < Piramide->model->rowCount(); ++r)
        if (Piramide->valueAt(r, "DriverChild").asInt() == child) Piramide->MainGrid->selectRow(r);
    AddToActionsLog(QStringLiteral("новый подписчик пирамиды"));
}

void TFormDriverCard::DelSubscriber() {
    if (Piramide->model->recordset().empty()) return;
    if (UiService().message(this, QStringLiteral("Предупреждение"), QStringLiteral("Вы действительно хотите удалить ?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    DM()->conn().execute(
        db::Call("P_Piramide").set("@R", 6).set("@DRIVER", Piramide->currentValue("DriverChild").asInt()).set("@UniKey", DriverKey));
    Piramide->Refresh();
    AddToActionsLog(QStringLiteral("удаление подписчика пирамиды"));
}

}  // namespace dorvik::desktop
