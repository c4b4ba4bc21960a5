/*
 * Lets the user list, add, change, delete and try out the rules that rewrite telephone numbers,
 * with P_Phone_Patterns doing the storing and the trial. The list opens the card modally; for a
 * change the card is first filled from the current row. An accepted card binds its fields to a
 * procedure call, and the list then reloads and returns to the rule by its key. A trial binds the
 * same fields from the open card, so what is tested is what is on screen, not what is stored.
 */
#include "desktop/telephony/patterns/phone_patterns.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "database/procedures/codes/P_Phone_Patterns.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// These texts are data as well as captions: the chosen one is sent to the procedure and later
// looked up again by exact match. Index 0 is the exception and stands for NULL. For example, index
// 2 is written as ">=" and a stored ">=" selects index 2 again. Rewording an entry would therefore
// break the match with stored rules.
const QStringList kLengthConditions{QStringLiteral("не учитывать"),
                                    QStringLiteral("="),
                                    QStringLiteral(">="),
                                    QStringLiteral("<="),
                                    QStringLiteral(">"),
                                    QStringLiteral("<"),
                                    QStringLiteral("<>")};
// Each name serves as a card field, as a procedure parameter once "@" is put before it, and as an
// item of the check for at least one use. A new use needs an entry here, a field on the card and a
// column in the list.
const char* const kUses[] = {"isEnabledOperator", "isEnabledSMS", "isEnabledRobot", "isEnabledCashOut",
                             "isEnabledDrivers"};

// An unset flag gives an empty icon, so only the uses that are switched on stand out in the grid.
QIcon UseMark(const db::Value& v) {
    return v.asBool() ? SmallImage(25) : QIcon();
}

}  // namespace

// ---- the card ----

TFormAddPhonePatterns::TFormAddPhonePatterns(QWidget* parent)
    : FieldCard(QStringLiteral("Правило изменения телефонного номера"), parent) {
    setObjectName(QStringLiteral("FormAddPhonePatterns"));
    addFields({
        {"InOut",
         FieldKind::Index,
         QStringLiteral("Направление звонка:"),
         QString(),
         db::Value(0),
         0,
         {QStringLiteral("Входящий"), QStringLiteral("Исходящий")}},
        {"NumDigit",
         FieldKind::Spin,
         QStringLiteral("Длина номера:"),
         QString(),
         db::Value(0),
         0,
         {},
         {},
         6,
         0,
         100},
        {"IFSymDigit",
         FieldKind::Index,
         QStringLiteral("Условие на цифры:"),
         QString(),
         db::Value(0),
         0,
         {QStringLiteral("не учитывать"), QStringLiteral("начало номера"), QStringLiteral("конец номера")}},
        {"SymDigit", FieldKind::Text, QStringLiteral("Цифры:"), QString(), db::Value(""), 128},
        {"Action",
         FieldKind::Index,
         QStringLiteral("Действие:"),
         QString(),
         db::Value(0),
         0,
         {QStringLiteral("Заменить"), QStringLiteral("Удалить"), QStringLiteral("Вставить")}},
        {"PosDigit",
         FieldKind::Spin,
         QStringLiteral("Позиция:"),
         QString(),
         db::Value(1),
         0,
         {},
         {},
         6,
         1,
         100},
        {"CountDigit",
         FieldKind::Spin,
         QStringLiteral("Кол-во цифр:"),
         QString(),
         db::Value(0),
         0,
         {},
         {},
         6,
         0,
         100},
        {"InsertDigit", FieldKind::Text, QStringLiteral("Вставка:"), QString(), db::Value(""), 128},
        {"isEnabledOperator", FieldKind::Check, QStringLiteral("операторов (базовый модуль)"), QString(),
         db::Value(0)},
        {"isEnabledSMS", FieldKind::Check, QStringLiteral("приема/отправки SMS"), QString(), db::Value(0)},
        {"isEnabledRobot", FieldKind::Check, QStringLiteral("голосового робота"), QString(), db::Value(0)},
        {"isEnabledCashOut", FieldKind::Check, QStringLiteral("исходящих платежей"), QString(), db::Value(0)},
        {"isEnabledDrivers", FieldKind::Check, QStringLiteral("мобильных приложений"), QString(),
         db::Value(0)},
    });
    // The length condition is a comparison text, or NULL for none.
    IFNumDigit = new QComboBox(this);
    IFNumDigit->setObjectName(QStringLiteral("IFNumDigit"));
    IFNumDigit->addItems(kLengthConditions);
    // Row 1 places the comparison straight after the direction and before the length it applies
    // to. The combo is not one of the card's declared fields, so LoadFrom and BindRule have to
    // carry its value by hand.
    form(QString())->insertRow(1, QStringLiteral("Условие на длину:"), IFNumDigit);
    auto* test = new QWidget(this);
    auto* h = new QHBoxLayout(test);
    h->setContentsMargins(0, 0, 0, 0);
    TestPhone = new QLineEdit(test);
    TestPhone->setObjectName(QStringLiteral("TestPhone"));
    TestButton = new QPushButton(QStringLiteral("Проверить"), test);
    TestButton->setObjectName(QStringLiteral("TestButton"));
    TestResult = new QLineEdit(test);
    TestResult->setObjectName(QStringLiteral("TestResult"));
    TestResult->setReadOnly(true);
    h->addWidget(TestPhone);
    h->addWidget(TestButton);
    h->addWidget(TestResult);
    form(QString())->addRow(QStringLiteral("Проверка:"), test);
    connect(TestButton, &QPushButton::clicked, this, &TFormAddPhonePatterns::TestRule);
    connect(static_cast<QComboBox*>(control("Action")), qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { actionChanged(); });
    // The defaults may leave the action at the index it already has, and then currentIndexChanged
    // is not emitted. The direct call to actionChanged makes the enabled state right in that case
    // too.
    setDefaults();
    actionChanged();
    // The check gives an empty text as soon as one use is ticked, otherwise the message to show. A
    // rule with no use ticked would apply nowhere. The lambda reads the fields when it runs, so it
    // sees the current ticks.
    checks.push_back([this] {
        for (const char* use : kUses)
            if (value(use).asBool())
                return QString();
        return QStringLiteral("Не выбран хотя бы один вариант использования!");
    });
}

// The action index is 0 to replace, 1 to delete and 2 to insert. Deleting needs no inserted text,
// and inserting removes no digits, so the matching field is greyed out. A greyed field keeps its
// value, and BindRule still sends it.
void TFormAddPhonePatterns::actionChanged() {
    const int action = static_cast<int>(value("Action").asInt());
    control("InsertDigit")->setEnabled(action != 1);
    control("CountDigit")->setEnabled(action != 2);
}

void TFormAddPhonePatterns::LoadFrom(const ListFrame& list) {
    fields().fillFrom(list);
    // NULL selects index 0, and so does a stored text that is not in the list, for which indexOf
    // gives -1. Saving the card after that writes NULL in place of the unknown text.
    const db::Value op = list.currentValue("IFNumDigit");
    const int i =
        op.isNull() ? 0 : static_cast<int>(kLengthConditions.indexOf(QString::fromStdString(op.asText())));
    IFNumDigit->setCurrentIndex(i < 0 ? 0 : i);
    // Filling the fields emits no change signal when the row's action equals the one already
    // selected, so the enabled state is set again here.
    actionChanged();
}

// Shared by adding, changing and trying a rule, which keeps the three calls on the same
// parameters. The caller sets "@R" and, where needed, "@UniKey" or "@Phone". The direction index
// becomes a flag: 0, incoming, is false and 1, outgoing, is true.
void TFormAddPhonePatterns::BindRule(db::Call& call, bool withUses) const {
    call.set("@InOut", value("InOut").asInt() == 1);
    call.set("@IFNumDigit", IFNumDigit->currentIndex() <= 0
                                ? db::Value()
                                : db::Value(IFNumDigit->currentText().toStdString()));
    bind(call, {"NumDigit", "IFSymDigit", "SymDigit", "Action", "PosDigit", "CountDigit", "InsertDigit"});
    if (withUses)
        for (const char* use : kUses) call.set(std::string("@") + use, value(use).asBool());
}

// Runs the rule on the server under the Try code and shows the number that comes back. The card's
// own checks are not run, so a rule can be tried before a use is ticked.
void TFormAddPhonePatterns::TestRule() {
    // Cleared first, so that a missing sample, a failed call or an empty answer cannot leave the
    // result of an earlier trial beside the new input.
    TestResult->clear();
    const QString sample = TestPhone->text().trimmed();
    if (sample.isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не введен номер телефона!"),
                            Ui::Error, Ui::Ok);
        return;
    }
    db::Call c("P_Phone_Patterns");
    c.set("@R", proc::P_Phone_Patterns::Try);
    BindRule(c, false);
    c.set("@Phone", sample.toStdString());
    db::Recordset rs;
    if (!DbLink().Guard(QStringLiteral("TFormAddPhonePatterns.Test"), [&] { rs = DbLink().conn().open(c); }))
        return;
    if (!rs.empty())
        TestResult->setText(QString::fromStdString(rs["Phone"].asText()));
}

// ---- the list ----

TFramePhonePatterns::TFramePhonePatterns(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FramePhonePatterns"));
    logName = QStringLiteral("TFramePhonePatterns");
    procedure = "P_Phone_Patterns";
    listCode = proc::P_Phone_Patterns::List;
    deleteCode = proc::P_Phone_Patterns::Delete;
    deleteCaption = QStringLiteral("DORVIK");
    defaultOrder = QStringLiteral(" ORDER BY PP.InOut");
    std::vector<GridColumn> cols{
        {"InOut", QStringLiteral("У"), 24},
        {"IFNumDigit", QStringLiteral("Ц"), 30},
        {"NumDigit", QStringLiteral("Длина номера"), 80, Qt::AlignRight | Qt::AlignVCenter},
        {"SymDigit", QStringLiteral("Условие на цифры"), 110},
        {"PosDigit", QStringLiteral("Позиция"), 60, Qt::AlignRight | Qt::AlignVCenter},
        {"CountDigit", QStringLiteral("Кол-во цифр"), 70, Qt::AlignRight | Qt::AlignVCenter},
        {"InsertDigit", QStringLiteral("Вставка"), 80},
        {"isEnabledOperator", QStringLiteral("O"), 24},
        {"isEnabledSMS", QStringLiteral("S"), 24},
        {"isEnabledRobot", QStringLiteral("R"), 24},
        {"isEnabledCashOut", QStringLiteral("Y"), 24},
        {"isEnabledDrivers", QStringLiteral("M"), 24}};
    // The flag is true for an outgoing rule, as BindRule writes it.
    cols[0].picture = [](const db::Value& v) { return SmallImage(v.asBool() ? 104 : 105); };
    // Column 7 is the first of the use flags. A column added before it shifts this index, and the
    // pictures must be set before the columns are moved into the model.
    for (std::size_t i = 7; i < cols.size(); ++i) cols[i].picture = UseMark;
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("PhonePatternNew"), true,
              [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("PhonePatternUpdate"),
              true, [this] { Change(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("PhonePatternDel"), true,
              [this] { Delete(); });
    // A double click bypasses the action itself, so its enabled state is checked here. Otherwise a
    // user whose Update action is disabled could still open the card.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Change();
    });
}

// The rows must be loaded before one can be located by key. A key of 0 asks for no particular row.
void TFramePhonePatterns::InitFrame(long long key) {
    applyRights();
    Refresh();
    if (key)
        locate(key);
}

bool TFramePhonePatterns::editRule(TFormAddPhonePatterns& card) {
    return UiService().exec(card) == QDialog::Accepted;
}

// The new rule's key comes back through "@UniKey" and is read only after a successful write. The
// list is then reloaded, since the new row is not in it yet and could not be located.
void TFramePhonePatterns::New() {
    TFormAddPhonePatterns card(this);
    if (!editRule(card))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_Phone_Patterns::Add).out("@UniKey");
    card.BindRule(c, true);
    if (!write(c, false, false))
        return;
    const long long key = c.get("@UniKey").asInt();
    Refresh();
    locate(key);
}

void TFramePhonePatterns::Change() {
    if (model->recordset().empty())
        return;
    // Taken before the card opens, so the write goes to the rule the card was filled from,
    // whatever row is current when the dialog closes.
    const long long key = currentKey();
    TFormAddPhonePatterns card(this);
    card.LoadFrom(*this);
    if (!editRule(card))
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_Phone_Patterns::Change).set("@UniKey", key);
    card.BindRule(c, true);
    if (write(c, false, false)) {
        Refresh();
        locate(key);
    }
}

// An empty list has no current key to send, so it ends the method before the question is asked. An
// answer other than Yes sends nothing.
void TFramePhonePatterns::Delete() {
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("DORVIK"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_Phone_Patterns::Delete).set("@UniKey", currentKey());
    write(c, true, false);
}

}  // namespace dorvik::desktop
