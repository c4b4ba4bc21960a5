// The drivers' application re-signed with the office's own settings: the settings dialog,
// the server.cfg it writes and the scripts that build the packages.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "desktop/core/dialogs/small_dialogs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace dorvik::desktop {

struct CustomAppSettings {
    QString folder;  // of the scripts; empty: the program's own folder
    QString accountName;
    QString updateUrl;
    QString mainServer;
    int mainPort = 4999;
    QString reserveServer;
    int reservePort = 4999;
    bool uniqueAccount = false;
};

// The one line of server.cfg (without its line end); login empty for the common package.
std::string ServerCfgText(const CustomAppSettings& s, const QString& login);

struct CustomAppDriver {
    long long key = 0;
    QString login;
};
struct CustomAppResult {
    int built = 0;         // packages whose script ended with 0
    QStringList failures;  // one line per script that could not run or failed
};
// Mode 0: one package for everybody; mode 1: one per driver with a login (the others are
// skipped and not counted). server.cfg lives in a private folder removed afterwards.
CustomAppResult BuildCustomApps(const CustomAppSettings& s, int mode,
                                const std::vector<CustomAppDriver>& drivers);

class TFormCustomDriverApp : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormCustomDriverApp(QWidget* parent = nullptr);
    QLineEdit *PathCustomFiles, *ACCNAME, *SERVERS_UPDATE_URL, *ServerAddresMain, *ServerAddresReserv;
    QComboBox* CustomType;
    QSpinBox *PortMain, *PortReserv;
    QCheckBox* JisUniAcc1;
    CustomAppSettings settings() const;

  protected:
    bool canAccept() override;
};

}  // namespace dorvik::desktop
