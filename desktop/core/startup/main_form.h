// The main window: start-up and shutdown, the navigation tree, the work panel, the side
// panels and the status bar.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace dorvik::desktop {

// Qt's own texts (standard buttons, context menus) in Russian, from the translations that
// come with Qt; false when they are not installed (the texts then stay English).
bool LoadQtTranslations();

// The navigation tree's picture for a MenuImageID; none for -1 or an unknown id.
QIcon MenuImage(int id);

class TFrameIPphonePanel;
class TFrameSpRecordPanel;
class TFrameZakazExitType;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // programDir: the folder of dorvik.ini and dorvik.udl (the executable's own folder).
    explicit TMainForm(QString programDir, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The whole start-up; false when the program is to end.
    bool FormCreate(const QStringList& args);
    // Shutdown; run when the window closes.
    void FormClose();

    bool developerMode = false;
    QString productVersion;
    QString clientVersion;
    QString iniLoginName, iniPassword;
    int localAuthType = 0;
    bool secondPass = false;

    // ---- shell ----
    QTreeWidget* TV;
    QWidget* Panel2;
    QWidget* PanelLeft;
    QWidget* PanelVoIP;
    QWidget* PanelSMS;
    QWidget* PanelZemba;
    QWidget* PanelRight;
    QWidget* PanelAds;
    QLabel* LabelAds;
    QLabel* StatusPanels[3];
    // The left bar: its bands by identity number (0 menu, 1 exchange queue, 2 SMS queue,
    // 3 telephony), whatever their current order.
    QSplitter* LeftBar;
    QWidget* Bands[4];
    // "Программный комплекс ДОРВИК.", shown only while the work panel is empty.
    QLabel* Panel2Caption;
    // MainActionList, in list order.
    std::vector<QAction*> MainActionList;
    QAction* findAction(const QString& name) const;
    // Runs the first action of the list whose name equals the text in any letter case.
    bool runAction(const QString& name);

    void RefreshProfile();
    void BuildNavigationTree(QTreeWidgetItem* node);
    void TVDblClick(QTreeWidgetItem* item);
    void ClearWorkPanel();
    // Docks a screen into the work panel (after ClearWorkPanel).
    void PutIntoWorkPanel(QWidget* screen);
    // Puts a screen in the work panel in place of the current one: docks it, runs init, shows
    // it and gives a list screen's grid the focus.
    void ShowInWorkPanel(QWidget* screen, const std::function<void()>& init = {});
    // Wires a navigation action by name: the one already in the list (enabled now, its own
    // caption kept) or a new one with this caption. logName is the log line's prefix
    // ("TMainForm.Name:"), empty for an action that writes none.
    QAction* WireAction(const QString& name, const QString& caption, const QString& logName,
                        std::function<void()> handler);
    void SaveLeftPanelLayout();
    void RestoreLeftPanelLayout();
    void SetUserName(const QString& fio);
    // The program's message 3024 from the SIP library.
    void sipMessage(int code, qintptr param);

    TFrameIPphonePanel* phonePanel = nullptr;
    TFrameSpRecordPanel* recorderPanel = nullptr;
    TFrameZakazExitType* frameZakazExitType = nullptr;
    // The screen shown in the work panel, when it is not one of the above.
    QWidget* workFrame = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QString dir_;
    bool closed_ = false;
    // Each band's size along the bar while shown, by identity number.
    int bandSize_[4] = {};
    int bandId(const QWidget* band) const;
    void showTelephonyBand();
    void applyBandSizes();
    bool loginLoop();
    QAction* addMainAction(const QString& name, const QString& caption, std::function<void()> handler,
                           bool logged = true);
    void logAction(const QString& name);
    // One side-panel action: flips the panel and the band or splitter that holds it.
    void addSidePanelAction(const QString& name, const QString& caption, const QString& logName, QWidget* shown);
};

}  // namespace dorvik::desktop
