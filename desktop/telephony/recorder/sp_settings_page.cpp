/*
 * Edits the recorder's settings inside a page of the settings dialog and moves them between the
 * controls, the local settings and the main window's recorder panel. Show fills the controls and
 * the page's own `lines`, and the channel dialog changes nothing but that copy. Take hands the
 * control values to the settings; Apply then stores the lines and starts, reconnects or stops the
 * panel. Apply reads Local(), so the values from Take must be in effect before it runs. The use
 * box belongs to the caller, and this page unticks it when it finds IP telephony ticked as well.
 */
#include "desktop/telephony/recorder/sp_settings_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/telephony/recorder/sp_dialogs.h"

namespace dorvik::desktop {

namespace {
// Shown both when the recorder is ticked while IP telephony is on and when the page opens with the
// two stored as on.
const QString kExclusion = QStringLiteral("Нельзя использовать SpRecord одновременно с IP телефонией!");
QString YesNo(bool on) {
    return on ? QStringLiteral("да") : QStringLiteral("нет");
}
}  // namespace

// The signals are connected before Show and the final exclusion check, because that check relies
// on the toggled handler to disable the group.
TSpRecordSettingsPage::TSpRecordSettingsPage(QWidget* page, QCheckBox* use, QCheckBox* voip)
    : QWidget(page), UseSpRecord(use), voip_(voip) {
    setObjectName(QStringLiteral("SpRecordSettingsPage"));
    // Below the page's form (the "Использовать SpRecord" box), above its stretch.
    if (auto* box = qobject_cast<QVBoxLayout*>(page->layout()))
        box->insertWidget(1, this);
    else if (page->layout())
        page->layout()->addWidget(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    GroupGeneral = new QGroupBox(QStringLiteral("Общие настройки SpRecord"), this);
    auto* f = new QFormLayout(GroupGeneral);
    auto* server = new QWidget(GroupGeneral);
    auto* h = new QHBoxLayout(server);
    h->setContentsMargins(0, 0, 0, 0);
    SpServer = new QLineEdit(server);
    SpServer->setObjectName(QStringLiteral("SpServer"));
    SpServer->setPlaceholderText(RecorderFolderHint());
    OpenServer = new QPushButton(QStringLiteral("Открыть"), server);
    OpenServer->setObjectName(QStringLiteral("OpenServer"));
    h->addWidget(SpServer);
    h->addWidget(OpenServer);
    f->addRow(QStringLiteral("Адрес сервера:"), server);
    SpHardChannelNames = new QCheckBox(QStringLiteral("аппаратно зависимые имена каналов"), GroupGeneral);
    SpExclusivMode = new QCheckBox(QStringLiteral("монопольный доступ к каналу записи канала"), GroupGeneral);
    SpSetActiveChannel = new QCheckBox(
        QStringLiteral("автоматически выбирать активным каналом на панели при поступлении на него звонка"),
        GroupGeneral);
    SpShowUserChannelName = new QCheckBox(
        QStringLiteral("показывать наименование канала записи на панели звонков"), GroupGeneral);
    for (QCheckBox* c : {SpHardChannelNames, SpExclusivMode, SpSetActiveChannel, SpShowUserChannelName})
        f->addRow(c);
    SpHardChannelNames->setObjectName(QStringLiteral("SpHardChannelNames"));
    SpExclusivMode->setObjectName(QStringLiteral("SpExclusivMode"));
    SpSetActiveChannel->setObjectName(QStringLiteral("SpSetActiveChannel"));
    SpShowUserChannelName->setObjectName(QStringLiteral("SpShowUserChannelName"));
    auto* group = new QGroupBox(QStringLiteral("Подключенные каналы"), GroupGeneral);
    auto* gv = new QVBoxLayout(group);
    Channels = new QTreeWidget(group);
    Channels->setObjectName(QStringLiteral("Channels"));
    // The channels are a flat list without children, so the column for expand arrows is left out.
    Channels->setRootIsDecorated(false);
    Channels->setHeaderLabels({QStringLiteral("Название канала"), QStringLiteral("Маска номера"),
                               QStringLiteral("Принимать входящие"), QStringLiteral("Для перезвона"),
                               QStringLiteral("Ж")});
    // Each column as wide as its title or its widest value, whichever is wider.
    Channels->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    EditButton = new QPushButton(QStringLiteral("Изменить"), group);
    EditButton->setObjectName(QStringLiteral("EditChannel"));
    gv->addWidget(Channels);
    gv->addWidget(EditButton);
    f->addRow(group);
    v->addWidget(GroupGeneral);

    connect(OpenServer, &QPushButton::clicked, this, [this] { CheckServer(); });
    // With no channel selected currentItem() is null, indexOfTopLevelItem gives -1, and
    // EditChannel returns at its range check.
    connect(EditButton, &QPushButton::clicked, this,
            [this] { EditChannel(Channels->indexOfTopLevelItem(Channels->currentItem())); });
    connect(Channels, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { EditChannel(Channels->indexOfTopLevelItem(item)); });
    // Unticking inside the handler raises toggled again with false, and that nested call disables
    // the group. The return keeps the outer call, whose `on` is still true, from enabling it
    // again.
    connect(UseSpRecord, &QCheckBox::toggled, this, [this](bool on) {
        if (on && voip_ && voip_->isChecked()) {
            UiService().message(this, QStringLiteral("Ошибка"), kExclusion, Ui::Warning, Ui::Ok);
            UseSpRecord->setChecked(false);
            return;
        }
        GroupGeneral->setEnabled(on);
    });
    // Ticking the SIP phone while the recorder is on is refused by the SIP phone's own page.
    Show();
    // Both stored on: the recorder gives way, as ticking it would.
    if (UseSpRecord->isChecked() && voip_ && voip_->isChecked()) {
        // The handler above is already connected, so the unticking below also disables the group
        // that Show has just enabled.
        UiService().message(this, QStringLiteral("Ошибка"), kExclusion, Ui::Warning, Ui::Ok);
        UseSpRecord->setChecked(false);
    }
}

QString RecorderFolderHint() {
    return sprecord::RecorderFolder(QString());
}

// Reloads `lines` from the stored settings, so channel edits that were not applied are replaced.
// The use box is only read here, to enable or disable the group. The list is filled last because
// its rows are built from `lines`.
void TSpRecordSettingsPage::Show() {
    const LocalSettings& l = Local();
    SpServer->setText(l.SpServer);
    SpHardChannelNames->setChecked(l.SpHardChannelNames);
    SpExclusivMode->setChecked(l.SpExclusivMode);
    SpSetActiveChannel->setChecked(l.SpSetActiveChannel);
    SpShowUserChannelName->setChecked(l.SpShowUserChannelName);
    LoadSpRecordSettings(lines);
    GroupGeneral->setEnabled(UseSpRecord->isChecked());
    fillChannels();
}

void TSpRecordSettingsPage::fillChannels() {
    // clear() deletes the items, so the selection is kept as a row number. On the first fill there
    // is no current item: the index is -1 and max turns it into row 0.
    const int current = std::max(0, Channels->indexOfTopLevelItem(Channels->currentItem()));
    Channels->clear();
    // The connection icons need the settings dialog's parent to be the main form. With another
    // parent, or with no recorder panel, each row gets the icon for not connected.
    TMainForm* main = qobject_cast<TMainForm*>(window()->parentWidget());
    for (int i = 0; i < 15; ++i) {
        const TSpRecordLine& l = lines[i];
        auto* item = new QTreeWidgetItem(
            Channels, {l.name, l.mask, YesNo(l.isVisible), YesNo(l.ToCall), YesNo(l.isJournal)});
        // The panel numbers channels from 1 and `lines` from 0, so row 0 asks for channel 1.
        const bool connected = main && main->recorderPanel && main->recorderPanel->IsChannelConnected(i + 1);
        item->setIcon(0, SmallImage(connected ? 25 : 13));
    }
    Channels->setCurrentItem(Channels->topLevelItem(current));
}

// The channel lines are not part of LocalSettings and stay in `lines` until Apply saves them.
void TSpRecordSettingsPage::Take(LocalSettings& l) const {
    l.UseSpRecord = UseSpRecord->isChecked();
    l.SpServer = SpServer->text().trimmed();
    l.SpHardChannelNames = SpHardChannelNames->isChecked();
    l.SpExclusivMode = SpExclusivMode->isChecked();
    l.SpSetActiveChannel = SpSetActiveChannel->isChecked();
    l.SpShowUserChannelName = SpShowUserChannelName->isChecked();
}

// Checks the address as typed, before it is saved, and reports a failure itself, so the button's
// handler can drop the result.
bool TSpRecordSettingsPage::CheckServer() {
    if (SpRecordCheckServer(SpServer->text().trimmed()))
        return true;
    UiService().message(this, QStringLiteral("Ошибка"),
                        QStringLiteral("Невозможно подключиться к серверу SpRecord."), Ui::Error, Ui::Ok);
    return false;
}

void TSpRecordSettingsPage::EditChannel(int index) {
    if (index < 0 || index >= 15)
        return;
    // The dialog gets the server and the naming kind from the controls, so its channel list
    // follows values that are not saved yet. A cancelled dialog leaves the line as it was.
    TFormSpRecordChannel dialog(this);
    dialog.Load(lines[index], SpServer->text().trimmed(), SpHardChannelNames->isChecked());
    if (UiService().exec(dialog) != QDialog::Accepted)
        return;
    lines[index] = dialog.Result();
    fillChannels();
}

// The lines are saved before anything else, since a running panel reads them back through
// LoadSpRecordSettings. With a null `main` they are saved and nothing is restarted.
void TSpRecordSettingsPage::Apply(TMainForm* main) {
    SaveSpRecordSettings(lines);
    if (!main)
        return;
    if (Local().UseSpRecord) {
        main->PanelVoIP->show();
        main->Bands[3]->show();
        if (main->recorderPanel) {
            // The channels are disconnected while the panel still holds the old lines; the new
            // ones are loaded and connected after that.
            main->recorderPanel->DisconnectAllChannels();
            LoadSpRecordSettings(main->recorderPanel->lines);
            main->recorderPanel->ConnectAllChannels();
        } else {
            main->recorderPanel = new TFrameSpRecordPanel(main->PanelVoIP);
            main->PanelVoIP->layout()->addWidget(main->recorderPanel);
            main->recorderPanel->show();
            main->recorderPanel->StartRecorder(main);
        }
    } else if (main->recorderPanel) {
        main->recorderPanel->StopRecorder();
        // The pointer is cleared at once because fillChannels and this method take a non-null
        // recorderPanel for a living panel.
        delete main->recorderPanel;
        main->recorderPanel = nullptr;
        // The band also holds the SIP phone, so it is hidden only when IP telephony is off too.
        if (!Local().UseVoIP)
            main->Bands[3]->hide();
    }
}

}  // namespace dorvik::desktop
