/*
 * Lets the staff define driver ratings, enter their values and see what one driver has. The list
 * of rules opens the rule card for adding or changing a rule, and a quick grid for typing the
 * values of many drivers at once; a second list shows one driver's values with the journal of
 * their changes. The writes here go through the procedure P_DriverRating, where @R chooses the
 * operation. A rating type of 0 marks a rating filled by hand and a higher one a computed rating,
 * and the lists refuse to type into the second or recalculate the first. The card itself writes no
 * rule: it collects the input, and the list that opened it sends the call once the card is
 * accepted.
 */
#include "desktop/cars/ratings.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DriverRating.h"
#include "desktop/admin/offers.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/reports/offers.h"

namespace dorvik::desktop {

namespace {

// Holds the wait cursor for the length of a scope, so an early return restores it too. Qt stacks
// override cursors, which is why each set needs exactly one restore.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

QString Header(bool automatic) {
    return QStringLiteral("Тип") + QStringLiteral(":") +
           (automatic ? QStringLiteral("автоматический") : QStringLiteral("пользовательский"));
}

}  // namespace

// ---- rule card ----

TFormAddDriverRating::TFormAddDriverRating(QWidget* parent) : QDialog(parent) {
    // Editors made through fields are filled by fields.fillFromCurrent and sent by fields.bind.
    // Comment, the interval choice, the two task keys and the two task boxes are made or kept
    // outside it, so they are read and sent by hand; an editor added outside fields needs the same
    // treatment on both ways.
    setObjectName(QStringLiteral("FormAddDriverRating"));
    setWindowTitle(QStringLiteral("Настройки рейтинга"));
    TypeHeader = new QLabel(QStringLiteral("Введите сведения о рейтинге:"), this);
    TypeHeader->setStyleSheet(QStringLiteral("font-weight: bold;"));
    DateCreate = new QLabel(this);
    DateUpdate = new QLabel(this);
    auto* head = new QHBoxLayout;
    head->addWidget(TypeHeader, 1);
    head->addWidget(new QLabel(QStringLiteral("Создал:"), this));
    head->addWidget(DateCreate);
    head->addWidget(new QLabel(QStringLiteral("Изменил:"), this));
    head->addWidget(DateUpdate);

    Settings = new QGroupBox(QStringLiteral("Настройки"), this);
    auto* s = new QFormLayout(Settings);
    RatingName = fields.make<QLineEdit>({.name = "RatingName", .kind = FieldKind::Text, .maxLength = 128});
    s->addRow(QStringLiteral("Наименование рейтинга:"), RatingName);
    RatingType =
        fields.make<QComboBox>({.name = "RatingType", .kind = FieldKind::Lookup, .zeroIsNone = true});
    s->addRow(QStringLiteral("Тип формирования рейтинга:"), RatingType);
    s->addRow(QStringLiteral("Максимальное количество баллов:"),
              fields.make<QSpinBox>({.name = "MaxValue", .kind = FieldKind::Spin, .max = 2000000000}));
    auto* points = new QWidget(Settings);
    auto* ph = new QHBoxLayout(points);
    ph->setContentsMargins(0, 0, 0, 0);
    QSpinBox* p = fields.make<QSpinBox>({.name = "Points", .kind = FieldKind::Spin, .max = 2000000000});
    QSpinBox* per =
        fields.make<QSpinBox>({.name = "PointByPercent", .kind = FieldKind::Spin, .max = 2000000000});
    // A new rule starts at 1 point for each 1 whole unit, since a spin box left alone would start
    // both numbers at its minimum.
    p->setValue(1);
    per->setValue(1);
    ph->addWidget(p);
    ph->addWidget(new QLabel(QStringLiteral("баллов за каждые"), points));
    ph->addWidget(per);
    ph->addWidget(new QLabel(QStringLiteral("единиц измерения (целых)"), points));
    s->addRow(QStringLiteral("Начислять водителю в рейтинг:"), points);
    Comment = new QPlainTextEdit(QStringLiteral("Предназначен для ..."), Settings);
    Comment->setMaximumHeight(60);
    s->addRow(QStringLiteral("Назначение данного рейтинга и описание его использования:"), Comment);
    LPSrc = fields.make<QComboBox>({.name = "LPSrc", .kind = FieldKind::Lookup, .zeroIsNone = true});
    // The label, the list and the clear button share one widget so that typeChanged can show or
    // hide them in one step. DayFromRestRow below is built the same way for the same reason.
    LPSrcRow = new QWidget(Settings);
    auto* lh = new QHBoxLayout(LPSrcRow);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->addWidget(new QLabel(QStringLiteral("Использовать только для службы такси:"), LPSrcRow));
    lh->addWidget(LPSrc, 1);
    auto* clear = new QToolButton(LPSrcRow);
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("Очистить."));
    // Index -1 means no service is chosen, so the rule is not tied to one.
    connect(clear, &QToolButton::clicked, LPSrc, [this] { LPSrc->setCurrentIndex(-1); });
    lh->addWidget(clear);
    s->addRow(LPSrcRow);

    IntervalGroup = new QGroupBox(QStringLiteral("Интервал выборки данных для расчета рейтинга:"), Settings);
    auto* ig = new QGridLayout(IntervalGroup);
    Interval = new QButtonGroup(this);
    const char* choices[] = {"За последние ...", "За период времени с", "с начала текущей календарной недели",
                             "с начала текущего календарного месяца", "добавлять баллы при закрытии заказа"};
    // The button's id is the value stored as IntervalType: WriteRule sends the checked id and
    // FillFrom looks the button up by it. Reordering the captions or inserting one in the middle
    // would change the meaning of rules already saved; a sixth choice also needs the range check
    // in FillFrom widened.
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(choices[i]), IntervalGroup);
        Interval->addButton(b, i);
        ig->addWidget(b, i, 0);
    }
    Hour = fields.make<QSpinBox>({.name = "Hour", .kind = FieldKind::Spin, .max = 2000000000});
    auto* hours = new QHBoxLayout;
    hours->addWidget(Hour);
    hours->addWidget(new QLabel(QStringLiteral("часов."), IntervalGroup));
    ig->addLayout(hours, 0, 1);
    TimeBegin = fields.make<QTimeEdit>({.name = "TimeBegin", .kind = FieldKind::Time});
    TimeEnd = fields.make<QTimeEdit>({.name = "TimeEnd", .kind = FieldKind::Time});
    auto* times = new QHBoxLayout;
    times->addWidget(TimeBegin);
    times->addWidget(new QLabel(QStringLiteral("по"), IntervalGroup));
    times->addWidget(TimeEnd);
    times->addWidget(new QLabel(QStringLiteral("сегодня"), IntervalGroup));
    ig->addLayout(times, 1, 1);
    Interval->button(0)->setChecked(true);
    // idClicked answers a user's click but not setChecked, so code that checks a button must call
    // intervalChanged itself, as FillFrom does and as the end of this constructor does for the
    // default choice.
    connect(Interval, &QButtonGroup::idClicked, this, [this] { intervalChanged(); });
    s->addRow(IntervalGroup);

    // Builds one task group and hands its box, label and button back through the reference
    // parameters, which are the card's members. With reset false the group works on the
    // recalculation task, with true on the reset task.
    auto taskGroup = [this](const QString& title, QCheckBox*& box, QLabel*& name, QPushButton*& create,
                            bool reset) {
        auto* g = new QGroupBox(Settings);
        auto* h = new QHBoxLayout(g);
        box = new QCheckBox(title, g);
        name = new QLabel(QStringLiteral("задача не задана"), g);
        create = new QPushButton(QStringLiteral("Создать..."), g);
        create->setObjectName(reset ? QStringLiteral("TaskResetButton") : QStringLiteral("TaskButton"));
        h->addWidget(box);
        h->addWidget(name, 1);
        h->addWidget(create);
        // The capture copies the pointer held by the reference parameter, so the handler stays
        // valid after this helper returns. The box has to be created before this line for that
        // reason.
        connect(box, &QCheckBox::clicked, this, [this, box] { taskBoxClicked(box); });
        connect(create, &QPushButton::clicked, this, [this, reset] { taskButtonClicked(reset); });
        return g;
    };
    TaskGroup = taskGroup(QStringLiteral("Использовать для пересчета рейтинга задачу:"), isUseSpecialTask,
                          TaskName, TaskButton, false);
    TaskResetGroup = taskGroup(QStringLiteral("Использовать для сброса рейтинга задачу:"),
                               isUseSpecialTaskReset, TaskNameReset, TaskResetButton, true);
    s->addRow(TaskGroup);
    s->addRow(TaskResetGroup);
    DayFromRestRow = new QWidget(Settings);
    auto* dh = new QHBoxLayout(DayFromRestRow);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->addWidget(new QLabel(QStringLiteral("Дней с последнего выходного  водителя"), DayFromRestRow));
    dh->addWidget(fields.make<QSpinBox>({.name = "DayFromRest", .kind = FieldKind::Spin, .max = 2000000000}));
    dh->addWidget(new QLabel(QStringLiteral("0-выкл."), DayFromRestRow));
    s->addRow(DayFromRestRow);
    s->addRow(fields.make<QCheckBox>(
        {.name = "isVisibleToDriver",
         .kind = FieldKind::Check,
         .caption = QStringLiteral("доступен для просмотра водителем в мобильном приложении")}));
    s->addRow(fields.make<QCheckBox>(
        {.name = "isValueVisibleToDriver",
         .kind = FieldKind::Check,
         .caption = QStringLiteral("отображать в итоговом значении в мобильном приложении водителя")}));
    // The boxes are looked up by the names given in their field descriptions above. findChild
    // gives null for a name that differs, and the call on it would crash, so a renamed field must
    // be renamed here as well.
    for (const char* n : {"isVisibleToDriver", "isValueVisibleToDriver"})
        findChild<QCheckBox*>(QString::fromLatin1(n))->setChecked(true);
    isEnabled =
        fields.make<QCheckBox>({.name = "isEnabled",
                                .kind = FieldKind::Check,
                                .caption = QStringLiteral("рейтинг включен и используется при пересчете")});
    isEnabled->setChecked(true);
    // isEnabled sits in the outer layout and not inside Settings, otherwise switching the rule off
    // would also disable the box that switches it on again. clicked is not emitted by setChecked,
    // so FillFrom sets the state of Settings on its own.
    connect(isEnabled, &QCheckBox::clicked, Settings, &QWidget::setEnabled);
    connect(RatingType, &QComboBox::currentIndexChanged, this, [this] { typeChanged(); });

    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addWidget(Settings);
    v->addWidget(isEnabled);
    v->addWidget(OkCancelButtons(this));
    // Brings the hour and time editors in line with the default choice; it comes last because it
    // touches editors that must exist by then.
    intervalChanged();
}

// Gives the card its keys and fills the two choice lists, then selects the rule's service and type
// in them. A zero rule key means a rule not saved yet, which blocks the making of tasks. All five
// parameters are plain integers, so a swapped pair compiles without a word: the reset task is the
// third and the recalculation task the fifth.
void TFormAddDriverRating::LoadRule(long long taxiService, long long rule, long long resetTask,
                                    long long ratingType, long long task) {
    ruleKey = rule;
    resetTaskKey = resetTask;
    taskKey = task;
    showTaskButton(TaskButton, taskKey);
    showTaskButton(TaskResetButton, resetTaskKey);
    FillChoice(LPSrc, Refs().ref("LPSrc"), "UniKey", "TaxiName", false);
    SelectKey(LPSrc, taxiService > 0 ? db::Value(taxiService) : db::Value());
    db::Recordset types;
    DbLink().Guard(QStringLiteral("TFormAddDriverRating.LoadRule"), [&] {
        types = DbLink().conn().query("SELECT * FROM v_driver_rating_type ORDER BY RatingTypeKey");
    });
    // Filling and selecting would run typeChanged while the items still lack the two visibility
    // flags set below. Signals stay blocked until the selection is made, and typeChanged is called
    // once at the end.
    RatingType->blockSignals(true);
    FillChoice(RatingType, types, "RatingTypeKey", "RatingTypeName", false);
    // findData gives -1 for a type that is not in the list; the card then has no type chosen and
    // typeChanged treats it as a rating filled by hand.
    RatingType->setCurrentIndex(RatingType->findData(QVariant::fromValue<qlonglong>(ratingType)));
    RatingType->blockSignals(false);
    // Each item carries its type's two flags, isShowLPSrc in UserRole + 1 and isShowDayFromRest in
    // UserRole + 2, so typeChanged needs no second query. The item number serves as the row
    // number, so the list must hold one item per row of types, in the same order, with no blank
    // item in front.
    for (int i = 0; i < RatingType->count(); ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        RatingType->setItemData(
            i, types.row(r).at(static_cast<std::size_t>(types.columnIndex("isShowLPSrc"))).asBool(),
            Qt::UserRole + 1);
        RatingType->setItemData(
            i, types.row(r).at(static_cast<std::size_t>(types.columnIndex("isShowDayFromRest"))).asBool(),
            Qt::UserRole + 2);
    }
    typeChanged();
}

// Shows the parts of the card that fit the chosen type. The interval and the recalculation task
// appear for an automatic type; the reset task is left alone, as a rating filled by hand can be
// zeroed too. With nothing chosen the item data are invalid variants, which read as false, so both
// optional rows are hidden. Hiding does not clear: WriteRule still sends the interval and the task
// of a hidden group.
void TFormAddDriverRating::typeChanged() {
    const QVariant key = RatingType->currentData();
    const bool automatic = key.isValid() && key.toLongLong() != 0;
    TypeHeader->setText(Header(automatic));
    for (QWidget* w : {static_cast<QWidget*>(IntervalGroup), static_cast<QWidget*>(TaskGroup)})
        w->setVisible(automatic);
    LPSrcRow->setVisible(RatingType->currentData(Qt::UserRole + 1).toBool());
    DayFromRestRow->setVisible(RatingType->currentData(Qt::UserRole + 2).toBool());
}

// Choice 1, the period of the day, opens the two times and closes Hour; the other choices do the
// reverse.
void TFormAddDriverRating::intervalChanged() {
    const bool period = Interval->checkedId() == 1;
    Hour->setEnabled(!period);
    TimeBegin->setEnabled(period);
    TimeEnd->setEnabled(period);
}

// Runs on a user's click. A rule that is not saved has no key for a task's script to name, so the
// tick is taken back with a message; setChecked emits no clicked, so this does not call itself
// again. For a saved rule the box opens or closes the button of its own group.
void TFormAddDriverRating::taskBoxClicked(QCheckBox* box) {
    if (ruleKey == 0 && box->isChecked()) {
        box->setChecked(false);
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Сохраните документ и откройте его в режиме редактирования"),
                            Ui::Warning, Ui::Ok);
        return;
    }
    (box == isUseSpecialTask ? TaskButton : TaskResetButton)->setEnabled(box->isChecked());
}

// No task: "Создать..." waits for its box; with a task it opens the task's card.
void TFormAddDriverRating::showTaskButton(QPushButton* button, long long task) {
    button->setText(task > 0 ? QStringLiteral("Настройка") : QStringLiteral("Создать..."));
    button->setEnabled(task > 0);
}

// A task made here belongs to the rule from then on: its script names the rule's key.
void TFormAddDriverRating::taskButtonClicked(bool reset) {
    // The script below is built around the rule's key, so nothing is made for a rule without one.
    if (ruleKey == 0)
        return;
    // A reference to the member, so the assignment after the dialog lands in the key of the right
    // group.
    long long& task = reset ? resetTaskKey : taskKey;
    if (task > 0) {
        EditTaskDialog(this, task);
        return;
    }
    QString name = RatingName->text();
    // For a rule with key 120 the text ends in ", @UniKey=120", after the code for zeroing or for
    // recalculating. These are the same codes that ZeroSelected and RecalcSelected send from the
    // list, so the task does on schedule what those actions do by hand. Only numbers are joined
    // in, so nothing needs quoting.
    const QString sql =
        QStringLiteral("EXEC [dbo].[P_DriverRating] @R=") +
        QString::number(reset ? proc::P_DriverRating::ZeroRule : proc::P_DriverRating::RecalcRule) +
        QStringLiteral(", @UniKey=") + QString::number(ruleKey);
    const long long made = NewTaskDialog(this, name, sql);
    // No key means no task was made; the card keeps its state.
    if (made <= 0)
        return;
    // The new key lives in the card until WriteRule sends it with the accepted rule. Ticking the
    // box below goes with it: done lets a ticked box through only when its key is above zero.
    task = made;
    (reset ? TaskNameReset : TaskName)->setText(name);
    QPushButton* button = reset ? TaskResetButton : TaskButton;
    button->setText(QStringLiteral("Настройка"));
    button->setEnabled(false);
    (reset ? isUseSpecialTaskReset : isUseSpecialTask)->setChecked(true);
}

// Shows the current row of the given set. It leaves the task keys to LoadRule and the two task
// boxes to the caller, so on its own it does not prepare a card for editing.
void TFormAddDriverRating::FillFrom(const db::Recordset& row) {
    // The type list gets its items and flags in LoadRule, so a change of type raised while the
    // fields are filled would work on missing data.
    RatingType->blockSignals(true);
    fields.fillFromCurrent(row);
    RatingType->blockSignals(false);
    Comment->setPlainText(QString::fromStdString(row.value("Comment").asText()));
    const int interval = row.value("IntervalType").asInt32();
    // A stored value outside 0 to 4 falls back to the first choice: 3 checks button 3, while 7
    // checks button 0. Without the range check button() would give null for 7 and the default
    // would stay by accident only.
    if (QAbstractButton* b = Interval->button(interval >= 0 && interval <= 4 ? interval : 0))
        b->setChecked(true);
    intervalChanged();
    // The label is replaced just for a rule that has a task; otherwise the text set by the
    // constructor, saying that none is set, stays. The reset task follows the same rule.
    if (row.value("Task").asInt() > 0)
        TaskName->setText(QString::fromStdString(row.value("TaskName").asText()));
    if (row.value("TaskReset").asInt() > 0)
        TaskNameReset->setText(QString::fromStdString(row.value("TaskNameReset").asText()));
    const QString pattern = QStringLiteral("dd.mm.yyyy hh:nn");
    DateCreate->setText(row.value("DateCreate").isNull()
                            ? QString()
                            : FormatDateTime(row.value("DateCreate").asDateTime(), pattern));
    DateUpdate->setText(row.value("DateUpdate").isNull()
                            ? QString()
                            : FormatDateTime(row.value("DateUpdate").asDateTime(), pattern));
    // Filling the box emits no clicked, so a rule that is switched off would otherwise open with
    // its settings editable.
    Settings->setEnabled(isEnabled->isChecked());
}

// Adds the card's values to a call whose @R and, for a change, @UniKey are set by the caller.
// checkedId gives -1 when no button is checked, which is sent as 0. A task key of zero goes as
// null, meaning no task, and not as a key that points nowhere.
void TFormAddDriverRating::WriteRule(db::Call& call) const {
    fields.bind(call);
    call.set("@Comment", Comment->toPlainText().toStdString());
    call.set("@IntervalType", std::max(0, Interval->checkedId()));
    call.set("@Task", taskKey > 0 ? db::Value(taskKey) : db::Value());
    call.set("@TaskReset", resetTaskKey > 0 ? db::Value(resetTaskKey) : db::Value());
    call.set("@isUseSpecialTask", db::Value(isUseSpecialTask->isChecked()));
    call.set("@isUseSpecialTaskReset", db::Value(isUseSpecialTaskReset->isChecked()));
}

// Qt ends both accept and reject here, so this is the one place to hold the dialog open. On
// acceptance the errors are gathered and shown together, and returning without the base call
// leaves the card open with its input. A cancelled card is not checked.
void TFormAddDriverRating::done(int r) {
    if (r == QDialog::Accepted) {
        QString errors;
        if (RatingName->text().isEmpty())
            errors += QStringLiteral("не введено наименование") + QStringLiteral("\r\n");
        if (isUseSpecialTask->isChecked() && taskKey <= 0)
            errors += QStringLiteral("Не выбрана задача планировщика") + QStringLiteral("\r\n");
        if (isUseSpecialTaskReset->isChecked() && resetTaskKey <= 0)
            errors += QStringLiteral("Не выбрана задача планировщика") + QStringLiteral("\r\n");
        if (!errors.isEmpty()) {
            UiService().message(this, QStringLiteral("Ошибка"), errors, Ui::Error, Ui::Ok);
            return;
        }
    }
    QDialog::done(r);
}

// ---- quick entry ----

TFrameFastRating::TFrameFastRating(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameFastRating"));
    Grid = new QTableWidget(0, 3, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels(
        {QStringLiteral("Позывной"), QStringLiteral("ФИО водителя"), QStringLiteral("баллы")});
    Grid->setColumnWidth(0, 104);
    Grid->setColumnWidth(1, 195);
    Grid->setColumnWidth(2, 118);
    Grid->verticalHeader()->setDefaultSectionSize(16);
    Grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: rgb(255,224,210); }"));
    Grid->setStyleSheet(
        QStringLiteral("QTableWidget::item:selected { background-color: rgb(207,255,136); color: black; }"));
    // The filter sees the table's key presses before the table does, which lets eventFilter give
    // Enter its own meaning.
    Grid->installEventFilter(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(Grid);
}

// Refills the grid with the drivers' values for one rule and keeps the rule's key for SaveValues.
// The old rows go before the query, so a failed load leaves an empty grid and not the values of
// another rule.
void TFrameFastRating::LoadValues(long long rule) {
    ruleKey = rule;
    Grid->setRowCount(0);
    db::Recordset rs;
    DbLink().Guard(QStringLiteral("TFrameFastRating.LoadValues"), [&] {
        db::Call c("P_DriverRating");
        c.set("@R", proc::P_DriverRating::RuleValues).set("@UniKey", rule);
        rs = DbLink().conn().open(c);
    });
    for (rs.first(); !rs.empty() && !rs.eof(); rs.next()) {
        const QString taxi = QString::fromStdString(rs["TAXINUM"].asText()).trimmed();
        // A driver whose call sign is empty or only spaces gets no row, and so is not written by
        // SaveValues either.
        if (taxi.isEmpty())
            continue;
        const int row = Grid->rowCount();
        Grid->insertRow(row);
        auto* t = new QTableWidgetItem(taxi);
        // The row writes by the driver's key: two drivers may share a call sign.
        t->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(rs["Driver"].asInt()));
        auto* fio = new QTableWidgetItem(QString::fromStdString(rs["FIO"].asText()));
        for (QTableWidgetItem* fixed : {t, fio}) {
            // Clears the edit flag alone and keeps the others, so the call sign and the name can
            // still be selected but not typed over.
            fixed->setFlags(fixed->flags() & ~Qt::ItemIsEditable);
            fixed->setBackground(QColor(255, 224, 210));
        }
        Grid->setItem(row, 0, t);
        Grid->setItem(row, 1, fio);
        Grid->setItem(row, 2, new QTableWidgetItem(QString::number(rs["Value"].asInt())));
    }
    // The cursor starts in the value column, ready for typing; with no rows there is no cell to
    // make current.
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(0, 2);
}

// Makes Enter step down the value column, so a list can be typed in one run. Other keys and other
// objects go on to the base class.
bool TFrameFastRating::eventFilter(QObject* o, QEvent* e) {
    if (o != Grid || e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
        return QWidget::eventFilter(o, e);
    const int next = Grid->currentRow() + 1;
    if (next < Grid->rowCount()) {
        Grid->setCurrentCell(next, 2);
        QTableWidgetItem* cell = Grid->item(next, 2);
        bool ok = false;
        if (cell && cell->text().trimmed().toLongLong(&ok) == 0 && ok)
            cell->setText(QString());
    }
    // Enter is consumed on the last row too. Passed on, it could reach the dialog around the grid
    // and press its default button in the middle of the typing.
    return true;
}

// Works in two passes: the first reads and checks the rows into a list, the second writes that
// list, one call per driver. Values are sent whether or not they were changed, so the grid's
// content replaces what the server holds for these drivers.
bool TFrameFastRating::SaveValues() {
    BusyCursor busy;
    std::vector<std::pair<long long, long long>> values;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        if (Grid->item(r, 0)->text().trimmed().isEmpty())
            continue;
        bool ok = false;
        const QTableWidgetItem* cell = Grid->item(r, 2);
        // The whole text must be an integer: " 12 " is read as 12, while "12,5" or "abc" leaves ok
        // false and stops the save.
        const long long v = cell ? cell->text().trimmed().toLongLong(&ok) : 0;
        if (!ok) {
            // Checked before anything is written, so a mistyped row leaves every value as it was.
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("'") + (cell ? cell->text() : QString()) +
                                    QStringLiteral("' is not a valid integer value"),
                                Ui::Error, Ui::Ok);
            Grid->setCurrentCell(r, 2);
            return false;
        }
        values.emplace_back(Grid->item(r, 0)->data(Qt::UserRole).toLongLong(), v);
    }
    DbLink().Guard(QStringLiteral("TFrameFastRating.SaveValues"), [&] {
        for (const auto& [driver, value] : values) {
            db::Call c("P_DriverRating");
            c.set("@R", proc::P_DriverRating::SetValue)
                .set("@UniKey", ruleKey)
                .set("@Driver", driver)
                .set("@Value", value);
            c.set("@UserUpdate", Session().user.CurrentUserUniKey);
            DbLink().conn().execute(c);
        }
    });
    // An empty grid gives false, which spares SetValues a pointless refresh of the list.
    return Grid->rowCount() > 0;
}

// ---- rules list ----

TFrameRating::TFrameRating(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameRating"));
    // The base frame works from these members: the name for the log, the procedure and the code
    // that opens the list. They are set here because each list built on it has its own.
    logName = QStringLiteral("TFrameRating");
    procedure = "P_DriverRating";
    listCode = proc::P_DriverRating::Rules;
    GridColumn e("isEnabled", QStringLiteral("E"), 16), v("isVisibleToDriver", QStringLiteral("V"), 16);
    e.picture = v.picture = FlagPicture(87);
    model->setColumns({e,
                       v,
                       {"RatingName", QStringLiteral("Наименование рейтинга"), 260},
                       {"RatingTypeStr", QStringLiteral("Тип рейтинга"), 160},
                       {"MaxValue", QStringLiteral("Предел"), 70},
                       {"PointByPercent", QStringLiteral("Баллов в проценте"), 110}});
    model->applyWidths(MainGrid);
    // Several rows can be marked, but the actions below work on the current row through currentKey
    // and currentValue, not on the whole selection.
    MainGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера."));
    addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("DRATING_add"), true,
              [this] { New(); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("DRATING_up"), true,
              [this] { Update(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("DRATING_delete"), true,
              [this] { Delete(); });
    addAction(QStringLiteral("CalcAll"), QStringLiteral("Пересчитать все"), QStringLiteral("DRATING_calc"),
              true, [this] { CalcAll(); });
    addAction(QStringLiteral("SetValues"), QStringLiteral("Установить"), QStringLiteral("DRATING_set"), true,
              [this] { SetValues(); })
        ->setToolTip(QStringLiteral("Установить значение рейтинга для водителей."));
    addAction(QStringLiteral("Print"), QStringLiteral("Печать"), QString(), false, [this] {
        reports::PrintList(this, QStringLiteral("ratings"), model->recordset(), {},
                           {{QStringLiteral("Ratings_FR4_Dataset"), model->recordset()}});
    });
    addAction(QStringLiteral("RecalcSelected"), QStringLiteral("Пересчитать выделенный рейтинг"), QString(),
              false, [this] { RecalcSelected(); });
    addAction(QStringLiteral("ZeroSelected"), QStringLiteral("Обнулить выделенный рейтинг"), QString(), false,
              [this] { ZeroSelected(); });
    useGridLayout(QStringLiteral("FrameRating"), QStringLiteral("Ratings"));
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The order of the names is the order of the context menu. Actions are looked up by name, so
    // this has to follow the calls that create them.
    for (const char* n : {"RecalcSelected", "ZeroSelected", "New", "Update", "Delete", "Refresh", "CalcAll",
                          "SetValues", "GridSetup"})
        MainGrid->addAction(action(QString::fromLatin1(n)));
    // A double click does not pass through the action, so its state is asked here; otherwise a
    // user for whom Update is disabled could still open the card this way.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Update();
    });
}

// To be called once the frame is built: the constructor sets up columns and actions, while the
// rights, the rows and the stored grid layout come from here.
void TFrameRating::InitFrame() {
    applyRights();
    Refresh();
    loadGridLayout();
}

// The shared end of New and Update. Only a change names a rule by key; an added rule goes without
// @UniKey. The key is that of the row current at the moment of saving.
bool TFrameRating::saveRule(TFormAddDriverRating& card, proc::P_DriverRating::Code code) {
    db::Call c(procedure);
    c.set("@R", code);
    if (code == proc::P_DriverRating::ChangeRule)
        c.set("@UniKey", currentKey());
    card.WriteRule(c);
    return write(c, true, false);
}

void TFrameRating::New() {
    TFormAddDriverRating card(this);
    // All zeros: no service, no tasks, the type with key 0, and a rule key of 0, which makes the
    // card refuse tasks until the rule has been saved and reopened.
    card.LoadRule(0, 0, 0, 0, 0);
    const QString today = FormatDateTime(db::Now(), QStringLiteral("dd.mm.yyyy"));
    // Shown for information only; WriteRule does not send these labels.
    card.DateCreate->setText(today);
    card.DateUpdate->setText(today);
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    saveRule(card, proc::P_DriverRating::AddRule);
}

void TFrameRating::Update() {
    if (model->recordset().empty())
        return;
    TFormAddDriverRating card(this);
    // A rule's values mean what its type computes; an existing rule keeps its type.
    card.RatingType->setEnabled(false);
    // The row is copied into a set of its own, so the card reads one fixed record whatever happens
    // to the list behind it. Without a current cell the first row is taken.
    db::Recordset row(model->recordset().columns());
    const QModelIndex i = MainGrid->currentIndex();
    row.addRow(model->recordset().row(static_cast<std::size_t>(i.isValid() ? i.row() : 0)));
    card.FillFrom(row);
    // Has to follow FillFrom: it fills the lists of services and types and selects the rule's
    // entries in them, then shows the groups that belong to the type.
    card.LoadRule(row["LPSrc"].asInt(), row["UniKey"].asInt(), row["TaskReset"].asInt(),
                  row["RatingType"].asInt(), row["Task"].asInt());
    // setChecked emits no clicked, so taskBoxClicked does not run and the buttons keep the state
    // LoadRule gave them: open when the rule has a task, closed when it has none.
    card.isUseSpecialTask->setChecked(row["isUseSpecialTask"].asBool());
    card.isUseSpecialTaskReset->setChecked(row["isUseSpecialTaskReset"].asBool());
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    saveRule(card, proc::P_DriverRating::ChangeRule);
}

void TFrameRating::Delete() {
    if (model->recordset().empty())
        return;
    // Keys below 100 belong to the default ratings: 99 is refused here, 100 goes on to the
    // question.
    if (currentKey() < 100) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Нельзя удалить рейтинг по умолчанию"), Ui::Warning, Ui::Ok);
        return;
    }
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_DriverRating::DeleteRule).set("@UniKey", currentKey());
    write(c, true, false);
}

// Sends no key, so the current row plays no part; an empty list just ends the method.
void TFrameRating::CalcAll() {
    if (model->recordset().empty())
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_DriverRating::RecalcAll);
    write(c, true, false);
}

void TFrameRating::RecalcSelected() {
    if (model->recordset().empty())
        return;
    if (currentValue("RatingType").asInt() == 0) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Пересчитать можно только автоматические рейтинги"), Ui::Warning,
                            Ui::Ok);
        return;
    }
    // Read before the write, so the closing message names the rating that was sent even if the
    // current row changes meanwhile.
    const QString name = QString::fromStdString(currentValue("RatingName").asText());
    db::Call c(procedure);
    c.set("@R", proc::P_DriverRating::RecalcRule).set("@UniKey", currentKey());
    if (!write(c, true, false))
        return;
    UiService().message(this, QStringLiteral("ДОРВИК"),
                        QStringLiteral("Рейтинг") + QLatin1Char(' ') + name + QLatin1Char(' ') +
                            QStringLiteral("пересчитан для всех работающих водителей"),
                        Ui::Info, Ui::Ok);
}

// Works for a rating of either kind, and asks first because it touches the values of all drivers.
// The call carries the user's key, which the script of a scheduled reset does not.
void TFrameRating::ZeroSelected() {
    if (model->recordset().empty())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите обнулить рейтинг всем водителям ?"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    db::Call c(procedure);
    c.set("@R", proc::P_DriverRating::ZeroRule)
        .set("@UniKey", currentKey())
        .set("@UserUpdate", Session().user.CurrentUserUniKey);
    write(c, false, false);
}

void TFrameRating::SetValues() {
    if (model->recordset().empty())
        return;
    // The counterpart of the check in RecalcSelected: values of type 1 and above are computed, so
    // typing them in is refused.
    if (currentValue("RatingType").asInt() >= 1) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Изменять значения можно только в пользовательских рейтингах"),
                            Ui::Question, Ui::Ok);
        return;
    }
    TFormClear host(this);
    auto* quick = new TFrameFastRating;
    host.dock(quick);
    host.setWindowTitle(QStringLiteral("Быстрый ввод значений для рейтинга") + QStringLiteral(": ") +
                        QString::fromStdString(currentValue("RatingName").asText()));
    host.resize(565, 480);
    quick->LoadValues(currentKey());
    // The values are read from the grid after the dialog has closed, so host must outlive this
    // line. A cancelled dialog skips SaveValues, and the list is reopened only after a save that
    // had rows.
    if (UiService().exec(host) == QDialog::Accepted && quick->SaveValues())
        Refresh();
}

// ---- a driver's values and journal ----

TFrameDriverRatingJournal::TFrameDriverRatingJournal(QWidget* parent)
    : DriverListFrame(parent, QStringLiteral("TFrameDriverRatingJournal"), "P_DriverRating",
                      proc::P_DriverRating::Journal,
                      {{"RatingName", QStringLiteral("Название рейтинга"), 220},
                       {"DateUpdate", QStringLiteral("Дата и время"), 130},
                       {"OldValue", QStringLiteral("Старое значение"), 100},
                       {"NewValue", QStringLiteral("Новое значение"), 100},
                       {"FIO", QStringLiteral("Сотрудник"), 200}}) {}

TFrameDriverRatingSimple::TFrameDriverRatingSimple(QWidget* parent)
    : DriverListFrame(parent, QStringLiteral("TFrameDriverRatingSimple"), "P_DriverRating",
                      proc::P_DriverRating::DriverValues,
                      {{"RatingName", QStringLiteral("Наименование рейтинга"), 240},
                       {"RatingTypeStr", QStringLiteral("Тип рейтинга"), 160},
                       {"MaxValue", QStringLiteral("Предел"), 70},
                       {"Value", QStringLiteral("Значение"), 70}}) {
    action(QStringLiteral("Refresh"))->setToolTip(QStringLiteral("Обновить данные с сервера"));
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("DRATING_upValue"), true,
              [this] { Update(); });
    addAction(QStringLiteral("Recalc"), QStringLiteral("Пересчитать"), QStringLiteral("DRATING_RecalcValue"),
              true, [this] { Recalc(); })
        ->setToolTip(QStringLiteral("Пересчитать автоматические рейтинги"));
    addAction(QStringLiteral("Journal"), QStringLiteral("Журнал"), QString(), false, [this] {
        Journal();
    })->setToolTip(QStringLiteral("Журнал изменения рейтингов."));
    auto* panel = new QWidget(this);
    auto* h = new QHBoxLayout(panel);
    h->addWidget(new QLabel(QStringLiteral("Рейтинг:"), panel));
    Total = new QLabel(QStringLiteral("0"), panel);
    Total->setObjectName(QStringLiteral("Total"));
    Total->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    h->addWidget(Total, 1);
    // Puts the total right after the first item of the layout. The cast is unchecked, so it holds
    // only while the base frame lays itself out with a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, panel);
    // Every opening of the list shows the total of its first row.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        const db::Recordset& rs = model->recordset();
        const int c = rs.columnIndex("RatingFinal");
        // An empty list or a result without the RatingFinal column shows 0, so the total of a
        // driver shown earlier does not stay on screen.
        Total->setText(
            QString::number(rs.empty() || c < 0 ? 0 : rs.row(0).at(static_cast<std::size_t>(c)).asInt()));
    });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            Update();
    });
}

void TFrameDriverRatingSimple::Update() {
    if (model->recordset().empty())
        return;
    // A computed value would not be the typed one, so the user is sent to the recalculation and
    // nothing is opened.
    if (currentValue("RatingType").asInt() > 0) {
        UiService().message(
            this, QStringLiteral("Предупреждение"),
            QStringLiteral("Для пересчета автоматических рейтингов\n\rиспользуйте кнопку Пересчитать"),
            Ui::Info, Ui::Ok);
        return;
    }
    TFormSelectNum d(this);
    // A typed fraction is taken and dropped on saving, not rounded by the edit.
    d.Num->setDecimals(2);
    d.Num->setValue(currentValue("Value").asDouble());
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // With two decimals kept by the edit, 7.99 reaches the cast as it was typed and is sent as 7;
    // an edit without decimals would have made it 8 first.
    db::Call c(procedure);
    // Points are whole: the part after the decimal separator is dropped.
    c.set("@R", proc::P_DriverRating::SetDriverValue)
        .set("@UniKey", currentKey())
        .set("@Driver", driverKey)
        .set("@Value", static_cast<long long>(d.Num->value()));
    c.set("@UserUpdate", Session().user.CurrentUserUniKey);
    write(c, true, false);
}

// The call names the driver and no rating, so the current row does not matter and an empty list
// does not stop it.
void TFrameDriverRatingSimple::Recalc() {
    db::Call c(procedure);
    c.set("@R", proc::P_DriverRating::RecalcDriver).set("@Driver", driverKey);
    write(c, true, false);
}

void TFrameDriverRatingSimple::Journal() {
    if (model->recordset().empty())
        return;
    TFormClear host(this);
    auto* journal = new TFrameDriverRatingJournal;
    host.dock(journal);
    host.setWindowTitle(QStringLiteral("Изменения рейтингов"));
    // The journal covers the driver and not just the rating of the current row, which is why its
    // list has a column for the rating's name. It is loaded before exec, since exec returns only
    // when the window closes.
    journal->InitFrame(driverKey);
    UiService().exec(host);
}

}  // namespace dorvik::desktop
