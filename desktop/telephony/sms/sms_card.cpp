// The SMS card: a new SMS to one number or to many recipients, or an existing SMS with
// what an operator does to an incoming one (into an order, processed, answer, recycle bin)
// and to an outgoing one that failed (resend, keep as failure).
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "database/procedures/codes/P_SMS.h"
#include "database/procedures/codes/P_SMS_Pattern.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/card/order_data.h"
#include "desktop/orders/card/order_road.h"
#include "desktop/orders/offers.h"
#include "desktop/telephony/sms/sms_lists.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

// Shows the SMS card, fills it and writes what the operator decides through P_SMS. The openers at
// the end set the card's fields first, then call Open, which loads the lookups and the row and
// decides what is enabled; after that the dialog runs and Send or a toolbar handler writes.
// PhoneRecord follows the number in the card and is handed to the order functions, while
// smsLength_ limits the text. SMSKey names the stored SMS: the state handlers write to it, and
// Send puts the key of a new single SMS there for the opener to return.
QString FillRecipientMacros(QString text, const AListPhones& r) {
    const std::pair<const char*, const QString*> macros[] = {{"%FIO", &r.FIO},
                                                             {"%LOGIN", &r.Login},
                                                             {"%PASSWORD", &r.Password},
                                                             {"%CALLSIGN", &r.CallSign},
                                                             {"%UPDATEURL", &r.UpdateURL}};
    // Names are matched in any letter case, so "%fio" is filled like "%FIO". A field that is empty
    // removes its macro from the text.
    for (const auto& [name, value] : macros)
        text.replace(QString::fromLatin1(name), *value, Qt::CaseInsensitive);
    return text;
}

namespace {

// A database null becomes an empty string, so callers can put any text column straight into a
// widget.
QString Text(const db::Value& v) {
    return v.isNull() ? QString() : QString::fromStdString(v.asText());
}

// A null date gives empty text, which leaves the label blank, for example LinkDate on an SMS
// without a link date.
QString DateText(const db::Value& v) {
    return v.isNull() ? QString() : FormatDateTime(v.asDateTime(), QStringLiteral("dd.mm.yyyy hh:nn:ss"));
}

// Fills a combo box from a recordset, with the key kept as the item's data. Keys are stored as
// qlonglong because SelectKey and setState search with that same type. With emptyFirst the first
// row carries an invalid QVariant, which SelectKey and KeyOf both read as "no value".
void Lookup(QComboBox* box, const db::Recordset& rs, const char* key, const char* text, bool emptyFirst) {
    box->clear();
    if (emptyFirst)
        box->addItem(QString(), QVariant());
    const int k = rs.columnIndex(key), t = rs.columnIndex(text);
    // The column checks sit in the loop condition: if either column has no index, no rows are
    // added and the box holds at most its blank row.
    for (std::size_t r = 0; k >= 0 && t >= 0 && r < rs.recordCount(); ++r)
        box->addItem(
            Text(rs.row(r).at(static_cast<std::size_t>(t))),
            QVariant::fromValue(static_cast<qlonglong>(rs.row(r).at(static_cast<std::size_t>(k)).asInt())));
}

// Null selects the blank row when the box has one, otherwise nothing (-1). A key that is not in
// the list also gives -1, because findData returns that for a miss.
void SelectKey(QComboBox* box, const db::Value& key) {
    box->setCurrentIndex(key.isNull()
                             ? (box->count() && !box->itemData(0).isValid() ? 0 : -1)
                             : box->findData(QVariant::fromValue(static_cast<qlonglong>(key.asInt()))));
}

// The reverse of SelectKey: the blank row, no selection and a key of 0 all become a database null,
// so Send writes null to @Channel when no channel is chosen.
db::Value KeyOf(const QComboBox* box) {
    const QVariant v = box->currentData();
    return v.isValid() && v.toLongLong() != 0 ? db::Value(v.toLongLong()) : db::Value();
}

// Writes only the state, leaving the text, number and priority of the SMS as stored. It has no
// error handling of its own, so callers run it inside DbLink().Guard.
void SetState(long long key, int state) {
    db::Call c("P_SMS");
    c.set("@R", proc::P_SMS::SetState).set("@UniKey", key).set("@SmsState", state);
    DbLink().conn().execute(c);
}

// One call serves both directions: the code passed in is LinkOrder or UnlinkOrder, with the same
// parameters. Like SetState, it must be run inside a Guard.
void Link(proc::P_SMS::Code code, long long sms, long long order) {
    db::Call c("P_SMS");
    c.set("@R", code).set("@UniKey", sms).set("@Zakaz", order).set("@User", Session().user.CurrentUserUniKey);
    DbLink().conn().execute(c);
}

}  // namespace

// Builds the widgets and connects them, but loads nothing. The lookups, the captions that depend
// on the mode and the enabled states come from Open, which has to run after the opener has set its
// fields.
TFormAddSMS::TFormAddSMS(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAddSMS"));
    setWindowTitle(QStringLiteral("SMS"));
    auto* v = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    KeepToolBarWhole(bar);
    v->addWidget(bar);
    // Makes one toolbar action. The object name is set for lookup by name, and an empty key
    // sequence leaves the action without a shortcut, as for FromPattern.
    auto act = [&](const char* name, const QString& caption, const QKeySequence& key, auto handler) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        bar->addAction(a);
        return a;
    };
    SMSToZakaz = act("SMSToZakaz", QStringLiteral("В новый заказ (F1)"), QKeySequence(Qt::Key_F1),
                     [this] { DoToZakaz(); });
    SMSAnswer =
        act("SMSAnswer", QStringLiteral("Ответ (F2)"), QKeySequence(Qt::Key_F2), [this] { DoAnswer(); });
    SMSToExistsZakaz = act("SMSToExistsZakaz", QStringLiteral("В текущ. заказ (F4)"),
                           QKeySequence(Qt::Key_F4), [this] { DoToExistsZakaz(); });
    SMSok = act("SMSok", QStringLiteral("Обработано (F5)"), QKeySequence(Qt::Key_F5), [this] { DoOk(); });
    SMSToRecycle = act("SMSToRecycle", QStringLiteral("В корзину (F8)"), QKeySequence(Qt::Key_F8),
                       [this] { closeWithState(SmsRecycled); });
    // A resend is only a change of state: the SMS goes back to SmsWaiting, the same state a new
    // SMS starts with.
    ReSend = act("ReSend", QStringLiteral("Повтор отправки (F9)"), QKeySequence(Qt::Key_F9),
                 [this] { closeWithState(SmsWaiting); });
    SMSError = act("SMSError", QStringLiteral("Сохран. СБОЙ (F10)"), QKeySequence(Qt::Key_F10),
                   [this] { closeWithState(SmsFailureKept); });
    FromPattern =
        act("FromPattern", QStringLiteral("Из шаблона"), QKeySequence(), [this] { DoFromPattern(); });

    auto* header = new QHBoxLayout;
    DateCreate = new QLabel(this);
    DateUpdate = new QLabel(this);
    ZakazLink = new QAction(QStringLiteral("Привязка к заказу"), this);
    ZakazLink->setObjectName(QStringLiteral("ZakazLink"));
    connect(ZakazLink, &QAction::triggered, this, [this] { DoZakazLink(); });
    auto* linkButton = new QToolButton(this);
    linkButton->setDefaultAction(ZakazLink);
    // setDefaultAction copies the action's text to the button, so the caption with the colon has
    // to be set after it.
    linkButton->setText(QStringLiteral("Привязка к заказу:"));
    LinkDate = new QLabel(this);
    LinkUser = new QLabel(this);
    for (QWidget* w : std::initializer_list<QWidget*>{
             new QLabel(QStringLiteral("Создано:"), this), DateCreate,
             new QLabel(QStringLiteral("Изменено:"), this), DateUpdate, linkButton, LinkDate, LinkUser})
        header->addWidget(w);
    header->addStretch();
    v->addLayout(header);

    auto* form = new QFormLayout;
    PhoneLabel = new QLabel(QStringLiteral("Телефон клиента:"), this);
    PhoneEdit = new TMaskEdit(this);
    PhoneEdit->setObjectName(QStringLiteral("Phone"));
    form->addRow(PhoneLabel, PhoneEdit);
    InfoComment = new QLabel(this);
    InfoOwners = new QLabel(this);
    InfoStats = new QLabel(this);
    form->addRow(InfoComment);
    form->addRow(InfoOwners);
    form->addRow(InfoStats);
    RecipientsBox = new QPlainTextEdit(this);
    RecipientsBox->setObjectName(QStringLiteral("Recipients"));
    RecipientsBox->setReadOnly(true);
    RecipientsBox->setMaximumHeight(80);
    RecipientsBox->hide();
    form->addRow(RecipientsBox);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    form->addRow(QStringLiteral("Текст:"), Memo);
    Counter = new QLabel(this);
    form->addRow(Counter);
    State = new QComboBox(this);
    State->setObjectName(QStringLiteral("State"));
    form->addRow(QStringLiteral("Состояние:"), State);
    Priority = new QComboBox(this);
    Priority->setObjectName(QStringLiteral("Priority"));
    // The position in this list is the stored priority: 0 is low, 1 normal, 2 urgent. Send writes
    // the index itself, so reordering the items would change the meaning of saved rows.
    Priority->addItems({QStringLiteral("низкий"), QStringLiteral("обычный"), QStringLiteral("срочный")});
    form->addRow(QStringLiteral("Приоритет:"), Priority);
    auto* channelRow = new QHBoxLayout;
    Channel = new QComboBox(this);
    Channel->setObjectName(QStringLiteral("Channel"));
    ClearChannel = new QToolButton(this);
    ClearChannel->setText(QStringLiteral("X"));
    // Index 0 is the blank row that Open puts first in Channel; KeyOf turns it into null.
    connect(ClearChannel, &QToolButton::clicked, this, [this] { Channel->setCurrentIndex(0); });
    channelRow->addWidget(Channel, 1);
    channelRow->addWidget(ClearChannel);
    auto* channelCaption = new QLabel(QStringLiteral("Канал:"), this);
    // The caption has no member of its own. Open finds it by this name to hide it for an incoming
    // SMS, so the two names must stay equal.
    channelCaption->setObjectName(QStringLiteral("ChannelCaption"));
    form->addRow(channelCaption, channelRow);
    v->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OK = new QPushButton(this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    v->addLayout(buttons);
    // The card closes only when Send has written the SMS. After a failed check or database call it
    // stays open with the text still in it.
    connect(OK, &QPushButton::clicked, this, [this] {
        if (Send())
            accept();
    });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // The shortcut goes through click(), which does nothing on a disabled button, so Ctrl+Enter
    // cannot send from a ReadOnly card.
    connect(send, &QShortcut::activated, OK, &QPushButton::click);
    // textEdited comes only from the user's typing, not from text set by code. That is why Open
    // calls PhoneChanged itself for a number handed over by an opener.
    connect(PhoneEdit, &QLineEdit::textEdited, this, [this] { PhoneChanged(); });
    // textChanged also fires when code sets the text, so templates and texts from openers pass
    // through the same length limit as typing.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    resize(640, 480);
}

QString TFormAddSMS::phone() const {
    return StripPhone(PhoneEdit->Text());
}

// Prepares the card from the fields set by the opener: a new SMS to one number, a new SMS to many,
// or the stored row of SMSKey. It returns false only when that row does not exist. It reads the
// database without a Guard of its own, so the openers wrap the call.
bool TFormAddSMS::Open() {
    const LocalSettings& local = Local();
    QFont f = PhoneEdit->font();
    // A size of 0 or less in the local settings falls back to 14 points.
    f.setPointSize(local.PhoneFontSize > 0 ? local.PhoneFontSize : 14);
    PhoneEdit->setFont(f);
    PhoneEdit->setStyleSheet(QStringLiteral("color: ") + ColorFromNumber(local.PhoneFontColor).name() +
                             QLatin1Char(';'));
    // This must be known before any text reaches Memo, because setting the text triggers
    // TextChanged, which cuts to this length.
    smsLength_ = Server().SMSLength;
    OK->setEnabled(!ReadOnly);
    const std::vector<QAction*> existingOnly{SMSToZakaz, SMSToExistsZakaz, SMSToRecycle, SMSok,
                                             ReSend,     SMSError,         SMSAnswer};
    // A first, coarse setting: everything is off for a new or ReadOnly card. For an existing SMS
    // that can be edited, the block further down narrows it by direction, link and state.
    for (QAction* a : existingOnly) a->setEnabled(!IsNew && !ReadOnly);
    Channel->setEnabled(!ReadOnly);
    ClearChannel->setEnabled(!ReadOnly);
    FromPattern->setEnabled(!ReadOnly);

    // The state list has to be filled before setState is called below, since setState searches it.
    // It gets no blank row, while Channel does, because an SMS may have no channel.
    Lookup(State, DbLink().conn().open(db::Call("P_SMS").set("@R", proc::P_SMS::StateNames)), "UniKey",
           "StateName", false);
    Lookup(Channel, DbLink().conn().open(db::Call("P_SMS_Pattern").set("@R", proc::P_SMS_Pattern::Channels)),
           "UniKey", "PortName", true);
    const QString sendCaption = QStringLiteral(" (Ctrl+Enter)");
    // Without this right the operator sees the state but cannot choose another one by hand; the
    // toolbar actions still change it.
    const bool mayChangeState =
        Session().CheckRight(QStringLiteral("sms_SmsState"), QStringLiteral("Enabled"));
    if (IsNew) {
        if (IsMulti) {
            // With many recipients there is no single number to edit, so the number field and its
            // directory details give way to a read-only list of names and numbers.
            PhoneLabel->hide();
            PhoneEdit->hide();
            for (QLabel* l : {InfoComment, InfoOwners, InfoStats}) l->hide();
            QString list;
            for (const AListPhones& r : Recipients)
                list += r.FIO + QStringLiteral(" (") + r.Phone + QStringLiteral("), ");
            RecipientsBox->setPlainText(list);
            RecipientsBox->show();
            setWindowTitle(QStringLiteral("Новые исходящие SMS сообщения"));
        } else {
            if (!PhoneRecord.Phone.isEmpty()) {
                // Openers hand over a bare number: it keeps no mask.
                PhoneEdit->SetEditMask(QString());
                PhoneEdit->SetText(PhoneRecord.Phone);
                Memo->setFocus();
                // Runs the directory lookup for the preset number, so the label already shows
                // whether it is known or blacklisted when the card appears.
                PhoneChanged();
            } else {
                PhoneEdit->SetText(QString());
            }
            // An answer is opened with LockNumber, which keeps it addressed to the number of the
            // SMS being answered.
            PhoneEdit->setEnabled(!LockNumber && !ReadOnly);
            setWindowTitle(QStringLiteral("Новое исходящее SMS сообщение"));
        }
        OK->setText(QStringLiteral("Отправить") + sendCaption);
        const QString today = DateText(db::Value(db::Now()));
        DateCreate->setText(today);
        DateUpdate->setText(today);
        setState(SmsWaiting);
        // A preset outside 0 to 2 falls back to normal: 2 selects urgent, while -1 or 5 selects
        // index 1.
        Priority->setCurrentIndex(PresetPriority >= 0 && PresetPriority <= 2 ? PresetPriority : 1);
        State->setEnabled(!IsMulti && mayChangeState && !ReadOnly);
        Channel->setCurrentIndex(0);
    } else {
        db::Recordset rs =
            DbLink().conn().open(db::Call("P_SMS").set("@R", proc::P_SMS::One).set("@UniKey", SMSKey));
        if (rs.empty())
            return false;
        rs.first();
        // InOut 0 marks an incoming SMS; other values are treated as outgoing.
        incoming_ = rs["InOut"].asInt() == 0;
        const int state = rs["SmsState"].asInt32();
        // From here on 0 stands for "not linked to an order". Both the action block below and
        // DoZakazLink test for it.
        linkedOrder_ = rs["Zakaz"].isNull() ? 0 : rs["Zakaz"].asInt();
        QString mask, display;
        FormatPhone(Text(rs["Phone"]), mask, display);
        PhoneEdit->SetEditMask(mask);
        PhoneEdit->SetText(Text(rs["Phone"]));
        PhoneRecord.Phone = StripPhone(Text(rs["Phone"])).trimmed();
        PhoneRecord.PhoneKey = 0;
        FillPhoneRecord(&PhoneRecord);
        // The lookup works on PhoneRecord itself, so the SMS's own number is put back afterwards.
        // The order functions then receive this number whatever the lookup left in the field.
        PhoneRecord.Phone = StripPhone(Text(rs["Phone"])).trimmed();
        Memo->setPlainText(Text(rs["SmsText"]));
        setWindowTitle(incoming_ ? QStringLiteral("Редактирование входящего SMS")
                                 : QStringLiteral("Редактирование исходящего SMS"));
        // The number and text of an incoming SMS are what the sender sent, so they can be read and
        // copied but not edited. Other fields, such as the priority, can still be saved.
        PhoneEdit->setReadOnly(incoming_ || ReadOnly);
        Memo->setReadOnly(incoming_ || ReadOnly);
        DateCreate->setText(DateText(rs["DateCreate"]));
        DateUpdate->setText(DateText(rs["DateUpdate"]));
        LinkDate->setText(DateText(rs["LinkDateCreate"]));
        LinkUser->setText(Text(rs["szlFIO"]));
        Priority->setCurrentIndex(rs["Priority"].isNull() ? 1 : rs["Priority"].asInt32());
        SelectKey(Channel, rs["Channel"]);
        setState(state);
        State->setEnabled(mayChangeState && !ReadOnly);
        OrderSrc = rs["OrderSrc"].isNull() ? 0 : rs["OrderSrc"].asInt32();
        if (incoming_) {
            // Only the widgets are hidden. Channel keeps its selection, and Send still writes it
            // when an incoming SMS is saved.
            Channel->hide();
            ClearChannel->hide();
            findChild<QLabel*>(QStringLiteral("ChannelCaption"))->hide();
        }
        if (!ReadOnly) {
            // The five processing actions are for an incoming SMS that has no order yet. With
            // Zakaz null they are on; with Zakaz 15 linkedOrder_ is 15 and all five are off.
            const bool open = incoming_ && linkedOrder_ == 0;
            for (QAction* a : {SMSToZakaz, SMSToRecycle, SMSToExistsZakaz, SMSok, SMSAnswer})
                a->setEnabled(open);
            // Resending and keeping as a failure apply to an outgoing SMS that was taken but not
            // finished or that ended in a send error. In other states both actions are off.
            const bool failed = !incoming_ && (state == SmsTaken || state == SmsSendError);
            ReSend->setEnabled(failed);
            SMSError->setEnabled(failed);
        }
        OK->setText(QStringLiteral("Сохранить") + sendCaption);
    }
    // QPlainTextEdit has no length limit of its own, so this property restricts nothing by itself.
    // The cut is made in TextChanged.
    if (smsLength_ > 0)
        Memo->setProperty("maxLength", smsLength_);
    // Called directly because an empty new card has had no text change yet, and its counter would
    // otherwise stay blank.
    TextChanged();
    return true;
}

// A state missing from the list clears the selection. Send then writes SmsWaiting for it.
void TFormAddSMS::setState(int state) {
    State->setCurrentIndex(State->findData(QVariant::fromValue(static_cast<qlonglong>(state))));
}

// Runs on each edit of the number: adjusts the mask, looks the number up in the directory and
// colours the label. Unknown is blue, known is green, blacklisted is red.
void TFormAddSMS::PhoneChanged() {
    PhoneEditAdjustMask(PhoneEdit);
    PhoneRecord.Phone = phone().trimmed();
    // The key belonged to the number before this edit, so it is cleared before the new lookup.
    PhoneRecord.PhoneKey = 0;
    const bool known = FillPhoneRecord(&PhoneRecord);
    // The typed number is restored after the lookup, as in Open, so PhoneRecord matches the field.
    PhoneRecord.Phone = phone().trimmed();
    if (!known) {
        PhoneLabel->setText(QStringLiteral("Телефон клиента:"));
        PhoneLabel->setStyleSheet(QStringLiteral("color: blue;"));
        // The details of the previous number must go, or they would stand beside a number they do
        // not belong to.
        for (QLabel* l : {InfoComment, InfoOwners, InfoStats}) l->clear();
        return;
    }
    const QString colour =
        PhoneRecord.isBlackList ? QStringLiteral("color: red;") : QStringLiteral("color: green;");
    PhoneLabel->setText(PhoneRecord.isBlackList ? QStringLiteral("Телефон в черном списке")
                                                : QStringLiteral("есть в справочнике"));
    PhoneLabel->setStyleSheet(colour);
    InfoComment->setStyleSheet(colour);
    InfoStats->setStyleSheet(colour);
    InfoStats->setText(QStringLiteral("Всего") + QStringLiteral(": ") +
                       QString::number(PhoneRecord.CallCount) + QStringLiteral(", ") +
                       QStringLiteral("отказы") + QStringLiteral(": ") +
                       QString::number(PhoneRecord.RefusalCount));
    InfoComment->setText(PhoneRecord.BlackListComment);
    InfoOwners->clear();
}

// Cuts the text to the limit and refreshes the counter. With a limit of 70 and 75 characters
// pasted, the last 5 are dropped and the counter shows 70/70. A limit of 0 means no cut, and 12
// characters show as 12/0.
void TFormAddSMS::TextChanged() {
    QString text = Memo->toPlainText();
    // The text box holds no more than the server's SMS length.
    if (smsLength_ > 0 && text.size() > smsLength_) {
        text.truncate(smsLength_);
        // Without the block, setPlainText would emit textChanged and enter this method again.
        const QSignalBlocker block(Memo);
        Memo->setPlainText(text);
        // setPlainText moves the cursor to the start, so it is put back at the end for typing to
        // go on there.
        Memo->moveCursor(QTextCursor::End);
    }
    Counter->setText(QString::number(text.size()) + QLatin1Char('/') + QString::number(smsLength_));
}

// Checks the input and writes the SMS: one new row, one new row for each recipient, or a change to
// the row of SMSKey. It returns true only if the database work succeeded, and the OK button closes
// the card on that result.
bool TFormAddSMS::Send() {
    QStringList problems;
    if (!IsMulti && phone().trimmed().isEmpty())
        problems << QStringLiteral("Не введен номер телефона!");
    if (Memo->toPlainText().trimmed().isEmpty())
        problems << QStringLiteral("Не введен текст сообщения!");
    // Problems are collected first, so a card with neither number nor text reports both in one
    // message and nothing is written.
    if (!problems.isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"), problems.join(QStringLiteral("\r\n")), Ui::Error,
                            Ui::Ok);
        return false;
    }
    const QString text = Memo->toPlainText();
    const db::Value state =
        State->currentIndex() >= 0 ? db::Value(State->currentData().toLongLong()) : db::Value(SmsWaiting);
    // A combo box without a selection has index -1, which would not be a valid priority; it
    // becomes 0.
    const int priority = std::max(0, Priority->currentIndex());
    const db::Value channel = KeyOf(Channel);
    return DbLink().Guard(QStringLiteral("TFormAddSMS.Send"), [&] {
        // Writes one SMS and returns its key. Adding takes the key from the output parameter
        // @UniKey, while changing sends SMSKey in and returns it unchanged. A ParentKey of 0 is
        // sent as null, meaning the SMS answers no other one.
        auto write = [&](const QString& number, const QString& body) {
            db::Call c("P_SMS");
            if (IsNew)
                c.set("@R", proc::P_SMS::Add)
                    .set("@Parent", ParentKey ? db::Value(ParentKey) : db::Value())
                    .out("@UniKey");
            else
                c.set("@R", proc::P_SMS::Change).set("@UniKey", SMSKey);
            c.set("@Phone", number.toStdString())
                .set("@SmsText", body.toStdString())
                .set("@SmsState", state)
                .set("@Priority", priority)
                .set("@Channel", channel)
                .set("@User", Session().user.CurrentUserUniKey);
            DbLink().conn().execute(c);
            return IsNew ? c.get("@UniKey").asInt() : SMSKey;
        };
        if (IsNew && IsMulti) {
            // Each recipient gets the text with his own name, login and call sign in it.
            for (const AListPhones& r : Recipients)
                write(StripPhone(r.Phone).trimmed(), FillRecipientMacros(text, r));
            // SMSKey is left alone here, as many rows have no single key. SendSMSToMany returns
            // the number of recipients instead.
            return;
        }
        // A single SMS is stored as typed, with no recipient macros filled in. The key kept here
        // is what ShowSendSMSDialog returns.
        SMSKey = write(phone().trimmed(), text);
    });
}

// Saves the state and nothing else: edits made to the text or number in the card are not written.
// If the call fails, the card stays open.
void TFormAddSMS::closeWithState(int state) {
    if (DbLink().Guard(QStringLiteral("TFormAddSMS"), [&] { SetState(SMSKey, state); }))
        accept();
}

// Creates an order from the SMS, passing its phone record, text and order source. If no order is
// created, the SMS keeps its state and the card stays open.
void TFormAddSMS::DoToZakaz() {
    std::int32_t order = 0;
    if (!AddNewZakaz(PhoneRecord, Memo->toPlainText(), order, 2, 0, 0, OrderSrc, 0, 0, nullptr,
                     db::Currency{}, nullptr))
        return;
    // Both steps need the key in order, so they come after the order exists. They share one Guard,
    // and the card closes only when both have gone through.
    if (DbLink().Guard(QStringLiteral("TFormAddSMS.SMSToZakaz"), [&] {
            SetState(SMSKey, SmsProcessed);
            Link(proc::P_SMS::LinkOrder, SMSKey, order);
        }))
        accept();
}

// Links the SMS to an order chosen among those of its number. The link is written before the order
// card opens, and the SMS becomes processed only if the order is saved; otherwise the link is
// taken back and the card stays open.
void TFormAddSMS::DoToExistsZakaz() {
    if (phone().trimmed().isEmpty())
        return;
    const long long order = ShowOrdersOfPhone(PhoneRecord, 0, 1, false);
    // Zero or less means that no order was chosen, so nothing has to be undone.
    if (order <= 0)
        return;
    if (!DbLink().Guard(QStringLiteral("TFormAddSMS.SMSToExistsZakaz"),
                        [&] { Link(proc::P_SMS::LinkOrder, SMSKey, order); }))
        return;
    if (EditZakaz(static_cast<std::int32_t>(order), false)) {
        if (DbLink().Guard(QStringLiteral("TFormAddSMS.SMSToExistsZakaz"),
                           [&] { SetState(SMSKey, SmsProcessed); }))
            accept();
        return;
    }
    // The order was not saved: the SMS is not its.
    DbLink().Guard(QStringLiteral("TFormAddSMS.SMSToExistsZakaz"),
                   [&] { Link(proc::P_SMS::UnlinkOrder, SMSKey, order); });
}

// Marks the SMS processed, then offers to tie it to an SMS sent earlier to the same number. The
// state comes first, so it holds even if the operator declines the link or picks nothing.
void TFormAddSMS::DoOk() {
    const QString number = phone().trimmed();
    if (number.isEmpty())
        return;
    if (!DbLink().Guard(QStringLiteral("TFormAddSMS.SMSok"), [&] { SetState(SMSKey, SmsProcessed); }))
        return;
    if (UiService().message(this, windowTitle(),
                            QStringLiteral("Сделать привязку к ранее отправленному SMS?"), Ui::Question,
                            Ui::YesNo) == Ui::Yes) {
        const std::int32_t parent = ShowSMSOfPhone(number, true, 0, 86400);
        // A result of 0 means no earlier SMS was picked. The card closes whether or not the parent
        // is written, because the SMS is already processed by then.
        if (parent != 0)
            DbLink().Guard(QStringLiteral("TFormAddSMS.SMSok"), [&] {
                db::Call c("P_SMS");
                c.set("@R", proc::P_SMS::SetParent).set("@UniKey", SMSKey).set("@Parent", parent);
                DbLink().conn().execute(c);
            });
    }
    accept();
}

// Opens a second card with the number locked and this SMS as parent. A key of 0 means no answer
// was saved, and the SMS then stays unprocessed; otherwise DoOk finishes it.
void TFormAddSMS::DoAnswer() {
    const QString number = phone().trimmed();
    if (number.isEmpty())
        return;
    if (ShowSendSMSDialog(number, QString(), SMSKey, nullptr, true) != 0)
        DoOk();
}

// Offers templates of all types (kind 0). Order macros are filled only if the opener supplied a
// PatternRecord; without one they stay in the text as written. The chosen template replaces the
// whole text, and a cancelled choice changes nothing.
void TFormAddSMS::DoFromPattern() {
    QString text;
    if (!PickMessagePattern(0, text, PatternRecord ? &*PatternRecord : nullptr))
        return;
    Memo->setPlainText(text);
    OK->setFocus();
}

// Opens the linked order for editing. The SMS card stays open, and its state does not depend on
// whether the order is saved.
void TFormAddSMS::DoZakazLink() {
    if (IsNew)
        return;
    if (linkedOrder_ == 0) {
        UiService().message(this, windowTitle(), QStringLiteral("нет связанных заказов"), Ui::Info, Ui::Ok);
        return;
    }
    EditZakaz(static_cast<std::int32_t>(linkedOrder_), false);
}

// ---- openers -----------------------------------------------------------------------------

long long ShowSendSMSDialog(const QString& phone, const QString& text, long long parent,
                            const TSMSPatternRecord* pattern, bool lockNumber) {
    TFormAddSMS card;
    card.IsNew = true;
    card.LockNumber = lockNumber;
    card.PhoneRecord.Phone = phone;
    card.PhoneRecord.PhoneKey = 0;
    // Sent as @Parent when the SMS is added. DoAnswer passes the key of the SMS being answered; 0
    // means there is none.
    card.ParentKey = parent;
    if (pattern)
        card.PatternRecord = *pattern;
    long long key = 0;
    DbLink().Guard(QStringLiteral("DM.ShowSendSMSDialog"), [&] { card.Open(); });
    // Set after Open so that the limit is already loaded and a long preset text is cut on arrival.
    card.Memo->setPlainText(text);
    // A cancelled card returns 0, which callers such as DoAnswer take as "nothing was sent".
    if (UiService().exec(card) == QDialog::Accepted)
        key = card.SMSKey;
    return key;
}

// Returns how many recipients the SMS was written for. An empty list, a failed load and a
// cancelled card all give 0.
int SendSMSToMany(QWidget* parent, std::vector<AListPhones> recipients, int priority) {
    if (recipients.empty())
        return 0;
    TFormAddSMS card(parent);
    card.IsNew = true;
    card.IsMulti = true;
    card.PresetPriority = priority;
    card.Recipients = std::move(recipients);
    if (!DbLink().Guard(QStringLiteral("TFormAddSMS"), [&] { card.Open(); }))
        return 0;
    if (UiService().exec(card) != QDialog::Accepted)
        return 0;
    return static_cast<int>(card.Recipients.size());
}

// Having no usable numbers takes precedence over the count. With queued 0 and noRecipients false
// nothing is shown, which suits a card the operator cancelled; with 5 the message is the prefix
// followed by "5 SMS".
void ReportSmsQueued(QWidget* parent, const QString& caption, int queued, bool noRecipients,
                     const QString& prefix) {
    if (noRecipients)
        UiService().message(parent, caption, QStringLiteral("Нет федеральных телефонных номеров"), Ui::Info,
                            Ui::Ok);
    else if (queued > 0)
        UiService().message(parent, caption, prefix + QString::number(queued) + QStringLiteral(" SMS"),
                            Ui::Info, Ui::Ok);
}

}  // namespace dorvik::desktop
