/*
 * Keeps discount rules, the discounts given to one VIP client or phone, and the VIP client card
 * that hosts such a list. The lists are set up by filling in ListFrame's settings, and the dialogs
 * by describing fields and a set of checks; both talk to the database through OpenRows and Run. A
 * new VIP client gets its key as soon as the card is loaded, so that phones and discounts can be
 * stored under it before OK. From then on the card must either save that client or delete it,
 * which is why its cancel path matters as much as its save path.
 */
#include "desktop/finance/clients/discounts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/P_Discount.h"
#include "database/procedures/codes/client_discounts.h"
#include "database/procedures/codes/vip_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/finance/clients/client_common.h"
#include "desktop/phones/phone_list.h"
#include "desktop/tariffs/offers.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"

namespace dorvik::desktop {

using namespace clients;

namespace {

const QString kLfCr = QStringLiteral("\n\r");

// Builds a numeric field whose default is its lower bound, cast to a whole number: the CN fields
// of a new rule start at 1 and the percent fields at 0. A fractional minimum would lose its
// fraction in the default, though not in f.min.
CardField Spin(const char* name, const QString& caption, double min, double max) {
    CardField f{name, FieldKind::Spin, caption, QString(), db::Value(static_cast<long long>(min))};
    f.min = min;
    f.max = max;
    return f;
}

}  // namespace

// ---- rule dialog ----

TFormAddDiscount::TFormAddDiscount(QWidget* parent)
    : FieldCard(QStringLiteral("Параметры скидки для клиентов"), parent) {
    setObjectName(QStringLiteral("FormAddDiscount"));
    setHeading(QStringLiteral("Параметры скидки для VIP клиентов"));
    const QString currency = CurrencyName();
    CardField carType{"CarType", FieldKind::Lookup, QStringLiteral("Тип транспортного средства:"), QString()};
    carType.zeroIsNone = true;
    CardField region{"RegionFrom", FieldKind::Lookup,
                     QString::fromStdString(Server().GlobalRegionName) + QStringLiteral(" (Откуда)"),
                     QString()};
    region.zeroIsNone = true;
    // The default of -1 lies before the first item, so a new rule starts with no action picked,
    // unlike DateBeginType below, which starts on its first item.
    CardField action{"ActionType", FieldKind::Index, QStringLiteral("Действие после начисления скидки:"),
                     QString(), db::Value(-1)};
    action.items = {QStringLiteral("нет действия"),
                    QStringLiteral("зачислить сумму скидки на баланс телефона клиенту"),
                    QStringLiteral("переместить водителя в очереди на первое место")};
    CardField countFrom{"DateBeginType", FieldKind::Index, QStringLiteral("Количество заказов считать с:"),
                        QString(), db::Value(0)};
    countFrom.items = {QStringLiteral("даты начала действия скидки"), QStringLiteral("начала текущих суток")};
    CardField today{"DateBegin", FieldKind::Date, QStringLiteral("Дата начала действия скидки:"), QString()};
    int y, mo, d, h, mi, s;
    // The time parts are read only because ToCivil returns them. The default is rebuilt from year,
    // month and day alone, so a rule created at 15:40 is proposed as valid from the start of that
    // day.
    db::Now().ToCivil(y, mo, d, h, mi, s);
    today.defaultValue = db::Value(db::DateTime::FromCivil(y, mo, d));
    addFields(
        {{"DiscountName", FieldKind::Text, QStringLiteral("Наименование скидки"), QString(), {}, 128},
         {"Surprise", FieldKind::Text, QStringLiteral("Подарок (материальный предмет)"), QString(), {}, 128},
         today,
         {"DateEnd", FieldKind::Date, QStringLiteral("Дата окончания действия скидки: (до этой даты)"),
          QString()},
         {"isFree", FieldKind::Check, QStringLiteral("бесплатная призовая поездка"), QString()},
         {"FreeLimit", FieldKind::Money, QStringLiteral("лимит (") + currency + QStringLiteral(")"),
          QString()},
         {"Discount", FieldKind::Money,
          QStringLiteral("Скидка на призовую поездку (") + currency + QStringLiteral(")"), QString()},
         Spin("DiscountPercent", QStringLiteral("или %"), 0, 100),
         Spin("CN1", QStringLiteral("Делать скидку на каждый ... заказ,"), 1, 1000000),
         Spin("CN2", QStringLiteral("начиная с ... заказа включительно"), 1, 1000000),
         Spin("CN3", QStringLiteral("и заканчивая ... заказом включительно."), 1, 1000000),
         {"isDriverRecalc", FieldKind::Check,
          QStringLiteral("компенсировать водителю финансовые потери по этой скидке"), QString()},
         {"isGetRate", FieldKind::Check, QStringLiteral("списывать с баланса водителя по тарифу заказа"),
          QString(), db::Value(true)},
         {"isSumStartTravelCount", FieldKind::Check,
          QStringLiteral("суммировать с начальным количеством заказов (для переноса VIP с других БД)"),
          QString()},
         carType,
         region,
         action,
         countFrom});
    // A look-up gets its rows only if its reference could be opened; otherwise the dialog still
    // opens, with that field left without a list.
    if (Refs().refOpen("ZAKAZ_TYPE"))
        setLookup("CarType", Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE");
    if (Refs().refOpen("GeoRegions"))
        setLookup("RegionFrom", Refs().ref("GeoRegions"), "UniKey", "NameGeoRegion");
    auto* pick = new QPushButton(QStringLiteral("..."), this);
    pick->setObjectName(QStringLiteral("PickCarType"));
    connect(pick, &QPushButton::clicked, this, [this] {
        // The picker starts from the current type and returns 0 when none was picked; the field
        // then keeps what it had. Clearing is left to the separate button, which sets null.
        const std::int32_t k = PickTransportType(value("CarType").asInt32());
        if (k)
            setValue("CarType", db::Value(k));
    });
    auto* clearType = new QPushButton(QStringLiteral("Очистить тип"), this);
    auto* clearRegion = new QPushButton(QStringLiteral("Очистить район"), this);
    connect(clearType, &QPushButton::clicked, this, [this] { setValue("CarType", db::Value()); });
    connect(clearRegion, &QPushButton::clicked, this, [this] { setValue("RegionFrom", db::Value()); });
    PutBeside(control("CarType"), {pick, clearType});
    PutBeside(control("RegionFrom"), {clearRegion});
    auto* isFree = static_cast<QCheckBox*>(control("isFree"));
    // toggled is also emitted when code changes the box, so the amount fields follow a rule being
    // loaded as well as the user's clicks.
    connect(isFree, &QCheckBox::toggled, this, [this] { enableAmounts(); });
    connect(static_cast<QCheckBox*>(control("isSumStartTravelCount")), &QCheckBox::clicked, this,
            [this] { enableAmounts(); });
    auto* recalc = static_cast<QCheckBox*>(control("isDriverRecalc"));
    // This only greys the rate box out while the driver is compensated. Its value is not changed
    // here, so it comes back as it was when the compensation is switched off.
    connect(recalc, &QCheckBox::toggled, this, [this](bool on) { control("isGetRate")->setEnabled(!on); });
    // A free ride keeps its limit only; otherwise the limit is 0.
    checks = {[this] {
                  // This entry corrects the amounts instead of judging them, and returns an empty
                  // text, which means no complaint. It has to stand before the check that compares
                  // sum and percent: a rule with a sum of 50 and 10 % that is then marked free has
                  // both set to 0 here and passes, while in the opposite order it would be refused
                  // for amounts a free ride does not use.
                  if (value("isFree").asBool()) {
                      setValue("Discount", db::Value(db::Currency{}));
                      setValue("DiscountPercent", db::Value(0));
                  } else {
                      setValue("FreeLimit", db::Value(db::Currency{}));
                  }
                  return QString();
              },
              [this] {
                  return fields().text("DiscountName").trimmed().isEmpty()
                             ? QStringLiteral("Не введено наименование! ") + kLfCr
                             : QString();
              },
              [this] {
                  // Refused only when both are above zero: 50 with 10 % is an error, 50 with 0 %
                  // is not, and neither is a rule with both at 0, which may offer just the item
                  // named in Surprise.
                  return value("Discount").asCurrency().units > 0 && value("DiscountPercent").asDouble() > 0
                             ? QStringLiteral("Скидка может быть только в валюте или только в процентах! ") +
                                   kLfCr
                             : QString();
              }};
    // The messages above bring their own line ends, so no text is set to go between them.
    separator = QString();
    enableAmounts();
}

// The limit and the sum exclude each other, so one is open exactly when the other is closed.
// Besides the signal handlers, the constructor and runCard call this, because toggled is not
// emitted when a value is set that the box already has.
void TFormAddDiscount::enableAmounts() {
    const bool free = value("isFree").asBool();
    control("FreeLimit")->setEnabled(free);
    control("Discount")->setEnabled(!free);
}

// ---- rule list ----

TFrameDiscount::TFrameDiscount(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameDiscount"));
    logName = QStringLiteral("TFrameDiscount");
    // Loading and deleting are driven by these settings of the base class: the procedure, the code
    // for each operation and the texts of the delete dialog. That is why Del below has no database
    // call of its own; a change to how rules are deleted starts here.
    procedure = "P_Discount";
    listCode = proc::P_Discount::Rules;
    deleteCode = proc::P_Discount::DeleteRule;
    refusalParam = "@DiscountName";
    deleteCaption = QStringLiteral("DORVIK: скидки");
    deleteQuestion = QStringLiteral("Вы действительно хотите удалить ? ");
    refusalCaption = QStringLiteral("Ошибка");
    defaultOrder = QStringLiteral(" ORDER BY DiscountName");
    model->setColumns({PictureColumn("isDriverRecalc", QStringLiteral("В"), 22, 41, -1),
                       PictureColumn("isFree", QStringLiteral("П"), 22, 109, 110),
                       {"DiscountName", QStringLiteral("Название скидки"), 200},
                       {"DateBegin", QStringLiteral("Дата начала"), 100},
                       {"DateEnd", QStringLiteral("Дата окончания"), 100},
                       {"Surprise", QStringLiteral("Подарок"), 120},
                       {"DiscountPercent", QStringLiteral("%"), 40, Qt::AlignRight | Qt::AlignVCenter},
                       {"FreeLimit", QStringLiteral("Лимит"), 60, Qt::AlignRight | Qt::AlignVCenter},
                       {"CN1", QStringLiteral("Поездка"), 60, Qt::AlignRight | Qt::AlignVCenter},
                       {"CN2", QStringLiteral("С"), 50, Qt::AlignRight | Qt::AlignVCenter},
                       {"CN3", QStringLiteral("По"), 50, Qt::AlignRight | Qt::AlignVCenter},
                       {"UniKey", QStringLiteral("Ключ"), 50, Qt::AlignRight | Qt::AlignVCenter}});
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("OSNew"), QStringLiteral("Новый"), QStringLiteral("DisNew"), true,
              [this] { New(); });
    addAction(QStringLiteral("OSUpdate"), QStringLiteral("Изменить"), QStringLiteral("DisUpdate"), true,
              [this] { Update(); });
    addAction(QStringLiteral("OSDel"), QStringLiteral("Удалить"), QStringLiteral("DisDel"), true,
              [this] { Del(); });
    addAction(QStringLiteral("OldClearDiscount"), QStringLiteral("Удаление неисп."),
              QStringLiteral("DisOldClearDiscount"), true, [this] { ClearUnused(true); })
        ->setToolTip(QStringLiteral("Будут удалены все неиспользованные скидки\nдля недействующих(прошедших) "
                                    "акций.\nВосстановление будет невозможно"));
    addAction(QStringLiteral("OldDisableDiscount"), QStringLiteral("Блокировка неисп."),
              QStringLiteral("DisOldDisableDiscount"), true, [this] { ClearUnused(false); });
    // A double click calls Update directly and not through the action, so it has to ask the
    // action's state itself. Without this test a user whose rights switch OSUpdate off could still
    // open the dialog from the grid.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("OSUpdate"))->isEnabled())
            Update();
    });
}

void TFrameDiscount::InitFrame() {
    applyRights();
    Refresh();
}

// Adds or changes a rule with one dialog; true means it was accepted and the list was reloaded. A
// new rule starts from the field defaults, a change from the current row of this list, so Update
// must make sure there is a row before it calls this with false.
bool TFrameDiscount::runCard(bool isNew) {
    TFormAddDiscount card(this);
    if (isNew)
        card.setDefaults();
    else
        card.fields().fillFrom(*this);
    card.enableAmounts();
    // The key is taken before the dialog opens and copied into the handler, so the save goes to
    // the rule that was opened, whatever happens to the current row meanwhile. A new rule passes
    // 0.
    const long long key = isNew ? 0 : currentKey();
    // Saving happens while the dialog is being accepted, and a failed call is reported to it as
    // false. After exec only the list has to be reloaded. The card is captured by reference, which
    // holds because it lives on this stack until exec has returned.
    card.onAccept = [&card, isNew, key] {
        db::Call c("P_Discount");
        c.set("@R", isNew ? proc::P_Discount::AddRule : proc::P_Discount::ChangeRule).out("@UniKey", key);
        card.bind(c);
        return Run(c, QStringLiteral("TFrameDiscount.Save"));
    };
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    Refresh();
    return true;
}

void TFrameDiscount::New() {
    runCard(true);
}

void TFrameDiscount::Update() {
    if (!model->recordset().empty())
        runCard(false);
}

void TFrameDiscount::Del() {
    deleteCurrent();
}

// One routine for two operations that differ in the procedure code and the wording: true deletes
// the unused discounts of ended promotions, false blocks them. Both warn that there is no way back
// and ask first.
void TFrameDiscount::ClearUnused(bool remove) {
    if (model->recordset().empty())
        return;
    const QString what = remove ? QStringLiteral("удалены") : QStringLiteral("заблокированы");
    const QString ask = QStringLiteral("Будут ") + what +
                        QStringLiteral(" все неиспользованные скидки для недействующих(прошедших) акций.") +
                        kLfCr + QStringLiteral("Восстановление будет невозможно.") + kLfCr +
                        (remove ? QStringLiteral("Вы действительно хотите удалить ? ")
                                : QStringLiteral("Вы действительно хотите заблокировать ? "));
    if (!AskYesNo(
            this,
            remove ? QStringLiteral("DORVIK: удаление скидок") : QStringLiteral("DORVIK: блокировка скидок"),
            ask))
        return;
    db::Call c("P_Discount");
    // The parameter is used here as an output only. Despite its name it brings back no discount
    // name but the figure that the closing message shows after "Удалено" or "Заблокировано".
    c.set("@R", remove ? proc::P_Discount::DeleteUnused : proc::P_Discount::BlockUnused).out("@DiscountName");
    if (!Run(c, QStringLiteral("TFrameDiscount.ClearUnused")))
        return;
    UiService().message(this, QStringLiteral("DORVIK"),
                        (remove ? QStringLiteral("Удалено неиспользованных скидок:")
                                : QStringLiteral("Заблокировано неиспользованных скидок:")) +
                            QStringLiteral("\n\r") + QString::fromStdString(c.get("@DiscountName").asText()),
                        Ui::Info, Ui::Ok);
}

// ---- one client discount ----

TFormAddDiscountVIP::TFormAddDiscountVIP(bool phone, QWidget* parent)
    : FieldCard(QStringLiteral("Скидка для VIP клиента"), parent), forPhone(phone) {
    setObjectName(QStringLiteral("FormAddDiscountVIP"));
    setHeading(QStringLiteral("Размер скидки для VIP клиента"));
    CardField rule{"Discount", FieldKind::Lookup, QStringLiteral("Скидка:"), QString()};
    rule.zeroIsNone = true;
    std::vector<CardField> f{
        rule,
        {"isFree", FieldKind::Check, QStringLiteral("бесплатная призовая поезка"), QString()},
        {"DiscountSum", FieldKind::Money,
         QStringLiteral("Скидка на призовую поездку (") + CurrencyName() + QStringLiteral(")"), QString()},
        Spin("DiscountPercent", QStringLiteral("или %"), 0, 100),
        {"isManual", FieldKind::Check, QStringLiteral("Это дополнительная скидка (ручной ввод)"), QString(),
         db::Value(true)}};
    // Only the phone variant has this field, so a VIP client's discount carries no action of its
    // own. It is added to the vector before addFields, which takes the whole set in one call.
    if (forPhone) {
        CardField act{"ActionType", FieldKind::Radio, QStringLiteral("Действие после начисления скидки:"),
                      QString(), db::Value(0)};
        act.items = {QStringLiteral("нет действия"),
                     QStringLiteral("зачислить сумму скидки на баланс телефона клиенту")};
        f.push_back(act);
    }
    addFields(f);
    form(QString())->addRow(
        new QLabel(QStringLiteral("не учитывается при  автоматическом  начислении"), this));
    // Needs no first call from the constructor: a new check box is off and the two amounts are
    // enabled, which already agree. When a free discount is loaded the box changes to on, toggled
    // is emitted and both amounts are closed.
    auto enable = [this] {
        const bool free = value("isFree").asBool();
        control("DiscountSum")->setEnabled(!free);
        control("DiscountPercent")->setEnabled(!free);
    };
    connect(static_cast<QCheckBox*>(control("isFree")), &QCheckBox::toggled, this, enable);
    checks = {
        [this] {
            // Clears the amounts of a free ride before the next check compares them, so a sum and
            // a percent left over from before the box was ticked do not block saving.
            if (value("isFree").asBool()) {
                setValue("DiscountSum", db::Value(db::Currency{}));
                setValue("DiscountPercent", db::Value(0));
            }
            return QString();
        },
        [this] {
            return value("DiscountSum").asCurrency().units > 0 && value("DiscountPercent").asDouble() > 0
                       ? QStringLiteral("Скидка может быть только в валюте или только в процентах! ") + kLfCr
                       : QString();
        },
        [this] {
            // The look-up is null until a rule is chosen. The amounts have no such test, so a
            // discount with neither a sum nor a percent passes as long as it names its rule.
            return value("Discount").isNull() ? QStringLiteral("Не введена скидка! ") + kLfCr : QString();
        }};
    separator = QString();
}

// Fills the rule look-up and is to be called before the fields get their values, as write() does,
// so that a stored key finds its name. After a database error the look-up gets an empty list.
void TFormAddDiscountVIP::LoadDiscounts() {
    db::Call c("P_Discount");
    c.set("@R", proc::P_Discount::RuleNames);
    setLookup("Discount", OpenRows(c, QStringLiteral("TFormAddDiscountVIP.LoadDiscounts")), "UniKey",
              "DiscountName");
}

// ---- client discounts ----

TFrameClientDiscounts::TFrameClientDiscounts(bool phone, QWidget* parent)
    : ListFrame(parent), forPhone_(phone) {
    setObjectName(phone ? QStringLiteral("FramePhoneDiscount") : QStringLiteral("FrameVIPDiscount"));
    logName = phone ? QStringLiteral("TFramePhoneDiscount") : QStringLiteral("TFrameVIPDiscount");
    // The two variants use different procedures but the same operation codes, so the methods below
    // pass client_discounts codes with procedure and need no branch for it. What differs is the
    // owner parameter, @PhoneKey or @VIP; it must be chosen the same way here and in write().
    procedure = phone ? "P_DiscountPhone" : "P_Discount";
    listCode = proc::client_discounts::List;
    keyField = "UNIKEY";
    defaultOrder = QStringLiteral(" ORDER BY DateCreated DESC");
    // The owner is read each time the list is loaded, not when this is set up. The constructor can
    // therefore run before the owner is known, and InitFrame can point the same frame at another
    // one.
    filterParams = [this](db::Call& c) { c.set(forPhone_ ? "@PhoneKey" : "@VIP", owner); };
    model->setColumns(
        {PictureColumn("isEnabled", QStringLiteral("Б"), 22, 25, 35),
         PictureColumn("isUse", QStringLiteral("Использовано"), 110, 81, -1),
         {"DiscountName", QStringLiteral("Название скидки"), 180},
         {"Surprise", QStringLiteral("Подарок"), 100},
         {"DiscountSum", QStringLiteral("Скидка (у.е.)"), 100, Qt::AlignRight | Qt::AlignVCenter},
         {"DiscountPercent", QStringLiteral("Скидка %"), 75, Qt::AlignRight | Qt::AlignVCenter},
         PictureColumn("isFree", QStringLiteral("П"), 22, 109, 110),
         {"isFreeName", QStringLiteral("Поездка"), 90},
         DateColumn("DateCreated", QStringLiteral("Дата создания"), 120),
         PictureColumn("isManual", QStringLiteral("Р"), 22, 89, -1),
         {"FIO", QStringLiteral("Сотрудник"), 140}});
    model->applyWidths(MainGrid);
    // The VIP client's list has no rights keys of its own, but obeys its host's read-only flag.
    auto key = [phone](const char* k) { return phone ? QString::fromLatin1(k) : QString(); };
    addAction(QStringLiteral("OSNew"), QStringLiteral("Новая"), key("DisPhoneNew"), true, [this] { New(); });
    addAction(QStringLiteral("OSUpdate"), QStringLiteral("Изменить"), key("DisPhoneUpdate"), true,
              [this] { Update(); });
    addAction(QStringLiteral("OSDel"), QStringLiteral("Удалить"), key("DisPhoneDel"), true,
              [this] { Del(); });
    addAction(QStringLiteral("SetUnBlock"), QStringLiteral("Разблокировать"), key("DisPhoneSetUnBlock"), true,
              [this] { SetBlock(false); });
    addAction(QStringLiteral("SetBlock"), QStringLiteral("Заблокировать"), key("DisPhoneSetBlock"), true,
              [this] { SetBlock(true); });
    // Drops the condition that InitFrame took over from the host, so the rows it held back appear
    // too. hostCondition itself is kept, and the next InitFrame applies it again.
    addAction(QStringLiteral("ShowAll"), QStringLiteral("Показать все"), QString(), false, [this] {
        extraCondition.clear();
        Refresh();
    });
    useGridLayout(phone ? QStringLiteral("FramePhoneDiscount") : QStringLiteral("FrameVIPDiscount"),
                  phone ? QStringLiteral("Скидки по телефонам") : QStringLiteral("Скидки для VIP клиентов"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("OSUpdate"))->isEnabled())
            Update();
    });
}

// The owner and the condition must be in place before Refresh, because the query is built from
// them. readOnly and hostCondition are the host's to set before this call.
void TFrameClientDiscounts::InitFrame(long long ownerKey) {
    owner = ownerKey;
    extraCondition = hostCondition;
    applyRights();
    loadGridLayout();
    Refresh();
}

// Adds or changes one discount of the owner. Unlike the rule dialog, this one is closed first and
// the row is saved afterwards from the fields it still holds. The list is reloaded whether or not
// the save worked, so it shows what the database has.
void TFrameClientDiscounts::write(bool isNew) {
    TFormAddDiscountVIP d(forPhone_, this);
    d.LoadDiscounts();
    if (isNew) {
        d.setDefaults();
    } else {
        d.fields().fillFrom(*this);
        // The list's isFree and isManual come as flags; the dialog reads them the same way.
    }
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c(procedure);
    c.set("@R", isNew ? proc::client_discounts::Add : proc::client_discounts::Save)
        .set(forPhone_ ? "@PhoneKey" : "@VIP", owner);
    // A new row records who created it and sends no key; a changed row is found by its key and
    // records who updated it. The dialog's own fields are added by bind after that.
    if (isNew)
        c.set("@UserCreated", CurrentUserKey());
    else
        c.set("@UniKey", currentKey()).set("@UserUpdated", CurrentUserKey());
    d.bind(c);
    // Only a stored row counts as a change. The VIP card switches Cancel off once something was
    // stored under its client, so a failed save must not be reported as one.
    if (Run(c, logName + QStringLiteral(".Save")))
        setChanged();
    Refresh();
}

void TFrameClientDiscounts::New() {
    if (!readOnly)
        write(true);
}

void TFrameClientDiscounts::Update() {
    // The flag is tested here as well as in the actions' state, so a read-only host is obeyed
    // whichever way the call comes. The test for an empty list is needed because the dialog is
    // filled from the current row.
    if (!readOnly && !model->recordset().empty())
        write(false);
}

void TFrameClientDiscounts::Del() {
    if (readOnly || model->recordset().empty())
        return;
    if (!AskYesNo(this, QStringLiteral("DORVIK: скидка"),
                  QStringLiteral("Вы действительно хотите удалить ? ")))
        return;
    db::Call c(procedure);
    c.set("@R", proc::client_discounts::Delete).set("@UniKey", currentKey());
    // The result is not needed: after an error the reload simply shows the row still there.
    Run(c, logName + QStringLiteral(".Delete"));
    Refresh();
}

void TFrameClientDiscounts::SetBlock(bool block) {
    if (readOnly || model->recordset().empty())
        return;
    // isEnabled true means the discount is in force. A request that would change nothing ends with
    // a message: blocking when it is false, unblocking when it is true. Of the two real changes
    // only blocking asks for confirmation; unblocking goes straight to the database.
    const bool valid = currentValue("isEnabled").asBool();
    if (block && !valid) {
        UiService().message(this, QStringLiteral("DORVIK: скидка"),
                            QStringLiteral("Скидка уже заблокирована!"), Ui::Info, Ui::Ok);
        return;
    }
    if (!block && valid) {
        UiService().message(this, QStringLiteral("DORVIK: скидка"),
                            QStringLiteral("Скидка уже разблокирована!"), Ui::Info, Ui::Ok);
        return;
    }
    if (block && !AskYesNo(this, QStringLiteral("DORVIK: скидка"),
                           QStringLiteral("Вы действительно хотите заблокировать скидку ? ")))
        return;
    db::Call c(procedure);
    c.set("@R", block ? proc::client_discounts::Block : proc::client_discounts::Unblock)
        .set("@UniKey", currentKey());
    Run(c, logName + QStringLiteral(".Block"));
    Refresh();
}

// ---- VIP client card ----

TFormAddVIP::TFormAddVIP(QWidget* parent) : FieldCard(QStringLiteral("VIP клиент"), parent) {
    setObjectName(QStringLiteral("FormAddVIP"));
    const QString main = QStringLiteral("Основные сведения");
    CardField discount = Spin("Discount", QStringLiteral("Скидка (%):"), 0, 100);
    discount.page = main;
    CardField start = Spin("StartTravelCount", QStringLiteral("Начальное количество заказов:"), 0, 1000000);
    start.page = main;
    addFields({{"NUM", FieldKind::Text, QStringLiteral("Номер клиента:"), main, {}, 32},
               {"FIO", FieldKind::Text, QStringLiteral("ФИО:"), main, {}, 64},
               discount,
               {"BirthDay", FieldKind::Day, QStringLiteral("День рождения:"), main},
               start,
               {"Comment", FieldKind::Memo, QStringLiteral("Примечания:"), main, {}, 512}});
    QWidget* rest = page(QStringLiteral("Остатки скидок"));
    // An ordinary ListFrame set up from outside, with no actions added, so it only shows the rule
    // balances of this client. It reads vip when it loads, which is why LoadVIP refreshes it only
    // after the key is set.
    Remains = new ListFrame(rest);
    Remains->setObjectName(QStringLiteral("Remains"));
    Remains->procedure = "P_Discount";
    Remains->listCode = proc::P_Discount::Remains;
    Remains->keyField = "UNIKEY";
    Remains->logName = QStringLiteral("TFormAddVIP");
    Remains->defaultOrder = QStringLiteral(" ORDER BY DiscountName");
    Remains->filterParams = [this](db::Call& c) { c.set("@VIP", vip); };
    Remains->model->setColumns({{"DiscountName", QStringLiteral("Название скидки"), 180},
                                {"DiscountCount", QStringLiteral("ДО скидки"), 70},
                                {"DiscountCountAll", QStringLiteral("Скидок"), 60},
                                {"ZakazCount", QStringLiteral("Поездок"), 60},
                                {"DateBegin", QStringLiteral("Дата начала"), 100},
                                {"DateEnd", QStringLiteral("Дата окончания"), 110},
                                {"Surprise", QStringLiteral("Подарок"), 100},
                                {"FreeLimit", QStringLiteral("Лимит"), 60},
                                {"CN1", QStringLiteral("Поездка"), 50},
                                {"CN2", QStringLiteral("С"), 40},
                                {"CN3", QStringLiteral("По"), 40}});
    Remains->model->applyWidths(Remains->MainGrid);
    PutOnPage(rest, Remains);
    // These two pages are made now, empty, so that the tabs stand in their order from the start.
    // Their lists are put in by showEvent, which asks for the pages by the same titles.
    page(QStringLiteral("Телефоны"));
    page(QStringLiteral("Скидки"));
    checks = {[this] {
                  return fields().text("NUM").trimmed().isEmpty()
                             ? QStringLiteral("Не введен номер клиента! ")
                             : QString();
              },
              [this] {
                  return fields().text("FIO").trimmed().isEmpty() ? QStringLiteral("Не введены ФИО клиента! ")
                                                                  : QString();
              }};
    separator = QString();
    onAccept = [this] {
        db::Call c("vip_up");
        // An automatic number left as proposed is taken when the client is saved, so two
        // cards saved at once never share it.
        const bool autoNum =
            isNew && Local().AutoNumVIP == 1 && fields().text("NUM").trimmed() == proposedNumber_;
        // Saving goes by key for a new client too, since LoadVIP already got one. @AutoNum is 1
        // only for a new client whose number is still the proposed one: with 42 proposed and left
        // alone it is 1, but 0 if the user typed 500, and that number is sent as his own choice.
        c.set("@R", proc::vip_up::Save)
            .set("@UniKey", vip)
            .set("@FIO", fields().text("FIO").toStdString())
            .out("@NUM", fields().text("NUM").trimmed().toStdString());
        c.set("@Comment", value("Comment")).set("@Discount", value("Discount").asDouble());
        // An empty birthday is sent as a default-built date and not as null.
        c.set("@BirthDay", value("BirthDay").isNull() ? db::Value(db::DateTime{}) : value("BirthDay"));
        c.set("@StartTravelCount", value("StartTravelCount").asDouble())
            .set("@AutoNum", autoNum ? 1 : 0)
            .out("@SelectOrder");
        if (!Run(c, QStringLiteral("TFormAddVIP.OK")))
            return false;
        // Any text that comes back here is the procedure's refusal, even though the call itself
        // succeeded. It is shown to the user, and false tells the card that the client was not
        // saved.
        if (!c.get("@SelectOrder").isNull()) {
            ShowError(this, QString::fromStdString(c.get("@SelectOrder").asText()));
            return false;
        }
        // The number is read back because the procedure may have given another than the one sent.
        setValue("NUM", c.get("@NUM"));
        return true;
    };
}

// Prepares the card for a new client (key 0) or a stored one, and has to run before the dialog is
// shown, as showEvent hands vip to the lists. On return vip is 0 only if no new client could be
// made, which ShowVIPCard takes as the sign not to open the dialog.
void TFormAddVIP::LoadVIP(long long key) {
    vip = key;
    if (key == 0) {
        if (Local().AutoNumVIP == 1) {
            db::Call top("vip_up");
            top.set("@R", proc::vip_up::HighestNumber).out("@UniKey");
            // @UniKey brings back the highest number in use here, not a key. With 41 as the
            // highest the card proposes 42; with no number yet the output is null and the proposal
            // is 1. It is remembered so that saving can tell whether the user changed it.
            if (Run(top, QStringLiteral("TFormAddVIP.LoadVIP")))
                proposedNumber_ = top.get("@UniKey").isNull()
                                      ? QStringLiteral("1")
                                      : QString::number(top.get("@UniKey").asInt() + 1);
            setValue("NUM", db::Value(proposedNumber_.toStdString()));
        }
        db::Call c("vip_up");
        c.set("@R", proc::vip_up::New);
        db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddVIP.LoadVIP"));
        if (rs.empty())
            return;
        vip = rs["ret"].asInt();
        // Set only once a key has arrived, so reject deletes nothing but a client that this card
        // created.
        isNew = true;
    } else {
        setWindowTitle(QStringLiteral("Изменение VIP клиента"));
        db::Call c("vip_up");
        c.set("@R", proc::vip_up::WithDiscount).set("@UniKey", key);
        db::Recordset rs = OpenRows(c, QStringLiteral("TFormAddVIP.LoadVIP"));
        if (!rs.empty())
            fillFrom(rs, 0);
    }
    Remains->Refresh();
}

void TFormAddVIP::showEvent(QShowEvent* e) {
    FieldCard::showEvent(e);
    // Qt sends a show event each time the window is shown again, for instance after being hidden,
    // while the lists must be built once. They are built here and not in the constructor because
    // they need the client's key and the read-only flag, which the opener sets in between.
    if (shown_)
        return;
    shown_ = true;
    Phones = new TFramePhoneList(page(QStringLiteral("Телефоны")));
    // The flag, the owner and the handler are set before InitFrame, so that the list starts with
    // them. The discount list below is prepared in the same order.
    Phones->readOnly = isReadOnly;
    Phones->ownerKind = QStringLiteral("VIP");
    Phones->ownerKey = static_cast<std::int32_t>(vip);
    Phones->onChanged = [this] { ChildChanged(); };
    PutOnPage(page(QStringLiteral("Телефоны")), Phones);
    Phones->InitFrame(false);
    okButton()->setEnabled(!isReadOnly);
    if (isReadOnly)
        fields().setReadOnly(true);
    // With automatic numbering the number is already proposed, so typing starts at the name.
    if (Local().AutoNumVIP == 1)
        control("FIO")->setFocus();
    Discounts = new TFrameVIPDiscount(page(QStringLiteral("Скидки")));
    Discounts->readOnly = isReadOnly;
    Discounts->onChanged = [this] { ChildChanged(); };
    PutOnPage(page(QStringLiteral("Скидки")), Discounts);
    Discounts->InitFrame(vip);
    tabs()->setCurrentIndex(0);
}

// A number or a discount stored under a new client: the client can only be kept now.
void TFormAddVIP::ChildChanged() {
    // A read-only card has its OK button off already; switching Cancel off as well would leave it
    // with neither.
    if (isReadOnly)
        return;
    isModifyChild = true;
    cancelButton()->setEnabled(false);
}

void TFormAddVIP::reject() {
    // Switching the button off is not enough, since Esc and the window's close box also end in
    // reject. Once a phone or a discount is stored under the client, the call is ignored and the
    // card stays open until OK.
    if (isModifyChild)
        return;
    // LoadVIP created this client before the user had typed anything, so leaving without OK has to
    // delete it again. A client that existed before is not touched. The card closes even if the
    // deletion fails.
    if (isNew && vip) {
        db::Call c("vip_up");
        c.set("@R", proc::vip_up::Delete).set("@UniKey", vip);
        Run(c, QStringLiteral("TFormAddVIP.Cancel"));
    }
    FieldCard::reject();
}

}  // namespace dorvik::desktop
