#include "desktop/telephony/sp_record_panel.h"

#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include "desktop/core/data/dm.h"
#include "desktop/core/settings/local_settings.h"

namespace dorvik::desktop {

TFrameSpRecordPanel::TFrameSpRecordPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameSpRecordPanel"));
    caption_ = new QLabel(QStringLiteral("SpRecord: off line"), this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(caption_);
    v->addStretch();
}

void TFrameSpRecordPanel::StartRecorder(QWidget*) {
    LoadSpRecordSettings(lines);
    started_ = true;
    caption_->setText(lines[0].name);
}

void TFrameSpRecordPanel::ChannelCall(int channel, const QString& number) {
    if (!started_ || channel < 0 || channel >= 15) return;
    TCallLine& c = channels[channel];
    c = TCallLine{};
    c.Phone = CallerRecord(number);
    c.ChannelName = lines[channel].name;
    c.LastEvent = 6;
    if (lines[channel].isJournal) c.JournalKey = WriteCallJournal(QStringLiteral("TFrameSpRecordPanel.UpdatePhoneJournal"), c);
    ActiveChannel = channel;
    caption_->setText(c.ChannelName + QStringLiteral(": ") + number);
}

void TFrameSpRecordPanel::ChannelIdle(int channel) {
    if (channel >= 0 && channel < 15) channels[channel] = TCallLine{};
}

void TFrameSpRecordPanel::StopRecorder() {
    started_ = false;
    caption_->setText(QStringLiteral("SpRecord: off line"));
}

bool LoadSpRecordSettings(TSpRecordLine (&lines)[15]) {
    if (!RegistryKeyExists()) return false;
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
        s.setValue(QStringLiteral("SpChannel_Name") + k, l.name);
        s.setValue(QStringLiteral("SpChannel_Mask") + k, l.mask);
        s.setValue(QStringLiteral("SpChannel_ToCall") + k, l.ToCall ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isVisible") + k, l.isVisible ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isEnabled") + k, l.isEnabled ? 1 : 0);
        s.setValue(QStringLiteral("SpChannel_isJournal") + k, l.isJournal ? 1 : 0);
    }
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace dorvik::desktop
