/*
 * Provides the dialogs for setting up a recorder channel and for picking one, both fed with
 * channel names from the recorder server. The names are fetched first, and the saved name is then
 * selected or added, so it survives even when the server is unreachable or no longer lists it. The
 * caller runs Load before showing a dialog and Result after it is accepted. Result only reads the
 * widgets; storing the outcome is left to the caller.
 */
#include "desktop/telephony/recorder/sp_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/settings/local_settings.h"

namespace dorvik::desktop {

using namespace sprecord;

// The combo box is touched only after both server calls succeed. On failure a message is shown,
// false is returned, and the earlier items and selection stay.
bool SpRecordLoadChannelList(QComboBox* list, const QString& host, int kind, QWidget* owner) {
    std::unique_ptr<IRecorderServer> server = RecorderFactory().CreateServer(host);
    if (!server) {
        UiService().message(owner, QString(), QStringLiteral("CreateRemoteComObject"), Ui::Error, Ui::Ok);
        return false;
    }
    std::uint32_t r = server->Connect();
    QString names;
    // The list is requested only once connected. Both calls share one result code, so a failure of
    // either ends in the same error message.
    if (r == 0)
        r = server->ChannelList(kind, names);
    if (r != 0) {
        UiService().message(owner, QString(), ResultName(r), Ui::Error, Ui::Ok);
        return false;
    }
    list->clear();
    // The names arrive as one text divided by "|". Empty parts are dropped: "A||B|" gives the two
    // items A and B.
    for (const QString& n : names.split(QLatin1Char('|'), Qt::SkipEmptyParts)) list->addItem(n);
    if (list->count() > 0)
        list->setCurrentIndex(0);
    return true;
}

void SelectOrAdd(QComboBox* list, const QString& name) {
    if (name.isEmpty())
        return;
    int i = list->findText(name);
    if (i < 0) {
        list->addItem(name);
        i = list->count() - 1;
    }
    list->setCurrentIndex(i);
}

TFormSpRecordChannel::TFormSpRecordChannel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSpRecordChannel"));
    setWindowTitle(QStringLiteral("Настройки канала записи"));
    auto* v = new QVBoxLayout(this);
    isEnabled = new QCheckBox(QStringLiteral("канал включен"), this);
    isEnabled->setObjectName(QStringLiteral("isEnabled"));
    v->addWidget(isEnabled);
    GroupChannels = new QGroupBox(QStringLiteral("Подключенные каналы"), this);
    auto* f = new QFormLayout(GroupChannels);
    ChannelName = new QComboBox(GroupChannels);
    ChannelName->setObjectName(QStringLiteral("ChannelName"));
    // Editable so that a channel name can be typed in when the recorder gives no list.
    ChannelName->setEditable(true);
    f->addRow(QStringLiteral("Канал записи:"), ChannelName);
    Masks = new QPlainTextEdit(GroupChannels);
    Masks->setObjectName(QStringLiteral("Masks"));
    f->addRow(QStringLiteral("Маски номеров:"), Masks);
    f->addRow(new QLabel(
        QStringLiteral("Пустая маска разрешает любой звонок. Одна маска в строке, X - любая цифра, "
                       "например 64XXXXX - семизначные номера, начинающиеся с 64."),
        GroupChannels));
    ToCall = new QCheckBox(QStringLiteral("использовать этот канал для перезвона"), GroupChannels);
    ToCall->setObjectName(QStringLiteral("ToCall"));
    isVisible = new QCheckBox(QStringLiteral("показывать входящие звонки с этого канала"), GroupChannels);
    isVisible->setObjectName(QStringLiteral("isVisible"));
    isJournal =
        new QCheckBox(QStringLiteral("записывать звонки с этого канала в журнал DORVIK"), GroupChannels);
    isJournal->setObjectName(QStringLiteral("isJournal"));
    for (QCheckBox* c : {ToCall, isVisible, isJournal}) f->addRow(c);
    v->addWidget(GroupChannels);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    connect(isEnabled, &QCheckBox::toggled, GroupChannels, &QWidget::setEnabled);
    // A new check box is unticked and emits toggled only when it changes, so the group's matching
    // disabled state has to be set by hand.
    GroupChannels->setEnabled(false);
}

void TFormSpRecordChannel::Load(const TSpRecordLine& line, const QString& host, bool hardwareNames) {
    isEnabled->setChecked(line.isEnabled);
    GroupChannels->setEnabled(line.isEnabled);
    // The recorder's channels are offered when it can be reached; the name is kept anyway.
    if (RecorderFactory().CreateServer(host))
        SpRecordLoadChannelList(ChannelName, host, hardwareNames ? 1 : 2, this);
    // Must follow the loading, which clears the list and selects its first item. With A and B on
    // the server and C saved, C is added as the third item and selected. With no saved name the
    // first channel stays selected.
    SelectOrAdd(ChannelName, line.name);
    Masks->setPlainText(line.mask);
    ToCall->setChecked(line.ToCall);
    isVisible->setChecked(line.isVisible);
    isJournal->setChecked(line.isJournal);
}

// A disabled group still gives its values, so switching a channel off keeps its name, masks and
// flags. The name loses outer spaces, while the masks are returned exactly as typed, one per line.
TSpRecordLine TFormSpRecordChannel::Result() const {
    TSpRecordLine l;
    l.isEnabled = isEnabled->isChecked();
    l.name = ChannelName->currentText().trimmed();
    l.mask = Masks->toPlainText();
    l.ToCall = ToCall->isChecked();
    l.isVisible = isVisible->isChecked();
    l.isJournal = isJournal->isChecked();
    return l;
}

TFormSelectSpRecordChannel::TFormSelectSpRecordChannel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSelectSpRecordChannel"));
    setWindowTitle(QStringLiteral("Выберите канал SpRecord"));
    auto* f = new QFormLayout(this);
    ChannelName = new QComboBox(this);
    ChannelName->setObjectName(QStringLiteral("ChannelName"));
    f->addRow(QStringLiteral("Канал записи:"), ChannelName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(buttons);
}

// Takes the server and the kind of names from the local settings: 1 for hardware names, 2
// otherwise. If loading fails, the user sees the error and can still keep the name passed in.
void TFormSelectSpRecordChannel::Load(const QString& name) {
    SpRecordLoadChannelList(ChannelName, Local().SpServer, Local().SpHardChannelNames ? 1 : 2, this);
    SelectOrAdd(ChannelName, name);
}

// This combo box is not editable, so the result is one of its items, or an empty text when it has
// none.
QString TFormSelectSpRecordChannel::Result() const {
    return ChannelName->currentText();
}

}  // namespace dorvik::desktop
