// The main window: start-up and shutdown, the navigation tree, the work panel, the side
// panels and the status bar.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace dorvik::desktop {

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
    // MainActionList, in list order.
    std::vector<QAction*> MainActionList;
    QAction* findAction(const QString& name) const;
    // Runs the first action of the list whose name equals the text in any letter case.
    bool runAction(const QString& name);

    void RefreshProfile();
    void BuildNavigationTree(QTreeWidgetItem* node);
    void TVDblClick(QTreeWidgetItem* item);
    void ClearWorkPanel();
    // The program's message 3024 from the SIP library.
    void sipMessage(int code, qintptr param);

    TFrameIPphonePanel* phonePanel = nullptr;
    TFrameSpRecordPanel* recorderPanel = nullptr;
    TFrameZakazExitType* frameZakazExitType = nullptr;
    // The screen shown in the work panel, when it is not one of the above.
    QWidget* workFrame = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString dir_;
    bool closed_ = false;
    bool loginLoop();
    QAction* addMainAction(const QString& name, const QString& caption, std::function<void()> handler,
                           bool logged = true);
    void logAction(const QString& name);
};

}  // namespace dorvik::desktop
