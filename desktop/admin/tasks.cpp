/*
 * Lets an administrator keep scheduled SQL tasks and read the log of their runs, all through the
 * P_TASKS procedure. TFrameTasks holds two lists, the tasks and the history. New and Update open
 * TFormAddTask through NewTaskDialog and EditTaskDialog, which call LoadTask before showing the
 * card, since it fills the list of start types and hides the fields the chosen type does not use.
 * Accepting the card runs Save, which leaves the row's key in the card, and the frame uses a new
 * key to find the added row.
 */
#include "desktop/admin/tasks.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>
#include <cmath>

#include "database/procedures/codes/P_TASKS.h"
#include "desktop/admin/admin_common.h"
#include "desktop/admin/rights.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/session.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

using K = FieldKind;
using V = db::Value;

// These captions are also the keys by which form() finds a page, so the card's fields and the
// later form() calls must use the same constants.
const QString kSettings = QStringLiteral("Настройки"), kParams = QStringLiteral("Параметры"),
              kScript = QStringLiteral("SQL скрипт");

// Each name is at once a field of the card and, with @ in front, a parameter of P_TASKS.
// StartTypeChanged and Save both walk this list.
const std::vector<const char*> kWeekDays{"dw1", "dw2", "dw3", "dw4", "dw5", "dw6", "dw7"};

// Starts a P_TASKS call with @R set, the code that selects the operation; the caller adds the
// parameters that operation needs.
db::Call Tasks(proc::P_TASKS::Code code) {
    db::Call c("P_TASKS");
    c.set("@R", code);
    return c;
}

}  // namespace

// ---- the card ----

TFormAddTask::TFormAddTask(QWidget* parent) : FieldCard(QStringLiteral("Задача"), parent) {
    setObjectName(QStringLiteral("FormAddTask"));
    setHeading(QStringLiteral("Параметры запуска задачи по расписанию"));
    addFields(
        {{"isEnabled", K::Check, QStringLiteral("Включено"), kSettings, V(true)},
         {"isDefault", K::Check, QStringLiteral("По умолчанию"), kSettings, V(false)},
         {"TaskName", K::Text, QStringLiteral("Наименование задачи"), kSettings, V(""), 128},
         {"StartType", K::Lookup, QStringLiteral("Переодичность запуска"), kSettings},
         {"TaskTime", K::Text, QStringLiteral("Время запуска"), kSettings, V("00:00")},
         {"TaskDay", K::Whole, QStringLiteral("День месяца для запуска"), kSettings, V(1)},
         {"TaskPeriod", K::Whole, QStringLiteral("Периодичность в минутах"), kSettings, V(1)},
         {"dw1", K::Check, QStringLiteral("понедельник"), kSettings, V(false)},
         {"dw2", K::Check, QStringLiteral("вторник"), kSettings, V(false)},
         {"dw3", K::Check, QStringLiteral("среда"), kSettings, V(false)},
         {"dw4", K::Check, QStringLiteral("четверг"), kSettings, V(false)},
         {"dw5", K::Check, QStringLiteral("пятница"), kSettings, V(false)},
         {"dw6", K::Check, QStringLiteral("суббота"), kSettings, V(false)},
         {"dw7", K::Check, QStringLiteral("воскресенье"), kSettings, V(false)},
         {"TimeOut", K::Number, QStringLiteral("Максимальное время (таймаут) выполнения SQL скрипта:"),
          kSettings, V(10.0)},
         {"Param1", K::Text, QStringLiteral("Значение параметра 1 для SQL скрипта:"), kParams, V(""), 128},
         {"ParamNote1", K::Text, QStringLiteral("Описание назначения параметра:"), kParams, V(""), 128},
         {"Param2", K::Text, QStringLiteral("Значение параметра 2 для SQL скрипта:"), kParams, V(""), 128},
         {"ParamNote2", K::Text, QStringLiteral("Описание назначения параметра:"), kParams, V(""), 128},
         {"SQLText", K::Memo, QStringLiteral("SQL скрипт"), kScript, V("")}});
    setDefaults();
    form(kSettings)->addRow(new QLabel(QStringLiteral("(0 - по умолчанию)"), this));
    form(kParams)->addRow(
        new QLabel(QStringLiteral("Используйте %Param1 или %Param2 в тексте скрипта для подстановки "
                                  "параметра. \nТекстовый параметр или дату заключайте в одинарные "
                                  "кавычки."),
                   this));
    // The cast is unchecked and relies on a K::Text field being a QLineEdit; the same holds for
    // the other casts of TaskTime in this class. Giving the field another kind means changing them
    // all.
    auto* time = static_cast<QLineEdit*>(control("TaskTime"));
    // The mask limits the shape, not the value: 25:70 fits it, which is why the text is still
    // parsed as a time in CheckTime and in the check below.
    time->setInputMask(QStringLiteral("99:99"));
    time->setText(QStringLiteral("00:00"));
    connect(time, &QLineEdit::editingFinished, this, [this] { CheckTime(); });
    // Connected after setDefaults, so filling in the defaults does not run the handler. LoadTask
    // calls it directly once the data is in.
    connect(static_cast<QComboBox*>(control("StartType")), &QComboBox::currentIndexChanged, this,
            [this] { StartTypeChanged(); });
    // A check answers with the text of the complaint, or an empty string when the value will do. A
    // name made only of spaces counts as missing.
    checks.push_back([this] {
        return QString::fromStdString(value("TaskName").asText()).trimmed().isEmpty()
                   ? QStringLiteral("не введено наименование") + QLatin1Char('\r')
                   : QString();
    });
    // A time that is not one would be stored for the runner to trip over.
    checks.push_back([this] {
        const QString t = static_cast<QLineEdit*>(control("TaskTime"))->text();
        // With nothing typed, the masked field still returns its colon, so a blank time is
        // recognised by having no digit. It passes here because Save sends 00:00 in its place.
        if (!t.contains(QRegularExpression(QStringLiteral("\\d"))))
            return QString();
        return QTime::fromString(t, QStringLiteral("HH:mm")).isValid()
                   ? QString()
                   : QStringLiteral("Неверно указано время запуска!");
    });
    onAccept = [this] { return Save(); };
}

// Warns as soon as editing ends, but does not hold the user in the field or alter the text.
// Refusing a bad time on acceptance is left to the check registered in the constructor.
bool TFormAddTask::CheckTime() {
    const QString t = static_cast<QLineEdit*>(control("TaskTime"))->text();
    if (QTime::fromString(t, QStringLiteral("HH:mm")).isValid())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"),
                        QStringLiteral("Неверно указано время запуска: \"") + t +
                            QStringLiteral("\". Время вводится как ЧЧ:ММ."),
                        Ui::Warning, Ui::Ok);
    return false;
}

// Shows the fields that the start type uses. Type 1 takes the time and the day of the month, type
// 2 the time and the weekdays, type 3 the time alone, type 4 only the period in minutes. Hidden
// fields keep their values, and Save still sends them.
void TFormAddTask::StartTypeChanged() {
    auto show = [this](const char* name, bool on) {
        QWidget* w = control(name);
        w->setVisible(on);
        // The caption is a separate widget of the form layout and would stay behind alone. It is
        // searched for on the settings page only, so the fields switched here have to remain on
        // that page.
        if (QWidget* l = form(kSettings)->labelForField(w))
            l->setVisible(on);
    };
    // No choice counts as 0, which is outside 1 to 4. For such a value every condition below is
    // true through !known, so all the fields are shown.
    const db::Value type = value("StartType");
    const int t = type.isNull() ? 0 : type.asInt32();
    const bool known = t >= 1 && t <= 4;
    show("TaskTime", !known || t != 4);
    show("TaskDay", !known || t == 1);
    show("TaskPeriod", !known || t == 4);
    for (const char* d : kWeekDays) show(d, !known || t == 2);
}

// Prepares the card for a new task or an existing one and has to run before the card is shown. For
// a new task no row is read, so values the caller has already set in the other fields stay.
void TFormAddTask::LoadTask(bool newTask, long long k) {
    isNew = newTask;
    key = k;
    // The start types are loaded before the row, so that the row's StartType has a list to be
    // selected from.
    setLookup("StartType",
              AdminOpen(Tasks(proc::P_TASKS::StartTypes), QStringLiteral("TFormAddTask.LoadTask")), "UniKey",
              "TaskTypeName");
    const bool dev = Session().developerMode;
    control("isDefault")->setVisible(dev);
    if (!isNew) {
        db::Call q = Tasks(proc::P_TASKS::One);
        q.set("@UniKey", key);
        db::Recordset row = AdminOpen(q, QStringLiteral("TFormAddTask.LoadTask"));
        if (!row.empty()) {
            fillFrom(row, 0);
            // A task stored without a limit is shown as 0, which the note on the settings page
            // explains as the default.
            if (row["TimeOut"].isNull())
                setValue("TimeOut", db::Value(0));
            static_cast<QLineEdit*>(control("TaskTime"))
                ->setText(QString::fromStdString(row["TaskTime"].asText()));
            // Outside developer mode a default task keeps its name, first note and script, while
            // its schedule and parameter values can still be changed. The script is made
            // read-only, not disabled, so its text can still be selected and copied.
            if (row["isDefault"].asBool() && !dev) {
                control("TaskName")->setEnabled(false);
                control("ParamNote1")->setEnabled(false);
                static_cast<QPlainTextEdit*>(control("SQLText"))->setReadOnly(true);
            }
        }
    }
    // The combo box signals only when its index changes, so the fields are arranged once more
    // here, whatever the loading did to the index.
    StartTypeChanged();
}

// Writes the card by one call and returns false when it fails, without touching key.
bool TFormAddTask::Save() {
    db::Call c = Tasks(isNew ? proc::P_TASKS::Add : proc::P_TASKS::Change);
    // The key goes both ways: null for a new task, the present key for a change, and the
    // procedure's value is read back after the call.
    c.out("@UniKey", isNew ? db::Value() : db::Value(key));
    for (const char* f : {"isEnabled", "isDefault", "TaskName", "StartType"})
        c.set(std::string("@") + f, value(f));
    const QString time = static_cast<QLineEdit*>(control("TaskTime"))->text();
    // A time without digits is only the mask's colon, so 00:00 is sent for it.
    c.set("@TaskTime", time.contains(QRegularExpression(QStringLiteral("\\d"))) ? time.toStdString()
                                                                                : std::string("00:00"));
    c.set("@TaskPeriod", value("TaskPeriod")).set("@TaskDay", value("TaskDay"));
    for (const char* d : kWeekDays) c.set(std::string("@") + d, value(d));
    c.set("@SQLText", value("SQLText"))
        .set("@Param1", value("Param1"))
        .set("@ParamNote1", value("ParamNote1"));
    // The limit is typed as a number with a fraction but sent whole, cut towards zero: 10.7 goes
    // as 10, and 0.5 as 0, the value the card describes as the default.
    c.set("@TimeOut", static_cast<long long>(std::trunc(value("TimeOut").asDouble())));
    c.set("@Param2", value("Param2")).set("@ParamNote2", value("ParamNote2"));
    if (!DbLink().Guard(QStringLiteral("TFormAddTask.OK"), [&] { DbLink().conn().execute(c); }))
        return false;
    // Read only after a successful call; this is how NewTaskDialog learns the key of the added
    // task.
    key = c.get("@UniKey").asInt();
    return true;
}

// Takes the suggested name in `name` and puts the saved one back there. On cancel it returns 0 and
// leaves `name` as it was.
long long NewTaskDialog(QWidget* owner, QString& name, const QString& sql) {
    TFormAddTask card(owner);
    card.setValue("isEnabled", db::Value(true));
    card.setValue("TaskName", db::Value(name.toStdString()));
    card.setValue("SQLText", db::Value(sql.toStdString()));
    card.LoadTask(true, 0);
    // Has to follow LoadTask, which loads the list this key is chosen from. Type 1 starts the card
    // with the time and the day of the month in view.
    card.setValue("StartType", db::Value(1));
    if (UiService().exec(card) != QDialog::Accepted)
        return 0;
    name = QString::fromStdString(card.value("TaskName").asText());
    return card.key;
}

// True means that the card was accepted, so the caller knows when its list needs reading again.
bool EditTaskDialog(QWidget* owner, long long key) {
    TFormAddTask card(owner);
    card.LoadTask(false, key);
    return UiService().exec(card) == QDialog::Accepted;
}

// ---- the frame ----

TFrameTasks::TFrameTasks(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameTasks"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages = new QTabWidget(this);
    v->addWidget(pages);

    tasks = new ListFrame(pages);
    tasks->setObjectName(QStringLiteral("Tasks"));
    tasks->logName = QStringLiteral("TFrameTasks");
    tasks->procedure = "P_TASKS";
    tasks->listCode = proc::P_TASKS::List;
    tasks->defaultOrder = QStringLiteral(" ORDER BY TaskName");
    std::vector<GridColumn> cols{{"isEnabled", QStringLiteral("В"), 24},
                                 {"isDefault", QStringLiteral("П"), 24},
                                 {"TaskName", QStringLiteral("Наименование задачи"), 260},
                                 {"TaskTypeName", QStringLiteral("Переодичность"), 130},
                                 {"TaskTime", QStringLiteral("Время запуска"), 90},
                                 {"TaskPeriod", QStringLiteral("Период (мин)"), 90}};
    // The pictures are set while the vector is still here; it is moved into the model below and
    // must not be used after that.
    cols[0].picture = FlagPicture(25);
    cols[1].picture = FlagPicture(87);
    tasks->model->setColumns(std::move(cols));
    tasks->model->applyWidths(tasks->MainGrid);
    tasks->addAction(QStringLiteral("New"), QStringLiteral("Новый"), QStringLiteral("TaskNew"), true,
                     [this] { NewExecute(); });
    tasks->addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("TaskUpdate"), true,
                     [this] { UpExecute(); });
    tasks->addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QStringLiteral("TaskDel"), true,
                     [this] { DelExecute(); });
    // ListFrame brings its own Refresh action, which already stands on the bar; taking it off and
    // adding it again puts it after New, Update and Del.
    QAction* refresh = tasks->action(QStringLiteral("Refresh"));
    tasks->toolBar->removeAction(refresh);
    tasks->toolBar->addAction(refresh);
    // A double click does not pass through the action, so its enabled state is checked here;
    // otherwise a user whose Update is disabled could still open the card.
    connect(tasks->MainGrid, &QTableView::doubleClicked, this, [this] {
        if (tasks->action(QStringLiteral("Update"))->isEnabled())
            UpExecute();
    });
    pages->addTab(tasks, QStringLiteral("Планировщик задач"));

    history = new ListFrame(pages);
    history->setObjectName(QStringLiteral("History"));
    history->logName = QStringLiteral("TFrameTasks");
    history->procedure = "P_TASKS";
    history->listCode = proc::P_TASKS::History;
    history->defaultOrder = QStringLiteral(" ORDER BY DateProcess");
    std::vector<GridColumn> hcols{{"isOk", QStringLiteral("П"), 24},
                                  {"TaskName", QStringLiteral("Наименование задачи"), 240},
                                  {"TaskTypeName", QStringLiteral("Переодичность"), 120},
                                  {"DateProcess", QStringLiteral("Дата выполнения"), 140},
                                  {"TimeWait", QStringLiteral("Время (сек)"), 80}};
    hcols[0].picture = FlagPicture(25, 34);
    history->model->setColumns(std::move(hcols));
    history->model->applyWidths(history->MainGrid);
    history->action(QStringLiteral("Refresh"))->setText(QStringLiteral("Обновить историю"));
    // The condition begins with AND because it continues a WHERE clause instead of starting one.
    // InitFrame runs this period by the name AllDay, so the two names must match.
    history->addPeriodAction(QStringLiteral("AllDay"), QStringLiteral("Все за сутки"),
                             [] { return QStringLiteral(" AND DateProcess>=") + ListFrame::Today(); });
    history->addPeriodAction(QStringLiteral("AllYesterday"), QStringLiteral("Все Вчера"), [] {
        return QStringLiteral(" AND (DateProcess BETWEEN ") + ListFrame::Yesterday() +
               QStringLiteral(" AND ") + ListFrame::Today() + QStringLiteral(")");
    });
    history->filterColumns = {{QStringLiteral("Дата выполнения"), QStringLiteral("DateProcess"), 9},
                              {QStringLiteral("Наименование задачи"), QStringLiteral("TaskName"), 1}};
    history->addPeriodFilterAction();
    history->addAction(QStringLiteral("View"), QStringLiteral("Просмотр"), QString(), false,
                       [this] { ViewResult(); });
    connect(history->MainGrid, &QTableView::doubleClicked, this, [this] { ViewResult(); });
    pages->addTab(history, QStringLiteral("Журнал"));
}

// Separate from the constructor, which only builds the pages. The task list gets its rights before
// its first read, and the history opens with the last period limit of one day instead of the whole
// log.
void TFrameTasks::InitFrame() {
    tasks->applyRights();
    tasks->Refresh();
    history->runPeriod(QStringLiteral("AllDay"));
}

// The dialog gives 0 on cancel, and then nothing is read again. After a save the list must be
// refreshed before locate, since the new row is not in it until then.
void TFrameTasks::NewExecute() {
    QString name;
    const long long key = NewTaskDialog(this, name, QString());
    if (key <= 0)
        return;
    tasks->Refresh();
    tasks->locate(key);
}

void TFrameTasks::UpExecute() {
    if (tasks->model->recordset().empty())
        return;
    if (EditTaskDialog(this, tasks->currentKey()))
        tasks->Refresh();
}

// The default flag is tested before the question, so the user is not asked to confirm a deletion
// that would then be refused.
void TFrameTasks::DelExecute() {
    if (tasks->model->recordset().empty())
        return;
    if (tasks->currentValue("isDefault").asBool()) {
        UiService().message(this, QStringLiteral("ДОРВИК: задачи"),
                            QStringLiteral("Нельзя удалить задачу по умолчанию!"), Ui::Warning, Ui::Ok);
        return;
    }
    if (UiService().message(this, QStringLiteral("ДОРВИК: задачи"),
                            QStringLiteral("Вы действительно хотите удалить ? "), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c = Tasks(proc::P_TASKS::Delete);
    c.set("@UniKey", tasks->currentKey());
    tasks->write(c, true, false);
}

// Shows the current history row in full, from data the list already holds, without another request
// to the database.
void TFrameTasks::ViewResult() {
    if (history->model->recordset().empty())
        return;
    // The dialog lives on the stack and is the parent of the widgets made below, so they go with
    // it when the method ends.
    QDialog d(this);
    d.setObjectName(QStringLiteral("FormViewTaskResult"));
    d.setWindowTitle(QStringLiteral("Просмотр результата выполнения задачи"));
    auto* v = new QVBoxLayout(&d);
    auto* f = new QFormLayout;
    auto text = [this](const char* field) {
        return QString::fromStdString(history->currentValue(field).asText());
    };
    f->addRow(QStringLiteral("Наименование задачи:"), new QLabel(text("TaskName"), &d));
    f->addRow(QStringLiteral("Дата и время запуска:"), new QLabel(text("DateProcess"), &d));
    f->addRow(QStringLiteral("Время выполения (сек):"), new QLabel(text("TimeWait"), &d));
    const bool ok = history->currentValue("isOk").asBool();
    auto* result = new QLabel(
        ok ? QStringLiteral("успешно выполнена") : QStringLiteral("выполнение прервано с ошибкой"), &d);
    result->setObjectName(QStringLiteral("Result"));
    result->setStyleSheet(ok ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
    f->addRow(QStringLiteral("Результат:"), result);
    v->addLayout(f);
    v->addWidget(new QLabel(QStringLiteral("SQL сервер вернул результат выполнения:"), &d));
    auto* memo = new QPlainTextEdit(text("ResultString"), &d);
    memo->setObjectName(QStringLiteral("ResultString"));
    memo->setReadOnly(true);
    v->addWidget(memo, 1);
    auto* close = new QDialogButtonBox(&d);
    close->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // The button has the reject role, so pressing it raises rejected, and without this connection
    // it would not close the window.
    connect(close, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(close);
    UiService().exec(d);
}

}  // namespace dorvik::desktop
