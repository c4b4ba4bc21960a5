// The main window: start-up and shutdown, the navigation tree, the work panel, the side
// panels and the status bar.
#pragma once

#include <QColor>
#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QTimer;
class QUrl;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace dorvik::desktop {

// Qt's own texts (standard buttons, context menus) in Russian, from the translations that
// come with Qt; false when they are not installed (the texts then stay English).
bool LoadQtTranslations();

class TFrameIPphonePanel;
class TFrameSpRecordPanel;
class TFrameTaxiRating;
class TFrameZakazExitType;
class TStartWindows;

// The row of SMS device squares: one 16-pixel square per enabled device, 18 pixels apart.
class TSMSIndicator : public QWidget {
    Q_OBJECT
  public:
    explicit TSMSIndicator(QWidget* parent = nullptr);
    // The devices' states in their order; the width follows their number.
    void setStates(const std::vector<int>& states);
    // The colour of each square, as drawn.
    std::vector<QColor> colors() const { return colors_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<QColor> colors_;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
  public:
    // programDir: the executable's own folder, of its help and languages, and of dorvik.ini and
    // dorvik.udl unless DORVIK_STATE_DIR names another (stateFile).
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
    // Wires a declared navigation action: enables it and connects the handler after the log
    // line the action table gives it. Caption, shortcut and log line come only from the table;
    // a name the table does not declare stops the program at start-up. Wire each action once:
    // another part that must also react connects to the action's triggered signal.
    QAction* wire(const char* name, std::function<void()> handler);
    // Shows the left bar's telephony band with the room the phone needs.
    void showTelephonyBand();
    void SaveLeftPanelLayout();
    void RestoreLeftPanelLayout();

    // ---- the current call, the driver by call sign, the live parts of the window ----
    // F2: the order of the call in progress (SIP line, recorder channel), else the SMS queue's own action.
    void SMSOpen();
    // F3: a driver by his call sign.
    void DriverOpen();
    void TimerSMSIndicatorTimer();
    void CachePhoneUpdate();
    // After the local settings screen: the telephony panel follows UseVoIP unless the
    // recorder is in use; the SMS squares run in every case.
    void AfterProperties();
    // Report design mode: report actions open the designer instead of the report.
    bool reportDesignMode() const;
    TSMSIndicator* SMSIndicator;
    QTimer* TimerSMSIndicator;
    QTimer* TimerLocalCache;
    TFrameTaxiRating* frameTaxiRating = nullptr;
    // The window of a phone's unfinished orders of the last 30 days in pick mode (the
    // data module's ShowOrdersOfPhone): the chosen order's key, 0 for none. Without it the
    // current call always opens a new order card.
    std::function<std::int32_t(const QString& phone)> ordersOfPhone;
    // Opens a help file or a web page in the desktop's browser.
    std::function<bool(const QUrl&)> openUrl;
    QString helpFile() const;
    // The folder of dorvik.ini and dorvik.udl.
    QString programDir() const { return dir_; }
    // A file the program keeps as it runs (dorvik.ini, dorvik.udl): in the folder
    // DORVIK_STATE_DIR names, else beside the program.
    QString stateFile(const QString& name) const;

  signals:
    // The order consoles stop their refresh while F2 holds a new order card open.
    void pauseRefresh(bool paused);
    // A driver's shift or state changed through F3: the queue panel shows it at once.
    void driverChanged();

  public:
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
    std::unique_ptr<TStartWindows> startWindows_;
    // Each band's size along the bar while shown, by identity number.
    int bandSize_[4] = {};
    int bandId(const QWidget* band) const;
    void applyBandSizes();
    bool loginLoop();
    // One side-panel action: flips the panel and the band or splitter that holds it.
    void addSidePanelAction(const char* name, QWidget* shown);
    void buildActionList();
    void updateMapActions();
};

}  // namespace dorvik::desktop
