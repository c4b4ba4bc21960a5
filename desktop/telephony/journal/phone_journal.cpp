/*
 * Shows two lists read through P_SIPWorkPlaces, the operators' calls and the robot's tasks, each
 * in its own tab. The constructor builds columns, actions and filters; InitFrame must follow,
 * since it applies the rights and loads the rows, either today's or those of one order. The row
 * actions then work on the current row of their list: they play its recording, dial or copy its
 * number, open its order or change the state of a robot's task. Actions that change journal data
 * reload their list only after the guarded server call has succeeded.
 */
#include "desktop/telephony/journal/phone_journal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_SIPWorkPlaces.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/orders/offers.h"
#include "desktop/reports/offers.h"
#include "desktop/telephony/offers.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "desktop/telephony/sound.h"

namespace dorvik::desktop {

namespace {

// InOut 1 gives picture 104 and 0 gives 105; the list's filter calls 1 outgoing and 0 incoming.
QIcon CallDirection(const db::Value& v) {
    return SmallImage(v.asBool() ? 104 : 105);
}

// The robot's kinds of call, each with its picture.
QIcon RobotKind(const db::Value& v) {
    // The position is the kind, so the order of the numbers matters. Kinds 0 and 1 share their
    // pictures with CallDirection.
    static const int images[] = {105, 104, 123, 127, 116, 117};
    const long long k = v.asInt();
    // The range test keeps the index inside the six pictures: kind 2 shows 123, while NULL, -1 or
    // 6 gives an empty icon.
    return v.isNull() || k < 0 || k > 5 ? QIcon() : SmallImage(images[k]);
}

// The text opens with AND because it extends a condition, as the order's condition in InitFrame
// does. For DateOfCall it reads " AND DateOfCall>=" followed by the text for today, with no upper
// limit.
QString TodayCondition(const char* column) {
    return QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(">=") + ListFrame::Today();
}
QString YesterdayCondition(const char* column) {
    return QStringLiteral(" AND (") + QLatin1String(column) + QStringLiteral(" BETWEEN ") +
           ListFrame::Yesterday() + QStringLiteral(" AND ") + ListFrame::Today() + QLatin1Char(')');
}

// One of the journal's two lists: its list code, its date column (newest first) and grid name.
ListFrame* NewList(QWidget* parent, const char* name, proc::P_SIPWorkPlaces::Code code,
                   const char* dateColumn, const char* grid) {
    auto* l = new ListFrame(parent);
    l->setObjectName(QLatin1String(name));
    l->logName = QStringLiteral("TFramePhoneJournal");
    l->procedure = "P_SIPWorkPlaces";
    l->listCode = code;
    // For the calls this makes " ORDER BY PH.DateOfCall DESC", so the query behind the list code
    // has to know its journal table as PH.
    l->defaultOrder = QStringLiteral(" ORDER BY PH.") + QLatin1String(dateColumn) + QStringLiteral(" DESC");
    l->MainGrid->setObjectName(QLatin1String(grid));
    return l;
}

// The number in the bare form used for dialling, SMS and the clipboard. The callers first make
// sure the list has rows; the result can still be empty when the row's number is.
QString RowPhone(const ListFrame* list) {
    return StripPhone(QString::fromStdString(list->currentValue("Phone").asText())).trimmed();
}

}  // namespace

// An empty result has two meanings: with `error` empty the row simply names no recording, with
// `error` filled the path was refused or the file not found. The name is checked as text before
// the disk is touched.
QString RecordingPath(const QString& root, const QString& fileName, QString& error) {
    error.clear();
    if (fileName.trimmed().isEmpty())
        return QString();
    if (root.trimmed().isEmpty()) {
        error = QStringLiteral("Укажите в настройках клиентской части путь к каталогу с аудиофайлами!");
        return QString();
    }
    // The journal keeps the recorders' names with backslashes; the file system wants slashes.
    const QString rel = QString(fileName.trimmed()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The slashes are already turned, so "\\server\a.wav" arrives as "//server/a.wav" and is
    // caught by its first sign, and "C:/a.wav" by the colon in second place. QDir::filePath
    // returns an absolute name unchanged, so without this test the root would be dropped.
    const bool absolute =
        rel.startsWith(QLatin1Char('/')) || (rel.size() > 1 && rel.at(1) == QLatin1Char(':'));
    // Whole parts of the path are compared: "day/../a.wav" is refused, while "a..b.wav" is an
    // ordinary name and passes.
    if (absolute || rel.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        error = QStringLiteral("Ошибка! Имя файла выходит за пределы каталога аудиозаписей") +
                QStringLiteral("\r\n") + fileName;
        return QString();
    }
    const QString path = QDir(root.trimmed()).filePath(rel);
    // A folder of that name is refused like a missing file, for isFile takes neither.
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("Ошибка! Не найден файл") + QStringLiteral("\r\n") + path;
        return QString();
    }
    return path;
}

// Nothing is loaded here: the host still has to set readOnly and choose the order, and both reach
// the lists in InitFrame. The lists are children of the tab widget and go away with the frame.
TFramePhoneJournal::TFramePhoneJournal(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FramePhoneJournal"));
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(PC);

    // ---- the operators' calls ----
    calls = NewList(PC, "TabSheetPhoneHistory", proc::P_SIPWorkPlaces::CallJournal, "DateOfCall", "MainGrid");
    TabSheetPhoneHistory = calls;
    MainGrid = calls->MainGrid;
    std::vector<GridColumn> cols{
        {"InOut", QStringLiteral("-"), 24},
        {"DateOfCall", QStringLiteral("Дата"), 140},
        {"TimeAnswer", QStringLiteral("Трубка поднята"), 140},
        {"Duration", QStringLiteral("Длительность"), 100, Qt::AlignRight | Qt::AlignVCenter},
        {"Phone", QStringLiteral("Номер телефона"), 125},
        {"InnerPhone", QStringLiteral("Внутр. номер"), 100},
        {"PhoneHistoryStateName", QStringLiteral("Состояние"), 150},
        {"FIO", QStringLiteral("Сотрудник"), 140},
        {"ChannelName", QStringLiteral("Канал"), 90},
        {"ChannelName", QStringLiteral("Источник"), 90},
        {"FileName", QStringLiteral("Имя файла аудиозаписи"), 180},
        {"UserAnsweringFIO", QStringLiteral("Ответил"), 140}};
    // The picture function has to be set before the columns are moved into the model. It is
    // addressed by position, so InOut must stay the first column.
    cols[0].picture = CallDirection;
    calls->model->setColumns(std::move(cols));
    calls->model->applyWidths(MainGrid);
    // The condition is passed as a function rather than as text, so the list can build it afresh
    // whenever the period is applied.
    calls->addPeriodAction(QStringLiteral("Today"), QStringLiteral("Все сегодня"),
                           [] { return TodayCondition("DateOfCall"); });
    calls->addPeriodAction(QStringLiteral("Yesterday"), QStringLiteral("Все вчера"),
                           [] { return YesterdayCondition("DateOfCall"); });
    calls->addPeriodFilterAction();
    calls->addAction(QStringLiteral("Clear"), QStringLiteral("Очистить"),
                     QStringLiteral("PhoneHistory_Clear"), true, [this] { ClearJournal(); });
    calls->addAction(QStringLiteral("SendSMS"), QStringLiteral("Отправить SMS"),
                     QStringLiteral("PhoneHistory_SendSMS"), false, [this] { SendSMS(); });
    calls->addAction(QStringLiteral("MakeCall"), QStringLiteral("Звонить"),
                     QStringLiteral("PhoneHistory_MakeCall"), false, [this] { MakeCall(); });
    calls->addAction(QStringLiteral("Print"), QStringLiteral("Печать"), QStringLiteral("PhoneHistory_Print"),
                     false, [this] {
                         // The report gets the recordset already in the grid, so it prints the
                         // rows the operator has loaded and makes no query of its own here.
                         reports::PrintList(
                             this, QStringLiteral("phones"), calls->model->recordset(),
                             {{QStringLiteral("CurrentUserUniKey"),
                               db::Value(static_cast<long long>(Session().user.CurrentUserUniKey))}});
                     });
    calls->addAction(QStringLiteral("Order"), QStringLiteral("Заказ"), QString(), false,
                     [this] { OpenOrder(calls); });
    calls->addAction(QStringLiteral("Play"), QStringLiteral("Прослушать"), QString(), false,
                     [this] { Listen(); });
    calls->addAction(QStringLiteral("Stop"), QStringLiteral("Стоп"), QString(), false,
                     [this] { StopListening(); });
    calls->addAction(QStringLiteral("CopyPhone"), QStringLiteral("Копировать номер в буфер"), QString(),
                     false, [this] { CopyNumber(); });
    calls->useGridLayout(QStringLiteral("FramePhoneJournal"), QStringLiteral("Журнал звонков"));
    calls->filterColumns = {{QStringLiteral("Номер телефона"), QStringLiteral("Phone"), 1},
                            {QStringLiteral("Внутренний телефон"), QStringLiteral("InnerPhone"), 1},
                            {QStringLiteral("Дата звонка"), QStringLiteral("DateOfCall"), 11},
                            {QStringLiteral("ФИО сотрудника"), QStringLiteral("FIO"), 1},
                            {QStringLiteral("канал"), QStringLiteral("ChannelName"), 1},
                            {QStringLiteral("Направление"), QStringLiteral("InOut"), 3, true}};
    // A value is tied to its filter column by the column's name, so the spelling must match: plain
    // InOut here, PH.InOut in the robot's list.
    calls->filterValues = {{QStringLiteral("InOut"), 0, QStringLiteral("входящий")},
                           {QStringLiteral("InOut"), 1, QStringLiteral("исходящий")}};
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { OpenOrder(calls); });
    PC->addTab(calls, QStringLiteral("Звонки (операторы)"));

    // ---- the robot's tasks ----
    robot = NewList(PC, "TabSheetAudioRobot", proc::P_SIPWorkPlaces::RobotJournal, "DateCreate",
                    "GridAudioRobot");
    TabSheetAudioRobot = robot;
    GridAudioRobot = robot->MainGrid;
    // The robot's list keeps its own order.
    disconnect(GridAudioRobot->horizontalHeader(), &QHeaderView::sectionClicked, robot, nullptr);
    std::vector<GridColumn> rcols{
        {"InOut", QStringLiteral("-"), 24},
        {"PhoneHSN", QStringLiteral("Состояние"), 120},
        {"Phone", QStringLiteral("Номер телефона"), 125},
        {"DateCreate", QStringLiteral("Задание создано"), 140},
        {"DateClosed", QStringLiteral("Задание закрыто"), 140},
        {"TimeAnswer", QStringLiteral("Трубка поднята"), 140},
        {"Duration", QStringLiteral("Длительность"), 100, Qt::AlignRight | Qt::AlignVCenter},
        {"PatternName", QStringLiteral("Шаблон"), 160}};
    // InOut holds the kind of call in this list, hence RobotKind with its six pictures instead of
    // the two of CallDirection.
    rcols[0].picture = RobotKind;
    robot->model->setColumns(std::move(rcols));
    robot->model->applyWidths(GridAudioRobot);
    robot->addPeriodAction(QStringLiteral("Today"), QStringLiteral("Все сегодня"),
                           [] { return TodayCondition("DateCreate"); });
    robot->addPeriodAction(QStringLiteral("Yesterday"), QStringLiteral("Все вчера"),
                           [] { return YesterdayCondition("DateCreate"); });
    robot->addPeriodFilterAction();
    // Repeat and Cancel are the same server call with another state, 6 or 8; SetRobotTaskState
    // decides whether the row allows it.
    robot->addAction(QStringLiteral("Repeat"), QStringLiteral("Повторить задание"), QString(), true,
                     [this] { SetRobotTaskState(6); });
    robot->addAction(QStringLiteral("Cancel"), QStringLiteral("Отменить задание"), QString(), true,
                     [this] { SetRobotTaskState(8); });
    robot->addAction(QStringLiteral("Order"), QStringLiteral("Открыть заказ"), QString(), false,
                     [this] { OpenOrder(robot); });
    robot->filterColumns = {{QStringLiteral("Номер телефона"), QStringLiteral("Phone"), 1},
                            {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 11},
                            {QStringLiteral("Направление"), QStringLiteral("PH.InOut"), 3, true},
                            {QStringLiteral("Состояние задания"), QStringLiteral("State"), 3, true}};
    PC->addTab(robot, QStringLiteral("Звонки (голосовой робот)"));
}

// The lists apply their own rights first and the filter's rule is laid over the result, so the
// order of the two loops matters. InitFrame calls this before it hides actions for a single order;
// called afterwards, it could make Filter visible again.
void TFramePhoneJournal::applyRights() {
    for (ListFrame* l : {calls, robot}) {
        l->readOnly = readOnly;
        l->applyRights();
    }
    // The filter follows its own key; a read-only journal filters nothing.
    for (ListFrame* l : {calls, robot}) {
        QAction* f = l->action(QStringLiteral("Filter"));
        f->setVisible(Session().CheckRight(QStringLiteral("PhoneHistory_Filter"), QStringLiteral("Visible")));
        f->setEnabled(!readOnly &&
                      Session().CheckRight(QStringLiteral("PhoneHistory_Filter"), QStringLiteral("Enabled")));
    }
    calls->action(QStringLiteral("MakeCall"))
        ->setEnabled(calls->action(QStringLiteral("MakeCall"))->isEnabled());
}

void TFramePhoneJournal::InitFrame(long long order) {
    order_ = order;
    // The states of the robot's tasks, for its filter.
    robot->filterValues = {{QStringLiteral("PH.InOut"), 0, QStringLiteral("входящий")},
                           {QStringLiteral("PH.InOut"), 1, QStringLiteral("исходящий")}};
    // The directions above are assigned, not added, so a second InitFrame does not list the states
    // twice. The result of Guard is not tested: the state names serve the filter alone, and the
    // lists open without them.
    DbLink().Guard(QStringLiteral("TFramePhoneJournal.InitFrame"), [&] {
        db::Call c("P_SIPWorkPlaces");
        c.set("@R", proc::P_SIPWorkPlaces::CallStateNames);
        db::Recordset states = DbLink().conn().open(c);
        for (states.first(); !states.eof(); states.next())
            robot->filterValues.push_back({QStringLiteral("State"), states["UniKey"].asInt32(),
                                           QString::fromStdString(states["PhoneHistoryStateName"].asText())});
    });
    applyRights();
    calls->loadGridLayout();
    // Order 0 means the whole journal. For order 512 both lists get " AND Zakaz=512" and are
    // refreshed directly, without a period.
    if (order) {
        const QString condition = QStringLiteral(" AND Zakaz=") + QString::number(order);
        for (ListFrame* l : {calls, robot}) {
            l->extraCondition = condition;
            // The robot's list is given no Clear action, so a name may find nothing there and is
            // passed over.
            for (const char* name : {"Clear", "Filter", "Today", "Yesterday", "Order"})
                if (QAction* a = l->action(QString::fromLatin1(name)))
                    a->setVisible(false);
            l->Refresh();
        }
        // Returning here keeps the Today periods below from adding a date limit to a list that
        // shows the order's calls of all days.
        return;
    }
    calls->runPeriod(QStringLiteral("Today"));
    robot->runPeriod(QStringLiteral("Today"));
}

void TFramePhoneJournal::Listen() {
    if (calls->model->recordset().empty())
        return;
    const QString name = QString::fromStdString(calls->currentValue("FileName").asText());
    // A call without a recording is an ordinary row and gets no message. With this case out of the
    // way, an empty path from RecordingPath comes with a reason that can be shown.
    if (name.trimmed().isEmpty())
        return;
    QString error;
    const QString path = RecordingPath(Local().AudioFileDirectoryPhoneHistory, name, error);
    if (path.isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), error, Ui::Error, Ui::Ok);
        return;
    }
    SoundPlayer().Play(path, false);
}

// Recordings and the keypad's sounds go through the same SoundPlayer(), so this ends whichever of
// them is playing.
void TFramePhoneJournal::StopListening() {
    SoundPlayer().Stop();
}

// The action's enabled state is tested again because the method is public and can be called
// without going through the action. An empty list asks no question.
void TFramePhoneJournal::ClearJournal() {
    if (calls->model->recordset().empty() || !calls->action(QStringLiteral("Clear"))->isEnabled())
        return;
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Вы действительно хотите удалить?") + QStringLiteral("\r\n") +
                                QStringLiteral("Отмена будет невозможна"),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    // The call carries no key, period or filter, so the rows shown in the grid play no part in
    // choosing what the server clears.
    db::Call c("P_SIPWorkPlaces");
    c.set("@R", proc::P_SIPWorkPlaces::ClearCallJournal);
    if (DbLink().Guard(QStringLiteral("TFramePhoneJournal.Clear"), [&] { DbLink().conn().execute(c); }))
        calls->Refresh();
}

// Only a mobile number can take an SMS; a landline's row does nothing.
void TFramePhoneJournal::SendSMS() {
    if (calls->model->recordset().empty() || !calls->action(QStringLiteral("SendSMS"))->isEnabled())
        return;
    const QString phone = RowPhone(calls);
    if (phone.isEmpty() || !IsMobilePhone(phone))
        return;
    ShowSendSMSDialog(phone, QString(), 0, nullptr, true);
}

// Order 0 tells DialPhone that there is no order to link, so the new call is not tied to the order
// of the row it was dialled from.
void TFramePhoneJournal::MakeCall() {
    if (calls->model->recordset().empty())
        return;
    const QString phone = RowPhone(calls);
    if (!phone.isEmpty())
        DialPhone(phone, 0);
}

// Serves both lists, which is why the list is passed in: the order is read from the current row of
// that list, not of the tab in front.
void TFramePhoneJournal::OpenOrder(ListFrame* list) {
    if (list->model->recordset().empty())
        return;
    const db::Value order = list->currentValue("Zakaz");
    // NULL and 0 both stand for no order. Only the operators' list says so in a message; a robot's
    // task without an order does nothing.
    if (order.isNull() || order.asInt() == 0) {
        if (list == calls)
            UiService().message(this, QStringLiteral("Предупреждение"),
                                QStringLiteral("Данный звонок не связан ни с одним заказом!"), Ui::Warning,
                                Ui::Ok);
        return;
    }
    EditZakaz(order.asInt32(), false);
}

// Copies the number as RowPhone strips it, the form MakeCall dials, which may differ from the text
// in the cell.
void TFramePhoneJournal::CopyNumber() {
    if (calls->model->recordset().empty())
        return;
    QApplication::clipboard()->setText(RowPhone(calls));
}

// Sends the new state for the current task, named by its key, and reloads the list if the server
// took it. With no rows loaded there is no task to name.
void TFramePhoneJournal::SetRobotTaskState(int state) {
    if (robot->model->recordset().empty())
        return;
    const long long kind = robot->currentValue("InOut").asInt();
    // Kind 0, which the filter calls incoming, stops here without a message, as does a kind
    // outside the range; kinds 1 to 5 go on to the server.
    if (kind < 1 || kind > 5)
        return;
    db::Call c("P_SIPWorkPlaces");
    c.set("@R", proc::P_SIPWorkPlaces::SetRobotState)
        .set("@State", state)
        .set("@UniKey", robot->currentKey());
    if (DbLink().Guard(QStringLiteral("TFramePhoneJournal.SetTaskState"),
                       [&] { DbLink().conn().execute(c); }))
        robot->Refresh();
}

}  // namespace dorvik::desktop
