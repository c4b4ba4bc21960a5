/*
 * Moves the SIP phone's settings between the stored values and the controls of a tabbed page, and
 * passes some changes straight to the running phone panel. Load fills the controls and asks the
 * panel for its devices and codecs; Accept copies the controls back and gives the panel new codec
 * priorities. In between, device and volume changes reach the panel at once through
 * sendChosenVolume, which loading_ silences while Load is filling the controls. The UseVoIP box
 * enables the tabs, starts or stops the transport, and is refused while the recorder's box is
 * checked. SendStoredVolume reads the settings in effect, so it belongs after the accepted values
 * have got there.
 */
#include "desktop/telephony/sip_settings.h"

#include <json/value.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/core/base/ui.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/telephony/sip_panel.h"

namespace dorvik::desktop {

namespace {

QLineEdit* Edit(QWidget* owner, const char* name) {
    auto* e = new QLineEdit(owner);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox* Check(QWidget* owner, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, owner);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// An empty box means that no device names were received; the stored name is then kept instead of
// being replaced by an empty one.
QString Chosen(const QComboBox* box, const QString& stored) {
    return box->count() ? box->currentText() : stored;
}

// A stored device that is no longer listed gives way to the first entry. In an empty box index 0
// does not exist, so nothing becomes current.
void Select(QComboBox* box, const QString& stored) {
    const int i = box->findText(stored);
    box->setCurrentIndex(i >= 0 ? i : 0);
}

}  // namespace

TSipSettingsPage::TSipSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SipSettingsPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    UseVoIP = Check(this, "UseVoIP", QStringLiteral("Использовать модуль IP телефонии (SIP)"));
    v->addWidget(UseVoIP);
    Pages = new QTabWidget(this);
    v->addWidget(Pages, 1);

    // SIP
    auto* sip = new QWidget(Pages);
    auto* f = new QFormLayout(sip);
    Server = Edit(sip, "SIPServer");
    ServerPort = Edit(sip, "SIPServerPort");
    Domain = Edit(sip, "SIPUserDomain");
    LocalPort = Edit(sip, "SIPLocalPort");
    BoundAddr = Edit(sip, "SIPbound_addr");
    PublicAddr = Edit(sip, "SIPpublic_addr");
    RegTimeOut = new QSpinBox(sip);
    RegTimeOut->setObjectName(QStringLiteral("SIPRegTimeOut"));
    // The upper end, 86400 seconds, is one day.
    RegTimeOut->setRange(0, 86400);
    ChannelCount = new QSpinBox(sip);
    ChannelCount->setObjectName(QStringLiteral("SIPChannelCount"));
    ChannelCount->setRange(1, 2);
    UserName = Edit(sip, "SIPUserName");
    Password = Edit(sip, "SIPPassword");
    Password->setEchoMode(QLineEdit::Password);
    WithoutReg = Check(sip, "SIPWhithoutReg", QStringLiteral("без регистрации на SIP сервере"));
    CallerType = new QComboBox(sip);
    CallerType->setObjectName(QStringLiteral("SIPCallerType"));
    // The position in this list is the stored value: 0 for CallerDisplayName, 1 for Caller.
    // Reordering the items would change the meaning of settings already saved.
    CallerType->addItems({QStringLiteral("CallerDisplayName"), QStringLiteral("Caller")});
    ForceContact = Edit(sip, "SIPForceContact");
    HangUpOnClose = Check(sip, "SIPHangUSetOff",
                          QStringLiteral("автоматически вешать трубку при закрытии карточки заказа"));
    F2Answer =
        Check(sip, "SIPF2Answer",
              QStringLiteral("при нажатии F2 в основном окне поднимать трубку и открывать карточку заказа"));
    // Puts a hint to the right of a field. The returned layout has no parent yet; addRow takes it
    // over.
    auto note = [&](QWidget* w, const QString& text) {
        auto* row = new QHBoxLayout;
        row->addWidget(w);
        row->addWidget(new QLabel(text, sip));
        return row;
    };
    f->addRow(QStringLiteral("Адрес сервера:"), Server);
    f->addRow(QStringLiteral("Порт сервера:"), note(ServerPort, QStringLiteral("(0 - по умолчанию)")));
    f->addRow(QStringLiteral("Домен:"), Domain);
    f->addRow(QStringLiteral("Локальный порт:"), note(LocalPort, QStringLiteral("(0 - автоматически)")));
    f->addRow(QStringLiteral("IP адрес интерфейса:"),
              note(BoundAddr, QStringLiteral("(оставьте пустым для привязки ко всем)")));
    f->addRow(QStringLiteral("Внешний IP адрес:"),
              note(PublicAddr, QStringLiteral("(оставьте пустым, если не используется)")));
    f->addRow(QStringLiteral("Интервал регистрации (сек):"), RegTimeOut);
    f->addRow(QStringLiteral("Количество каналов:"), ChannelCount);
    f->addRow(QStringLiteral("Логин:"), UserName);
    f->addRow(QStringLiteral("Пароль:"), Password);
    f->addRow(WithoutReg);
    f->addRow(QStringLiteral("Для определения номера использовать поле:"), CallerType);
    auto* contact = new QGroupBox(QStringLiteral("Поле заголовка Contact"), sip);
    auto* cv = new QVBoxLayout(contact);
    cv->addWidget(ForceContact);
    cv->addWidget(new QLabel(
        QStringLiteral("Внимание! Для автоматической\r\nподстановки оставьте поле пустым."), contact));
    f->addRow(contact);
    f->addRow(HangUpOnClose);
    f->addRow(F2Answer);
    Pages->addTab(sip, QStringLiteral("SIP"));

    // Codecs
    auto* codecs = new QWidget(Pages);
    auto* g = new QGridLayout(codecs);
    Available = new QListWidget(codecs);
    Available->setObjectName(QStringLiteral("AvailableCodecs"));
    Used = new QListWidget(codecs);
    Used->setObjectName(QStringLiteral("UsedCodecs"));
    g->addWidget(new QLabel(QStringLiteral("Доступные кодеки:"), codecs), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Используемые кодеки в порядке приоритета:"), codecs), 0, 2);
    g->addWidget(Available, 1, 0);
    g->addWidget(Used, 1, 2);
    auto* moves = new QVBoxLayout;
    // Buttons stand in the column in the order of these calls, since each one is appended to
    // moves.
    auto button = [&](const char* name, const QString& caption, auto handler) {
        auto* b = new QPushButton(caption, codecs);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
        moves->addWidget(b);
    };
    button("ToUsed", QStringLiteral(">>"), [this] { MoveToUsed(); });
    button("ToAvailable", QStringLiteral("<<"), [this] { MoveToAvailable(); });
    button("Up", QStringLiteral("Вверх"), [this] { MoveUsed(-1); });
    button("Down", QStringLiteral("Вниз"), [this] { MoveUsed(1); });
    moves->addStretch();
    g->addLayout(moves, 1, 1);
    Pages->addTab(codecs, QStringLiteral("Кодеки"));

    // Sound
    auto* sound = new QWidget(Pages);
    auto* sf = new QFormLayout(sound);
    // box and slider are references to the page's own pointers, so this call is what sets those
    // members. Both signals lead to the same handler, because one command carries both devices and
    // both volumes. Filling a box raises currentIndexChanged too, which is why Load has to hold
    // the handler back.
    auto device = [&](const char* name, const char* volume, QComboBox*& box, QSlider*& slider) {
        box = new QComboBox(sound);
        box->setObjectName(QString::fromLatin1(name));
        slider = new QSlider(Qt::Horizontal, sound);
        slider->setObjectName(QString::fromLatin1(volume));
        slider->setRange(0, 255);
        connect(box, &QComboBox::currentIndexChanged, this, [this] { sendChosenVolume(); });
        connect(slider, &QSlider::valueChanged, this, [this] { sendChosenVolume(); });
    };
    device("SIPMicrophoneID", "SIPMicrophoneVolume", Microphone, MicrophoneVolume);
    device("SIPSpeakerID", "SIPSpeakerVolume", Speaker, SpeakerVolume);
    sf->addRow(QStringLiteral("Микрофон"), Microphone);
    sf->addRow(QString(), MicrophoneVolume);
    sf->addRow(QStringLiteral("Динамики"), Speaker);
    sf->addRow(QString(), SpeakerVolume);
    Test = new QPushButton(QStringLiteral("Тест"), sound);
    Test->setObjectName(QStringLiteral("Test"));
    connect(Test, &QPushButton::clicked, this, [this] { TestClick(); });
    sf->addRow(Test);
    AEC = Check(sound, "SIPAEC", QStringLiteral("AEC (подавление эха)"));
    VAD = Check(sound, "SIPVAD", QStringLiteral("VAD (детектор голосовой активности)"));
    CNG = Check(sound, "SIPCNG", QStringLiteral("CNG (комфорт генератор шума)"));
    AGC = Check(sound, "SIPAGC", QStringLiteral("AGC (автоматическая регулировка усиления)"));
    // Hidden, yet still loaded and stored, so a saved value passes through the page unchanged.
    AGC->hide();
    for (QCheckBox* c : {AEC, VAD, CNG, AGC}) sf->addRow(c);
    for (QCheckBox* c : {HangUpOnClose, F2Answer, AEC, VAD, CNG, AGC})
        connect(c, &QCheckBox::toggled, this, [this] { sendChosenVolume(); });
    Pages->addTab(sound, QStringLiteral("Звук"));

    // Source
    auto* source = new QWidget(Pages);
    auto* src = new QFormLayout(source);
    auto* header = new QGroupBox(QStringLiteral("SIP Header"), source);
    auto* hf = new QFormLayout(header);
    HeaderName = Edit(header, "SIPHeaderTrunkName");
    HeaderExpr = Edit(header, "SIPHeaderTrunkExpr");
    hf->addRow(HeaderName);
    hf->addRow(QStringLiteral("Регулярное выражение для обработки:"), HeaderExpr);
    src->addRow(header);
    ViewType = new QComboBox(source);
    ViewType->setObjectName(QStringLiteral("SIPHeaderTrunkViewType"));
    // As with CallerType, the position is what gets stored, here 0 to 2.
    ViewType->addItems({QStringLiteral("наименование канала"), QStringLiteral("источник заказа"),
                        QStringLiteral("службу такси")});
    src->addRow(QStringLiteral("Выводить в панели телефонии:"), ViewType);
    Pages->addTab(source, QStringLiteral("Источник"));

    connect(UseVoIP, &QCheckBox::toggled, this, [this](bool on) { useToggled(on); });
}

// The two telephonies never run together; the settings dialog says so whichever box is refused.
void TSipSettingsPage::ShowTelephonyExclusion() {
    UiService().message(this, QStringLiteral("Ошибка"),
                        QStringLiteral("Нельзя использовать SpRecord одновременно с IP телефонией!"),
                        Ui::Warning, Ui::Ok);
}

// Answers each change of the box, whether by a click or by Load. Turning it on is refused while
// the recorder is checked; otherwise the tabs follow the box and the panel, if there is one,
// starts or stops its transport.
void TSipSettingsPage::useToggled(bool on) {
    // The recorder's box lives on its own page of the same dialog.
    auto* recorder = window()->findChild<QCheckBox*>(QStringLiteral("UseSpRecord"));
    if (on && recorder && recorder->isChecked()) {
        ShowTelephonyExclusion();
        // Without the blocker, unchecking would raise toggled again and run this method a second
        // time with on = false, which would go on to stop the transport.
        const QSignalBlocker block(UseVoIP);
        UseVoIP->setChecked(false);
        Pages->setEnabled(false);
        return;
    }
    Pages->setEnabled(on);
    if (TFrameIPphonePanel* panel = SipPanel()) {
        if (on)
            panel->SIP_InitTransport();
        else
            panel->SipUninitTransport();
    }
}

// May run more than once on the same page, so lists are emptied before they are filled. The
// UseVoIP box is set last, because its handler may show a message, enable the tabs and start the
// transport.
void TSipSettingsPage::Load() {
    // Each clear, addItem and setValue below can raise a change signal; without the flag,
    // half-filled devices and volumes would be sent to the panel.
    loading_ = true;
    const LocalSettings& l = Local();
    Server->setText(l.SIPServer);
    ServerPort->setText(l.SIPServerPort);
    Domain->setText(l.SIPUserDomain);
    LocalPort->setText(l.SIPLocalPort);
    BoundAddr->setText(l.SIPbound_addr);
    PublicAddr->setText(l.SIPpublic_addr);
    RegTimeOut->setValue(l.SIPRegTimeOut);
    // Brings a stored number into the control's range: 0 becomes 1, and 5 becomes 2.
    ChannelCount->setValue(std::clamp(l.SIPChannelCount, 1, 2));
    UserName->setText(l.SIPUserName);
    Password->setText(l.SIPPassword);
    WithoutReg->setChecked(l.SIPWhithoutReg);
    // Any stored value other than 1 shows as the first item.
    CallerType->setCurrentIndex(l.SIPCallerType == 1 ? 1 : 0);
    ForceContact->setText(l.SIPForceContact);
    HangUpOnClose->setChecked(l.SIPHangUSetOff);
    F2Answer->setChecked(l.SIPF2Answer);
    AEC->setChecked(l.SIPAEC);
    VAD->setChecked(l.SIPVAD);
    CNG->setChecked(l.SIPCNG);
    AGC->setChecked(l.SIPAGC);
    HeaderName->setText(l.SIPHeaderTrunkName);
    HeaderExpr->setText(l.SIPHeaderTrunkExpr);
    // A stored 7 shows as item 2 and a stored -1 as item 0, so the box is never left without a
    // choice.
    ViewType->setCurrentIndex(std::clamp(l.SIPHeaderTrunkViewType, 0, 2));
    Microphone->clear();
    Speaker->clear();
    Available->clear();
    Used->clear();
    MicrophoneVolume->setValue(0);
    SpeakerVolume->setValue(0);
    TFrameIPphonePanel* panel = SipPanel();
    // Widgets disabled one by one stay disabled when Pages is enabled later, so without a panel
    // these remain grey even with UseVoIP on.
    for (QWidget* w : std::initializer_list<QWidget*>{Microphone, Speaker, MicrophoneVolume, SpeakerVolume,
                                                      Available, Used})
        w->setEnabled(panel != nullptr);
    // The devices are asked for only after the transport has started, whatever the stored UseVoIP
    // says. If it does not start, both device boxes stay empty and Chosen falls back on the stored
    // names.
    if (panel && panel->SIP_InitTransport()) {
        std::string text;
        // A result of 0 means that the command was accepted; only then is the text parsed as JSON.
        if (panel->SipCommand(SipCommandText("GET_DEVICE_LIST"), text) == 0) {
            Json::Value answer;
            int res = 0;
            if (SipParseAnswer(text, answer, res)) {
                for (const Json::Value& d : answer["DEVICE_OUT"])
                    Speaker->addItem(QString::fromStdString(d.asString()));
                for (const Json::Value& d : answer["DEVICE_IN"])
                    Microphone->addItem(QString::fromStdString(d.asString()));
            }
        }
        // Runs even when the device request failed; the boxes are then empty and the stored names
        // survive through Chosen.
        Select(Speaker, l.SIPSpeakerID);
        Select(Microphone, l.SIPMicrophoneID);
        SpeakerVolume->setValue(l.SIPSpeakerVolume);
        MicrophoneVolume->setValue(l.SIPMicrophoneVolume);
    }
    // Needs the panel but not a started transport. Any priority other than 0 puts a codec into the
    // used list, and both lists keep the order of the panel's table.
    if (panel)
        for (int i = 0; i < panel->CodecCount; ++i)
            (panel->Codecs[i].Priority != 0 ? Used : Available)->addItem(panel->Codecs[i].Name);
    // Ends here so that user changes are sent from now on; useToggled does not look at this flag.
    loading_ = false;
    // Setting the box raises its own action, as a click would: the transport starts, or the
    // exclusion with the recorder is shown.
    {
        // setChecked raises toggled only on a real change. Switching the box off silently first
        // makes sure that a stored "on" is a change below, even when an earlier Load left the box
        // on.
        const QSignalBlocker quiet(UseVoIP);
        UseVoIP->setChecked(false);
    }
    // Set by hand, because the blocked signal did not reach useToggled, and a stored "off" will
    // raise none below.
    Pages->setEnabled(false);
    // Both stored on: the recorder gives way, so only the SIP phone would start.
    auto* recorder = window()->findChild<QCheckBox*>(QStringLiteral("UseSpRecord"));
    if (l.UseVoIP && recorder && recorder->isChecked()) {
        ShowTelephonyExclusion();
        // Has to come before UseVoIP is set; otherwise useToggled would find the recorder still
        // checked, show the message again and refuse.
        recorder->setChecked(false);
    }
    UseVoIP->setChecked(l.UseVoIP);
}

// Writes into the caller's settings and saves nothing itself. Codec priorities go a longer way:
// from the two lists into the panel's table, and from there into the settings text.
void TSipSettingsPage::Accept(LocalSettings& l) {
    l.UseVoIP = UseVoIP->isChecked();
    l.SIPServer = Server->text();
    l.SIPServerPort = ServerPort->text();
    l.SIPUserDomain = Domain->text();
    l.SIPLocalPort = LocalPort->text();
    l.SIPbound_addr = BoundAddr->text();
    l.SIPpublic_addr = PublicAddr->text();
    l.SIPRegTimeOut = RegTimeOut->value();
    l.SIPChannelCount = ChannelCount->value();
    l.SIPUserName = UserName->text();
    l.SIPPassword = Password->text();
    l.SIPWhithoutReg = WithoutReg->isChecked();
    l.SIPCallerType = CallerType->currentIndex();
    l.SIPForceContact = ForceContact->text();
    l.SIPHangUSetOff = HangUpOnClose->isChecked();
    l.SIPF2Answer = F2Answer->isChecked();
    l.SIPAEC = AEC->isChecked();
    l.SIPVAD = VAD->isChecked();
    l.SIPCNG = CNG->isChecked();
    l.SIPAGC = AGC->isChecked();
    l.SIPHeaderTrunkName = HeaderName->text();
    l.SIPHeaderTrunkExpr = HeaderExpr->text();
    l.SIPHeaderTrunkViewType = ViewType->currentIndex();
    // Called while the setting still holds the old name, which is the fallback for an empty box.
    l.SIPSpeakerID = Chosen(Speaker, l.SIPSpeakerID);
    l.SIPMicrophoneID = Chosen(Microphone, l.SIPMicrophoneID);
    l.SIPSpeakerVolume = SpeakerVolume->value();
    l.SIPMicrophoneVolume = MicrophoneVolume->value();
    TFrameIPphonePanel* panel = SipPanel();
    // The priority text is made from the panel's codec table, so without a panel it is left empty.
    if (!panel) {
        l.SIPCodecPriority.clear();
        return;
    }
    // The used list from the top gets 250, 249, ...; the available ones are not used.
    auto give = [panel](const QString& name, int priority) {
        // The search goes on after a match, so every table entry with this name gets the priority.
        for (int i = 0; i < panel->CodecCount; ++i)
            if (panel->Codecs[i].Name == name)
                panel->Codecs[i].Priority = priority;
    };
    // The third codec from the top, i = 2, gets 248. The value stays above 0 for the first 250
    // rows, which matters because Load takes 0 to mean "not used".
    for (int i = 0; i < Used->count(); ++i) give(Used->item(i)->text(), 250 - i);
    for (int i = 0; i < Available->count(); ++i) give(Available->item(i)->text(), 0);
    // Sorting waits until both loops have set the priorities; the stored text and the values sent
    // are then taken from the same table.
    panel->SipSortCodecs();
    l.SIPCodecPriority = panel->SipCodecPriorityText();
    panel->SipSendCodecPriorities();
}

// Sends both devices and both volumes in one command, the volumes as decimal text. The answer is
// not looked at, and without a panel nothing happens.
void TSipSettingsPage::sendVolume(const QString& outDevice, int outVolume, const QString& inDevice,
                                  int inVolume) {
    TFrameIPphonePanel* panel = SipPanel();
    if (!panel)
        return;
    std::string answer;
    panel->SipCommand(SipCommandText("SET_VOLUME", {{"OUT_DEVICE", outDevice.toStdString()},
                                                    {"OUT_VOLUME", std::to_string(outVolume)},
                                                    {"IN_DEVICE", inDevice.toStdString()},
                                                    {"IN_VOLUME", std::to_string(inVolume)}}),
                      answer);
}

// Makes a change take effect while the dialog is still open, before Accept stores it. The stored
// names stand in for boxes that are empty.
void TSipSettingsPage::sendChosenVolume() {
    if (loading_)
        return;
    const LocalSettings& l = Local();
    sendVolume(Chosen(Speaker, l.SIPSpeakerID), SpeakerVolume->value(), Chosen(Microphone, l.SIPMicrophoneID),
               MicrophoneVolume->value());
}

// Takes its values from the settings in effect and not from the controls, and ignores loading_.
void TSipSettingsPage::SendStoredVolume() {
    const LocalSettings& l = Local();
    sendVolume(l.SIPSpeakerID, l.SIPSpeakerVolume, l.SIPMicrophoneID, l.SIPMicrophoneVolume);
}

// The caption is the only record of whether the test is running: "Тест" means a click starts it,
// "Стоп" means a click stops it. Close reads the same caption, so changing the text in one place
// breaks the others.
void TSipSettingsPage::TestClick() {
    TFrameIPphonePanel* panel = SipPanel();
    if (!panel || !panel->IsInitialised)
        return;
    const bool start = Test->text() == QStringLiteral("Тест");
    std::string answer;
    // The button turns only when the library accepted: a test that did not start shows no "Стоп".
    if (panel->SipCommand(SipCommandText(start ? "START_LOOPBACK_TEST" : "STOP_LOOPBACK_TEST"), answer) == 0)
        Test->setText(start ? QStringLiteral("Стоп") : QStringLiteral("Тест"));
}

// The caption goes back to "Тест" whatever the command returns, and also when the panel is gone,
// so the page next opens with the test shown as stopped.
void TSipSettingsPage::Close() {
    if (Test->text() != QStringLiteral("Стоп"))
        return;
    if (TFrameIPphonePanel* panel = SipPanel()) {
        std::string answer;
        panel->SipCommand(SipCommandText("STOP_LOOPBACK_TEST"), answer);
    }
    Test->setText(QStringLiteral("Тест"));
}

// With no row selected currentRow() is -1 and takeItem returns null, so the button does nothing.
// takeItem gives up ownership of the item and addItem passes it to the other list. The codec lands
// at the bottom, as the lowest priority of those used.
void TSipSettingsPage::MoveToUsed() {
    if (QListWidgetItem* item = Available->takeItem(Available->currentRow()))
        Used->addItem(item);
}

// The codec loses its place in the order; Accept will give it priority 0.
void TSipSettingsPage::MoveToAvailable() {
    if (QListWidgetItem* item = Used->takeItem(Used->currentRow()))
        Available->addItem(item);
}

// Shifts the selected codec one row, delta being -1 for up and 1 for down. With three rows, moving
// row 2 down gives 3 and moving row 0 up gives -1; both are refused, as is a list with no
// selection.
void TSipSettingsPage::MoveUsed(int delta) {
    const int row = Used->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= Used->count())
        return;
    // The target index still fits after the removal: for A, B, C with row 0 moved down, taking A
    // leaves B, C, and inserting at 1 gives B, A, C.
    QListWidgetItem* item = Used->takeItem(row);
    Used->insertItem(to, item);
    // The selection follows the codec, so repeated clicks keep moving the same one.
    Used->setCurrentRow(to);
}

}  // namespace dorvik::desktop
