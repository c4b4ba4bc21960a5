/*
 * Drives a panel of 15 recorder channels: it connects the enabled lines, drains their waiting
 * events once a second and turns each event into a picture, a colour, a label and, for journaled
 * lines, a change in the call's journal row. Channel n (1 to 15) sits at index n - 1 of the
 * parallel arrays of settings, state, calls and widgets. Dialling takes two steps: SpMakeCall
 * seizes a free line and stores the number, and a later EV_READY_TO_DIAL dials it. StartRecorder
 * must run first, because connecting does nothing until the panel is marked as started.
 */
#include "desktop/telephony/sp_record_panel.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include "database/procedures/codes/P_SIPWorkPlaces.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

using namespace sprecord;

namespace {

// Colour numbers for ColorFromNumber. Some serve beyond their names: kBusy also paints the status
// bar while nothing is connected, and kTalkingAtConnect paints it once the panel is connected.
constexpr int kIdle = 13033215, kTalking = 16768970, kTalkingAtConnect = 8978383, kBusy = 12498943,
              kNoLine = 12632256, kCallingMark = 46944;
const QString kUnknown = QStringLiteral("???????????");
const QString kNoCalls = QStringLiteral("нет звонков");

FolderRecorderFactory& FolderFactory() {
    static FolderRecorderFactory f;
    return f;
}

// Without autoFillBackground a child widget leaves its background to its parent, and the new
// Window colour would not show.
void Paint(QWidget* w, int color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ColorFromNumber(color));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void Colour(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

}  // namespace

IRecorderFactory& RecorderFactory() {
    return FolderFactory();
}

// Only asks the factory for a channel object and drops it at once. No line is connected, so a
// running recorder session is not touched.
bool SpRecordCheckServer(const QString& host) {
    return RecorderFactory().CreateChannel(host) != nullptr;
}

// Builds 15 hidden rows, the hang-up bar, four card lines and the status bar. Nothing is connected
// here and the timer is not started; StartRecorder does both.
TFrameSpRecordPanel::TFrameSpRecordPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameSpRecordPanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    for (int i = 0; i < 15; ++i) {
        // The 1-based number ends the object name of each widget in the row, and eventFilter reads
        // the channel back from those digits. Renaming these widgets would break the mouse
        // handling.
        const QString n = QString::number(i + 1);
        auto* p = new QFrame(this);
        p->setObjectName(QStringLiteral("PanelLine") + n);
        p->setFixedHeight(32);
        auto* h = new QHBoxLayout(p);
        h->setContentsMargins(2, 0, 0, 0);
        lineImage[i] = new QLabel(p);
        lineImage[i]->setObjectName(QStringLiteral("ImageLine") + n);
        lineImage[i]->setFixedWidth(20);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        lineNumber[i] = new QLabel(QStringLiteral("не подключено"), p);
        lineNumber[i]->setObjectName(QStringLiteral("LabelNumber") + n);
        QFont bold = lineNumber[i]->font();
        bold.setBold(true);
        lineNumber[i]->setFont(bold);
        lineCard[i] = new QLabel(p);
        lineCard[i]->setObjectName(QStringLiteral("LabelCard") + n);
        texts->addWidget(lineNumber[i]);
        texts->addWidget(lineCard[i]);
        lineCalling[i] = new QFrame(p);
        lineCalling[i]->setObjectName(QStringLiteral("PanelCalling") + n);
        lineCalling[i]->setFixedWidth(5);
        h->addWidget(lineImage[i]);
        h->addLayout(texts, 1);
        h->addWidget(lineCalling[i]);
        linePanel[i] = p;
        for (QWidget* w : {static_cast<QWidget*>(p), static_cast<QWidget*>(lineImage[i]),
                           static_cast<QWidget*>(lineNumber[i]), static_cast<QWidget*>(lineCard[i])})
            w->installEventFilter(this);
        // Stays hidden until StartRecorder has read which lines are enabled and visible.
        p->hide();
        v->addWidget(p);
    }
    HangUp = new QAction(QStringLiteral("Повесить трубку (F5)"), this);
    HangUp->setObjectName(QStringLiteral("HangUp"));
    HangUp->setShortcut(Qt::Key_F5);
    HangUp->setShortcutContext(Qt::WindowShortcut);
    // ActiveChannel is read when the action fires, so F5 releases the channel selected at that
    // moment.
    connect(HangUp, &QAction::triggered, this, [this] { SpHangUpChannel(ActiveChannel); });
    // The shortcut works only once the action is added to a widget; having the panel as its parent
    // is not enough.
    addAction(HangUp);
    auto* bar = new QLabel(HangUp->text(), this);
    bar->setObjectName(QStringLiteral("HangUpBar"));
    bar->setAlignment(Qt::AlignCenter);
    bar->installEventFilter(this);
    v->addWidget(bar);
    for (int i = 0; i < 4; ++i) {
        cardLines[i] = new QLabel(QStringLiteral("---"), this);
        cardLines[i]->setObjectName(QStringLiteral("CardLine") + QString::number(i + 1));
        v->addWidget(cardLines[i]);
    }
    v->addStretch();
    StatusBar = new QLabel(QStringLiteral("не подключено"), this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->installEventFilter(this);
    Paint(StatusBar, kBusy);
    v->addWidget(StatusBar);
    TimerSpRecord = new QTimer(this);
    TimerSpRecord->setObjectName(QStringLiteral("TimerSpRecord"));
    // One poll a second, so an event can wait about that long before the panel shows it.
    TimerSpRecord->setInterval(1000);
    connect(TimerSpRecord, &QTimer::timeout, this, &TFrameSpRecordPanel::PollChannels);
    // The data module dials, hangs up and asks through this panel while it exists.
    RecorderCalls() = {[this](const QString& number) { SpMakeCall(number); },
                       [this] { SpHangUpChannel(ActiveChannel); }, [this] { return SpIsActiveLineBusy(); }};
}

// The callbacks hold a pointer to this panel, so they go first. The labels are still alive while
// DisconnectAllChannels repaints them, because child widgets are deleted only after this body
// ends.
TFrameSpRecordPanel::~TFrameSpRecordPanel() {
    RecorderCalls() = {};
    DisconnectAllChannels();
}

// With the setting on, the label of a channel named "Канал 2" reads "Канал 2 нет звонков"; with it
// off, just "нет звонков".
QString TFrameSpRecordPanel::prefix(int channel) const {
    return Local().SpShowUserChannelName ? state[channel - 1].DisplayName + QLatin1Char(' ') : QString();
}

void TFrameSpRecordPanel::setLabel(int channel, const QString& text) {
    lineNumber[channel - 1]->setText(text);
}

// PhoneKey 0 means the number has no directory entry and wins over the order count. A known number
// with 0 active orders gets PhoneColorNewZakaz, with 1 or more PhoneColorActiveZakaz. Call it
// after the directory lookup, or a known client is coloured as new.
int TFrameSpRecordPanel::colorByPhone(int channel) const {
    const TPhoneRecord& p = channels[channel - 1].Phone;
    if (p.PhoneKey == 0)
        return Server().PhoneColorNewClient;
    return p.ActiveZakazCount < 1 ? Server().PhoneColorNewZakaz : Server().PhoneColorActiveZakaz;
}

// Changes to StateImage and PanelColor stay unseen until this runs. The picture's number is also
// kept as a property, since it cannot be read back from the pixmap.
void TFrameSpRecordPanel::paintChannel(int channel) {
    const TSpRecordChannelState& s = state[channel - 1];
    lineImage[channel - 1]->setPixmap(SmallImage(s.StateImage).pixmap(16, 16));
    lineImage[channel - 1]->setProperty("stateImage", s.StateImage);
    Paint(linePanel[channel - 1], s.PanelColor);
}

// ---- start, connect, stop ----

void TFrameSpRecordPanel::StartRecorder(QWidget* mainWindow) {
    // Kept for the double click on a line, which looks for the SMSOpen action in this window.
    window_ = mainWindow;
    LoadSpRecordSettings(lines);
    // Must be set before the next call, which returns at once while started_ is false.
    started_ = true;
    ConnectAllChannels();
    TimerSpRecord->start();
    for (int n = 1; n <= 15; ++n) {
        const TSpRecordLine& l = lines[n - 1];
        // Visibility does not affect the work: an enabled line that is not visible is still
        // connected, polled and journaled.
        linePanel[n - 1]->setVisible(l.isEnabled && l.isVisible);
        paintChannel(n);
    }
    SpSetActiveChannel(1);
}

// True means the attempt was made, not that every channel connected; each failure is told in its
// own message.
bool TFrameSpRecordPanel::ConnectAllChannels() {
    if (!started_)
        return false;
    Paint(StatusBar, kBusy);
    StatusBar->setText(QStringLiteral("не подключено"));
    const LocalSettings& local = Local();
    for (int n = 1; n <= 15; ++n) {
        TSpRecordLine& l = lines[n - 1];
        TSpRecordChannelState& s = state[n - 1];
        lineCard[n - 1]->clear();
        // A line that is off or has no name gets only its label here. Its picture and colour keep
        // their earlier values.
        if (!l.isEnabled || l.name.isEmpty()) {
            setLabel(n, QStringLiteral("не подключено"));
            continue;
        }
        QString result;
        if (ConnectChannel(n, result)) {
            s.StateImage = 0;
            channels[n - 1].JournalKey = 0;
            s.PanelColor = kIdle;
            s.DisplayName = l.name;
            setLabel(n, prefix(n) + kNoCalls);
            bool flag = false;
            int param = 0;
            // A call may already be running when the program connects, and its number is not known
            // then. The first probe that succeeds and says yes wins: talking, then dialling, then
            // parameter 1. A probe that returns an error counts as no.
            if (s.Channel->Talking(flag) == 0 && flag) {
                setLabel(n, prefix(n) + kUnknown);
                s.StateImage = 2;
                s.PanelColor = kTalkingAtConnect;
            } else if (s.Channel->Dialling(flag) == 0 && flag) {
                setLabel(n, prefix(n) + kUnknown);
                s.StateImage = 5;
                s.PanelColor = kBusy;
            } else if (s.Channel->Parameter(1, param) == 0 && param == 1) {
                setLabel(n, prefix(n) + kUnknown);
                s.StateImage = 2;
                s.PanelColor = kTalking;
            }
            // Checked last so that it overrides the probes above: a channel that reported talking
            // but has no line ends with picture 11, not 2.
            if (s.Channel->HasLine(flag) == 0 && !flag) {
                s.StateImage = 11;
                s.PanelColor = kNoLine;
                setLabel(n, QStringLiteral("нет линии"));
            }
            Paint(lineCalling[n - 1], kCallingMark);
            // The mark shows which lines may be used for calls out; SpMakeCall skips those without
            // ToCall.
            lineCalling[n - 1]->setVisible(l.ToCall);
        } else {
            setLabel(n, QStringLiteral("не подключено"));
            s.StateImage = 0;
            channels[n - 1].JournalKey = 0;
            s.PanelColor = kIdle;
            s.DisplayName.clear();
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Невозможно подключиться к каналу: ") + l.name +
                                    QStringLiteral(" Ошибка:") + result,
                                Ui::Error, Ui::Ok);
        }
        paintChannel(n);
    }
    (void)local;
    Paint(StatusBar, kTalkingAtConnect);
    StatusBar->setText(QStringLiteral("подключено"));
    return true;
}

// The old channel object is dropped first, and the new one is stored only after Connect returned
// 0. On failure the state therefore holds no channel, and resultName tells why.
bool TFrameSpRecordPanel::ConnectChannel(int channel, QString& resultName) {
    TSpRecordChannelState& s = state[channel - 1];
    s.Channel.reset();
    std::unique_ptr<IRecorderChannel> object = RecorderFactory().CreateChannel(Local().SpServer);
    if (!object) {
        resultName = QStringLiteral("CreateRemoteComObject");
        return false;
    }
    // The naming mode gives 1 or 2, and exclusive mode adds 4. Hard names with exclusive mode make
    // 1 + 4 = 5; neither setting makes 2.
    const int flags = (Local().SpHardChannelNames ? 1 : 2) + (Local().SpExclusivMode ? 4 : 0);
    const std::uint32_t r = object->Connect(lines[channel - 1].name, flags);
    if (r != 0) {
        resultName = ResultName(r);
        return false;
    }
    object->EnableEvents(true);
    s.Channel = std::move(object);
    return true;
}

bool TFrameSpRecordPanel::IsChannelConnected(int channel) {
    const auto& c = state[channel - 1].Channel;
    return c && c->Connected();
}

// The channel object stays in place after this; DisconnectAllChannels is what removes it.
bool TFrameSpRecordPanel::DisconnectChannel(int channel) {
    auto& c = state[channel - 1].Channel;
    return c && c->Disconnect() == 0;
}

// Puts all 15 channels, enabled or not, into the "no line" look. With JournalKey at 0, later state
// changes cannot reach the old rows. The number labels and the status bar are left to the caller.
void TFrameSpRecordPanel::DisconnectAllChannels() {
    for (int n = 1; n <= 15; ++n) {
        TSpRecordChannelState& s = state[n - 1];
        if (s.Channel)
            s.Channel->Disconnect();
        s.Channel.reset();
        channels[n - 1].Phone = TPhoneRecord{};
        channels[n - 1].JournalKey = 0;
        s.StateImage = 11;
        s.PanelColor = kNoLine;
        paintChannel(n);
    }
}

void TFrameSpRecordPanel::StopRecorder() {
    DisconnectAllChannels();
    TimerSpRecord->stop();
    // From here ConnectAllChannels and ChannelCall do nothing until StartRecorder or a double
    // click on the status bar sets the flag again.
    started_ = false;
    Paint(StatusBar, kBusy);
    StatusBar->setText(QStringLiteral("Не в сети"));
}

void TFrameSpRecordPanel::statusBarDoubleClick() {
    // Channel 1 alone decides which way the switch goes: connected means disconnect everything,
    // otherwise connect everything.
    if (IsChannelConnected(1)) {
        DisconnectChannel(1);
        DisconnectAllChannels();
        TimerSpRecord->stop();
        setLabel(1, QStringLiteral("не подключено"));
        Paint(StatusBar, kBusy);
        StatusBar->setText(QStringLiteral("не подключено"));
    } else {
        // Lets the double click bring the recorder back after StopRecorder too. The line settings
        // are those already in memory; they are not read again.
        started_ = true;
        ConnectAllChannels();
        TimerSpRecord->start();
    }
}

// ---- polling and events ----

void TFrameSpRecordPanel::PollChannels() {
    // Takes all waiting events of one line before moving to the next, so the order within a
    // channel is kept. NextEvent returns 0 as long as it delivered a record.
    for (int n = 1; n <= 15; ++n) {
        if (!lines[n - 1].isEnabled)
            continue;
        QByteArray record;
        // The channel object may go while an event is handled (connection lost).
        while (state[n - 1].Channel && state[n - 1].Channel->NextEvent(record) == 0)
            HandleRecorderEvent(n, DecodeEvent(record));
    }
}

// Callers need not check for a missing channel. A number waiting to be dialled is kept, unlike in
// SpHangUpChannel.
void TFrameSpRecordPanel::releaseLine(int channel) {
    if (state[channel - 1].Channel)
        state[channel - 1].Channel->Release();
}

// Leaves JournalKey alone on purpose of the event flow: EV_RECORD_FILE may still need it after the
// call has ended.
void TFrameSpRecordPanel::clearCall(int channel) {
    channels[channel - 1].Phone = TPhoneRecord{};
    state[channel - 1].DialPhone.clear();
}

// The cases only change state and labels; the shared end of the method draws the result. Where a
// case ends a call, the journal row is closed and the call data cleared here as well.
void TFrameSpRecordPanel::HandleRecorderEvent(int n, const Event& e) {
    if (n < 1 || n > 15)
        return;
    TSpRecordChannelState& s = state[n - 1];
    TCallLine& call = channels[n - 1];
    // A missing channel or a failed query counts as no line. A true result also proves that
    // s.Channel is set, which EV_TALK_BEGIN relies on when it reads the direction.
    auto hasLine = [&] {
        bool has = false;
        return s.Channel && s.Channel->HasLine(has) == 0 && has;
    };
    const QString number = call.Phone.Phone;
    switch (e.code) {
        case EV_RECORD_FILE: {
            // Backslashes are turned first because QFileInfo splits on them only under Windows:
            // "C:\Rec\a.wav" gives "a.wav" everywhere.
            s.RecordFileName =
                QFileInfo(QString(e.filePath).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
            // The file name is remembered in any case, but it goes to the database only when the
            // line is journaled and the call has a row.
            if (call.JournalKey != 0 && lines[n - 1].isJournal && TDbLink::Current() &&
                DbLink().connected()) {
                db::Call c("P_SIPWorkPlaces");
                c.set("@R", proc::P_SIPWorkPlaces::SetRecording)
                    .set("@FileName", s.RecordFileName.toStdString())
                    .set("@UniKey", call.JournalKey);
                c.set("@OrderSrc", db::Value());
                DbLink().conn().execute(c);
            }
            break;
        }
        case EV_RING:
            // A ring can follow the caller's number, and then the label already shows it and must
            // not be overwritten.
            if (number.isEmpty())
                setLabel(n, prefix(n) + kUnknown);
            s.StateImage = 1;
            s.PanelColor = colorByPhone(n);
            break;
        case EV_CALLER_NUMBER: {
            callerArrived(n, CallersForm(e.number.trimmed()));
            break;
        }
        case EV_OUTGOING_NUMBER:
            call.Phone.Phone = e.number.trimmed();
            setLabel(n, prefix(n) + (call.Phone.Phone.isEmpty() ? kUnknown : call.Phone.Phone));
            s.StateImage = 5;
            s.PanelColor = kBusy;
            break;
        case EV_CALL_GONE:
            UpdateRecorderJournal(n, 3, false);
            s.StateImage = 0;
            s.PanelColor = kIdle;
            clearCall(n);
            setLabel(n, prefix(n) + kNoCalls);
            break;
        case EV_STATE7:
            s.StateImage = 7;
            s.PanelColor = kTalkingAtConnect;
            break;
        // Unlike the other events that close the journal row, this one keeps the phone record, so
        // the card of the active channel still shows the number.
        case EV_BUSY:
            s.StateImage = 5;
            s.PanelColor = kBusy;
            releaseLine(n);
            UpdateRecorderJournal(n, 1, false);
            break;
        case EV_NO_LINE:
            setLabel(n, QStringLiteral("нет линии"));
            s.StateImage = 11;
            s.PanelColor = kNoLine;
            UpdateRecorderJournal(n, 1, false);
            clearCall(n);
            releaseLine(n);
            break;
        // Touches the display only; the call data and the journal row stay as they are.
        case EV_IDLE:
            setLabel(n, prefix(n) + kNoCalls);
            s.StateImage = 0;
            s.PanelColor = kIdle;
            break;
        case EV_NOT_ANSWERED:
            setLabel(n, prefix(n) + kUnknown);
            s.StateImage = 0;
            s.PanelColor = kIdle;
            UpdateRecorderJournal(n, 2, false);
            clearCall(n);
            break;
        case EV_OFF_HOOK:
            s.StateImage = 2;
            // State 0 records the answer and leaves the row open for the closing state that
            // follows.
            UpdateRecorderJournal(n, 0, false);
            break;
        case EV_TALK_BEGIN:
            if (!hasLine())
                break;
            setLabel(n, prefix(n) + number);
            s.StateImage = 2;
            s.PanelColor = kTalking;
            {
                int direction = 0;
                // Only a successful query that returns 1 makes the call incoming. Any other value,
                // and a failed query too, makes it outgoing.
                call.IsOutgoing = !(s.Channel->Parameter(11, direction) == 0 && direction == 1);
            }
            UpdateRecorderJournal(n, 0, false);
            break;
        case EV_TALK_END:
            if (!hasLine())
                break;
            s.StateImage = 0;
            s.PanelColor = kIdle;
            setLabel(n, prefix(n) + kNoCalls);
            UpdateRecorderJournal(n, 2, false);
            clearCall(n);
            break;
        case EV_DIRECTION: {
            int direction = 0;
            // The line is kept only if the query works and the direction is not 2. Direction 1
            // keeps it; direction 2 or an error releases it.
            if (!s.Channel || s.Channel->Parameter(11, direction) != 0 || direction == 2)
                releaseLine(n);
            break;
        }
        case EV_READY_TO_DIAL:
            if (hasLine()) {
                setLabel(n, prefix(n) + kNoCalls);
                s.StateImage = 0;
                s.PanelColor = kIdle;
            }
            if (!s.DialPhone.isEmpty() && s.Channel) {
                // The second half of SpMakeCall. The number is copied and cleared before dialling,
                // so another ready event cannot dial it again, even when Dial fails.
                const QString dial = s.DialPhone;
                s.DialPhone.clear();
                const std::uint32_t r = s.Channel->Dial(dial, 2);
                if (r != 0)
                    UiService().message(this, QStringLiteral("Ошибка связи SpRecord"), DialText(r), Ui::Error,
                                        Ui::Ok);
            }
            break;
        case EV_CHANNEL_NAME:
            // Changed in memory only. Later journal rows and the next ConnectChannel use the new
            // name, but it is not saved here.
            lines[n - 1].name = e.channelName;
            if (Local().SpShowUserChannelName)
                s.DisplayName = e.channelName;
            break;
        case EV_CONNECTION_LOST:
            releaseLine(n);
            UiService().message(
                this, QStringLiteral("Ошибка"),
                QStringLiteral("Соединение с SpRecord прекращено: ") + QString::number(e.data), Ui::Error,
                Ui::Ok);
            // The status bar tells the same as the channels: the recorder is gone.
            Paint(StatusBar, kBusy);
            StatusBar->setText(QStringLiteral("не подключено"));
            // A loss reported by one channel is taken as the loss of the whole recorder, so open
            // rows on all lines are closed with state 1. Lines without an open row are passed over
            // by UpdateRecorderJournal.
            for (int k = 1; k <= 15; ++k) {
                setLabel(k, QStringLiteral("отключено"));
                state[k - 1].StateImage = 11;
                state[k - 1].PanelColor = kNoLine;
                UpdateRecorderJournal(k, 1, false);
                clearCall(k);
                paintChannel(k);
            }
            break;
        // An unknown code changed nothing, so the repaint and the directory lookup below are
        // skipped.
        default:
            return;
    }
    paintChannel(n);
    // The card belongs to the active channel alone. With a number present and the database
    // connected, this repeats the directory lookup for each handled event.
    if (n == ActiveChannel)
        DisplayChannelInfo();
}

// Takes in a caller's number: looks it up, shows it, may make the channel active and opens a new
// journal row. Used by EV_CALLER_NUMBER and ChannelCall.
void TFrameSpRecordPanel::callerArrived(int n, const QString& number) {
    TSpRecordChannelState& s = state[n - 1];
    TCallLine& call = channels[n - 1];
    call.IsOutgoing = false;
    // A different number starts from an empty record, so the previous client's key, counts and
    // names cannot show under it.
    if (number != call.Phone.Phone) {
        call.Phone = TPhoneRecord{};
        call.Phone.Phone = number;
    }
    lineCard[n - 1]->clear();
    if (!call.Phone.Phone.isEmpty()) {
        // The lookup works on a copy, so when it fails the channel keeps the bare number.
        TPhoneRecord copy = call.Phone;
        if (TDbLink::Current() && DbLink().connected() && FillPhoneRecord(&copy)) {
            // The directory may hold the client under another written form of the number:
            // the channel and its journal row keep the number as it arrived.
            copy.Phone = call.Phone.Phone;
            call.Phone = copy;
            // Calls, refusals, comment and names: 5 calls with 1 refusal start the text with
            // "5/1".
            lineCard[n - 1]->setText(QString::number(copy.CallCount) + QLatin1Char('/') +
                                     QString::number(copy.RefusalCount) + QLatin1Char(' ') +
                                     copy.BlackListComment + QLatin1Char(' ') + copy.ClientNames);
            Colour(lineCard[n - 1], copy.isBlackList ? Qt::red : Qt::darkGreen);
        }
    }
    setLabel(n, prefix(n) + (call.Phone.Phone.isEmpty() ? kUnknown : call.Phone.Phone));
    s.StateImage = 1;
    if (Local().SpSetActiveChannel)
        SpSetActiveChannel(n);
    // Chosen after the lookup, because the colour depends on the client's key and active orders.
    s.PanelColor = colorByPhone(n);
    call.ChannelName = lines[n - 1].name;
    UpdateRecorderJournal(n, 12, true);
}

// With newRow it opens a row and journalState is not used. Otherwise it changes the current row: 0
// leaves it open, any other value closes it. False means nothing was written, as for a line
// without a journal or with no database.
bool TFrameSpRecordPanel::UpdateRecorderJournal(int n, int journalState, bool newRow) {
    if (!lines[n - 1].isJournal)
        return false;
    TCallLine& call = channels[n - 1];
    TSpRecordChannelState& s = state[n - 1];
    if (!TDbLink::Current() || !DbLink().connected())
        return false;
    if (newRow) {
        // The row of the channel's previous call is left with what it received.
        call.ChannelName = lines[n - 1].name;
        // The row goes out with OrderSrc 0 while the channel's own record keeps its value.
        TCallLine row = call;
        row.OrderSrc = 0;
        // The same row as the phone panel writes, the number in the same form.
        call.JournalKey = WriteCallJournal(
            QStringLiteral("TFrameSpRecordPanel.UpdateRecorderJournal: database not connected"),
            QStringLiteral("TFrameSpRecordPanel UpdateRecorderJournal 1"), row, QString());
        // Opens the new row to state changes; the remembered file name belonged to the previous
        // call.
        s.JournalEnded = false;
        s.RecordFileName.clear();
        return true;
    }
    // The first end state wins. If EV_TALK_END closed the row with 2, a following EV_CALL_GONE
    // with 3 changes nothing.
    if (call.JournalKey == 0 || s.JournalEnded)
        return false;
    db::Call c("P_SIPWorkPlaces");
    c.set("@R", proc::P_SIPWorkPlaces::SetCallState)
        .set("@State", journalState)
        .set("@UniKey", call.JournalKey)
        .set("@Zakaz", db::Value());
    c.set("@OrderSrc", db::Value());
    c.set("@DateAnswer", AnswerDate(journalState));
    // The operator is passed only with the answer, state 0, and only when a user key is set.
    c.set("@UserKey", journalState == 0 && Session().user.CurrentUserUniKey
                          ? db::Value(static_cast<long long>(Session().user.CurrentUserUniKey))
                          : db::Value());
    DbLink().conn().execute(c);
    // The key stays until the channel's next call, so a recording reported after the end
    // still reaches the row; only the end state is final.
    if (journalState != 0)
        s.JournalEnded = true;
    return true;
}

// ---- the active channel ----

void TFrameSpRecordPanel::SpSetActiveChannel(int channel) {
    // Refusing other numbers keeps ActiveChannel within 1 to 15; DisplayChannelInfo and
    // SpIsActiveLineBusy index with it unchecked.
    if (channel < 1 || channel > 15)
        return;
    ActiveChannel = channel;
    for (int n = 1; n <= 15; ++n) {
        Colour(lineNumber[n - 1], n == channel ? Qt::red : Qt::darkGreen);
        linePanel[n - 1]->setFrameStyle(n == channel ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    }
    DisplayChannelInfo();
}

void TFrameSpRecordPanel::DisplayChannelInfo() {
    TCallLine& call = channels[ActiveChannel - 1];
    if (call.Phone.Phone.isEmpty()) {
        for (QLabel* l : cardLines) {
            l->setText(QStringLiteral("---"));
            Colour(l, Qt::black);
        }
        return;
    }
    // Fills the channel's own record, so its counts are refreshed along with the card. With no
    // database the card reads the same as for a number missing from the directory.
    const bool known = TDbLink::Current() && DbLink().connected() && FillPhoneRecord(&call.Phone);
    if (known) {
        const QColor c = call.Phone.isBlackList ? Qt::red : Qt::darkGreen;
        cardLines[0]->setText(call.Phone.isBlackList ? QStringLiteral("Телефон в черном списке")
                                                     : QStringLiteral("есть в справочнике"));
        cardLines[1]->setText(call.Phone.BlackListComment);
        cardLines[2]->setText(QStringLiteral("Всего: ") + QString::number(call.Phone.CallCount) +
                              QStringLiteral(",отказы: ") + QString::number(call.Phone.RefusalCount));
        cardLines[3]->setText(call.Phone.ClientNames);
        for (QLabel* l : cardLines) Colour(l, c);
    } else {
        cardLines[0]->setText(QStringLiteral("нет в справочнике"));
        Colour(cardLines[0], Qt::blue);
        for (int i = 1; i < 4; ++i) cardLines[i]->clear();
    }
}

bool TFrameSpRecordPanel::SpIsActiveLineBusy() {
    auto& c = state[ActiveChannel - 1].Channel;
    if (!c)
        return false;
    bool free = true;
    // A failed query counts as not busy. SpMakeCall is stricter and takes a line only when it is
    // confirmed free.
    return c->LineFree(free) == 0 && !free;
}

// ---- calls out ----

bool TFrameSpRecordPanel::MaskFits(const QString& masks, const QString& number) {
    // Masks stand one per line, and no masks at all accept every number. Otherwise at least one
    // mask of the number's exact length must fit.
    if (masks.trimmed().isEmpty())
        return true;
    for (const QString& raw : masks.split(QLatin1Char('\n'))) {
        const QString mask = raw.trimmed();
        if (mask.size() != number.size() || mask.isEmpty())
            continue;
        QString copy = number;
        // Puts X in the number wherever the mask has one, then compares whole strings. For mask
        // "8XX5", number "8125" becomes "8XX5" and fits, while "7125" becomes "7XX5" and does not.
        for (int i = 0; i < mask.size(); ++i)
            if (mask.at(i) == QLatin1Char('X') || mask.at(i) == QLatin1Char('x'))
                copy[i] = QLatin1Char('X');
        if (copy == QString(mask).replace(QLatin1Char('x'), QLatin1Char('X')))
            return true;
    }
    return false;
}

bool TFrameSpRecordPanel::SpMakeCall(const QString& number) {
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Without a database the number is dialled as typed, since the dialling rules cannot be
    // applied.
    QString dial = trimmed;
    if (TDbLink::Current() && DbLink().connected())
        GetPhoneFromPattern(trimmed, true, true, false, false, dial);
    int taken = 0;
    // The lowest-numbered suitable line that is free wins. Masks are tested against the number to
    // be dialled, not the one typed.
    for (int n = 1; n <= 15 && !taken; ++n) {
        const TSpRecordLine& l = lines[n - 1];
        auto& c = state[n - 1].Channel;
        if (!l.isEnabled || !l.ToCall || !c || !MaskFits(l.mask, dial))
            continue;
        bool free = false;
        if (c->LineFree(free) == 0 && free)
            taken = n;
    }
    if (!taken) {
        UiService().message(
            this, QStringLiteral("Исходящий звонок ") + dial,
            QStringLiteral(
                "Нет линий для звонка или все линии заняты.\r\nПопробуйте повторить звонок позже."),
            Ui::Error, Ui::Ok);
        return false;
    }
    TCallLine& call = channels[taken - 1];
    call.Phone = TPhoneRecord{};
    call.Phone.Phone = dial;
    call.IsOutgoing = true;
    // The journal form is made from the number as typed, before the dialling rules changed it.
    call.JournalPhone = CallersForm(trimmed);
    const std::uint32_t r = state[taken - 1].Channel->Seize();
    const QString failure = r == 0 ? QString() : SeizeText(r);
    // A code for which SeizeText has no text is not treated as a refusal, and the call goes on.
    if (r != 0 && !failure.isEmpty()) {
        // The refused call keeps its number in the journal.
        UpdateRecorderJournal(taken, 12, true);
        UpdateRecorderJournal(taken, 1, false);
        clearCall(taken);
        // The refused call is over for good, so a recording reported later must not be attached to
        // its row.
        call.JournalKey = 0;
        UiService().message(this, QStringLiteral("Ошибка связи SpRecord"),
                            QStringLiteral("SpRecord: ") + failure, Ui::Error, Ui::Ok);
        return false;
    }
    // The dial-out is the channel's next call: its own journal row.
    UpdateRecorderJournal(taken, 12, true);
    // True tells the caller that the line was taken and the number stored; the dialling itself
    // waits for EV_READY_TO_DIAL.
    state[taken - 1].DialPhone = dial;
    return true;
}

void TFrameSpRecordPanel::SpHangUpChannel(int channel) {
    if (channel < 1 || channel > 15 || !state[channel - 1].Channel)
        return;
    state[channel - 1].Channel->Release();
    // Without this, a later ready event would still dial the call just cancelled. The journal row
    // is left to the events that follow from the recorder.
    state[channel - 1].DialPhone.clear();
}

// ---- the old entry points of the main window's tests and consoles ----

void TFrameSpRecordPanel::ChannelCall(int channel, const QString& number) {
    // Counts channels from 0, unlike the other methods here: 0 means channel 1 and 14 means
    // channel 15.
    if (!started_ || channel < 0 || channel >= 15)
        return;
    // The number as given: it is already the one the rules made of it.
    callerArrived(channel + 1, number.trimmed());
    // Needed because this path does not pass through the shared repaint at the end of
    // HandleRecorderEvent.
    paintChannel(channel + 1);
    SpSetActiveChannel(channel + 1);
}

// ---- mouse ----

bool TFrameSpRecordPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool click = event->type() == QEvent::MouseButtonPress;
    const bool dbl = event->type() == QEvent::MouseButtonDblClick;
    if (!click && !dbl)
        return QFrame::eventFilter(watched, event);
    const QString name = watched->objectName();
    if (name == QLatin1String("HangUpBar")) {
        HangUp->trigger();
        return true;
    }
    if (name == QLatin1String("StatusBar")) {
        // A single click on the status bar is swallowed; only a double click connects or
        // disconnects.
        if (dbl)
            statusBarDoubleClick();
        return true;
    }
    // Walks back over the trailing digits: "LabelNumber12" gives 12. A name without digits gives
    // 0, and the event goes on to the base class.
    int digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit()) --digits;
    const int channel = name.mid(digits).toInt();
    if (channel < 1 || channel > 15)
        return QFrame::eventFilter(watched, event);
    SpSetActiveChannel(channel);
    // The action is found by name in the window given to StartRecorder. If the window, the action
    // or the number is missing, the double click only selects the channel.
    if (dbl && !channels[channel - 1].Phone.Phone.isEmpty() && window_) {
        if (QAction* open = window_->findChild<QAction*>(QStringLiteral("SMSOpen")))
            open->trigger();
    }
    return true;
}

// ---- settings ----

bool LoadSpRecordSettings(TSpRecordLine (&lines)[15]) {
    // False leaves the caller's lines exactly as they were.
    if (!RegistryKeyExists())
        return false;
    QSettings s(RegistryFile(), QSettings::IniFormat);
    for (int n = 1; n <= 15; ++n) {
        TSpRecordLine& l = lines[n - 1];
        const QString k = QString::number(n);
        l.name = s.value(QStringLiteral("SpChannel_Name") + k, QStringLiteral("Канал ") + k).toString();
        l.mask = s.value(QStringLiteral("SpChannel_Mask") + k).toString();
        l.ToCall = s.value(QStringLiteral("SpChannel_ToCall") + k, 0).toInt() != 0;
        l.isVisible = s.value(QStringLiteral("SpChannel_isVisible") + k, 0).toInt() != 0;
        l.isEnabled = s.value(QStringLiteral("SpChannel_isEnabled") + k, 0).toInt() != 0;
        l.isJournal = s.value(QStringLiteral("SpChannel_isJournal") + k, 0).toInt() != 0;
    }
    return true;
}

bool SaveSpRecordSettings(const TSpRecordLine (&lines)[15]) {
    QSettings s(RegistryFile(), QSettings::IniFormat);
    for (int n = 1; n <= 15; ++n) {
        const TSpRecordLine& l = lines[n - 1];
        const QString k = QString::number(n);
        // Flags are written as 1 or 0, the form LoadSpRecordSettings reads back with toInt.
        s.setValue(QStringLiteral("SpChannel_Name") + k, l.name);
        s.setValue(QStringLiteral("SpChannel_Mask") + k, l.mask);
        s.setValue(QStringLiteral("SpChannel_ToCall") + k, l.ToCall ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isVisible") + k, l.isVisible ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isEnabled") + k, l.isEnabled ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isJournal") + k, l.isJournal ? 1 : 0);
    }
    // QSettings may put off writing; forcing it now lets status() report a failure to reach the
    // file.
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace dorvik::desktop
