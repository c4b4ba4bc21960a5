/*
 * Lists the messages exchanged with drivers and holds the card that shows, answers or writes one.
 * The list opens the card through OpenDriverMessage and reloads when that reports success.
 * LoadMessage sets the card's mode, which decides what its key means and which actions stay
 * enabled. An existing message is locked before it is read, and the lock is held until the card is
 * destroyed. The card embeds a second list limited to the same driver, so the two classes use each
 * other and a change to the list also shows inside the card.
 */
#include "desktop/drivers/driver_messages.h"
#include "database/procedures/codes/P_Drivers_Actions.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DRIVERS.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/drivers/drivers_common.h"
#include "desktop/drivers/drivers_screens.h"
#include "desktop/drivers/offers.h"
#include "desktop/telephony/offers.h"
#include "desktop/telephony/sms/sms_lists.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

TFrameDriverMessages::TFrameDriverMessages(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameDriverMessages"));
    logName = QStringLiteral("TFrameDriverMessages");
    procedure = "P_Drivers_Actions";
    listCode = proc::P_Drivers_Actions::MessageJournal;
    defaultOrder = QStringLiteral(" ORDER BY DateCreate DESC");
    std::vector<GridColumn> cols{GridColumn("InOut", QStringLiteral("-"), 20),
                                 GridColumn("isSend", QStringLiteral("-"), 20),
                                 GridColumn("DriverFIO", QStringLiteral("ФИО водителя"), 200),
                                 GridColumn("Message", QStringLiteral("Сообщение"), 360),
                                 GridColumn("DateCreate", QStringLiteral("Создано"), 130),
                                 GridColumn("DateSend", QStringLiteral("Отправлено"), 130),
                                 GridColumn("FIO", QStringLiteral("Сотрудник"), 160)};
    // The columns are completed here, before they are moved into the model. The indexes 0, 1 and 3
    // depend on the order above, so a column inserted there shifts the pictures and the colour
    // unless these numbers change too.
    cols[0].picture = MessageDirectionPicture;
    cols[1].picture = SentPicture;
    cols[3].color = ColorFromNumber(12577279);
    model->setColumns(std::move(cols));
    model->applyWidths(MainGrid);
    filterColumns = {{QStringLiteral("Текст сообщения"), QStringLiteral("Message"), 1},
                     {QStringLiteral("ФИО сотрудника"), QStringLiteral("FIO"), 1},
                     {QStringLiteral("Дата создания"), QStringLiteral("DateCreate"), 11}};
    // Refresh is taken off now and added back after the period and filter actions, which puts it
    // behind them on the toolbar.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    addPeriodAction(QStringLiteral("AllToday"), QStringLiteral("Все сегодня"), [] {
        return QStringLiteral(" AND DateCreate>=") + Today();
    })->setToolTip(QStringLiteral("Все за сегодняшний день"));
    addPeriodAction(QStringLiteral("AllYesturday"), QStringLiteral("Все вчера"), [] {
        return QStringLiteral(" AND (DateCreate BETWEEN ") + Yesterday() + QStringLiteral(" AND ") + Today() +
               QLatin1Char(')');
    })->setToolTip(QStringLiteral("Все за вчерашний день"));
    QAction* filter = addPeriodFilterAction();
    filter->setToolTip(QStringLiteral("Фильтрация списка"));
    toolBar->addAction(refresh);
    refresh->setToolTip(QStringLiteral("Обновить список с сервера"));
    addAction(QStringLiteral("Answer"), QStringLiteral("Ответ"), QStringLiteral("DM_Answer"), false, [this] {
        Answer();
    })->setToolTip(QStringLiteral("Ответить на сообщение"));
    addAction(QStringLiteral("ReSend"), QStringLiteral("Повтор отправки"), QStringLiteral("DM_ReSend"), false,
              [this] { ReSend(); })
        ->setToolTip(QStringLiteral("Повтор отправки сообщения"));
    connect(MainGrid, &QTableView::doubleClicked, this, [this] { Up(); });
}

// A driver above 0 limits the list to his messages, for example " AND Driver=7"; any other value
// shows all drivers. The condition is set before runPeriod so that the first load already respects
// it.
void TFrameDriverMessages::InitFrame(long long driver) {
    applyRights();
    // The filter action has its own right, DM_FILTER, with separate answers for visible and
    // enabled. It is applied after applyRights so that this right has the last word.
    QAction* filter = action(QStringLiteral("Filter"));
    filter->setVisible(Session().CheckRight(QStringLiteral("DM_FILTER"), QStringLiteral("Visible")));
    filter->setEnabled(Session().CheckRight(QStringLiteral("DM_FILTER"), QStringLiteral("Enabled")));
    fixedConditions = driver > 0 ? QStringLiteral(" AND Driver=") + QString::number(driver) : QString();
    runPeriod(QStringLiteral("AllToday"));
}

void TFrameDriverMessages::Up() {
    if (model->recordset().empty())
        return;
    if (OpenDriverMessage(this, TFormAddDriverMessage::Existing, currentKey()))
        Refresh();
}

// A true InOut marks a message sent to the driver, so only incoming ones can be answered. The card
// gets the driver's key and not the message's, because in New mode LoadMessage reads its key as a
// driver.
void TFrameDriverMessages::Answer() {
    if (model->recordset().empty() || currentValue("InOut").asBool())
        return;
    if (OpenDriverMessage(nullptr, TFormAddDriverMessage::New, currentValue("Driver").asInt()))
        Refresh();
}

// The opposite condition to Answer: only a message that went out to the driver can be sent again.
void TFrameDriverMessages::ReSend() {
    if (model->recordset().empty() || !currentValue("InOut").asBool())
        return;
    DbLink().Guard(logName + QStringLiteral(".ReSend"), [this] {
        DbLink().conn().execute(db::Call("P_Drivers_Actions")
                                    .set("@R", proc::P_Drivers_Actions::MessageAgain)
                                    .set("@UniKey", currentKey()));
    });
}

// ---- the card ----

TFormAddDriverMessage::TFormAddDriverMessage(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Сообщение (JAVA клиенты)"));
    resize(900, 640);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    KeepToolBarWhole(bar);
    // Builds an action owned by the card and puts it on the toolbar in call order. The callbacks
    // passed below use Phones and other widgets created further down; this works because they run
    // on a trigger and not during construction. With an empty hint the tooltip stays Qt's default,
    // made from the caption.
    auto act = [this, bar](const char* name, const char* caption, QKeySequence key, const char* hint,
                           std::function<void()> f) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        if (*hint)
            a->setToolTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, std::move(f));
        bar->addAction(a);
        return a;
    };
    // The answer is a new message to the same driver, so DriverKey is passed. The journal is built
    // only at the end of LoadMessage, hence the test for null.
    AnswerAction = act("Answer", "Ответ (F1)", QKeySequence(Qt::Key_F1), "Ответ", [this] {
        // The answer shows in the card's own correspondence at once.
        if (mode == Existing && OpenDriverMessage(this, New, DriverKey) && journal)
            journal->Refresh();
    });
    AnswerSMSAction = act("AnswerSMS", "Ответ SMS (F2)", QKeySequence(Qt::Key_F2),
                          "Написать SMS ответ на это сообщение.", [this] {
                              // The number comes from the phone chosen in the box. If the box is
                              // empty or nothing is left after stripping, no SMS dialog opens.
                              const QString number = StripPhone(Phones->currentText()).trimmed();
                              if (Phones->count() > 0 && !number.isEmpty())
                                  ShowSendSMSDialog(number, QString(), 0, nullptr, true);
                          });
    ItsOKAction = act("ItsOK", "Обработано (F5)", QKeySequence(Qt::Key_F5),
                      "Изменить статус сообщения на \"Обработано\".", [this] { ItsOK(); });
    MakeCallAction = act("MakeCall", "Звонить (F6)", QKeySequence(), "Звонить абоненту", [this] {
        const QString number = StripPhone(Phones->currentText()).trimmed();
        if (Phones->count() > 0 && !number.isEmpty())
            DialPhone(number, 0);
    });
    SendAction = act("Send", "Отправить", QKeySequence(Qt::CTRL | Qt::Key_Return), "", [this] { Send(); });
    outer->addWidget(bar);
    auto* head = new QHBoxLayout;
    Photo = new QLabel(this);
    Photo->setFixedSize(80, 100);
    Photo->setScaledContents(true);
    auto* labels = new QFormLayout;
    DriverLabel = new QLabel(this);
    DriverNum = new QLabel(this);
    CreateDate = new QLabel(this);
    LastUpdate = new QLabel(this);
    UserCreated = new QLabel(this);
    Phones = new QComboBox(this);
    labels->addRow(DriverLabel);
    labels->addRow(DriverNum);
    labels->addRow(QStringLiteral("Создано:"), CreateDate);
    labels->addRow(QStringLiteral("Изменено:"), LastUpdate);
    labels->addRow(QStringLiteral("Автор:"), UserCreated);
    labels->addRow(QStringLiteral("Телефоны:"), Phones);
    head->addWidget(Photo);
    head->addLayout(labels, 1);
    outer->addLayout(head);
    MessageText = new QPlainTextEdit(this);
    MessageText->setObjectName(QStringLiteral("MessageText"));
    // setPlainText emits textChanged again, but the second pass finds 1023 characters and stops,
    // so the handler re-enters only once. A pasted text of 1030 characters loses its last 7.
    connect(MessageText, &QPlainTextEdit::textChanged, this, [this] {
        if (MessageText->toPlainText().size() > 1023)
            MessageText->setPlainText(MessageText->toPlainText().left(1023));
    });
    outer->addWidget(MessageText);
    auto* buttons = new QHBoxLayout;
    GetPattern = new QPushButton(QStringLiteral("Из шаблона"), this);
    // A chosen pattern replaces the whole text and does not add to it; it passes through the same
    // length limit. When nothing is picked the typed text stays.
    connect(GetPattern, &QPushButton::clicked, this, [this] {
        QString text;
        if (PickMessagePattern(4, text))
            MessageText->setPlainText(text);
    });
    OK = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    // The button and the toolbar's Send action call the same method, so its checks apply to both.
    connect(OK, &QPushButton::clicked, this, [this] { Send(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(GetPattern);
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    PanelMsg = new QWidget(this);
    // The layout is installed on PanelMsg by its constructor and belongs to it. It stays empty
    // until LoadMessage knows the driver and adds the journal.
    new QVBoxLayout(PanelMsg);
    outer->addWidget(PanelMsg, 1);
}

// locked_ is set only after this card obtained the lock, so a new message, or a card that was
// refused the lock, does not release a lock it never had. Being in the destructor, the release
// does not depend on how the card was closed.
TFormAddDriverMessage::~TFormAddDriverMessage() {
    if (locked_)
        UnlockDriverMessageRow(MessageKey);
}

// The key is a driver in New mode and a message otherwise. The result is false only when the
// message could not be locked; the method then stops before any data is read, and the card has
// nothing to show. It is meant to run once per card, since another call would append the phones
// again and add a second journal.
bool TFormAddDriverMessage::LoadMessage(int m, long long key) {
    mode = m;
    if (mode == New) {
        DriverKey = key;
        setWindowTitle(QStringLiteral("Новое исходящее сообщение для водителя"));
        CreateDate->setText(TodayDate().toString(QStringLiteral("dd.MM.yyyy")));
        LastUpdate->setText(QStringLiteral("---"));
        UserCreated->setText(Session().user.FIO);
        // A message still being written has nothing to answer or mark as handled.
        for (QAction* a : {AnswerAction, ItsOKAction, AnswerSMSAction}) a->setEnabled(false);
    } else {
        MessageKey = key;
        // The lock is taken before the read, so the row is not loaded into the card without it.
        if (!LockDriverMessageRow(key))
            return false;
        locked_ = true;
        db::Recordset rs = DbLink().conn().open(
            db::Call("P_Drivers_Actions").set("@R", proc::P_Drivers_Actions::OneMessage).set("@UniKey", key));
        if (!rs.empty()) {
            DriverKey = rs["Driver"].asInt();
            MessageText->setPlainText(Q(rs["Message"].asText()));
            CreateDate->setText(OfficeDate(rs["DateCreate"]));
            LastUpdate->setText(Q(rs["UserCreate"].asText()));
            UserCreated->setText(Q(rs["FIO"].asText()));
            if (rs["InOut"].asBool()) {
                setWindowTitle(QStringLiteral("Исходящее сообщение для водителя"));
                // A message that went out to the driver cannot be answered or marked as handled;
                // an incoming one keeps these actions.
                for (QAction* a : {AnswerAction, ItsOKAction, AnswerSMSAction}) a->setEnabled(false);
            } else {
                setWindowTitle(QStringLiteral("Входящее сообщение от водителя"));
            }
        }
        // An existing message is for reading only. Send also returns at once in this mode, so the
        // text cannot be sent again from here.
        MessageText->setReadOnly(true);
        GetPattern->setEnabled(false);
        OK->setEnabled(false);
    }
    // DriverKey comes from the argument or from the message row by now, so the rest of the method
    // serves both modes.
    db::Recordset d =
        DbLink().conn().open(db::Call("P_DRIVERS").set("@R", proc::P_DRIVERS::One).set("@UniKey", DriverKey));
    if (!d.empty()) {
        QPixmap px;
        // The picture is set only when the stored bytes decode as an image; otherwise the photo
        // label stays empty.
        if (!d["Photo"].isNull() && px.loadFromData(QByteArray::fromStdString(d["Photo"].asBlob().bytes)))
            Photo->setPixmap(px);
        DriverLabel->setText(QStringLiteral("Водитель: ") +
                             Q(d["FA"].asText() + " " + d["IM"].asText() + " " + d["OT"].asText()));
        DriverNum->setText(QStringLiteral("Позывной: ") + Q(d["TaxiNum"].asText()));
    }
    const QStringList phones = DriverPhones(DriverKey, -1);
    Phones->addItems(phones);
    MakeCallAction->setEnabled(!phones.isEmpty() && CanDial());
    // This only switches the SMS answer off and never on, so the earlier decision for new and
    // outgoing messages holds even if the driver has phones.
    if (phones.isEmpty())
        AnswerSMSAction->setEnabled(false);
    if (mode == Existing)
        SendAction->setEnabled(false);
    // Comes last because the list needs DriverKey. PanelMsg is its parent and destroys it with the
    // card. InitFrame starts it on today's messages of this driver.
    journal = new TFrameDriverMessages(PanelMsg);
    PanelMsg->layout()->addWidget(journal);
    journal->InitFrame(DriverKey);
    return true;
}

// Writes a new message and closes the card. An empty text gives an error and leaves the card open.
void TFormAddDriverMessage::Send() {
    if (mode == Existing)
        return;
    if (MessageText->toPlainText().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не введен текст сообщения! \n\r"),
                            Ui::Error, Ui::Ok);
        return;
    }
    // CleanDriverMessage is applied to the copy being sent, so the editor's own text is not
    // altered. accept follows execute, so the card reports success only after the call has
    // returned.
    db::Call c("P_Drivers_Actions");
    c.set("@R", proc::P_Drivers_Actions::NewMessage)
        .set("@Driver", DriverKey)
        .set("@Message", CleanDriverMessage(MessageText->toPlainText()).toStdString())
        .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey);
    DbLink().conn().execute(c);
    accept();
}

// Marks the open message as handled in the name of the current user. It relies on MessageKey,
// which LoadMessage sets only for an existing message; this is why the action is disabled for a
// new one.
void TFormAddDriverMessage::ItsOK() {
    DbLink().conn().execute(db::Call("P_Drivers_Actions")
                                .set("@R", proc::P_Drivers_Actions::MessageHandled)
                                .set("@UniKey", MessageKey)
                                .set("@CurrentUserUniKey", Session().user.CurrentUserUniKey));
    accept();
}

}  // namespace dorvik::desktop
