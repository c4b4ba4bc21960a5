// The recorder's two small dialogs: one channel's settings, and the choice of a recorder
// channel for an order source.
#pragma once

#include <QDialog>

#include "desktop/telephony/sp_record_panel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;

namespace dorvik::desktop {

// Fills a list with the recorder's channel names of a kind (1 hardware, 2 user) from a host;
// a refusal is shown by its result's name. False when nothing could be listed.
bool SpRecordLoadChannelList(QComboBox* list, const QString& host, int kind, QWidget* owner = nullptr);

class TFormSpRecordChannel : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSpRecordChannel(QWidget* parent = nullptr);
    // The channel's line, the recorder's host and the naming kind.
    void Load(const TSpRecordLine& line, const QString& host, bool hardwareNames);
    TSpRecordLine Result() const;

    QCheckBox* isEnabled;
    QGroupBox* GroupChannels;
    QComboBox* ChannelName;
    QPlainTextEdit* Masks;
    QCheckBox* ToCall;
    QCheckBox* isVisible;
    QCheckBox* isJournal;
};

class TFormSelectSpRecordChannel : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectSpRecordChannel(QWidget* parent = nullptr);
    // Lists the recorder's channels of the local settings' host and selects the name.
    void Load(const QString& name);
    QString Result() const;
    QComboBox* ChannelName;
};

// Selects a name in a list, adding it when the recorder does not list it.
void SelectOrAdd(QComboBox* list, const QString& name);

}  // namespace dorvik::desktop
