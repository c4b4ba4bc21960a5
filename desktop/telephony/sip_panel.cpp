/*
 * Runs the SIP phone panel: it loads the SIP library at run time, sends it JSON commands through
 * one exported function and shows the state of up to two lines. Events come back through a pipe:
 * DrainEvents cuts them into records, HandleSipMessage picks the reaction, and SetLineState
 * updates the line, its picture and the caller's card. Operator actions go the other way, through
 * send and then SetLineState. Lines, ActiveLine and IsOnline are shared by both directions.
 * SetLineState does nothing while offline, and its state 8 erases the journal key, so a call's
 * final state is journalled before it.
 */
#include "desktop/telephony/sip_panel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <json/writer.h>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "database/procedures/codes/P_SIPWorkPlaces.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/telephony/dtmf_form.h"
#include "desktop/telephony/sip_phone_select.h"
#include "desktop/telephony/sound.h"
#include "outside/k_sipcore/k_sipcore.h"
#include "outside/k_sipcore/sip_events.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

constexpr const char* kLibraryFile = "libk_sipcore.so";
// The size of the answer buffer, passed to the library as its limit and used again to bound the
// search for the terminating zero.
constexpr int kAnswerSize = 4096;
// The result when no library function is loaded or when an answer has no readable RES. Callers
// compare with 0, so it counts as a refused command.
constexpr int kFailure = -1;
const QString kPrefix = QStringLiteral("TFrameIPphonePanel");
// The journal's state of a call the library ended for want of the far end's audio.
constexpr int kJournalMediaLost = 11;

// While this is empty the library is looked for in the application's own directory.
QString g_folder;
// Set by the constructor and cleared by the destructor, so SipPanel() gives null when there is no
// panel.
TFrameIPphonePanel* g_panel = nullptr;

QString Number(int n) {
    return QString::number(n);
}
std::string Text(const QString& s) {
    return s.toStdString();
}
std::string Flag(bool on) {
    return on ? "1" : "0";
}

// States in which a line is free for a new call. State 1, which StartPhone sets, is not among
// them, so no line can be dialled on until SIPAfterConnect puts it into state 8.
bool Ends(int event) {
    return event == 0 || event == 7 || event == 8;
}
// Ringing in (3), dialling out (4, 5) and talking (6). Held (13) and redirected (15, 16) lines are
// neither busy here nor free by Ends.
bool Busy(int event) {
    return event >= 3 && event <= 6;
}

// The line pictures: idle, ringing, talking, held, being redirected, dialling out.
QPixmap StatePicture(int index) {
    static const QColor colours[] = {QColor(160, 160, 160), QColor(230, 180, 0), QColor(0, 160, 60),
                                     QColor(40, 90, 200),   QColor(220, 110, 0), QColor(0, 170, 200)};
    QPixmap pm(32, 30);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The index is clamped to the six colours, so a value outside 0 to 5 draws the nearest one
    // instead of reading past the array.
    p.setBrush(colours[std::clamp(index, 0, 5)]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(3, 9, 26, 12), 6, 6);
    p.drawEllipse(QRectF(3, 4, 9, 9));
    p.drawEllipse(QRectF(20, 4, 9, 9));
    return pm;
}

// An invalid colour means no colour of its own: the background is no longer filled and the palette
// goes back to the application's window colour.
void SetPanelColour(QFrame* panel, const QColor& colour) {
    panel->setAutoFillBackground(colour.isValid());
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window,
                 colour.isValid() ? colour : QApplication::palette().color(QPalette::Window));
    panel->setPalette(pal);
}

void SetLabelColour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

void Message(const QString& text) {
    UiService().message(nullptr, QStringLiteral("Ошибка"), text, Ui::Error, Ui::Ok);
}

}  // namespace

// Takes effect at the next load of the library. While one is loaded SIP_InitTransport keeps using
// that handle.
void SetSipLibraryFolder(const QString& folder) {
    g_folder = folder;
}
QString SipLibraryFile() {
    return QString::fromLatin1(kLibraryFile);
}
TFrameIPphonePanel* SipPanel() {
    return g_panel;
}

TFrameIPphonePanel::TFrameIPphonePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameIPphonePanel"));
    g_panel = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The panel's band may be lower than its content on a small screen: the content scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    // Both line rows are built here whatever the settings say, with just the first visible;
    // StartPhone shows as many as the workplace uses.
    for (int i = 0; i < kLines; ++i) {
        auto* panel = new QFrame(content);
        // The digit at the end of these object names is how eventFilter finds the line that was
        // clicked. The four names per line must keep their prefixes and this single digit.
        panel->setObjectName(QStringLiteral("LinePanel%1").arg(i));
        panel->setFixedHeight(40);
        auto* h = new QHBoxLayout(panel);
        h->setContentsMargins(2, 2, 2, 2);
        auto* image = new QLabel(panel);
        image->setObjectName(QStringLiteral("StateImage%1").arg(i));
        image->setFixedSize(32, 30);
        image->setPixmap(StatePicture(0));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* phone = new QLabel(QStringLiteral("Не подключено"), panel);
        phone->setObjectName(QStringLiteral("PhoneLabel%1").arg(i));
        QFont f = phone->font();
        f.setBold(true);
        f.setPixelSize(16);
        phone->setFont(f);
        SetLabelColour(phone, Qt::darkGreen);
        auto* channel = new QLabel(panel);
        channel->setObjectName(QStringLiteral("ChannelLabel%1").arg(i));
        texts->addWidget(phone);
        texts->addWidget(channel);
        h->addWidget(image);
        h->addLayout(texts, 1);
        for (QWidget* w : std::initializer_list<QWidget*>{panel, image, phone, channel})
            w->installEventFilter(this);
        LinePanel[i] = panel;
        StateImage[i] = image;
        PhoneLabel[i] = phone;
        ChannelLabel[i] = channel;
        v->addWidget(panel);
        panel->setVisible(i == 0);
    }

    // The actions carry the keys; the buttons show the captions.
    auto add = [this](const QString& name, const QString& caption, const QKeySequence& key,
                      void (TFrameIPphonePanel::*fn)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        // With the window context the keys work wherever the focus is in the panel's window. For
        // that the action has to be added to a widget of the window, which addAction does below.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
        addAction(a);
        actions_[name] = a;
        return a;
    };
    add(QStringLiteral("VoIP_Answer"), QStringLiteral("Ответить (F5)"), QKeySequence(Qt::Key_F5),
        &TFrameIPphonePanel::VoIP_Answer);
    // This action has neither a key nor a button; it is reached by its name through action().
    add(QStringLiteral("VoIP_AnswerOnly"), QStringLiteral("Ответ на звонок"), {},
        &TFrameIPphonePanel::VoIP_AnswerOnly);
    add(QStringLiteral("SIP_Call"), QStringLiteral("Звонить (F6)"), QKeySequence(Qt::Key_F6),
        &TFrameIPphonePanel::SIP_Call);
    add(QStringLiteral("SIP_Line_HOLD_action"), QStringLiteral("Удержание линии (F7)"),
        QKeySequence(Qt::Key_F7), &TFrameIPphonePanel::SIP_Line_HOLD_action);
    add(QStringLiteral("SIP_Transfer"), QStringLiteral("Перенаправить (F8)"), QKeySequence(Qt::Key_F8),
        &TFrameIPphonePanel::SIP_Transfer);
    add(QStringLiteral("SIP_bumer"), QStringLiteral("Перезвонить (F10)"), QKeySequence(Qt::Key_F10),
        &TFrameIPphonePanel::SIP_bumer);
    add(QStringLiteral("CallDTMF"), QStringLiteral("Тоновый набор"), {}, &TFrameIPphonePanel::CallDTMF);

    // The caller's card right under the number: it is what the operator reads while the call
    // rings, so it must stand in the panel's height with the buttons below it.
    for (int i = 0; i < 4; ++i) {
        CardLine[i] = new QLabel(QStringLiteral("---"), content);
        CardLine[i]->setObjectName(QStringLiteral("CardLine%1").arg(i));
        v->addWidget(CardLine[i]);
    }
    // The second card line shows the client names and is set in bold.
    QFont owners = CardLine[1]->font();
    owners.setBold(true);
    CardLine[1]->setFont(owners);

    ButtonBar = new QWidget(content);
    ButtonBar->setObjectName(QStringLiteral("ButtonBar"));
    auto* bar = new QGridLayout(ButtonBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    int placed = 0;
    // Takes its caption and its click from an action registered above, so the actions must exist
    // before the buttons are made.
    auto button = [&](const QString& actionName) {
        QAction* a = actions_[actionName];
        auto* b = new QPushButton(a->text(), ButtonBar);
        b->setObjectName(actionName + QStringLiteral("Button"));
        // A click on a button leaves the keyboard focus where the operator was typing.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // Two buttons a row, in the order of the actions: six in one column would push the
        // last ones below the 260 pixels the panel has.
        bar->addWidget(b, placed / 2, placed % 2);
        // The count before the increment gives the cell: the third button has 2, so it goes to row
        // 1, column 0.
        ++placed;
        return b;
    };
    AnswerButton = button(QStringLiteral("VoIP_Answer"));
    CallButton = button(QStringLiteral("SIP_Call"));
    HoldButton = button(QStringLiteral("SIP_Line_HOLD_action"));
    TransferButton = button(QStringLiteral("SIP_Transfer"));
    RedialButton = button(QStringLiteral("SIP_bumer"));
    DTMFButton = button(QStringLiteral("CallDTMF"));
    // The buttons stay hidden until SIPAfterConnect shows them, and SIP_unregServer hides them
    // again.
    ButtonBar->hide();
    v->addWidget(ButtonBar);
    v->addStretch();
    scroll->setWidget(content);
    // The panel is never narrower than its two columns of buttons with their captions whole:
    // the bar it lives in widens for them.
    setMinimumWidth(ButtonBar->minimumSizeHint().width() + v->contentsMargins().left() +
                    v->contentsMargins().right() + scroll->verticalScrollBar()->sizeHint().width());
    outer->addWidget(scroll, 1);

    StatusBar = new QLabel(QStringLiteral("Не в сети"), this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setAutoFillBackground(true);
    // The event filter turns a double click on the status line into going online or offline.
    StatusBar->installEventFilter(this);
    outer->addWidget(StatusBar);
}

TFrameIPphonePanel::~TFrameIPphonePanel() {
    // A newer panel may have taken the pointer already; then it is left alone.
    if (g_panel == this)
        g_panel = nullptr;
    // A library still loaded may write into the pipe: its read end stays open with it.
    if (!LibraryHandle)
        closePipe();
}

// An unknown name gives null, which the caller has to check.
QAction* TFrameIPphonePanel::action(const QString& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

// The lines the workplace uses: at most the two the panel has.
int TFrameIPphonePanel::channelCount() const {
    return std::clamp(Local().SIPChannelCount, 1, kLines);
}

QString TFrameIPphonePanel::innerPhone() const {
    for (const TSIPLine& l : Lines)
        if (!l.InnerPhone.isEmpty())
            return l.InnerPhone;
    return QString();
}

bool TFrameIPphonePanel::freeLine(int line) const {
    return Ends(Lines[line].LastEvent);
}

void TFrameIPphonePanel::stopSound() {
    SoundPlayer().Stop();
}
void TFrameIPphonePanel::loopSound(const QString& configured) {
    SoundPlayer().Play(ResolveSoundFile(configured), true);
}

// ---- start and stop ----

void TFrameIPphonePanel::StartPhone(QWidget* mainWindow) {
    MainWindow = mainWindow;
    // HandleSipMessage and IncomingCall ignore everything until this is set. It is set before the
    // library starts, so events written during start-up are not dropped.
    started_ = true;
    const int count = channelCount();
    ButtonBar->move(ButtonBar->x(), count * LinePanel[0]->height());
    SipSetActiveLine(0);
    for (int i = 0; i < count; ++i) {
        TSIPLine& l = Lines[i];
        // Each used line starts empty, and state 1 keeps it from being free before the phone is
        // online.
        l = TSIPLine{};
        l.LastEvent = 1;
        PhoneLabel[i]->setText(QStringLiteral("Не подключено"));
        LinePanel[i]->setVisible(true);
    }
    IsOnline = false;
    // Clearing the flag makes SIP_InitTransport send INIT_TRANSPORT again, even when the library
    // is still loaded from an earlier start.
    IsInitialised = false;
    if (!SIP_InitTransport())
        return;
    // The first choice of the line came before the library was there to take it: once it
    // is, the line is chosen again, so the library and the red label agree on it.
    SipSetActiveLine(ActiveLine);
    SIP_regServer();
}

void TFrameIPphonePanel::StopPhone() {
    // A library whose transport would not stop stays loaded: it may still write events.
    SipUninitTransport();
    for (int i = 0; i < kLines; ++i) {
        PhoneLabel[i]->setText(QStringLiteral("Не подключено"));
        ChannelLabel[i]->clear();
    }
    // Cleared last; from here on, events of a library that stayed loaded are read from the pipe
    // but ignored.
    started_ = false;
}

void TFrameIPphonePanel::closePipe() {
    // The notifier goes before the descriptors are closed, so it does not watch a closed one. The
    // pending bytes are dropped too: half a record from this pipe would put the records of the
    // next one out of step.
    delete notifier_;
    notifier_ = nullptr;
    if (pipeRead_ >= 0)
        ::close(pipeRead_);
    if (pipeWrite_ >= 0)
        ::close(pipeWrite_);
    pipeRead_ = pipeWrite_ = -1;
    pending_.clear();
}

// Must be called only when nothing runs in the library, because dlclose may remove its code. The
// pipe is closed after that, so its write end stays open as long as the library is there.
void TFrameIPphonePanel::unloadLibrary() {
    if (LibraryHandle)
        dlclose(LibraryHandle);
    LibraryHandle = nullptr;
    ProcessData = nullptr;
    IsInitialised = false;
    closePipe();
}

// Loads the library, finds its function, opens the event pipe and sends INIT_TRANSPORT. The handle
// and the pipe are kept when a later step fails, so another try goes on from what is already
// there. A second call after a success returns at once.
bool TFrameIPphonePanel::SIP_InitTransport() {
    if (IsInitialised)
        return true;
    const QString folder = g_folder.isEmpty() ? QCoreApplication::applicationDirPath() : g_folder;
    const QString path = folder + QLatin1Char('/') + SipLibraryFile();
    bool ok = false;
    // The steps are in a lambda so that a failed one can simply return, while the log line and the
    // setting of IsInitialised after it run for success and failure alike.
    [&] {
        if (!LibraryHandle) {
            if (!QFileInfo(path).isFile()) {
                Message(QStringLiteral("Ошибка! Не найден файл") + QLatin1Char(' ') + SipLibraryFile());
                IsOnline = false;
                return;
            }
            // RTLD_NOW resolves the library's functions at load, so a missing one fails here with
            // a message and not during a call. RTLD_LOCAL keeps its symbols from being used by
            // libraries loaded later.
            void* h = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                Message(QStringLiteral("Не удалось загрузить") + QLatin1Char(' ') + path + QLatin1Char(' ') +
                        QString::fromLocal8Bit(dlerror()));
                IsOnline = false;
                return;
            }
            LibraryHandle = h;
        }
        Lines[ActiveLine].InnerPhone = Local().SIPUserName;
        ProcessData = reinterpret_cast<ProcessDataFn>(dlsym(LibraryHandle, "K_PROCESS_DATA"));
        // Without this function the library is of no use, so it is unloaded and the next try loads
        // it afresh.
        if (!ProcessData) {
            Message(QStringLiteral("Не найдена функция") + QStringLiteral(" K_PROCESS_DATA ") + path);
            dlclose(LibraryHandle);
            LibraryHandle = nullptr;
            return;
        }
        // One pipe serves the library for as long as it is loaded. O_CLOEXEC keeps both ends from
        // passing to programs the application starts.
        if (pipeRead_ < 0) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                Message(QStringLiteral("Библиотека SIP не проинициализирована!"));
                return;
            }
            // The read end is made non-blocking below, because DrainEvents reads until nothing is
            // left and would otherwise freeze the window on an empty pipe. The write end keeps its
            // blocking mode.
            pipeRead_ = fds[0];
            pipeWrite_ = fds[1];
            ::fcntl(pipeRead_, F_SETFL, ::fcntl(pipeRead_, F_GETFL) | O_NONBLOCK);
            notifier_ = new QSocketNotifier(pipeRead_, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] { DrainEvents(); });
        }
        const LocalSettings& s = Local();
        bool number = false;
        // Text that is not a number sends port 0: "5070" gives 5070, "abc" or an empty field gives
        // 0.
        const int localPort = s.SIPLocalPort.trimmed().toInt(&number);
        // HWND carries the number of the pipe's write descriptor, which is where the library's
        // events come from. MAX_CALLS is the number of lines in use, 1 or 2.
        const int res = send("INIT_TRANSPORT", {{"SIPpublic_addr", Text(s.SIPpublic_addr)},
                                                {"SIPbound_addr", Text(s.SIPbound_addr)},
                                                {"SIPServerPort", Text(s.SIPServerPort)},
                                                {"SIPLocalPort", std::to_string(number ? localPort : 0)},
                                                {"AEC", Flag(s.SIPAEC)},
                                                {"CNG", Flag(s.SIPCNG)},
                                                {"VAD", Flag(s.SIPVAD)},
                                                {"AGC", Flag(s.SIPAGC)},
                                                {"HWND", std::to_string(pipeWrite_)},
                                                {"MAX_CALLS", std::to_string(channelCount())}});
        // The library and the pipe stay in place after a refusal; SipUninitTransport unloads them
        // through its second branch, as IsInitialised is still false.
        if (res != 0) {
            Message(QStringLiteral("Библиотека SIP не проинициализирована!"));
            IsOnline = false;
            return;
        }
        ok = true;
    }();
    LogLine(kPrefix + QStringLiteral(" SIP_InitTransport"));
    IsInitialised = ok;
    return ok;
}

// The account is unregistered while the library still takes commands, then the transport is
// stopped. If UNINIT_TRANSPORT does not return 0, the library stays loaded and initialised, since
// it may still be running.
void TFrameIPphonePanel::SipUninitTransport() {
    SIP_unregServer();
    if (IsInitialised && send("UNINIT_TRANSPORT") == 0) {
        IsInitialised = false;
        unloadLibrary();
    } else if (!IsInitialised && LibraryHandle) {
        // Loaded but never started: nothing runs in it.
        unloadLibrary();
    }
}

// ---- commands ----

int TFrameIPphonePanel::SipCommand(const std::string& command, std::string& answer) {
    // Emptied first, so a caller that gets a failure finds no text of an earlier answer.
    answer.clear();
    if (!ProcessData)
        return kFailure;
    const QByteArray text = QByteArray::fromStdString(command).trimmed();
    std::vector<char> buffer(kAnswerSize, '\0');
    // The length includes the terminating zero, which QByteArray keeps after its data: a command
    // of 12 characters is passed as 13.
    const int n =
        ProcessData(text.constData(), static_cast<int>(text.size()) + 1, buffer.data(), kAnswerSize);
    // No answer text counts as success with result 0, and `answer` stays empty. Only an answer
    // that came but cannot be read is a failure.
    if (n <= 0)
        return 0;
    // strnlen stops at the buffer's size, so an answer that fills the buffer without a terminating
    // zero is not read past its end.
    answer.assign(buffer.data(), strnlen(buffer.data(), kAnswerSize));
    Json::Value parsed;
    int res = kFailure;
    if (!SipParseAnswer(answer, parsed, res))
        return kFailure;
    return res;
}

// Builds the command and returns its RES. A caller that asks for the answer gets a JSON object in
// every case, an empty one on failure, so it can look up members with defaults without checking
// the type first.
int TFrameIPphonePanel::send(const char* cmd, std::initializer_list<SipMember> members, Json::Value* answer) {
    std::string text;
    const int res = SipCommand(SipCommandText(cmd, members), text);
    if (answer) {
        int ignored = 0;
        if (text.empty() || !SipParseAnswer(text, *answer, ignored))
            *answer = Json::Value(Json::objectValue);
    }
    return res;
}

// ---- registration ----

void TFrameIPphonePanel::SIP_regServer() {
    if (!IsInitialised) {
        Message(QStringLiteral("Библиотека SIP не проинициализирована!"));
        return;
    }
    // A workplace registering again is the same number as before.
    Lines[ActiveLine].InnerPhone = Local().SIPUserName;
    const LocalSettings& s = Local();
    // Result 0 says that the command was taken. With registration in use the phone goes online
    // later, when event 1 leads to SIPAfterConnect; event 2 reports the loss or failure.
    const int res = send("REG_SERVER", {{"SIPUserName", Text(s.SIPUserName)},
                                        {"SIPPassword", Text(s.SIPPassword)},
                                        {"SIPServer", Text(s.SIPServer)},
                                        {"SIPUserDomain", Text(s.SIPUserDomain)},
                                        {"SIPHeaderChannelNameDef", Text(s.SIPHeaderTrunkName)},
                                        {"SIPForceContact", Text(s.SIPForceContact)},
                                        {"SIPRegTimeOut", std::to_string(s.SIPRegTimeOut)},
                                        {"SIPWhithoutReg", Flag(s.SIPWhithoutReg)}});
    if (res != 0) {
        Message(QStringLiteral("Не удалось зарегистрировать аккаунт IP телефонии"));
        return;
    }
    // Without registration the panel does not wait for event 1 and goes online here. IsOnline is
    // cleared first because SIPAfterConnect returns when it is already set.
    if (s.SIPWhithoutReg) {
        IsOnline = false;
        SIPAfterConnect();
    }
}

// Takes the panel online: volumes, codecs, free lines, buttons, and last the workplace's row in
// the database. The IsOnline check makes a repeated event 1 do nothing, so a renewed registration
// does not reset lines with calls on them.
void TFrameIPphonePanel::SIPAfterConnect() {
    if (!ProcessData || IsOnline)
        return;
    const LocalSettings& s = Local();
    send("SET_VOLUME", {{"OUT_DEVICE", Text(s.SIPSpeakerID)},
                        {"OUT_VOLUME", std::to_string(s.SIPSpeakerVolume)},
                        {"IN_DEVICE", Text(s.SIPMicrophoneID)},
                        {"IN_VOLUME", std::to_string(s.SIPMicrophoneVolume)}});
    // The order matters: the library's codec list is read, the stored priorities replace those of
    // the codecs with matching names, and the sorted table is sent back.
    SipGetCodecs();
    SipApplyCodecPriorityText(s.SIPCodecPriority);
    SipSortCodecs();
    SipSendCodecPriorities();
    // Must come before the loop, because SetLineState returns at once while offline. State 8 is
    // what makes the lines free for calls.
    IsOnline = true;
    for (int i = 0; i < channelCount(); ++i) SetLineState(8, i);
    ButtonBar->show();
    StatusBar->setText(QStringLiteral("В сети"));
    SetPanelColour(StatusBar, QColor(192, 220, 192));
    const QString where = kPrefix + QStringLiteral(".SIPAfterConnect");
    // Without a database the phone is online all the same; only the workplace's mark is not
    // written.
    if (!TDbLink::Current() || !DbLink().connected()) {
        LogLine(where + QStringLiteral(": database not connected") + QStringLiteral("выполнение"));
        return;
    }
    DbLink().Guard(kPrefix + QStringLiteral(" SIPAfterConnect"), [&] {
        db::Call c("P_SIPWorkPlaces");
        c.set("@R", proc::P_SIPWorkPlaces::SetWorkplaceOnline)
            .set("@isOnLine", true)
            .set("@Phone", Text(Lines[ActiveLine].InnerPhone.left(20)));
        DbLink().conn().execute(c);
    });
}

// Takes the panel offline, whether by the operator, by event 2 or before the transport stops. Only
// result 1 is treated as a refusal that leaves the panel as it is.
void TFrameIPphonePanel::SIP_unregServer() {
    if (!ProcessData)
        return;
    if (send("UNREG_SERVER") == 1) {
        Message(QStringLiteral("Невозможно удалить SIP аккаунт!"));
        return;
    }
    stopSound();
    // From here SetLineState ignores events, so the labels set below are not overwritten by late
    // ones.
    IsOnline = false;
    ButtonBar->hide();
    SetPanelColour(StatusBar, ColorFromNumber(10010878));
    StatusBar->setText(QStringLiteral("Не в сети"));
    const QString where = kPrefix + QStringLiteral(".SIP_unregServerExecute");
    for (int i = 0; i < channelCount(); ++i) {
        PhoneLabel[i]->setText(QStringLiteral("Не подключено"));
        ChannelLabel[i]->clear();
        TSIPLine& l = Lines[i];
        if (l.InnerPhone.isEmpty())
            continue;
        if (!TDbLink::Current() || !DbLink().connected()) {
            LogLine(where + QStringLiteral(": database not connected") + QStringLiteral("выполнение"));
            return;
        }
        const bool written = DbLink().Guard(kPrefix + QStringLiteral(" SIP_unregServerExecute"), [&] {
            db::Call c("P_SIPWorkPlaces");
            c.set("@R", proc::P_SIPWorkPlaces::SetWorkplaceOnline)
                .set("@isOnLine", false)
                .set("@Phone", Text(l.InnerPhone.left(20)));
            DbLink().conn().execute(c);
        });
        if (!written)
            return;
        // The number is forgotten only after the database has taken the offline mark. Until then
        // it stays on the line, so a later unregistration writes the mark again.
        l.InnerPhone.clear();
    }
}

// ---- events ----

void TFrameIPphonePanel::DrainEvents() {
    if (pipeRead_ < 0)
        return;
    // While the notifier is off, the loop of a message box does not fire it for new data. Such
    // events wait in the pipe, and unread data fires it once it is enabled again.
    if (notifier_)
        notifier_->setEnabled(false);
    char chunk[4096];
    // Reads until the pipe is empty. A read broken off by a signal is repeated; an empty pipe, a
    // closed one or another error ends the loop, and what has been collected is handled.
    for (;;) {
        const ssize_t n = ::read(pipeRead_, chunk, sizeof chunk);
        if (n > 0) {
            pending_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Handling an event may show a box whose loop comes back here: each record is taken off
    // the queue before it is handled.
    while (pending_.size() >= sizeof(k_sipcore::EventRecord)) {
        k_sipcore::EventRecord rec;
        // Copied out because the bytes in the queue need not be aligned for the record's type.
        std::memcpy(&rec, pending_.data(), sizeof rec);
        // A text size over the limit means that the reading is out of step. The start of the next
        // record cannot be found then, so the whole queue is dropped.
        if (rec.textSize > k_sipcore::kMaxEventText) {
            LogLine(kPrefix + QStringLiteral(" event record damaged, dropped"));
            pending_.clear();
            break;
        }
        // The text has not fully arrived: the record stays in the queue until the next read. With
        // a textSize of 5 the queue must hold the record's size plus 5 bytes.
        if (pending_.size() < sizeof rec + rec.textSize)
            break;
        // The text is copied before the queue is cut, since the handler is given a pointer to it.
        QByteArray text(pending_.data() + sizeof rec, static_cast<int>(rec.textSize));
        pending_.erase(0, sizeof rec + rec.textSize);
        if (rec.message != k_sipcore::kEventMessage)
            continue;
        // These two events carry a text instead of a line, passed as a pointer that is valid only
        // during the call.
        if (rec.code == 19 || rec.code == 20)
            HandleSipMessage(rec.code, reinterpret_cast<qintptr>(text.constData()));
        else
            HandleSipMessage(rec.code, rec.line);
        if (pipeRead_ < 0)
            return;  // the library was unloaded meanwhile
    }
    if (notifier_)
        notifier_->setEnabled(true);
}

// Chooses what an event does to sound, journal and line state. Where a call ends, the journal
// comes before SetLineState(8), which clears the key of the call's row; the other way round the
// final state would have no row to go to.
void TFrameIPphonePanel::HandleSipMessage(int code, qintptr param) {
    if (!started_)
        return;
    // Events 1 and 2 concern the registration and 19 and 20 carry a text, so `param` is not a line
    // number for these four.
    const bool lineEvent = code != 1 && code != 2 && code != 19 && code != 20;
    // The panel has two lines; an event for any other is not one of its calls.
    if (lineEvent && (param < 0 || param >= kLines)) {
        LogLine(kPrefix + QStringLiteral(" event ") + Number(code) + QStringLiteral(" for line ") +
                QString::number(param) + QStringLiteral(" ignored"));
        return;
    }
    const int line = lineEvent ? static_cast<int>(param) : ActiveLine;
    switch (code) {
        case 1:
            SIPAfterConnect();
            break;
        case 2:
            if (!IsOnline)
                Message(QStringLiteral("Вы отключены от сервера IP телефонии") + QLatin1Char(' ') +
                        QStringLiteral("или") + QStringLiteral("\r\n") +
                        QStringLiteral("Не удалось зарегистрировать аккаунт IP телефонии"));
            SIP_unregServer();
            break;
        case 3: {
            // If the other line in use has a call, in whatever state, the second ring sound is
            // played, so the operator can tell a second call from a first one.
            bool other = false;
            for (int i = 0; i < kLines; ++i)
                if (i != line && i < channelCount() && !Ends(Lines[i].LastEvent))
                    other = true;
            loopSound(other ? Local().SIPRingInWaveFileName2 : Local().SIPRingInWaveFileName);
            SetLineState(3, line);
            break;
        }
        case 4:
        case 5:
            stopSound();
            loopSound(Local().SIPRingOutWaveFileName);
            SetLineState(code, line);
            break;
        case 6: {
            // The library reports the answer of a ringing or dialled call after the panel may
            // already have moved on (its own answer, a hold, a hang-up): such late news must
            // not put a held or idle line back to talking.
            const int last = Lines[line].LastEvent;
            // Without this check the library's event 6 would also repeat the journal entry that
            // VoIP_AnswerOnly has just made, since that already put the line into state 6.
            if (last != 3 && last != 4 && last != 5)
                break;
            stopSound();
            SetLineState(6, line);
            UpdatePhoneJournal(line, 0, false);
            break;
        }
        // Events 7, 8, 18 and the lost audio all free the line in the same way and differ in the
        // state written to the journal: 1, 3, 4 and 11. A hang-up by the operator writes 2.
        case 7:
            UpdatePhoneJournal(line, 1, false);
            SetLineState(8, line);  // plays the hang-up sound
            break;
        case 8:
            UpdatePhoneJournal(line, 3, false);
            SetLineState(8, line);
            break;
        case 13:
        case 14:
        case 15:
            // Late news of a call the line no longer has leaves it free.
            if (!Ends(Lines[line].LastEvent))
                SetLineState(code, line);
            break;
        case 16:
            loopSound(Local().SIPRingOutWaveFileName);
            SetLineState(16, line);
            break;
        case 18:
            UpdatePhoneJournal(line, 4, false);
            SetLineState(8, line);
            break;
        case k_sipcore::kMediaLost:
            // Nobody hung up: the far end's audio stopped for the library's media time-out.
            LogLine(kPrefix + QStringLiteral(" line ") + QString::number(line) +
                    QStringLiteral(" ended: no audio from the far end"));
            UpdatePhoneJournal(line, kJournalMediaLost, false);
            SetLineState(8, line);
            break;
        case 19:
        case 20: {
            const QString reason =
                param ? QString::fromUtf8(reinterpret_cast<const char*>(param)) : QString();
            // The redirection failed, so the active line goes back from redirected to talking. The
            // event names no line, which is why the active one is taken.
            SetLineState(6, ActiveLine);
            Message(QStringLiteral("Невозможно перенаправить") + QStringLiteral("\r\n") + reason);
            break;
        }
        default:
            break;
    }
}

// Changes a line's state together with all that shows it: the picture, the labels, the sound on
// ending and the card. The event's code is stored as the state, and other methods decide by it
// whether the line is free, ringing or talking.
void TFrameIPphonePanel::SetLineState(int event, int line) {
    if (!IsOnline || line < 0 || line >= kLines)
        return;
    TSIPLine& l = Lines[line];
    l.LastEvent = event;
    switch (event) {
        case 0:
            PhoneLabel[line]->setText(QStringLiteral("неизвестно"));
            ChannelLabel[line]->clear();
            break;
        // Ends the call on the panel: the caller, channel, order source and journal key are
        // erased. RedialPhone is kept, which is what SIP_bumer relies on.
        case 8:
            stopSound();
            SoundPlayer().Play(ResolveSoundFile(Local().SIPDisconnectFileName), false);
            l.StateImage = 0;
            l.Phone = TPhoneRecord{};
            l.ChannelName.clear();
            l.OrderSrc = 0;
            l.JournalKey = 0;
            PhoneLabel[line]->setText(QStringLiteral("нет звонков"));
            ChannelLabel[line]->clear();
            SetPanelColour(LinePanel[line], QColor());
            break;
        case 3: {
            l.StateImage = 1;
            Json::Value info;
            // The event gives just the line, so the number and the channel are asked for here. If
            // that fails, the call still goes through incomingSteps with both empty and gets its
            // journal row.
            const int res = send(
                "GET_LINE_INFO",
                {{"LINE", std::to_string(line)}, {"TYPE", std::to_string(Local().SIPCallerType)}}, &info);
            QString phone, channel;
            if (res != 0) {
                LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING GetActivePhone"));
            } else {
                phone = QString::fromStdString(info.get("PHONE", "").asString());
                channel = QString::fromStdString(info.get("LAST_CHANNEL_NAME", "").asString());
                Json::StreamWriterBuilder w;
                w["indentation"] = "";
                LogLine(QStringLiteral("SIP_INVITE_INCOMING ") +
                        QString::fromStdString(Json::writeString(w, info)) + QLatin1Char(' ') + channel);
            }
            incomingSteps(line, phone, channel, true);
            break;
        }
        // The number is shown again because the label may still say that the call is being
        // redirected.
        case 6:
            l.StateImage = 2;
            PhoneLabel[line]->setText(l.Phone.Phone);
            break;
        case 14:
            l.StateImage = 2;
            break;
        case 13:
            l.StateImage = 3;
            break;
        case 15:
        case 16:
            l.StateImage = 4;
            PhoneLabel[line]->setText(QStringLiteral("перенаправление"));
            break;
        case 4:
        case 5:
            l.StateImage = 5;
            PhoneLabel[line]->setText(l.Phone.Phone);
            break;
        default:
            break;
    }
    StateImage[line]->setPixmap(StatePicture(l.StateImage));
    // An error while drawing the card is logged and goes no further, so the new state stands and
    // the event handling goes on.
    try {
        DisplayPhoneInfo();
    } catch (const std::exception&) {
        LogLine(QStringLiteral("SIP_INVITE_INCOMING ERROR DisplayPhoneInfo"));
    }
}

// Brings in a call whose number and channel the caller already knows, without asking the library.
// It sets the line's fields itself instead of using SetLineState, so it works while offline as
// well. The false argument leaves out the operator rules: the number is used as StripPhone returns
// it.
void TFrameIPphonePanel::IncomingCall(int line, const QString& number, const QString& channel) {
    if (!started_ || line < 0 || line >= kLines)
        return;
    TSIPLine& l = Lines[line];
    l.LastEvent = 3;
    l.StateImage = 1;
    incomingSteps(line, StripPhone(number).trimmed(), channel, false);
    StateImage[line]->setPixmap(StatePicture(l.StateImage));
    DisplayPhoneInfo();
}

// Finds the order source by the caller's number when HowGetOrderSrc is 1, otherwise by the channel
// name. 0 means none was found, and a missing database, an empty channel or an error gives 0 too,
// so a call is not held up by it.
std::int32_t TFrameIPphonePanel::findOrderSrc(const QString& number, const QString& channel, bool logErrors) {
    std::int32_t src = 0;
    try {
        if (!TDbLink::Current() || !DbLink().connected())
            return 0;
        if (Server().HowGetOrderSrc == 1) {
            std::int32_t region = 0;
            if (!GetOrderSrcByPhone(number, src, region))
                src = 0;
        } else if (!channel.trimmed().isEmpty()) {
            src = FindOrderSrcByChannel(channel);
        }
    } catch (const std::exception&) {
        if (logErrors)
            LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING GetOrderSrc ") + channel);
        src = 0;
    }
    return src;
}

// Fills the line for an incoming call: channel, number, the caller's record, order source and
// journal row. Most steps catch their own errors and only log them, because the operator must see
// the call even when a lookup fails.
void TFrameIPphonePanel::incomingSteps(int line, const QString& phone, const QString& channel, bool rewrite) {
    TSIPLine& l = Lines[line];
    l.ChannelName = channel;
    const QString expr = Local().SIPHeaderTrunkExpr.trimmed();
    if (!expr.isEmpty()) {
        const QRegularExpression re(expr);
        if (!re.isValid()) {
            LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING SIPHeaderTrunkExpr"));
        } else {
            const QRegularExpressionMatch m = re.match(l.ChannelName);
            if (m.hasMatch())
                l.ChannelName = m.captured(0);
            else
                LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING Exec SIPHeaderTrunkExpr"));
        }
    }
    // "number@host" is cut to the number, which the operator rules for incoming calls rewrite.
    const int at = phone.indexOf(QLatin1Char('@'));
    QString number = at < 0 ? phone : phone.left(at);
    // The rewriting is left out without a database. If it throws, the number stays as it was cut.
    if (rewrite && TDbLink::Current() && DbLink().connected()) {
        try {
            number = CallersForm(number);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING GetPhoneFromPattern ") +
                    QString::fromUtf8(e.what()));
        }
    }
    // A fresh record, so that nothing of the line's previous caller remains on the card when the
    // lookup finds nothing.
    l.Phone = TPhoneRecord{};
    l.Phone.Phone = number;
    PhoneLabel[line]->setText(number);
    if (TDbLink::Current() && DbLink().connected() && !number.isEmpty()) {
        try {
            FillPhoneRecord(&l.Phone);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING FillPhoneRecord ") +
                    QString::fromUtf8(e.what()));
        }
        // Set again after the lookup, so the card, the label and the journal agree on the number
        // whatever the lookup left in the record.
        l.Phone.Phone = number;
    }
    ChannelLabel[line]->setText(l.ChannelName);
    // Uses the channel name as already cut by the expression, not the full text from the library.
    l.OrderSrc = findOrderSrc(number, l.ChannelName, true);
    // The label already shows the channel name. Type 1 replaces it with the order source's name
    // and type 2 with the name of that source's service; if either is not found, the channel name
    // stays.
    switch (Local().SIPHeaderTrunkViewType) {
        case 1:
            if (l.OrderSrc) {
                try {
                    ChannelLabel[line]->setText(GetOrderSrcName(l.OrderSrc));
                } catch (const std::exception&) {
                    LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING GetOrderSrcName ") +
                            Number(l.OrderSrc));
                }
            }
            break;
        case 2: {
            std::int32_t service = 0;
            try {
                service = GetOrderSrcLPSrc(l.OrderSrc);
            } catch (const std::exception&) {
                LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING GetLPSrcByOrderSrc ") + Number(l.OrderSrc));
            }
            if (service) {
                try {
                    ChannelLabel[line]->setText(GetTaxiServiceName(service));
                } catch (const std::exception&) {
                    LogLine(QStringLiteral("ERROR SIP_INVITE_INCOMING GetLPSrcName ") + Number(service));
                }
            }
            break;
        }
        default:
            break;
    }
    // Set before the journal call, which copies the whole line into the new row.
    l.IsOutgoing = false;
    try {
        UpdatePhoneJournal(line, 12, true);
    } catch (const std::exception&) {
        LogLine(QStringLiteral("SIP_INVITE_INCOMING ERROR UpdatePhoneJournal"));
    }
}

// ---- journal and recording ----

bool TFrameIPphonePanel::UpdatePhoneJournal(int line, int state, bool newRow) {
    // With newRow false it only writes a state to the row of the line's JournalKey. With newRow
    // true it creates the row, keeps its key on the line for those later states, and gives the
    // library the file to record the call to.
    TSIPLine& l = Lines[line];
    const QString root = Local().AudioFileDirectoryPhoneHistory.trimmed();
    // Sends an empty file name for the line, so that the library does not go on with the name set
    // for an earlier call.
    auto recordNothing = [&] {
        l.RecordFileName.clear();
        send("SET_FILE_NAME", {{"FILENAME", ""}, {"LINE", std::to_string(line)}});
    };
    if (!newRow)
        return WriteCallState(kPrefix + QStringLiteral(".UpdatePhoneJournal 2: database not connected"),
                              kPrefix + QStringLiteral(" UpdatePhoneJournal 2"), l.JournalKey, state);
    // The row is a copy, so an order source found here goes into the journal without changing the
    // line. Outgoing calls come with 0 and get theirs this way.
    TCallLine row = l;
    if (row.OrderSrc == 0)
        row.OrderSrc = findOrderSrc(l.Phone.Phone, l.ChannelName, false);
    const QString closed = kPrefix + QStringLiteral(".UpdatePhoneJournal: database not connected");
    l.JournalKey =
        WriteCallJournal(closed, kPrefix + QStringLiteral(" UpdatePhoneJournal 1"), row, innerPhone());
    // With no recording folder set up nothing is recorded, and the result tells whether the row
    // was written.
    if (root.isEmpty())
        return l.JournalKey > 0;
    if (l.JournalKey < 1) {
        // A call without a row is not recorded, least of all over the line's last recording.
        recordNothing();
        return false;
    }
    // The date is taken once, so the folder and the path kept in the journal name the same day
    // even at midnight.
    const QDate today = QDate::currentDate();
    const QString dated = today.toString(QStringLiteral("yyyy/MM/dd"));
    const QString folder = QDir::cleanPath(root + QLatin1Char('/') + dated);
    if (!QDir().mkpath(folder)) {
        UiService().message(
            nullptr, QStringLiteral("Ошибка"),
            QStringLiteral("Невозможно создать каталог для аудиозаписей") + QStringLiteral("\r\n") + folder,
            Ui::Error, Ui::Ok);
        recordNothing();
        return false;
    }
    // The file is named after the journal key. Key 57 is recorded to <root>/yyyy/MM/dd/57.wav, and
    // the journal keeps yyyy\MM\dd\57.wav, without the root.
    const QString name = QString::number(l.JournalKey) + QStringLiteral(".wav");
    const QString full = folder + QLatin1Char('/') + name;
    // The line already has this very file, so the library and the journal are not told again.
    if (full == l.RecordFileName)
        return true;
    l.RecordFileName = full;
    send("SET_FILE_NAME", {{"FILENAME", Text(full)}, {"LINE", std::to_string(line)}});
    // The journal keeps the Windows form of the path, as every workplace reads it.
    const QChar bs(QLatin1Char('\\'));
    const QString relative = today.toString(QStringLiteral("yyyy")) + bs +
                             today.toString(QStringLiteral("MM")) + bs +
                             today.toString(QStringLiteral("dd")) + bs + name;
    return WriteCallFile(closed, kPrefix + QStringLiteral(" UpdatePhoneJournal 3"), l.JournalKey, relative);
}

// ---- the card ----

void TFrameIPphonePanel::DisplayPhoneInfo() {
    // Draws three things: the card of the active line, the background of each line in use, and the
    // button captions for the active line's state.
    const TSIPLine& l = Lines[ActiveLine];
    const TPhoneRecord& p = l.Phone;
    QColor colour;
    // A PhoneKey of 0 means that the number is not in the directory. Such a caller gets the blue
    // card, with the lines above the last one cleared.
    if (!p.Phone.isEmpty() && p.PhoneKey != 0) {
        colour = p.isBlackList ? QColor(Qt::red) : QColor(Qt::darkGreen);
        CardLine[3]->setText(p.isBlackList ? QStringLiteral("Телефон в черном списке")
                                           : QStringLiteral("есть в справочнике"));
        CardLine[1]->setText(p.ClientNames);
        CardLine[2]->setText(QStringLiteral("Всего") + QStringLiteral(": ") + Number(p.CallCount) +
                             QLatin1Char(',') + QStringLiteral("отказы") + QStringLiteral(": ") +
                             Number(p.RefusalCount));
        CardLine[0]->setText(p.BlackListComment);
    } else {
        colour = QColor(Qt::blue);
        CardLine[3]->setText(QStringLiteral("нет в справочнике"));
        for (int i = 0; i < 3; ++i) CardLine[i]->clear();
    }
    for (QLabel* c : CardLine) SetLabelColour(c, colour);
    for (int i = 0; i < channelCount(); ++i) {
        const TPhoneRecord& r = Lines[i].Phone;
        QColor back;
        if (!r.Phone.isEmpty()) {
            // The background follows the caller: unknown, known with an active order, or known
            // without one. A line without a number keeps an invalid colour, which SetPanelColour
            // takes as none.
            const int number = r.PhoneKey == 0          ? Server().PhoneColorNewClient
                               : r.ActiveZakazCount > 0 ? Server().PhoneColorActiveZakaz
                                                        : Server().PhoneColorNewZakaz;
            back = ColorFromNumber(number);
        }
        SetPanelColour(LinePanel[i], back);
    }
    switch (l.LastEvent) {
        case 8:
            AnswerButton->setText(QStringLiteral("Ответить (F5)"));
            CallButton->setText(QStringLiteral("Звонить (F6)"));
            // A free line has no number, so the code above has already marked it as not in the
            // directory. The dashes replace that and must come after it.
            for (QLabel* c : CardLine) c->setText(QStringLiteral("---"));
            break;
        case 3:
            AnswerButton->setText(QStringLiteral("Ответить (F5)"));
            CallButton->setText(QStringLiteral("Повесить (F6)"));
            break;
        case 6:
            AnswerButton->setText(QStringLiteral("Повесить (F5)"));
            HoldButton->setText(QStringLiteral("Удержание линии (F7)"));
            break;
        case 4:
        case 5:
        case 15:
        case 16:
            AnswerButton->setText(QStringLiteral("Повесить (F5)"));
            break;
        default:
            break;
    }
}

void TFrameIPphonePanel::SipSetActiveLine(int line) {
    if (line < 0 || line >= kLines)
        return;
    ActiveLine = line;
    if (send("SET_LINE", {{"LINE", std::to_string(line)}}) != 0)
        return;
    // Choosing a held line is shown as talking again.
    if (Lines[line].LastEvent == 13)
        SetLineState(6, line);
    for (int i = 0; i < kLines; ++i) {
        SetLabelColour(PhoneLabel[i], i == line ? QColor(Qt::red) : QColor(Qt::darkGreen));
        LinePanel[i]->setFrameShape(i == line ? QFrame::Box : QFrame::NoFrame);
    }
    DisplayPhoneInfo();
}

bool TFrameIPphonePanel::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the status line goes offline when online, and otherwise registers again.
    if (watched == StatusBar && event->type() == QEvent::MouseButtonDblClick) {
        if (IsOnline)
            SIP_unregServer();
        else
            SIP_regServer();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const QString name = watched->objectName();
        if (!name.isEmpty() && name.back().isDigit() &&
            (name.startsWith(QStringLiteral("LinePanel")) || name.startsWith(QStringLiteral("StateImage")) ||
             name.startsWith(QStringLiteral("PhoneLabel")) ||
             name.startsWith(QStringLiteral("ChannelLabel")))) {
            SipSetActiveLine(name.back().digitValue());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- calls ----

bool TFrameIPphonePanel::SipIsLineBusy() const {
    // Tells about the active line only, and by Busy a held or redirected line is not busy.
    return Busy(Lines[ActiveLine].LastEvent);
}

// Dials on a line the library chooses. The search below only makes sure that the panel has a free
// one; the call is then shown on the line named in the answer.
bool TFrameIPphonePanel::SipMakeCall(const QString& number) {
    if (!Local().UseVoIP || number.trimmed().isEmpty())
        return false;
    int free = -1;
    for (int i = 0; i < channelCount() && free < 0; ++i)
        if (freeLine(i))
            free = i;
    if (free < 0) {
        Message(QStringLiteral("Все линии софтфона заняты."));
        return false;
    }
    QString dial = number;
    if (TDbLink::Current() && DbLink().connected()) {
        try {
            // The rules for dialling may change the number, and the changed one is dialled.
            // Without a database the number goes out as given.
            GetPhoneFromPattern(number, true, true, false, false, dial);
        } catch (const std::exception& e) {
            LogLine(kPrefix + QStringLiteral(".SipMakeCall GetPhoneFromPattern ") +
                    QString::fromUtf8(e.what()));
        }
    }
    Json::Value answer;
    const int res = send("MAKE_CALL", {{"PHONE", Text(dial)}}, &answer);
    // An answer that names no line of the panel leaves the call nowhere to be shown.
    const int line = SipIntMember(answer.get("LINE", Json::Value()), -1);
    if (res != 0 || line < 0 || line >= kLines) {
        UpdatePhoneJournal(free, 1, false);
        Message(QStringLiteral("Невозможно установить связь с абонентом") + QStringLiteral(": ") + number);
        return false;
    }
    TSIPLine& l = Lines[line];
    // The line is filled before SetLineState, which puts l.Phone.Phone on the label, and before
    // the journal row, which is a copy of the line. Clearing OrderSrc removes the source of the
    // line's last call.
    l.Phone = TPhoneRecord{};
    l.Phone.Phone = dial;
    l.IsOutgoing = true;
    l.JournalPhone = CallersForm(number.trimmed());
    l.ChannelName.clear();
    l.OrderSrc = 0;
    SetLineState(5, line);
    UpdatePhoneJournal(line, 12, true);
    return true;
}

// Ends a call that is ringing, being dialled or talking. The line is freed on the panel without
// waiting for the library's answer, and the journal gets state 2 while the key is still there.
void TFrameIPphonePanel::SipHangUp() {
    if (!SipIsLineBusy())
        return;
    stopSound();
    send("HANG_OFF", {{"LINE", std::to_string(ActiveLine)}});
    UpdatePhoneJournal(ActiveLine, 2, false);
    SetLineState(8, ActiveLine);
}

// One button for two jobs: it answers a ringing call and in other states hangs up. Unlike
// SipHangUp it does not ask whether the line is busy, so it also ends held and redirected calls.
void TFrameIPphonePanel::VoIP_Answer() {
    if (!ProcessData)
        return;
    if (Lines[ActiveLine].LastEvent == 3) {
        VoIP_AnswerOnly();
        return;
    }
    stopSound();
    send("HANG_OFF", {{"LINE", std::to_string(ActiveLine)}});
    UpdatePhoneJournal(ActiveLine, 2, false);
    SetLineState(8, ActiveLine);
}

// Answers a ringing call and does nothing in other states, so it cannot hang up by mistake. If the
// library refuses, the line stays ringing and the journal is not touched.
void TFrameIPphonePanel::VoIP_AnswerOnly() {
    if (Lines[ActiveLine].LastEvent != 3)
        return;
    stopSound();
    if (send("ANSWER", {{"LINE", std::to_string(ActiveLine)}}) != 0)
        return;
    SetLineState(6, ActiveLine);
    UpdatePhoneJournal(ActiveLine, 0, false);
}

void TFrameIPphonePanel::SIP_Call() {
    // While a call rings, this button rejects it; that is why its caption changes in state 3.
    // Otherwise it asks for a number to dial.
    if (Lines[ActiveLine].LastEvent == 3) {
        SipHangUp();
        return;
    }
    TFormSIP_Phone_Select dialog(this);
    if (UiService().exec(dialog) != QDialog::Accepted)
        return;
    SipMakeCall(dialog.ChosenNumber());
}

void TFrameIPphonePanel::SIP_Line_HOLD_action() {
    const std::string line = std::to_string(ActiveLine);
    // A talking line is put on hold; in another state the command to release it is sent. The state
    // changes only when the library agrees.
    if (Lines[ActiveLine].LastEvent == 6) {
        if (send("HOLD_LINE", {{"LINE", line}}) != 0)
            return;
        SetLineState(13, ActiveLine);
        // Set after SetLineState, because DisplayPhoneInfo leaves this caption alone for state 13.
        // For state 6 it writes the usual one itself.
        HoldButton->setText(QStringLiteral("Отмена удержания") + QStringLiteral(" (F7)"));
    } else {
        if (send("UNHOLD_LINE", {{"LINE", line}}) != 0)
            return;
        SetLineState(6, ActiveLine);
        HoldButton->setText(QStringLiteral("Удержание линии") + QStringLiteral(" (F7)"));
    }
}

void TFrameIPphonePanel::SIP_Transfer() {
    if (!IsOnline)
        return;
    TFormSIP_Phone_Select dialog(nullptr);
    if (UiService().exec(dialog) != QDialog::Accepted)
        return;
    if (send("TRANSFER", {{"LINE", std::to_string(ActiveLine)}, {"PHONE", Text(dialog.ChosenNumber())}}) !=
        0) {
        Message(QStringLiteral("Невозможно установить связь с абонентом"));
        return;
    }
    // The library has taken the command, but the outcome is still open: event 19 or 20 reports a
    // failure and puts the line back to talking.
    SetLineState(15, ActiveLine);
}

// Hangs up the active call and offers to dial the same number again. The events are drained before
// the question and again before dialling, so that the line is free when SipMakeCall looks for one.
void TFrameIPphonePanel::SIP_bumer() {
    TSIPLine& l = Lines[ActiveLine];
    if (!Busy(l.LastEvent))
        return;
    // The line is remembered, since the operator may choose another one while events are processed
    // or the question is open.
    const int line = ActiveLine;
    // Saved before SetLineState(8), which erases l.Phone.
    l.RedialPhone = l.Phone.Phone;
    stopSound();
    UpdatePhoneJournal(line, 2, false);
    SetLineState(8, line);
    send("HANG_OFF", {{"LINE", std::to_string(line)}});
    DrainEvents();
    UiService().processEvents();
    const QString number = Lines[line].RedialPhone;
    if (UiService().message(
            nullptr, QString(),
            QStringLiteral("Перезвонить на номер") + QLatin1Char(' ') + number + QStringLiteral(" ?"),
            Ui::Question, Ui::YesNo) != Ui::Yes)
        return;
    // The events ran on while the question was open, so the line is hung up once more before the
    // call.
    send("HANG_OFF", {{"LINE", std::to_string(line)}});
    DrainEvents();
    UiService().processEvents();
    SipMakeCall(number);
}

void TFrameIPphonePanel::CallDTMF() {
    TFormCallDTMF pad(this);
    UiService().exec(pad);
}

// ---- codecs ----

void TFrameIPphonePanel::SipGetCodecs() {
    // Reads the library's codecs into the table. If the command fails or gives no list, the
    // earlier table stays, because the count is reset only after both checks.
    Json::Value answer;
    if (send("GET_CODECS", {}, &answer) != 0)
        return;
    const Json::Value& list = answer["CODECS"];
    if (!list.isArray())
        return;
    CodecCount = 0;
    for (const Json::Value& c : list) {
        if (CodecCount >= kMaxCodecs)
            break;  // the table's size; the rest stay unknown
        if (!c.isObject())
            continue;
        Codecs[CodecCount].Priority = SipIntMember(c.get("PRIORITY", Json::Value()), 0);
        Codecs[CodecCount].Name = QString::fromStdString(c.get("NAME", "").asString());
        ++CodecCount;
    }
}

void TFrameIPphonePanel::SipApplyCodecPriorityText(const QString& text) {
    // Each row is "priority-name", the form SipCodecPriorityText writes. The text after the last
    // line break is an empty row without a dash, which ends the loop.
    const QStringList rows = text.split(QStringLiteral("\r\n"));
    for (const QString& row : rows) {
        const int dash = row.indexOf(QLatin1Char('-'));
        if (dash < 0)
            break;
        const int priority = row.left(dash).trimmed().toInt();
        // Only the first dash divides the row, so a name may contain dashes: "130-speex-16000"
        // gives 130 and "speex-16000". Names the library did not list are passed over.
        const QString name = row.mid(dash + 1).section(QLatin1Char('\r'), 0, 0);
        for (int i = 0; i < CodecCount; ++i)
            if (Codecs[i].Name == name)
                Codecs[i].Priority = priority;
    }
}

// Highest priority first. The sort is stable, so codecs of equal priority keep the order in which
// the library listed them.
void TFrameIPphonePanel::SipSortCodecs() {
    std::stable_sort(Codecs, Codecs + CodecCount,
                     [](const TCodec& a, const TCodec& b) { return a.Priority > b.Priority; });
}

// Sends one command per codec and goes on when one is refused, as the results are not looked at.
void TFrameIPphonePanel::SipSendCodecPriorities() {
    if (!ProcessData)
        return;
    for (int i = 0; i < CodecCount; ++i)
        send("SET_CODEC_PRIORITY",
             {{"NAME", Text(Codecs[i].Name)}, {"PRIORITY", std::to_string(Codecs[i].Priority)}});
}

// Writes the table in its present order, in the form that SipApplyCodecPriorityText reads back.
QString TFrameIPphonePanel::SipCodecPriorityText() const {
    QString text;
    for (int i = 0; i < CodecCount; ++i)
        text += Number(Codecs[i].Priority) + QLatin1Char('-') + Codecs[i].Name + QStringLiteral("\r\n");
    return text;
}

}  // namespace dorvik::desktop
