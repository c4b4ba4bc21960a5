// The SMS journal, the incoming queue's side panel and the openers the data module offers:
// the SMS of a number and the SMS card for a new message.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_SMS.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/car_hooks.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/phones/offers.h"
#include "desktop/telephony/sms/sms_lists.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "desktop/telephony/sound.h"
#include "platform/db/call.h"

namespace dorvik::desktop {
namespace {

// Icons come from the application's current QStyle and are looked up on each call, so the grids
// follow the style in use and need no image files of their own.
QIcon Standard(QStyle::StandardPixmap p) {
    return QApplication::style()->standardIcon(p);
}

// The pictures of the SMS grids: direction (or the kind of a queue row), state, order
// link and priority.
GridColumn DirectionColumn() {
    // InOut 0 is an incoming message and gets the left arrow. Any other non-null value gets the
    // right arrow, and null leaves the cell without a picture. ColourRows and the journal's
    // direction buttons read the column the same way.
    GridColumn c("InOut", QStringLiteral("-"), 22);
    c.picture = [](const db::Value& v) {
        return v.isNull() ? QIcon() : Standard(v.asInt() == 0 ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight);
    };
    return c;
}
GridColumn StateColumn() {
    GridColumn c("SmsState", QStringLiteral("С"), 22);
    c.picture = [](const db::Value& v) {
        if (v.isNull())
            return QIcon();
        // Several states share a picture: both failure states show the critical sign, and both
        // deletion states the trash can. A state with no case of its own falls to the default
        // icon, so a new state still shows something until it gets a case here.
        switch (v.asInt()) {
            case SmsWaiting:
                return Standard(QStyle::SP_BrowserReload);
            case SmsTaken:
                return Standard(QStyle::SP_MediaPlay);
            case SmsSendError:
            case SmsFailureKept:
                return Standard(QStyle::SP_MessageBoxCritical);
            case SmsReceived:
                return Standard(QStyle::SP_MessageBoxInformation);
            case SmsProcessed:
                return Standard(QStyle::SP_DialogApplyButton);
            case SmsDeleted:
            case SmsRecycled:
                return Standard(QStyle::SP_TrashIcon);
            default:
                return Standard(QStyle::SP_DialogYesButton);
        }
    };
    return c;
}
GridColumn PriorityColumn() {
    GridColumn c("Priority", QStringLiteral("П"), 22);
    c.picture = [](const db::Value& v) {
        // Priority 1 is the ordinary one and stays blank so that only the exceptions stand out: 0
        // draws a down arrow, and any other value, such as 2, an up arrow.
        if (v.isNull() || v.asInt() == 1)
            return QIcon();
        return Standard(v.asInt() == 0 ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
    };
    return c;
}
GridColumn OrderColumn() {
    GridColumn c("Zakaz", QStringLiteral("З"), 22);
    c.picture = [](const db::Value& v) { return v.isNull() ? QIcon() : Standard(QStyle::SP_FileLinkIcon); };
    return c;
}

// Row colours: an incoming SMS left unhandled too long, an outgoing one not yet sent.
void ColourRows(RecordsetModel* model) {
    // The model calls this for a row's background; an empty QVariant leaves the default colour.
    // The journal and the incoming queue share it, so it looks columns up by name in whichever
    // recordset it is given.
    model->rowBackground = [](const db::Recordset& rs, std::size_t row) -> QVariant {
        // columnIndex gives a negative number for a column the recordset lacks. That must be ruled
        // out before the indexes are cast to size_t, where -1 would become a huge subscript.
        const int created = rs.columnIndex("DateCreate"), inOut = rs.columnIndex("InOut"),
                  state = rs.columnIndex("SmsState");
        if (created < 0 || inOut < 0 || state < 0)
            return {};
        const std::vector<db::Value>& r = rs.row(row);
        const db::Value& at = r[static_cast<std::size_t>(created)];
        if (at.isNull() || r[static_cast<std::size_t>(state)].isNull())
            return {};
        // The time is taken on each call, not when the list loads, so a row can change colour
        // without a reload once the view asks for its background again.
        const long long now = db::Now().secs;
        const int s = r[static_cast<std::size_t>(state)].asInt32();
        const bool incoming = r[static_cast<std::size_t>(inOut)].asInt() == 0;
        // Both delays are in seconds and the comparison is strict. With SMSNewInColorAfter at 300,
        // a message created at second 1000 is still plain at 1300 and coloured from 1301, as long
        // as its state remains SmsReceived.
        if (incoming && s == SmsReceived && at.asDateTime().secs + Local().SMSNewInColorAfter < now)
            return ColorFromNumber(12498943);
        // The range test relies on the numeric order of the state constants: every state numbered
        // from SmsWaiting to SmsSendError counts as not yet sent. Renumbering them, or adding one
        // in between, changes which outgoing rows are coloured.
        if (!incoming && s >= SmsWaiting && s <= SmsSendError &&
            at.asDateTime().secs + Local().SMSWaitOutColorAfter < now)
            return ColorFromNumber(6619128);
        return {};
    };
}

// Only an explicit Yes gives true; any other result of the message box means the action is not
// carried out.
bool Question(QWidget* w, const QString& text) {
    return UiService().message(w, QStringLiteral("Предупреждение"), text, Ui::Question, Ui::YesNo) == Ui::Yes;
}

}  // namespace

// ---- the journal -------------------------------------------------------------------------

TFrameSMS::TFrameSMS(QWidget* parent) : ListFrame(parent) {
    // The constructor sets up only what does not depend on the caller. HistoryKey, ZakazKey,
    // PresetCondition and readOnly are assigned afterwards, so whatever depends on them is settled
    // in InitFrame or read inside lambdas when they run.
    setObjectName(QStringLiteral("FrameSMS"));
    logName = QStringLiteral("TFrameSMS");
    procedure = "P_SMS";
    listCode = proc::P_SMS::List;
    defaultOrder = QStringLiteral(" ORDER BY sss.InOut,sss.DateCreate");
    model->setColumns({DirectionColumn(),
                       {"StateName", QStringLiteral("Состояние"), 120},
                       StateColumn(),
                       PriorityColumn(),
                       {"Phone", QStringLiteral("Телефон"), 110},
                       {"SmsText", QStringLiteral("Текст"), 380},
                       {"DateCreate", QStringLiteral("Создано"), 130},
                       {"DateUpdate", QStringLiteral("Изменено"), 130}});
    model->applyWidths(MainGrid);
    ColourRows(model);
    addAction(QStringLiteral("NewSMS"), QStringLiteral("Новое SMS"), QStringLiteral("sms_new"), true,
              [this] { NewSMS(); });
    addAction(QStringLiteral("SMSAnswer"), QStringLiteral("Ответ"), QStringLiteral("sms_SMSAnswer"), true,
              [this] { Answer(); });
    addAction(QStringLiteral("Up"), QStringLiteral("Изменить"), QStringLiteral("sms_Up"), true,
              [this] { Up(); });
    addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("sms_delete"), true,
              [this] { Delete(); });
    addAction(QStringLiteral("ToRecycle"), QStringLiteral("В корзину"), QStringLiteral("sms_ToRecycle"), true,
              [this] { ToRecycle(); });
    addAction(QStringLiteral("SMSRetry"), QStringLiteral("Повторить отправку"), QStringLiteral("sms_Retry"),
              true, [this] { Retry(); });
    addAction(QStringLiteral("SMSHistory"), QStringLiteral("История"), QStringLiteral("sms_History"), false,
              [this] { History(); });
    QAction* unlock = addAction(QStringLiteral("UnLock"), QStringLiteral("Разблокировать"), QString(), false,
                                [this] { UnLock(); });
    // UnLock is taken off the toolbar but still exists as an action, so the loop below can offer
    // it in the grid's context menu.
    toolBar->removeAction(unlock);
    // With ActionsContextMenu, Qt builds the right-click menu from the actions added to the grid
    // itself, in the order they are added. An action missing from the list below has no menu
    // entry.
    MainGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char* n :
         {"NewSMS", "SMSAnswer", "Up", "Delete", "ToRecycle", "SMSRetry", "SMSHistory", "UnLock"})
        MainGrid->addAction(action(QString::fromLatin1(n)));
    addPeriodFilterAction(QStringLiteral("SMSFilter"), QStringLiteral("Фильтр"));
    // The bound is computed when a period button's condition is requested, not when the button is
    // created, so "the last hour" moves with the clock: since(3600) at 15:20 gives 14:20. In an
    // order's journal the period conditions are empty.
    const auto since = [](int seconds) {
        return QStringLiteral(" AND DateCreate>=") + SqlDateLiteral(db::DateTime{db::Now().secs - seconds});
    };
    addPeriodAction(QStringLiteral("FilterHour"), QStringLiteral("За час"),
                    [this, since] { return ZakazKey ? QString() : since(3600); });
    addPeriodAction(QStringLiteral("FilterAll"), QStringLiteral("За сутки"),
                    [this, since] { return ZakazKey ? QString() : since(86400); });
    for (const auto& [name, caption, condition] :
         {std::tuple{"FilterIn", "Входящие", " AND InOut=0"},
          std::tuple{"FilterOut", "Исходящие", " AND InOut=1"},
          std::tuple{"FilterRecycle", "Корзина", " AND SmsState=9"}}) {
        // The lambda runs long after this loop has ended, so it captures its own QString copies of
        // the name and the condition by value.
        const QString n = QString::fromLatin1(name), c = QString::fromLatin1(condition);
        addAction(n, QString::fromUtf8(caption), QString(), false, [this, n, c] {
            direction(n, c);
        })->setCheckable(true);
    }
    filterColumns = {{QStringLiteral("Номер телефона"), QStringLiteral("Phone"), 1},
                     {QStringLiteral("Текст SMS"), QStringLiteral("SmsText"), 1},
                     {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 11},
                     {QStringLiteral("Состояние сообщения"), QStringLiteral("SmsState"), 3, true}};
    allowRangeSelection();
    StatusBar = new QLabel(this);
    layout()->addWidget(StatusBar);
    showRowCount();
    // A double click does not pass through the action, so its enabled state is checked by hand.
    // Otherwise a user without the right to "Up" could open the card this way.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("Up")); a && a->isEnabled())
            Up();
    });
    // The lambda reads HistoryKey when the call's parameters are filled, which lets the caller set
    // the key after construction. Without a key the parameter is not sent at all.
    filterParams = [this](db::Call& c) {
        if (HistoryKey)
            c.set("@UniKey", HistoryKey);
    };
}

// Call this once the caller has set HistoryKey, ZakazKey and PresetCondition. They select the list
// procedure, the fixed condition and the first load; setting them later would leave the journal
// set up for the wrong mode.
void TFrameSMS::InitFrame() {
    applyRights();
    // The filter button is a period button: its right is applied here.
    if (QAction* filter = action(QStringLiteral("SMSFilter"))) {
        filter->setVisible(Session().CheckRight(QStringLiteral("sms_Filter"), QStringLiteral("Visible")));
        filter->setEnabled(Session().CheckRight(QStringLiteral("sms_Filter"), QStringLiteral("Enabled")));
    }
    if (HistoryKey)
        listCode = proc::P_SMS::Conversation;
    if (ZakazKey) {
        // An order's journal is limited through the link table, not by phone number, so it shows
        // messages linked to the order whichever number they belong to. This condition is kept
        // apart from the period and direction conditions, which change with the buttons.
        fixedConditions =
            QStringLiteral(" AND sss.UniKey IN (SELECT SMSZ.SMS FROM SMSZakazLink SMSZ WHERE SMSZ.Zakaz=") +
            QString::number(ZakazKey) + QLatin1Char(')');
        for (const char* n : {"SMSFilter", "FilterAll", "FilterHour"})
            action(QString::fromLatin1(n))->setVisible(false);
    }
    DbLink().Guard(QStringLiteral("TFrameSMS.InitFrame"), [&] {
        // The list is emptied first so that a second InitFrame does not offer each state twice.
        // Each entry pairs a state's number with its name for the SmsState line of the filter.
        filterValues.clear();
        db::Recordset states = DbLink().conn().open(db::Call("P_SMS").set("@R", proc::P_SMS::StateNames));
        for (states.first(); !states.eof(); states.next())
            filterValues.push_back({QStringLiteral("SmsState"), states["UniKey"].asInt32(),
                                    QString::fromStdString(states["StateName"].asText())});
    });
    useGridLayout(QStringLiteral("FrameSMS"), QStringLiteral("SMS"));
    // An order's journal, a history and a host's preset load as they are (the hidden period
    // buttons could not be pressed anyway).
    if (!PresetCondition.isEmpty() || HistoryKey || ZakazKey) {
        // The preset takes the place of the period condition. For an order or a history it may be
        // empty, and then no period limit applies.
        periodCondition = PresetCondition;
        Refresh();
        return;
    }
    // The plain journal starts with the last hour only, which keeps the first load small; the user
    // widens it with the other period buttons.
    runPeriod(QStringLiteral("FilterHour"));
}

// Makes the three buttons behave as one exclusive choice that can also be switched off. Pressing
// FilterIn sets " AND InOut=0"; pressing FilterOut next replaces it with " AND InOut=1"; pressing
// FilterOut again clears the condition and shows both directions.
void TFrameSMS::direction(const QString& name, const QString& condition) {
    QAction* pressed = action(name);
    // This has to be compared before direction_ is overwritten on the next line, or every press
    // would look like a repeated one.
    const bool again = direction_ == name;
    direction_ = again ? QString() : name;
    extraCondition = again ? QString() : condition;
    for (const char* n : {"FilterIn", "FilterOut", "FilterRecycle"}) {
        QAction* a = action(QString::fromLatin1(n));
        // Qt has already flipped the pressed button by the time this runs, and the other two know
        // nothing of it, so all three check marks are set explicitly.
        a->setChecked(!again && a == pressed);
    }
    Refresh();
}

// Sets one state on every selected row, with one procedure call per row, and returns how many
// calls went through. Delete, ToRecycle and Retry all end here after their question.
int TFrameSMS::ChangeState(int state) {
    const std::vector<int> rows = selectedRows();
    if (rows.empty() || model->recordset().empty()) {
        UiService().message(this, QStringLiteral("SMS"),
                            QStringLiteral("Нет выделенных SMS для изменения статуса."), Ui::Info, Ui::Ok);
        return 0;
    }
    int changed = 0;
    DbLink().Guard(logName, [&] {
        for (int row : rows) {
            db::Call c("P_SMS");
            c.set("@R", proc::P_SMS::SetState)
                .set("@UniKey", valueAt(row, "UniKey").asInt())
                .set("@SmsState", state);
            DbLink().conn().execute(c);
            // Counted only after execute returns, so if a call fails midway the message below
            // reports the rows reached before the failure, not the size of the selection.
            ++changed;
        }
    });
    UiService().message(this, QStringLiteral("SMS"),
                        QStringLiteral("Изменено ") + QString::number(changed) + QStringLiteral(" SMS"),
                        Ui::Info, Ui::Ok);
    Refresh();
    return changed;
}

void TFrameSMS::Delete() {
    if (model->recordset().empty() || currentValue("SmsState").asInt() == SmsDeleted)
        return;
    // Deleting is a change of state like the others; no row is removed by a separate call.
    if (Question(this, QStringLiteral("Вы действительно хотите удалить?")))
        ChangeState(SmsDeleted);
}

void TFrameSMS::ToRecycle() {
    if (model->recordset().empty() || currentValue("SmsState").asInt() == SmsRecycled)
        return;
    if (Question(this, QStringLiteral("Удалить SMS в корзину?")))
        ChangeState(SmsRecycled);
}

void TFrameSMS::Retry() {
    if (model->recordset().empty() || currentValue("InOut").asInt() != 1)
        return;
    if (Question(this, QStringLiteral("Повторить оправку SMS?")))
        ChangeState(SmsWaiting);
}

// Opens the card of the current SMS under a record lock: lock, show the card, unlock, then reload
// if it was saved. Without the lock two operators could edit the same message at once.
void TFrameSMS::Up() {
    const long long key = currentKey();
    if (key == 0)
        return;
    const TOrderRoad road = RoadFromDM();
    bool locked = false;
    // Two outcomes are kept apart: a failed call makes Guard return false and ends here, while a
    // call that succeeded but left locked false means another user holds the message, and the
    // operator is told so.
    if (!DbLink().Guard(logName, [&] { locked = LockSMS(road, static_cast<std::int32_t>(key)); }))
        return;
    if (!locked) {
        UiService().message(this, QStringLiteral("SMS"),
                            QStringLiteral("SMS сообщение открыто другим пользователем"), Ui::Info, Ui::Ok);
        return;
    }
    bool saved = false;
    {
        // The inner block destroys the card before the lock is released. If Open fails the dialog
        // is not shown, but control still reaches UnlockSMS, so the lock is not left behind.
        TFormAddSMS card(this);
        card.IsNew = false;
        card.SMSKey = key;
        card.ReadOnly = readOnly;
        card.PatternRecord = PatternRecord;
        if (DbLink().Guard(logName, [&] { card.Open(); }))
            saved = UiService().exec(card) == QDialog::Accepted;
    }
    DbLink().Guard(logName, [&] { UnlockSMS(road, static_cast<std::int32_t>(key)); });
    if (saved)
        Refresh();
}

void TFrameSMS::NewSMS() {
    // The dialog returns the key of the new message, or 0 when there is none; in that case nothing
    // is linked or reloaded.
    const long long key = ShowSendSMSDialog(DefaultPhone, QString(), 0,
                                            PatternRecord ? &*PatternRecord : nullptr, ZakazKey != 0);
    if (key == 0)
        return;
    if (ZakazKey)
        DbLink().Guard(logName, [&] {
            db::Call c("P_SMS");
            c.set("@R", proc::P_SMS::LinkOrder)
                .set("@UniKey", key)
                .set("@Zakaz", ZakazKey)
                .set("@User", Session().user.CurrentUserUniKey);
            DbLink().conn().execute(c);
        });
    setChanged();
    Refresh();
    // The reload must come first: locate can only find the new message once its row is in the
    // recordset.
    locate(key);
}

void TFrameSMS::Answer() {
    if (model->recordset().empty() || currentValue("InOut").asInt() != 0)
        return;
    const QString phone = QString::fromStdString(currentValue("Phone").asText());
    // The current key goes in as the message being answered, where NewSMS passes 0. The number is
    // stripped first, as in ShowSMSOfPhone.
    const long long key = ShowSendSMSDialog(StripPhone(phone).trimmed(), QString(), currentKey(),
                                            PatternRecord ? &*PatternRecord : nullptr, true);
    if (key == 0)
        return;
    Refresh();
    locate(key);
}

void TFrameSMS::History() {
    if (model->recordset().empty())
        return;
    // A history opens read-only and by message key. With that key set, ShowSMSOfPhone adds no
    // phone or time condition, and the Conversation list does the selecting.
    ShowSMSOfPhone(QString::fromStdString(currentValue("Phone").asText()), true, currentKey(), 0);
}

void TFrameSMS::UnLock() {
    const long long key = currentKey();
    if (key)
        DbLink().Guard(logName, [&] { UnlockSMS(RoadFromDM(), static_cast<std::int32_t>(key)); });
}

std::int32_t ShowSMSOfPhone(const QString& number, bool readOnly, long long historyKey, int seconds,
                            long long order) {
    // A number with nothing left after stripping returns 0 before any frame is created. This
    // applies to an order's messages too, because the number also goes into the window title.
    const QString phone = StripPhone(number).trimmed();
    if (phone.isEmpty())
        return 0;
    auto* f = new TFrameSMS(nullptr);
    f->readOnly = readOnly;
    f->HistoryKey = historyKey;
    // The modes are tried in turn: an order wins and the number does not filter; otherwise a
    // history key leaves PresetCondition empty; otherwise the number filters. A positive seconds
    // value narrows the order and number modes but is ignored for a history.
    if (order) {
        // An order's messages, whatever their number: the journal's own order condition.
        f->ZakazKey = order;
        if (seconds > 0)
            f->PresetCondition =
                QStringLiteral(" AND DateCreate>=") + SqlDateLiteral(db::DateTime{db::Now().secs - seconds});
    } else if (!historyKey) {
        // The number is quoted as a value: a quote in it is a character, never the end of
        // the text; a "%" typed by the operator stays a pattern.
        f->PresetCondition = QStringLiteral(" AND Phone LIKE ") + SqlQuote(phone);
        if (seconds > 0)
            f->PresetCondition +=
                QStringLiteral(" AND DateCreate>=") + SqlDateLiteral(db::DateTime{db::Now().secs - seconds});
    }
    // Everything above must be assigned before this call, which reads the fields and does the
    // first load.
    f->InitFrame();
    PickerLayout picker{QStringLiteral("Список SMS для номера ") + phone, 1000};
    picker.openWhenEmpty = false;
    return static_cast<std::int32_t>(RunPicker(f, picker));
}

// ---- the incoming queue ------------------------------------------------------------------

TFrameSMSQueue::TFrameSMSQueue(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameSMSQueue"));
    logName = QStringLiteral("TFrameSMSQueue");
    procedure = "P_SMS";
    listCode = proc::P_SMS::Queue;
    // Every SMS of the queue is incoming: the first column tells the kind of the item.
    GridColumn kind("ZakazModuleType", QStringLiteral("-"), 22);
    kind.picture = [](const db::Value& v) {
        // The kinds are the same numbers SMSOpen switches on, so a new kind needs a case in both
        // places. Null is treated as 0 and shows no picture.
        switch (v.isNull() ? 0 : v.asInt()) {
            case 2:
                return Standard(QStyle::SP_ArrowLeft);
            case 3:
                return Standard(QStyle::SP_DriveNetIcon);
            case 4:
                return Standard(QStyle::SP_MessageBoxInformation);
            case 5:
                return Standard(QStyle::SP_FileDialogContentsView);
            default:
                return QIcon();
        }
    };
    model->setColumns({kind, StateColumn(), {"Phone", QStringLiteral("Телефон"), 100}, OrderColumn()});
    model->applyWidths(MainGrid);
    ColourRows(model);
    toolBar->hide();
    QAction* open = addAction(QStringLiteral("SMSOpen"), QStringLiteral("Открыть SMS"), QString(), false,
                              [this] { SMSOpen(); });
    // The toolbar is hidden, so the action is attached to the frame widget itself. The call is
    // qualified because the frame's own addAction, used just above, hides the QWidget one.
    QWidget::addAction(open);
    TimerSMSRefresh = new QTimer(this);
    TimerSMSRefresh->setObjectName(QStringLiteral("TimerSMSRefresh"));
    connect(TimerSMSRefresh, &QTimer::timeout, this, [this] { RefreshQueue(); });
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { SMSOpen(); });
}

void TFrameSMSQueue::InitFrame() {
    // The interval is in milliseconds. A setting of 0 or less falls back to 5000, that is five
    // seconds, since a zero interval would make the timer fire continuously.
    TimerSMSRefresh->setInterval(Local().RefreshTime > 0 ? Local().RefreshTime : 5000);
    TimerSMSRefresh->start();
    // With no remembered keys, every incoming row of the first load counts as new, so a queue that
    // already holds messages sounds once when the panel opens.
    previous_.clear();
    RefreshQueue();
}

// Runs on each timer tick. It reloads the list and compares its keys with those of the previous
// pass: with {5, 7} before and {5, 8} now, 8 is new and the sound plays. Several new rows in one
// pass still give a single signal.
void TFrameSMSQueue::RefreshQueue() {
    if (!DbLink().connected())
        return;
    // A failed reload leaves previous_ untouched, so the next good one is compared with the last
    // list that was really seen.
    if (!Refresh())
        return;
    const TSoundsRecord& s = Refs().sounds;
    if (!s.SoundNewSMSEnabled)
        return;
    const db::Recordset& rs = model->recordset();
    const int key = rs.columnIndex("UniKey"), inOut = rs.columnIndex("InOut");
    std::vector<long long> keys;
    bool fresh = false;
    // The column checks sit in the loop condition, so a recordset without either column is not
    // walked at all and nothing is reported as new.
    for (std::size_t r = 0; key >= 0 && inOut >= 0 && r < rs.recordCount(); ++r) {
        const long long k = rs.row(r)[static_cast<std::size_t>(key)].asInt();
        // Keys are collected for all rows, even after a new one has been found, because the
        // complete list is the base for the next comparison.
        keys.push_back(k);
        if (!fresh && rs.row(r)[static_cast<std::size_t>(inOut)].asInt() == 0)
            fresh = std::find(previous_.begin(), previous_.end(), k) == previous_.end();
    }
    if (fresh) {
        if (s.SoundNewSMSBeep)
            SoundPlayer().Beep();
        const QString file = ResolveSoundFile(s.SoundNewSMS);
        // The configured name is tested separately because QFileInfo::exists is also true for a
        // directory. The beep and the file are independent settings, and both may sound.
        if (!s.SoundNewSMS.isEmpty() && QFileInfo::exists(file))
            SoundPlayer().Play(file, false);
    }
    previous_ = std::move(keys);
}

void TFrameSMSQueue::SMSOpen() {
    if (model->recordset().empty())
        return;
    // Key and kind are copied before a window opens. The refresh timer keeps running during a
    // modal dialog and may replace the rows, so the unlock afterwards must use the saved key, not
    // the current row.
    const long long key = currentKey();
    const int kind = currentValue("ZakazModuleType").asInt32();
    const TOrderRoad road = RoadFromDM();
    const auto refused = [this](const QString& what) {
        // The caller passes the subject with its trailing space: "SMS " gives "SMS открыт другим
        // сотрудником".
        UiService().message(this, QStringLiteral("Ошибка"),
                            what + QStringLiteral("открыт другим сотрудником"), Ui::Error, Ui::Ok);
    };
    bool reload = false;
    switch (kind) {
        case 2: {
            bool locked = false;
            if (!DbLink().Guard(logName, [&] { locked = LockSMS(road, static_cast<std::int32_t>(key)); }))
                return;
            if (!locked)
                return refused(QStringLiteral("SMS "));
            {
                TFormAddSMS card(this);
                card.IsNew = false;
                card.SMSKey = key;
                if (DbLink().Guard(logName, [&] { card.Open(); }))
                    reload = UiService().exec(card) == QDialog::Accepted;
            }
            // Reached whether the card was saved, cancelled or failed to open, so the lock taken
            // above is released in each case.
            DbLink().Guard(logName, [&] { UnlockSMS(road, static_cast<std::int32_t>(key)); });
            break;
        }
        case 3: {
            bool locked = false;
            // For this kind the row's key identifies a web request, so it has its own pair of lock
            // functions; using LockSMS here would lock an unrelated record.
            if (!DbLink().Guard(logName,
                                [&] { locked = LockWebRequest(road, static_cast<std::int32_t>(key)); }))
                return;
            if (!locked)
                return refused(QStringLiteral("WEB "));
            reload = OpenWebRequest(static_cast<std::int32_t>(key), false);
            DbLink().Guard(logName, [&] { UnlockWebRequest(road, static_cast<std::int32_t>(key)); });
            break;
        }
        case 4:
            // No lock is taken here and reload stays false, so a change to the row appears with
            // the next timer tick.
            DriversHook().OpenDriverMessage(this, 0, key);
            break;
        case 5: {
            bool locked = false;
            if (!DbLink().Guard(logName,
                                [&] { locked = LockDriverPhoto(road, static_cast<std::int32_t>(key)); }))
                return;
            if (!locked)
                return refused(QStringLiteral("Фотографии водителя") + QStringLiteral(" "));
            CarsHook().ShowDriverPhotos(currentValue("Zakaz").asInt32(), static_cast<std::int32_t>(key));
            DbLink().Guard(logName, [&] { UnlockDriverPhoto(road, static_cast<std::int32_t>(key)); });
            break;
        }
        default:
            return;
    }
    // Only the SMS card and the web request can ask for an immediate reload; the other kinds wait
    // for the timer.
    if (reload)
        RefreshQueue();
}

// ---- the main window ---------------------------------------------------------------------

void RegisterSmsScreens(TMainForm& form) {
    // Each opening creates a new frame under the work panel, and its InitFrame is handed over as a
    // callback for ShowInWorkPanel to run. The handlers hold the form by reference, so it must
    // outlive them.
    form.wire("SMSView", [&form] {
        auto* f = new TFrameSMS(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    form.wire("SMSPatterns", [&form] {
        auto* f = new TFrameSMSPatterns(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(0); });
    });
    form.wire("SMSModulePatternLink", [&form] {
        auto* f = new TFrameSMSPatternsLink(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    form.wire("SMSChannel", [&form] {
        auto* f = new TFrameSMSChannel(form.Panel2);
        form.ShowInWorkPanel(f, [f] { f->InitFrame(); });
    });
    // The side panel's frame exists exactly while its action is on. The main window wires the
    // flip itself (and writes its log line); the frame follows it.
    QAction* a = form.findAction(QStringLiteral("SMSQueue"));
    // Passing the form as context makes Qt drop the connection when the form is destroyed, so the
    // captured reference cannot be used after that.
    QObject::connect(a, &QAction::triggered, &form, [&form, a] {
        // The panel's children are searched instead of keeping a pointer, so there is nothing to
        // go stale once the frame is deleted.
        TFrameSMSQueue* f = form.PanelSMS->findChild<TFrameSMSQueue*>();
        if (!a->isChecked()) {
            // Deleting the frame also removes it from the layout and destroys its child timer,
            // which ends the polling. If no frame exists, deleting null does nothing.
            delete f;
            return;
        }
        if (f)
            return;
        f = new TFrameSMSQueue(form.PanelSMS);
        form.PanelSMS->layout()->addWidget(f);
        f->InitFrame();
        // A widget created under a parent that is already visible starts hidden, so it has to be
        // shown explicitly.
        f->show();
    });
}

}  // namespace dorvik::desktop
