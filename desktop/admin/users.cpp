/*
 * Keeps the employee list, the employee card and the shift list working against the stored
 * procedures user_up and smena_up, with the code in @R choosing the operation. The employee list
 * opens a card on a key, calls FormShow, then gives it an onAccept that runs the card's SaveCall;
 * an accepted card reloads the list. Name, login, profile and shift wait for that save, while
 * region and type links are written as they change. A new employee therefore gets a database row
 * before the card opens, and a card that is not accepted has that row dropped.
 */
#include "desktop/admin/users.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "database/procedures/codes/smena_up.h"
#include "database/procedures/codes/user_up.h"
#include "desktop/admin/admin_common.h"
#include "desktop/admin/rights.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/phones/phone_list.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

const QString kMain = QStringLiteral("Основные");
const QString kTypes = QStringLiteral("Типы ТС");
const QString kPhones = QStringLiteral("Телефоны");
// Fields and page() calls find a page by its string, so both must use these constants. This one is
// only a working name: FormShow replaces the tab text with the region word from the server
// settings.
const QString kRegionsPage = QStringLiteral("Regions");

using K = FieldKind;
using V = db::Value;

QString RegionWord() {
    return QString::fromStdString(Server().GlobalRegionName);
}

// Callers add the remaining parameters. Create passes 0 and marks @UniKey as output, so the new
// key comes back in the same parameter.
db::Call UserCall(proc::user_up::Code code, long long key) {
    db::Call c("user_up");
    c.set("@R", code).set("@UniKey", key);
    return c;
}

}  // namespace

// ---- the list ----

TFrameUsers::TFrameUsers(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameUsers"));
    logName = QStringLiteral("TFrameUsers");
    procedure = "user_up";
    listCode = proc::user_up::List;
    std::vector<GridColumn> cols{{"working", QStringLiteral("-"), 20},
                                 {"FIO", QStringLiteral("ФИО"), 240},
                                 {"username", QStringLiteral("Имя пользователя"), 150},
                                 {"ProfileName", QStringLiteral("профиль"), 160},
                                 {"SmenaName", QStringLiteral("Смена"), 140}};
    cols[0].picture = [](const db::Value& v) { return SmallImage(v.asInt() == 1 ? 19 : 13); };
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("new"), QStringLiteral("Новый"), QStringLiteral("Users_new"), true, [this] {
        NewExecute();
    })->setToolTip(QStringLiteral("Новый сотрудник"));
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("Users_Up"), true,
              [this] { UpExecute(); });
    // The bar reads "Новый", "Изменить", "Обновить", then the working toggle.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    toolBar->addAction(refresh);
    refresh->setToolTip(QStringLiteral("Обновить список"));
    QAction* w = addAction(QStringLiteral("Working"), QStringLiteral("Все"), QString(), false,
                           [this] { ToggleWorking(); });
    w->setCheckable(true);
    w->setToolTip(QStringLiteral("Показать/скрыть уволенных сотрудников."));
    // The flag is read when the lambda runs, so a toggle only has to flip it and refresh. The
    // unfiltered list sends null and not 0, because 0 is the value SaveCall sends for someone who
    // has left.
    filterParams = [this](db::Call& c) {
        if (working)
            c.set("@working", 1);
        else
            c.set("@working", db::Value());
    };
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { UpExecute(); });
}

// The flag starts false, so this ToggleWorking call turns the filter on and does the first load.
// Call it once per frame, since a second call would flip the filter off. A readOnly set beforehand
// survives.
void TFrameUsers::InitFrame(bool picker) {
    pickerMode = picker;
    readOnly = readOnly || picker;
    ToggleWorking();
    applyRights();
}

// Serves both the button and InitFrame. A click has already flipped the checkable action, so
// setChecked then changes nothing; from InitFrame the action is still unchecked and setChecked
// brings it level with the flag. The caption names the state now shown, not the one a click would
// give.
void TFrameUsers::ToggleWorking() {
    QAction* w = action(QStringLiteral("Working"));
    working = !working;
    w->setChecked(working);
    w->setText(w->isChecked() ? QStringLiteral("Работающие") : QStringLiteral("Все"));
    Refresh();
}

// A failed Create ends here with no card and nothing to drop. Once it succeeds the row exists, so
// leaving the card must either save it or drop it.
void TFrameUsers::NewExecute() {
    if (pickerMode || readOnly)
        return;
    db::Call create = UserCall(proc::user_up::Create, 0);
    create.out("@UniKey");
    if (!DbLink().Guard(logName + QStringLiteral(".newExecute"), [&] { DbLink().conn().execute(create); }))
        return;
    const long long key = create.get("@UniKey").asInt();
    TFormAddUser card(key, false, this);
    card.setWindowTitle(QStringLiteral("Новый"));
    card.setValue("FIO", db::Value(""));
    card.FormShow();
    // The save runs from the card's accept hook and its result goes back to the card. Capturing
    // the local card by reference holds because exec returns before the card leaves scope.
    card.onAccept = [&card, this] {
        db::Call save = card.SaveCall();
        return AdminExecute(save, &card, logName + QStringLiteral(".newExecute"),
                            QStringLiteral("Предупреждение"));
    };
    if (UiService().exec(card) != QDialog::Accepted) {
        // The blank employee lives only while its card is open.
        db::Call drop = UserCall(proc::user_up::DropNew, key);
        DbLink().Guard(logName + QStringLiteral(".newExecute"), [&] { DbLink().conn().execute(drop); });
        return;
    }
    Refresh();
    locate(key);
}

// Double click also comes here, so the state of the button is checked again: where the Up action
// is disabled the card still opens, but read-only. A picker or an empty list opens nothing.
void TFrameUsers::UpExecute() {
    if (pickerMode || model->recordset().empty())
        return;
    QAction* up = action(QStringLiteral("Up"));
    const bool ro = readOnly || !up->isEnabled();
    TFormAddUser card(currentKey(), ro, this);
    card.setWindowTitle(QStringLiteral("Изменение"));
    // FillFrom must come before FormShow, which reads isDefault to decide what to lock and may
    // then override the working box.
    card.FillFrom(*this);
    card.FormShow();
    card.onAccept = [&card, this] {
        db::Call save = card.SaveCall();
        return AdminExecute(save, &card, logName + QStringLiteral(".UpExecute"),
                            QStringLiteral("Предупреждение"));
    };
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    Refresh();
}

// ---- the card ----

TFormAddUser::TFormAddUser(long long k, bool ro, QWidget* parent)
    : FieldCard(QStringLiteral("Сотрудник"), parent), key(k), readOnlyCard(ro) {
    setObjectName(QStringLiteral("FormAddUser"));
    setHeading(QStringLiteral("Введите данные о сотруднике"));
    addFields({{"FIO", K::Text, QStringLiteral("ФИО"), kMain, V("")},
               {"UserProfile", K::Lookup, QStringLiteral("Тип профиля сотрудника"), kMain},
               {"Smena", K::Lookup, QStringLiteral("Смена/бригада"), kMain},
               {"Username", K::Text, QStringLiteral("Имя пользователя"), kMain, V(""), 63},
               {"pwd1", K::Text, QStringLiteral("Пароль"), kMain, V("")},
               {"pwd2", K::Text, QStringLiteral("Подтверждение пароля"), kMain, V("")},
               {"working", K::Check, QStringLiteral("сотрудник уволился"), kMain, V(false)},
               {"isShowAllGeoRegion", K::Check, QStringLiteral("показывавать заказы для всех территорий"),
                kRegionsPage, V(true)},
               {"isShowAllZakazType", K::Check,
                QStringLiteral("показывавать заказы для всех типов транспортных средств"), kTypes, V(true)}});
    for (const char* p : {"pwd1", "pwd2"})
        static_cast<QLineEdit*>(control(p))->setEchoMode(QLineEdit::Password);
    control("working")->setStyleSheet(QStringLiteral("color: red;"));
    setDefaults();
    setLookup("UserProfile", Refs().ref("Profiles"), "UniKey", "ProfileName");
    setLookup(
        "Smena",
        AdminOpen(db::Call("smena_up").set("@R", proc::smena_up::List), QStringLiteral("TFormAddUser.Smena")),
        "UniKey", "SmenaName");

    // The numbers hang on the employee's key, which exists (blank) while a new card is open.
    QWidget* phonePage = page(kPhones);
    // Puts the phones tab second. Look tabs up by their page widget and not by a fixed number,
    // since this move shifts the ones after it.
    tabs()->tabBar()->moveTab(tabs()->indexOf(phonePage), 1);
    phones = new TFramePhoneList(phonePage);
    phones->ownerKind = QStringLiteral("User");
    // The owner key is narrowed to 32 bits here, so employee keys must not exceed 2147483647.
    phones->ownerKey = static_cast<std::int32_t>(key);
    phones->readOnly = readOnlyCard;
    static_cast<QVBoxLayout*>(phonePage->layout())->insertWidget(1, phones, 1);

    regions = new LinkList({{"NAMEGEOREGION", QStringLiteral("Название района"), 200},
                            {"DateCreated", QStringLiteral("Дата добавления"), 130}},
                           "GeoRegion", true, page(kRegionsPage));
    regions->setObjectName(QStringLiteral("Regions"));
    static_cast<QVBoxLayout*>(page(kRegionsPage)->layout())->insertWidget(1, regions, 1);
    regions->setChoices(Refs().ref("GeoRegions"), "UNIKEY", "NameGeoRegion");
    types = new LinkList({{"ZAKAZ_TYPE", QStringLiteral("Тип транспортного средства"), 200},
                          {"TC_tax", QStringLiteral("Наценка (у.е.)"), 90},
                          {"TC_percent", QStringLiteral("Наценка (%)"), 90}},
                         "ZakazType", true, page(kTypes));
    types->setObjectName(QStringLiteral("Types"));
    static_cast<QVBoxLayout*>(page(kTypes)->layout())->insertWidget(1, types, 1);
    types->setChoices(Refs().ref("ZAKAZ_TYPE"), "UniKey", "ZAKAZ_TYPE");

    // Regions and types take effect at once, whatever becomes of the card.
    auto wire = [this](LinkList* l, proc::user_up::Code listCode, proc::user_up::Code addCode,
                       proc::user_up::Code removeCode, const char* param) {
        // These lambdas outlive wire, so they copy the codes and the param pointer, which stays
        // valid because the callers pass string literals. The key is read through this on each
        // call. add returns the outcome of its write, while remove returns nothing.
        l->load = [this, listCode] {
            return AdminOpen(UserCall(listCode, key), QStringLiteral("TFormAddUser.Links"));
        };
        l->add = [this, l, addCode, param](long long item) {
            db::Call c = UserCall(addCode, key);
            c.set(param, item);
            return AdminExecute(c, l, QStringLiteral("TFormAddUser.Links"), QStringLiteral("Предупреждение"));
        };
        l->remove = [this, removeCode, param](long long item) {
            db::Call c = UserCall(removeCode, key);
            c.set(param, item);
            DbLink().Guard(QStringLiteral("TFormAddUser.Links"), [&] { DbLink().conn().execute(c); });
        };
    };
    // With these arguments, adding region 7 to employee 12 sends AddGeoRegion with @UniKey 12 and
    // @GeoRegion 7; removing it sends the same pair under RemoveGeoRegion.
    wire(regions, proc::user_up::GeoRegions, proc::user_up::AddGeoRegion, proc::user_up::RemoveGeoRegion,
         "@GeoRegion");
    wire(types, proc::user_up::ZakazTypes, proc::user_up::AddZakazType, proc::user_up::RemoveZakazType,
         "@ZakazType");

    // Returns the first failure as its message, and an empty string when all three checks pass. A
    // name of blanks fails because it is trimmed; passwords are compared exactly, and two empty
    // ones pass.
    checks.push_back([this]() -> QString {
        if (QString::fromStdString(value("FIO").asText()).trimmed().isEmpty())
            return QStringLiteral("Не указано ФИО сотрудника!");
        if (value("pwd1").asText() != value("pwd2").asText())
            return QStringLiteral("Неверно введено подтверждение пароля!");
        if (value("UserProfile").isNull())
            return QStringLiteral("Не выбран профиль для пользователя!");
        return {};
    });
}

void TFormAddUser::FillFrom(const ListFrame& list) {
    // The list holds 1 for a working employee but the box means "has left", so 1 gives an unticked
    // box and other values a ticked one. SaveCall turns it back: unticked sends 1, ticked sends 0.
    // The password boxes are not filled here.
    setValue("working", db::Value(list.currentValue("working").asInt() != 1));
    setValue("FIO", list.currentValue("FIO"));
    setValue("Username", list.currentValue("username"));
    setValue("UserProfile", list.currentValue("UserProfile"));
    // The shift the employee has, so that saving keeps it.
    setValue("Smena", list.currentValue("Smena"));
    isDefault = list.currentValue("isDefault").asBool();
    setValue("isShowAllGeoRegion", list.currentValue("isShowAllGeoRegion"));
    setValue("isShowAllZakazType", list.currentValue("isShowAllZakazType"));
}

// The order matters: account rights come first, then the built-in employee's locks, then the
// read-only locks. Call it once the values and isDefault are set; it finishes by loading the
// linked lists for the key.
void TFormAddUser::FormShow() {
    tabs()->setTabText(tabs()->indexOf(regions->parentWidget()), RegionWord() + QStringLiteral(" (*)"));
    regions->choiceLabel->setText(RegionWord() + QStringLiteral(" для добавления"));
    types->choiceLabel->setText(QStringLiteral("Тип транспортного средства для добавления"));
    okButton()->setEnabled(!readOnlyCard);
    const bool admin = Session().user.isAdmin;
    for (const char* f : {"Username", "pwd1", "pwd2"}) control(f)->setEnabled(admin && !readOnlyCard);
    if (isDefault) {
        setHeading(QStringLiteral("Профиль по умолчанию."));
        // The box is cleared and then disabled, so SaveCall sends @working 1 for a built-in
        // employee whatever the list held.
        setValue("working", db::Value(false));
        for (const char* f :
             {"FIO", "Username", "UserProfile", "working", "isShowAllGeoRegion", "isShowAllZakazType"})
            control(f)->setEnabled(false);
        // The database keeps a built-in employee's name whatever is sent: the card says so.
        fields().lock("FIO", QStringLiteral("ФИО встроенного сотрудника изменить нельзя."));
        // The login was just locked, but the passwords keep the rule used above, so an
        // administrator can still change them for a built-in employee. The shift is not locked
        // here either.
        control("pwd1")->setEnabled(admin && !readOnlyCard);
        control("pwd2")->setEnabled(admin && !readOnlyCard);
    }
    if (readOnlyCard)
        for (const char* f :
             {"FIO", "UserProfile", "Smena", "working", "isShowAllGeoRegion", "isShowAllZakazType"})
            control(f)->setEnabled(false);
    // Links are written at once, so disabling OK would not stop changes to them; the lists need
    // the flag themselves.
    regions->setReadOnly(readOnlyCard);
    types->setReadOnly(readOnlyCard);
    regions->reload();
    types->reload();
    phones->InitFrame(false);
}

// Only builds the call; the employee list runs it from onAccept. An empty login or password goes
// out as null, not as an empty string. The login is trimmed, so one made of blanks becomes null
// too, while the password is sent exactly as typed.
db::Call TFormAddUser::SaveCall() const {
    db::Call c = UserCall(proc::user_up::Save, key);
    const std::string login = QString::fromStdString(value("Username").asText()).trimmed().toStdString();
    const std::string password = value("pwd1").asText();
    c.set("@working", value("working").asBool() ? 0 : 1)
        .set("@FIO", QString::fromStdString(value("FIO").asText()).trimmed().toStdString())
        .set("@UserProfile", value("UserProfile"))
        .set("@USERNAME", login.empty() ? db::Value() : db::Value(login))
        .set("@password", password.empty() ? db::Value() : db::Value(password))
        .set("@smena", value("Smena"))
        .set("@isShowAllGeoRegion", value("isShowAllGeoRegion"))
        .set("@isShowAllZakazType", value("isShowAllZakazType"));
    return c;
}

// ---- shifts ----

TFormSmena::TFormSmena(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSmena"));
    setWindowTitle(QStringLiteral("Смены"));
    auto* v = new QVBoxLayout(this);
    list = new ListFrame(this);
    list->setObjectName(QStringLiteral("SmenaList"));
    list->logName = QStringLiteral("TFormSmena");
    list->procedure = "smena_up";
    list->model->setColumns({{"SmenaName", QStringLiteral("Наименование смены"), 260}});
    list->model->applyWidths(list->MainGrid);
    list->addAction(QStringLiteral("New"), QStringLiteral("Новый"), QString(), true,
                    [this] { NewExecute(); });
    list->addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QString(), true,
                    [this] { UpExecute(); });
    // "Обновить" after the two, as the window shows them.
    QAction* refresh = list->action(QStringLiteral("Refresh"));
    list->toolBar->removeAction(refresh);
    list->toolBar->addAction(refresh);
    v->addWidget(list, 1);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    v->addWidget(ok);
    resize(360, 400);
    list->Refresh();
}

// The name goes in as the starting text and is changed only on acceptance, so Cancel leaves the
// caller's string untouched.
bool TFormSmena::EditName(const QString& caption, QString& name) {
    FieldCard card(caption, this);
    card.setObjectName(QStringLiteral("FormAddSmena"));
    card.setHeading(QStringLiteral("Введите наименование смены"));
    card.addFields({{"SmenaName", K::Text, QStringLiteral("Наименование смены"), QString(), V(""), 32}});
    card.setValue("SmenaName", db::Value(name.toStdString()));
    card.setWindowTitle(caption);
    if (UiService().exec(card) != QDialog::Accepted)
        return false;
    name = QString::fromStdString(card.value("SmenaName").asText());
    return true;
}

void TFormSmena::NewExecute() {
    QString name;
    if (!EditName(QStringLiteral("Новая смена"), name))
        return;
    db::Call c("smena_up");
    // Add returns the new shift's key through @UniKey. It is read from this same call object after
    // write, so a failed write has to return before that.
    c.set("@R", proc::smena_up::Add).set("@SmenaName", name.toStdString()).out("@UniKey");
    if (!list->write(c, true, false))
        return;
    list->locate(c.get("@UniKey").asInt());
}

void TFormSmena::UpExecute() {
    // The current row supplies both the old name and the key, so an empty list has nothing to
    // edit.
    if (list->model->recordset().empty())
        return;
    QString name = QString::fromStdString(list->currentValue("SmenaName").asText());
    if (!EditName(QStringLiteral("Изменение смены"), name))
        return;
    db::Call c("smena_up");
    c.set("@R", proc::smena_up::Save)
        .set("@SmenaName", name.toStdString())
        .set("@UniKey", list->currentKey());
    list->write(c, true, false);
}

}  // namespace dorvik::desktop
