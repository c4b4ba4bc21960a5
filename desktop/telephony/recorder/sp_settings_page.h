// The recorder's page of the local settings dialog: the general recorder values, the server
// check and the dialog's own copy of the 15 channel lines, saved and applied on OK.
#pragma once

#include <QWidget>

#include "desktop/telephony/sp_record_panel.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QGroupBox;

namespace dorvik::desktop {

struct LocalSettings;
class TMainForm;

// This computer's recorder folder, shown where the server is left empty.
QString RecorderFolderHint();

class TSpRecordSettingsPage : public QWidget {
    Q_OBJECT
  public:
    // Built into the settings dialog's page; `use` is the page's "Использовать SpRecord" box
    // and `voip` the IP telephony one (they exclude each other).
    TSpRecordSettingsPage(QWidget* page, QCheckBox* use, QCheckBox* voip);
    // The settings in effect into the controls, the channel lines into the dialog's copy.
    void Show();
    // The controls into the settings (before they are saved).
    void Take(LocalSettings& l) const;
    // After the settings were saved: the channel lines stored, the recorder panel of the
    // main window started, reconnected or stopped.
    void Apply(TMainForm* main);
    // "Изменить" on a channel line (0-based).
    void EditChannel(int index);
    // "Открыть": whether the recorder server can be reached.
    bool CheckServer();

    QCheckBox* UseSpRecord;
    QGroupBox* GroupGeneral;
    QLineEdit* SpServer;
    QPushButton* OpenServer;
    QCheckBox* SpHardChannelNames;
    QCheckBox* SpExclusivMode;
    QCheckBox* SpSetActiveChannel;
    QCheckBox* SpShowUserChannelName;
    QTreeWidget* Channels;
    QPushButton* EditButton;
    TSpRecordLine lines[15];

  private:
    void fillChannels();
    QCheckBox* voip_;
};

}  // namespace dorvik::desktop
