/*
 * Builds the main window and runs the program from login to shutdown. The constructor lays out the
 * left bar, work panel and status bar, turns the action table into disabled actions, and lets
 * wire() and the registered modules enable them. FormCreate() must follow before the window is
 * shown: it reads the settings, logs in through loginLoop(), loads the references and starts the
 * parts by running actions by name. The navigation tree reaches screens through the same actions,
 * and one screen at a time fills the work panel. FormClose() stops the parts and stores what the
 * next start reads back.
 */
#include "desktop/core/startup/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "database/database.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/language.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/refusal.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/action_list.h"
#include "desktop/core/startup/registry.h"
#include "desktop/core/startup/start_windows.h"
#include "desktop/core/startup/telephony_hooks.h"
#include "platform/sys/ini_file.h"

namespace dorvik::desktop {

namespace {
// Tree nodes carry their PStructure key under this role; the double click and the recursive build
// read it back.
constexpr int kUniKeyRole = Qt::UserRole + 1;
// The maker's web site, opened by "Наш web-сайт".
constexpr const char* kMakerSite = "https://kelvor.ru";
// Sizes of the left bar's bands along the bar, by identity number; the bar keeps their
// proportions as the window grows or shrinks.
constexpr int kBandSizes[4] = {575, 30, 30, 49};
// The telephony band when a phone or the call recorder is in use.
constexpr int kTelephonySize = 260;

// A node without a picture keeps the picture's room, so the captions of one level line up.
class TreeNodeDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, which fills the option from the index and would leave the flag
        // off for a node without an icon. The size matches the tree's 16 by 16 icon size.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }
};

// A band of the left bar: a caption over its panel. The panel may shrink to nothing, so a
// band needs no more than its caption and the four of them fit the lowest office screen;
// the bar lays the bands side by side, so a panel never paints over the next caption.
QWidget* Band(int id, const QString& title, QWidget* body, QWidget* parent) {
    auto* w = new QFrame(parent);
    w->setObjectName(QStringLiteral("Band%1").arg(id));
    w->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(1);
    auto* t = new QLabel(title, w);
    t->setObjectName(QStringLiteral("BandCaption%1").arg(id));
    t->setStyleSheet(QStringLiteral("font-weight: bold; background: #dfe8f6; padding: 2px;"));
    // An ignored height lets the splitter squeeze the panel below its size hint; only the caption
    // and a minimum height set on the panel hold the band open.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    v->addWidget(t);
    v->addWidget(body, 1);
    return w;
}
}  // namespace

// Loads Qt's own Russian texts once per process. The translator is a child of the application
// object, so the application must exist first; a failed load deletes it and leaves the static
// pointer null, so a later call tries again.
bool LoadQtTranslations() {
    static QTranslator* qt = nullptr;
    if (qt)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qt = t;
    return true;
}

TMainForm::TMainForm(QString programDir, QWidget* parent)
    : QMainWindow(parent), dir_(std::move(programDir)), startWindows_(std::make_unique<TStartWindows>()) {
    setObjectName(QStringLiteral("MainForm"));
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // bandSize_ is the working copy: the telephony band, a saved layout and the user's dragging
    // change it, while kBandSizes keeps the defaults.
    std::copy(std::begin(kBandSizes), std::end(kBandSizes), bandSize_);
    auto* PanelMain = new QWidget(this);
    auto* outer = new QVBoxLayout(PanelMain);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, PanelMain);
    split->setChildrenCollapsible(false);

    LeftBar = new QSplitter(Qt::Vertical, split);
    LeftBar->setObjectName(QStringLiteral("PanelLeft"));
    LeftBar->setChildrenCollapsible(false);
    // A vertical bar's band "height" runs across the bar: the bar is never narrower.
    LeftBar->setMinimumWidth(190);
    PanelLeft = LeftBar;
    // The tree and the three panels start as children of the bar; Band() moves each into its own
    // frame, so the bar ends up holding only the four bands, as applyBandSizes() requires.
    TV = new QTreeWidget(LeftBar);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV->setIconSize(QSize(16, 16));
    TV->setItemDelegate(new TreeNodeDelegate(TV));
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) { TVDblClick(i); });
    PanelZemba = new QWidget(LeftBar);
    new QVBoxLayout(PanelZemba);
    PanelSMS = new QWidget(LeftBar);
    new QVBoxLayout(PanelSMS);
    PanelVoIP = new QWidget(LeftBar);
    new QVBoxLayout(PanelVoIP);
    Bands[0] = Band(0, QStringLiteral("Меню"), TV, LeftBar);
    Bands[1] = Band(1, QStringLiteral("Заказы с биржи"), PanelZemba, LeftBar);
    Bands[2] = Band(2, QStringLiteral("SMS+WEB+MSG (F2)"), PanelSMS, LeftBar);
    Bands[3] = Band(3, QStringLiteral("Телефония (F2-в заказ)"), PanelVoIP, LeftBar);
    for (QWidget* b : Bands) LeftBar->addWidget(b);
    applyBandSizes();
    // The side panels show when their actions run at start-up; telephony when it is in use.
    Bands[1]->hide();
    Bands[2]->hide();
    Bands[3]->hide();

    Panel2 = new QWidget(split);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    Panel2Caption = new QLabel(QStringLiteral("Программный комплекс ДОРВИК."), Panel2);
    Panel2Caption->setObjectName(QStringLiteral("Panel2Caption"));
    Panel2Caption->setAlignment(Qt::AlignCenter);
    p2->addWidget(Panel2Caption);

    PanelRight = new QWidget(split);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto* pr = new QVBoxLayout(PanelRight);
    pr->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Где машины (F3)"), PanelRight);
    title->setStyleSheet(
        QStringLiteral("font-weight: bold; color: navy; background: #cadbff; padding: 2px;"));
    pr->addWidget(title);
    PanelRight->hide();
    split->addWidget(LeftBar);
    split->addWidget(Panel2);
    split->addWidget(PanelRight);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({240, 800, 155});
    outer->addWidget(split, 1);

    PanelAds = new QWidget(PanelMain);
    PanelAds->setObjectName(QStringLiteral("PanelAds"));
    PanelAds->setFixedHeight(25);
    auto* ads = new QHBoxLayout(PanelAds);
    ads->setContentsMargins(4, 0, 4, 0);
    LabelAds = new QLabel(PanelAds);
    LabelAds->setStyleSheet(QStringLiteral("font-weight: bold; color: blue; font-size: 19px;"));
    auto* close = new QToolButton(PanelAds);
    close->setText(QStringLiteral("×"));
    connect(close, &QToolButton::clicked, PanelAds, &QWidget::hide);
    ads->addWidget(LabelAds, 1);
    ads->addWidget(close);
    outer->addWidget(PanelAds);
    // Shown only while there is an announcement.
    PanelAds->hide();
    setCentralWidget(PanelMain);

    // Panel 0 takes what the other two leave; the user's name is never cut.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(StatusPanels[i], i == 0 ? 1 : 0);
    }
    StatusPanels[0]->setMinimumWidth(0);
    StatusPanels[1]->setMinimumWidth(210);
    StatusPanels[2]->setFixedWidth(100);

    // MainActionList: every navigation action, listed and disabled until something wires it.
    buildActionList();
    wire("RefreshProfile", [this] { RefreshProfile(); });
    // Flipping is all the action does; report actions read the mode.
    wire("ReportDesign", [] {});
    addSidePanelAction("SMSQueue", Bands[2]);
    // The orders' module fills the right panel with the queue when it is switched on.
    addSidePanelAction("TaxiRating", PanelRight);
    addSidePanelAction("ZembaQueue", Bands[1]);
    wire("MapActivate", [this] {
        // MapInit() and MapClose() both report failure with 0. A map type of 0 or below skips the
        // start; a failed start is followed by a close, with its own message if that fails too.
        if (Local().MapType > 0 && MapInit(Local().MapType, static_cast<std::intptr_t>(winId())) == 0) {
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Не удалось проинициализировать карту."), Ui::Error, Ui::Ok);
            if (MapClose() == 0)
                UiService().message(this, QStringLiteral("Ошибка"),
                                    QStringLiteral("Не удалось деактивировать карту!"), Ui::Error, Ui::Ok);
        }
        updateMapActions();
    });
    wire("MapDeactivate", [this] {
        if (MapActive() && MapClose() == 0)
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Не удалось деактивировать карту!"), Ui::Error, Ui::Ok);
        updateMapActions();
    });
    wire("CachePhoneActivate", [this] {
        if (!Local().isLocalCachePhones) {
            PhonesCacheUnInit();
            TimerLocalCache->stop();
            return;
        }
        // Results 1 to 3 each have a message; any other result counts as success and starts the
        // timer. The timer is created further down in the constructor, which suffices because this
        // body runs only when the action is triggered.
        const int r =
            PhonesCacheInit(LocalCacheFile(Local().DirectoryLocalCache, QStringLiteral("cache_phones.txt")));
        const char* msg = r == 1 ? "Не допускается размещение файла кэша на сетевом диске"
                          : r == 2 ? "Нет доступа на запись к файлу кэша"
                          : r == 3 ? "Ошибка инициализации кэша"
                                   : nullptr;
        if (msg)
            UiService().message(this, QStringLiteral("Ошибка"), QString::fromUtf8(msg), Ui::Error, Ui::Ok);
        else
            TimerLocalCache->start();
    });
    wire("CachePhoneUpdate", [this] { CachePhoneUpdate(); });
    wire("SMSOpen", [this] { SMSOpen(); });
    wire("DriverOpen", [this] { DriverOpen(); });
    wire("HelpFile", [this] { openUrl(QUrl::fromLocalFile(helpFile())); });
    wire("visitsite", [this] { openUrl(QUrl(QString::fromLatin1(kMakerSite))); });
    auto* menu = menuBar()->addMenu(QStringLiteral("Меню"));
    for (const char* n :
         {"ReportDesign", "SMSQueue", "TaxiRating", "ZembaQueue", "MapActivate", "MapDeactivate"})
        menu->addAction(findAction(QString::fromLatin1(n)));
    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    help->addAction(findAction(QStringLiteral("HelpFile")));
    help->addAction(findAction(QStringLiteral("visitsite")));
    help->addSeparator();
    help->addAction(findAction(QStringLiteral("About")));

    // The SMS device squares sit in the status bar and run from start-up on; the phone
    // cache's timer runs while the cache is open.
    SMSIndicator = new TSMSIndicator(this);
    SMSIndicator->setObjectName(QStringLiteral("SMSIndicator"));
    statusBar()->addPermanentWidget(SMSIndicator);
    TimerSMSIndicator = new QTimer(this);
    TimerSMSIndicator->setInterval(5000);
    connect(TimerSMSIndicator, &QTimer::timeout, this, [this] { TimerSMSIndicatorTimer(); });
    TimerLocalCache = new QTimer(this);
    TimerLocalCache->setInterval(60000);
    connect(TimerLocalCache, &QTimer::timeout, this, [this] { CachePhoneUpdate(); });

    // Every subsystem's actions and panels, in the order their modules were installed.
    for (ScreenRegistration registration : RegisteredScreens()) registration(*this);
    // Centred on the screen from the start: the start-up's boxes open over this window
    // while it is still hidden, and would otherwise sit off at the screen's corner.
    QSize size(1200, 700);
    // The preferred 1200 by 700 is cut to the free area: on one of 1024 by 768 the window becomes
    // 1024 by 700. Without a primary screen it keeps the full size and is not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        size = size.boundedTo(free.size());
        QRect frame(QPoint(), size);
        frame.moveCenter(free.center());
        move(frame.topLeft());
    }
    resize(size);
}

// Defaulted here, where TStartWindows is a complete type, because the unique_ptr member must be
// able to delete it.
TMainForm::~TMainForm() = default;

// Creates the actions in table order; findAction() searches them by the object name set here. The
// shortcut is tested by its first character, so the table must hold an empty string for none, not
// a null pointer.
void TMainForm::buildActionList() {
    for (const ActionDecl& d : MainActionTable()) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setProperty("category", QString::fromUtf8(d.category));
        a->setCheckable(d.checkable);
        if (*d.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
        // The window holds every action, so the shortcuts work wherever the focus is.
        addAction(a);
        // wire() is what enables it; trigger() on a disabled action does nothing, so running an
        // unwired one by name has no effect.
        a->setEnabled(false);
        MainActionList.push_back(a);
    }
    // One of the two shows once the map has been started or not.
    findAction(QStringLiteral("MapActivate"))->setVisible(false);
    findAction(QStringLiteral("MapDeactivate"))->setVisible(false);
}

// Gives a declared action its handler and enables it. An undeclared name or a second wiring is a
// programming error and ends the program through qFatal(). The log line is written before the
// handler runs, so it is there even if the handler fails.
QAction* TMainForm::wire(const char* name, std::function<void()> handler) {
    const ActionDecl* d = FindActionDecl(QString::fromLatin1(name));
    QAction* a = findAction(QString::fromLatin1(name));
    if (!d || !a)
        qFatal("The navigation action %s is not declared in the action table", name);
    // A second wiring would write the log line twice.
    if (a->property("wired").toBool())
        qFatal("The navigation action %s is wired twice", name);
    a->setProperty("wired", true);
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, [logName = ActionLogName(*d), handler = std::move(handler)] {
        if (!logName.isEmpty())
            LogLine(logName + QStringLiteral("выполнение"));
        handler();
    });
    return a;
}

// A checkable action flips before it emits triggered, so the handler already sees the new state: a
// click on an unchecked action shows the panel. FormCreate() relies on this when it presets the
// opposite state.
void TMainForm::addSidePanelAction(const char* name, QWidget* shown) {
    QAction* a = findAction(QString::fromLatin1(name));
    // Hidden or shown as a whole, so the bar gives a hidden band's room to the others.
    wire(name, [a, shown] { shown->setVisible(a->isChecked()); });
}

// Exactly one of the pair is visible afterwards. The choice follows the map's actual state and not
// the command that ran, so it also holds after a failed start or close.
void TMainForm::updateMapActions() {
    findAction(QStringLiteral("MapActivate"))->setVisible(!MapActive());
    findAction(QStringLiteral("MapDeactivate"))->setVisible(MapActive());
}

bool TMainForm::reportDesignMode() const {
    return findAction(QStringLiteral("ReportDesign"))->isChecked();
}

QString TMainForm::stateFile(const QString& name) const {
    return QString::fromStdString(sys::StateFolder(dir_.toStdString())) + QLatin1Char('/') + name;
}

QString TMainForm::helpFile() const {
    return dir_ + QStringLiteral("/help/dorvik.html");
}

// The comparison ignores case, so names from the database and from the table may differ in it.
// Null means that the name is not declared.
QAction* TMainForm::findAction(const QString& name) const {
    for (QAction* a : MainActionList)
        if (a->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

// True means only that the action exists; a disabled one is found too, but does nothing. Names
// also come from the structure table and the user's settings, so an unknown one is answered with
// false.
bool TMainForm::runAction(const QString& name) {
    QAction* a = findAction(name);
    if (!a)
        return false;
    a->trigger();
    return true;
}

// ---- start-up ----

bool TMainForm::FormCreate(const QStringList& args) {
    for (const QString& a : args)
        if (a.toLower() == QStringLiteral("/develop"))
            developerMode = true;
    Session().developerMode = developerMode;
    // The title shows three numbers; the database is asked for all four, build number included.
    clientVersion = QString::fromStdString(database::ProductVersion());
    productVersion = clientVersion.section(QLatin1Char('.'), 0, 2);
    QApplication::setApplicationName(QStringLiteral("ДОРВИК"));
    setWindowTitle(QStringLiteral("ДОРВИК") + QLatin1Char(' ') + productVersion);

    LocalSettings& local = Local();
    local.ReadIni(stateFile(QStringLiteral("dorvik.ini")));
    // The ini file's login is remembered apart from the one in use, because loginLoop() puts it
    // back when the login type changes to 1 or 2.
    iniLoginName = local.dbUserName;
    iniPassword = local.dbPassword;
    DbLink().loginName = iniLoginName;
    DbLink().setLoginPassword(iniPassword);
    localAuthType = 0;
    if (local.ReadRegistry()) {
        localAuthType = local.AuthType;
        // Type 0 drops the ini login, so loginLoop() must ask. When ReadRegistry() returns false
        // the type stays 0 but the ini login is kept, and the login dialog is skipped if it has
        // both name and password.
        if (localAuthType == 0) {
            DbLink().loginName.clear();
            DbLink().clearLoginPassword();
        }
        // The opposite of the saved state is set, because start-up later runs each of these
        // actions and the run flips it: a saved 1 is preset to off and flipped to on. With nothing
        // saved it is off, so the panel shows. setChecked() alone does not call the handler, which
        // listens to triggered.
        findAction(QStringLiteral("SMSQueue"))
            ->setChecked(local.hasSMSQueueChecked ? !local.SMSQueueChecked : false);
        findAction(QStringLiteral("TaxiRating"))
            ->setChecked(local.hasTaxiRatingChecked ? !local.TaxiRatingChecked : false);
        findAction(QStringLiteral("ZembaQueue"))
            ->setChecked(local.hasZembaQueueChecked ? !local.ZembaQueueChecked : false);
    }
    Refs().sounds = TSoundsRecord{local.SoundNewSMSEnabled,     local.SoundNewSMS,
                                  local.SoundNewSMSBeep,        local.SIPRingInWaveFileName,
                                  local.SIPRingInWaveFileName2, local.SIPRingOutWaveFileName,
                                  local.SIPDisconnectFileName};

    LoadMapLibrary();
    LogInit();
    Language().LoadLanguage(local.LngMain, dir_);

    if (!loginLoop()) {
        DbLink().RequestTerminate();
        return false;
    }

    // The wait cursor comes only after the login, so the login dialogs keep the normal one; the
    // guard object restores it on every return below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    {
        // The block ends the QSettings object, which writes the values out, before the loading
        // starts. loginLoop() may have changed the login type, so the one now in force is stored
        // for the next start.
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        reg.setValue(QStringLiteral("AuthType"), DbLink().AuthType);
        reg.setValue(QStringLiteral("current_login"), DbLink().loginName);
    }
    try {
        startWindows_->ShowLoadingWindow();
        Refs().LoadReferenceData();
    } catch (const std::exception& e) {
        startWindows_->CloseLoadingWindow();
        UiService().message(this, QStringLiteral("Ошибка"), RefusalText(QString::fromUtf8(e.what())),
                            Ui::Error, Ui::Ok);
        DbLink().RequestTerminate();
        return false;
    }
    startWindows_->LoadingStep(QStringLiteral("проверка версии программы ..."));
    // When no required version is set, the database's own version stands in. The texts are
    // compared whole, so a differing build number alone asks the question, and only Yes goes on.
    const QString dbVersion = QString::fromStdString(Refs().DBVERText);
    QString required = QString::fromStdString(Refs().ProductVersion);
    if (required.isEmpty())
        required = dbVersion;
    if (required != clientVersion) {
        const QString q = QStringLiteral("Требуется клиентская часть") + QLatin1Char(' ') + required +
                          QStringLiteral(",а запущена") + QLatin1Char(' ') + clientVersion +
                          QLatin1Char('(') + QStringLiteral("Версия БД") + QLatin1Char(' ') + dbVersion +
                          QLatin1Char(')') + QStringLiteral("\r\n") +
                          QStringLiteral("Продолжить запуск программы?");
        if (UiService().message(this, QStringLiteral("Предупреждение"), q, Ui::Question, Ui::YesNo) !=
            Ui::Yes) {
            LogLine(QStringLiteral("Версия БД") + QLatin1Char(' ') + dbVersion + QLatin1Char(' ') +
                    clientVersion);
            startWindows_->CloseLoadingWindow();
            DbLink().RequestTerminate();
            return false;
        }
    }
    startWindows_->LoadingStep(QStringLiteral("профили пользователей ..."));
    // The rights are loaded by this action, ahead of the CheckRight() call for ReportDesign below.
    runAction(QStringLiteral("RefreshProfile"));
    if (DbLink().terminateRequested())
        return false;
    SetUserName(Session().user.FIO);
    if (Session().user.isAdmin)
        runAction(QStringLiteral("CheckClosePrevMonth"));
    runAction(QStringLiteral("TaxiRating"));

    // The phone or the call recorder in the left bar's telephony band.
    TelephonyHook().StartTelephony(*this);

    findAction(QStringLiteral("ReportDesign"))
        ->setVisible(Session().CheckRight(QStringLiteral("ReportDesign"), QStringLiteral("Visible")));
    // A default action that is not in the table is passed over silently; AdminView is used only
    // when no default is set at all.
    if (!Session().user.DefaultAction.isEmpty())
        runAction(Session().user.DefaultAction);
    else
        runAction(QStringLiteral("AdminView"));
    runAction(QStringLiteral("SMSQueue"));
    startWindows_->LoadingStep(QStringLiteral("биржа заказов ..."));
    runAction(QStringLiteral("ZembaQueue"));
    startWindows_->LoadingStep(QStringLiteral("запуск карты ..."));
    runAction(QStringLiteral("MapActivate"));
    startWindows_->LoadingStep(QStringLiteral("кэш телефонов ..."));
    runAction(QStringLiteral("CachePhoneActivate"));
    startWindows_->LoadingStep(QStringLiteral("обновление кэша телефонов ..."));
    runAction(QStringLiteral("CachePhoneUpdate"));
    startWindows_->CloseLoadingWindow();
    // Comes after the telephony start, so a stored size for that band replaces the one set by
    // showTelephonyBand(); the panel's minimum height still holds.
    RestoreLeftPanelLayout();
    TimerSMSIndicator->start();
    // The first reading is taken at once; the timer alone would leave the squares empty for 5
    // seconds.
    TimerSMSIndicatorTimer();
    return !DbLink().terminateRequested();
}

// Repeats the whole login until a user is found or a step fails. A pass reads the connection file,
// asks for a login if none is held, connects and reads the server's properties. Two cases start
// another pass: a login type that differs from the local one, and an administrator under type 1,
// who must log in a second time. On true the connection has been opened and Session() has found
// its user.
bool TMainForm::loginLoop() {
    for (;;) {
        const QString udl = stateFile(QStringLiteral("dorvik.udl"));
        if (!QFileInfo(udl).isFile()) {
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Ошибка! Не найден файл") + QStringLiteral(": ") + udl,
                                Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("dorvik.udl not found"));
            return false;
        }
        try {
            DbLink().def = db::ConnectionDef::FromUdlFile(udl.toStdString());
        } catch (const std::exception& e) {
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Ошибка: Невозможно войти в систему.") +
                                    QStringLiteral("\r\n") + QString::fromUtf8(e.what()),
                                Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        if (DbLink().loginName.isEmpty() || !DbLink().hasLoginPassword()) {
            // The dialog locks the name field when the type is 1, so the type is set before it
            // opens.
            DbLink().AuthType = localAuthType;
            if (!startWindows_->ShowLoginDialog(1)) {
                LogLine(QStringLiteral("GetLoginParams false"));
                return false;
            }
        }
        LogLine(QStringLiteral("LOGIN MSSQL ") + DbLink().loginName);
        try {
            DbLink().OpenConnection();
        } catch (const std::exception& e) {
            const QString err = QString::fromUtf8(e.what());
            LogLine(QStringLiteral("Ошибка: Невозможно войти в систему.") + QLatin1Char(' ') + err);
            UiService().message(
                this, QStringLiteral("Ошибка"),
                QStringLiteral("Ошибка: Невозможно войти в систему.") + QStringLiteral("\r\n") + err,
                Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        try {
            Refs().LoadServerProperties();
        } catch (const std::exception& e) {
            UiService().message(this, QStringLiteral("Ошибка"), RefusalText(QString::fromUtf8(e.what())),
                                Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        // The type now in the link wins. localAuthType takes it over, so the next pass agrees
        // unless it changes again. Types 1 and 2 go back to the ini login; with another type the
        // login is cleared and the dialog must ask. An administrator's earlier first pass no
        // longer counts, so secondPass is reset.
        if (DbLink().AuthType != localAuthType) {
            UiService().message(this, windowTitle(),
                                QStringLiteral("Администратором изменен тип входа пользователей на сервер.") +
                                    QStringLiteral("\r\n") + QStringLiteral("Выполните вход повторно."),
                                Ui::Error, Ui::Ok);
            localAuthType = DbLink().AuthType;
            DbLink().CloseConnection();
            if (localAuthType == 1 || localAuthType == 2) {
                DbLink().loginName = iniLoginName;
                DbLink().setLoginPassword(iniPassword);
            } else {
                DbLink().loginName.clear();
                DbLink().clearLoginPassword();
            }
            secondPass = false;
            continue;
        }
        // The user list is skipped for type 0, and for type 1 on the second pass. Another type,
        // such as 2, must choose on every pass that gets here; a cancelled dialog and a failed one
        // both end the login.
        if (!(DbLink().AuthType == 0 || (DbLink().AuthType == 1 && secondPass))) {
            bool chosen = false;
            try {
                chosen = startWindows_->ShowLoginDialog(2);
            } catch (const std::exception& e) {
                UiService().message(this, QStringLiteral("Ошибка"), RefusalText(QString::fromUtf8(e.what())),
                                    Ui::Error, Ui::Ok);
            }
            if (!chosen) {
                LogLine(QStringLiteral("GetLoginParams false"));
                return false;
            }
            // Only an administrator is sent round again. The password is cleared while the name
            // stays, so the next pass has to open the login dialog, where type 1 locks the name
            // and leaves the password to be typed.
            if (DbLink().AuthType == 1 && Session().user.isAdmin) {
                secondPass = true;
                DbLink().CloseConnection();
                DbLink().clearLoginPassword();
                continue;
            }
        }
        bool found = false;
        try {
            found = Session().FindCurrentUser();
        } catch (const std::exception&) {
            // A failed look-up is treated like a missing user: the same message, and no start.
            found = false;
        }
        if (!found) {
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Ошибка: Пользователь не существует"), Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        return true;
    }
}

// ---- shell ----

void TMainForm::RefreshProfile() {
    LogLine(QStringLiteral("TMainForm.RefreshProfile:") + QStringLiteral("выполнение"));
    // If the rights cannot be read the old tree stays as it was, since nothing is cleared before
    // this point.
    if (!DbLink().Guard(QStringLiteral("TMainForm.RefreshProfile"), [&] { Session().LoadUserRights(); }))
        return;
    TV->setUpdatesEnabled(false);
    TV->clear();
    db::Recordset& rs = Refs().ref("PStructure");
    for (rs.first(); !rs.eof(); rs.next()) {
        // Only rows with parent 0 that are marked for the main menu start a branch. A node without
        // the Visible right is dropped with everything under it, because the recursion never
        // starts there.
        if (rs["Parent"].asInt() != 0 || !rs["isMainMenu"].asBool())
            continue;
        const QString key = QString::fromStdString(rs["SNameIn"].asText());
        if (!Session().CheckRight(key, QStringLiteral("Visible")))
            continue;
        const db::Value id = rs["UniKey"];
        auto* node =
            new QTreeWidgetItem(TV, QStringList{QString::fromStdString(rs["SNameDisplay"].asText())});
        node->setData(0, kUniKeyRole, QVariant::fromValue<qlonglong>(id.asInt()));
        node->setIcon(0, MenuImage(rs["MenuImageID"].isNull() ? -1 : rs["MenuImageID"].asInt32()));
        BuildNavigationTree(node);
        // BuildNavigationTree() walks the same recordset to its end, so the cursor is set back to
        // this row before next(). Without that the loop would stop after the first branch.
        rs.locate("UniKey", id);
    }
    TV->expandAll();
    TV->setUpdatesEnabled(true);
    // The bar's width follows its content: every node's caption whole, within reason.
    const int wanted = static_cast<QAbstractItemView*>(TV)->sizeHintForColumn(0) + 2 * TV->frameWidth() +
                       TV->verticalScrollBar()->sizeHint().width() + 16;
    // The cast above reaches sizeHintForColumn() through the base class, since QTreeView declares
    // it protected. The clamp turns a wanted width of 150 into 190 and one of 500 into 420.
    LeftBar->setMinimumWidth(std::clamp(wanted, 190, 420));
}

// Adds the permitted children of one node, then each child's own. The parent links must not form a
// cycle, or the recursion would not end. Key 0 stops at once, because 0 is the parent of the top
// rows and would hang the whole menu under the node.
void TMainForm::BuildNavigationTree(QTreeWidgetItem* node) {
    const long long key = node->data(0, kUniKeyRole).toLongLong();
    if (key == 0)
        return;
    db::Recordset& rs = Refs().ref("PStructure");
    for (rs.first(); !rs.eof(); rs.next()) {
        if (rs["Parent"].asInt() != key || !rs["isMainMenu"].asBool())
            continue;
        if (!Session().CheckRight(QString::fromStdString(rs["SNameIn"].asText()), QStringLiteral("Visible")))
            continue;
        // The key is held in a local value, because the recursion moves the cursor away from this
        // row.
        const db::Value id = rs["UniKey"];
        auto* child =
            new QTreeWidgetItem(node, QStringList{QString::fromStdString(rs["SNameDisplay"].asText())});
        child->setData(0, kUniKeyRole, QVariant::fromValue<qlonglong>(id.asInt()));
        child->setIcon(0, MenuImage(rs["MenuImageID"].isNull() ? -1 : rs["MenuImageID"].asInt32()));
        BuildNavigationTree(child);
        rs.locate("UniKey", id);
    }
}

void TMainForm::TVDblClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    db::Recordset& rs = Refs().ref("PStructure");
    // The node holds only the key, so the action's name is looked up at the moment of the click. A
    // row whose name has no action does nothing.
    if (!rs.locate("UniKey", db::Value(static_cast<long long>(item->data(0, kUniKeyRole).toLongLong()))))
        return;
    runAction(QString::fromStdString(rs["SNameIn"].asText()));
}

void TMainForm::ClearWorkPanel() {
    // The screen is destroyed at once and so leaves the panel's layout; workFrame becomes null so
    // that a second call deletes nothing.
    delete workFrame;
    workFrame = nullptr;
    Panel2Caption->show();
}

void TMainForm::PutIntoWorkPanel(QWidget* screen) {
    Panel2Caption->hide();
    Panel2->layout()->addWidget(screen);
}

// Replaces the current screen. The old one is deleted first, so the new screen must be a different
// object. init runs when the screen is in the layout and workFrame points to it, but before show()
// is called here; a list's grid then gets the focus.
void TMainForm::ShowInWorkPanel(QWidget* screen, const std::function<void()>& init) {
    ClearWorkPanel();
    workFrame = screen;
    PutIntoWorkPanel(screen);
    if (init)
        init();
    screen->show();
    if (auto* list = qobject_cast<ListFrame*>(screen))
        list->MainGrid->setFocus();
}

void TMainForm::sipMessage(int code, qintptr param) {
    TelephonyHook().SipMessage(*this, code, param);
}

void TMainForm::SetUserName(const QString& fio) {
    StatusPanels[1]->setText(QStringLiteral("Пользователь") + QStringLiteral(": ") + fio);
}

void TMainForm::showTelephonyBand() {
    // isHidden() is used and not isVisible(), because before the window is shown no band counts as
    // visible. A call with the band already shown changes nothing.
    if (!Bands[3]->isHidden())
        return;
    Bands[3]->setVisible(true);
    // The phone's panel has its height whatever the bar's proportions: the caller's card must
    // be in sight while a call rings.
    PanelVoIP->setMinimumHeight(kTelephonySize);
    // The phone needs its room; the menu band gives it.
    bandSize_[0] = std::max(kBandSizes[0] / 2, bandSize_[0] - (kTelephonySize - bandSize_[3]));
    // Set only after the menu band's size, which is worked out from the old value: with the
    // defaults 575 - (260 - 49) = 364, and never less than 575 / 2 = 287.
    bandSize_[3] = kTelephonySize;
    applyBandSizes();
}

// The bar takes the sizes as weights, so they hold as proportions before the window is
// laid out and whatever its height.
void TMainForm::applyBandSizes() {
    QList<int> sizes;
    // bandId() gives the index, so every widget in the bar must be one of the four bands; another
    // widget would yield -1.
    for (int pos = 0; pos < LeftBar->count(); ++pos) sizes << bandSize_[bandId(LeftBar->widget(pos))];
    LeftBar->setSizes(sizes);
}

// The bands are saved under their identity numbers, so a band moved to another place
// keeps its size and place after a restart.
void TMainForm::SaveLeftPanelLayout() {
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    if (!reg.isWritable())
        return;
    reg.beginGroup(QStringLiteral("LeftPanel"));
    const QList<int> sizes = LeftBar->sizes();
    for (int pos = 0; pos < LeftBar->count(); ++pos) {
        const int n = bandId(LeftBar->widget(pos));
        if (n < 0)
            continue;
        // A hidden band, or a window never laid out, keeps the size last known.
        if (LeftBar->isVisible() && sizes[pos] > 0)
            bandSize_[n] = sizes[pos];
        // The keys end in the identity number, for example Width2 and Index2 in the LeftPanel
        // group.
        const QString id = QString::number(n);
        // The bar is one column: no band starts a row of its own.
        reg.setValue(QStringLiteral("Break") + id, 0);
        reg.setValue(QStringLiteral("Width") + id, bandSize_[n]);
        reg.setValue(QStringLiteral("Index") + id, pos);
    }
}

void TMainForm::RestoreLeftPanelLayout() {
    if (!RegistryKeyExists())
        return;
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    reg.beginGroup(QStringLiteral("LeftPanel"));
    if (reg.childKeys().isEmpty())
        return;
    // A missing or unreadable number gives no value, which keeps it apart from a stored 0, a valid
    // position.
    auto value = [&](const char* what, int n) -> std::optional<int> {
        bool ok = false;
        const int v = reg.value(QString::fromLatin1(what) + QString::number(n)).toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    // Places first: bands in the order of their stored positions, the others where they are.
    std::vector<std::pair<int, int>> order;  // (position, identity)
    // Stored indexes 1, 2, 0, 3 for bands 0 to 3 give the order 2, 0, 1, 3. A band without one
    // counts with its present place, and on equal positions the stable sort leaves the lower
    // number first.
    for (int n = 0; n < 4; ++n) order.emplace_back(value("Index", n).value_or(LeftBar->indexOf(Bands[n])), n);
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (int pos = 0; pos < 4; ++pos)
        LeftBar->insertWidget(pos, Bands[order[static_cast<std::size_t>(pos)].second]);
    // Sizes are read by identity and applied after the moves, since applyBandSizes() follows the
    // bar's order. A size of 0 or less is ignored and the current one stays.
    for (int n = 0; n < 4; ++n)
        if (const std::optional<int> w = value("Width", n); w && *w > 0)
            bandSize_[n] = *w;
    applyBandSizes();
}

int TMainForm::bandId(const QWidget* band) const {
    for (int n = 0; n < 4; ++n)
        if (Bands[n] == band)
            return n;
    return -1;
}

// ---- shutdown ----

void TMainForm::closeEvent(QCloseEvent* e) {
    // Runs before the base class handles the event, while the window is still visible:
    // SaveLeftPanelLayout() takes the real sizes only from a visible bar.
    FormClose();
    QMainWindow::closeEvent(e);
}

void TMainForm::FormClose() {
    // Runs once; a further close event would otherwise stop the telephony and store the state
    // again.
    if (closed_)
        return;
    closed_ = true;
    TelephonyHook().StopTelephony(*this);
    // The map is closed while its library is still loaded; UnloadMapLibrary() follows below.
    runAction(QStringLiteral("MapDeactivate"));
    {
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        reg.setValue(QStringLiteral("ZakazWindowWidth"), Local().ZakazWindowWidth);
        reg.setValue(QStringLiteral("ZakazWindowHeight"), Local().ZakazWindowHeight);
        // The true state of the side panels is stored here; FormCreate() inverts it when reading.
        reg.setValue(QStringLiteral("SMSQueueChecked"),
                     findAction(QStringLiteral("SMSQueue"))->isChecked() ? 1 : 0);
        reg.setValue(QStringLiteral("TaxiRatingChecked"),
                     findAction(QStringLiteral("TaxiRating"))->isChecked() ? 1 : 0);
        reg.setValue(QStringLiteral("ZembaQueueChecked"),
                     findAction(QStringLiteral("ZembaQueue"))->isChecked() ? 1 : 0);
        reg.setValue(QStringLiteral("RadistGridDownHeight"), Local().RadistGridDownHeight);
        reg.setValue(QStringLiteral("LngMain"), Local().LngMain);
        // The login name that FormCreate() stored is emptied again on an orderly close.
        reg.setValue(QStringLiteral("current_login"), QString());
    }
    LogLine(QStringLiteral("PROGRAM CLOSED ") + (TDbLink::Current() ? DbLink().loginName : QString()));
    UnloadMapLibrary();
    SaveLeftPanelLayout();
}

}  // namespace dorvik::desktop
