// "Основные настройки": the system-wide settings row and the two lists of the drivers'
// application, edited by an administrator.
#pragma once

#include <QString>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "desktop/core/dialogs/field_card.h"

class QComboBox;
class QFormLayout;
class QGridLayout;
class QVBoxLayout;
class QGroupBox;
class QListWidget;
class QTabWidget;

namespace dorvik::desktop {

struct ServerPropField;
struct ServerPropGroup;

class TFormServerProp : public FieldCard {
    Q_OBJECT
  public:
    // iniPath: dorvik.ini beside the program, which keeps the login type too.
    explicit TFormServerProp(const QString& iniPath, QWidget* parent = nullptr);

    // Fills every control from the row and the lists (the dialog's showing).
    void FormShow();
    // Writes what changed; false keeps the dialog open.
    bool OKClick();

    QComboBox* LngMain;
    QListWidget* Versions;     // protocol versions of the drivers' application
    QListWidget* ClientTypes;  // connection kinds of drivers
    // The tab of a page or of a sub-page ("Таксометр: Общие"); null when there is none.
    QWidget* tab(const QString& caption) const;
    // Brings a page or a sub-page to the front.
    void showTab(const QString& caption);
    // The columns a save wrote (tests and the log).
    std::vector<std::string> written;

  private:
    QString iniPath_;
    std::map<std::string, db::Value> shown_;  // each control's value after filling
    db::Recordset row_;
    std::vector<long long> versionKeys_, typeKeys_;
    std::vector<bool> versionTicks_;
    QString lngShown_;
    std::map<QString, QTabWidget*> subPages_;  // the page control of each page that has sub-pages
    // The blocks of the groups, made as their first column comes.
    struct Block {
        QWidget* widget = nullptr;
        QFormLayout* form = nullptr;
        QGridLayout* grid = nullptr;
        int count = 0;
        QWidget* lastRadio = nullptr;
    };
    std::map<const ServerPropGroup*, Block> blocks_;
    std::map<QString, std::array<QVBoxLayout*, 2>> columns_;
    QVBoxLayout* column(const QString& page, int which);
    void place(const ServerPropField& f, QWidget* control);
    QWidget* queueGroup() const;
    void nestSubPages();
    void loadLists();
    void applyRights();
};

}  // namespace dorvik::desktop
