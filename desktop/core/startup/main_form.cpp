#include "desktop/core/startup/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "database/database.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/ui.h"
#include "desktop/core/map/k_map.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/orders/lists/order_lists.h"
#include "desktop/telephony/phone_panels.h"

namespace dorvik::desktop {

namespace {
constexpr int kUniKeyRole = Qt::UserRole + 1;

QWidget* Band(const QString& title, QWidget* body, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(2, 2, 2, 2);
    auto* t = new QLabel(title, w);
    t->setStyleSheet(QStringLiteral("font-weight: bold; background: #dfe8f6; padding: 2px;"));
    v->addWidget(t);
    v->addWidget(body, 1);
    w->setMinimumHeight(190);
    return w;
}
}  // namespace

TMainForm::TMainForm(QString programDir, QWidget* parent) : QMainWindow(parent), dir_(std::move(programDir)) {
    setObjectName(QStringLiteral("MainForm"));
    auto* PanelMain = new QWidget(this);
    auto* outer = new QVBoxLayout(PanelMain);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, PanelMain);

    auto* left = new QSplitter(Qt::Vertical, split);
    PanelLeft = left;
    TV = new QTreeWidget(left);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) { TVDblClick(i); });
    PanelZemba = new QWidget(left);
    PanelSMS = new QWidget(left);
    PanelVoIP = new QWidget(left);
    new QVBoxLayout(PanelVoIP);
    left->addWidget(Band(QStringLiteral("Меню"), TV, left));
    left->addWidget(Band(QStringLiteral("Заказы с биржи"), PanelZemba, left));
    left->addWidget(Band(QStringLiteral("SMS+WEB+MSG (F2)"), PanelSMS, left));
    left->addWidget(Band(QStringLiteral("Телефония (F2-в заказ)"), PanelVoIP, left));
    left->setSizes({575, 30, 30, 49});

    Panel2 = new QWidget(split);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    auto* empty = new QLabel(QStringLiteral("Программный комплекс ДОРВИК."), Panel2);
    empty->setObjectName(QStringLiteral("Panel2Caption"));
    empty->setAlignment(Qt::AlignCenter);
    p2->addWidget(empty);

    PanelRight = new QWidget(split);
    auto* pr = new QVBoxLayout(PanelRight);
    auto* title = new QLabel(QStringLiteral("Где машины (F3)"), PanelRight);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: navy; background: #cadbff;"));
    pr->addWidget(title);
    pr->addStretch();
    PanelRight->setFixedWidth(155);
    split->addWidget(left);
    split->addWidget(Panel2);
    split->addWidget(PanelRight);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);

    PanelAds = new QWidget(PanelMain);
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
    setCentralWidget(PanelMain);

    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        statusBar()->addWidget(StatusPanels[i]);
    }
    StatusPanels[1]->setFixedWidth(210);
    StatusPanels[2]->setFixedWidth(100);

    // MainActionList. Screens of the other subsystems join it as they are built.
    addMainAction(QStringLiteral("AdminView"), QStringLiteral("Администратор"), [] {});
    addMainAction(QStringLiteral("RefreshProfile"), QStringLiteral("Обновить профиль"), [this] { RefreshProfile(); },
                  false);
    addMainAction(QStringLiteral("ZakazExitType"), QStringLiteral("Тип завершения заказ"), [this] {
        ClearWorkPanel();
        frameZakazExitType = new TFrameZakazExitType(Panel2);
        Panel2->layout()->addWidget(frameZakazExitType);
        frameZakazExitType->InitFrame(0, false);
        frameZakazExitType->show();
        frameZakazExitType->MainGrid->setFocus();
    });
    // The small order reference lists open in the work panel.
    auto showInPanel = [this](ListFrame* frame, const std::function<void()>& init) {
        ClearWorkPanel();
        workFrame = frame;
        Panel2->layout()->addWidget(frame);
        init();
        frame->show();
        frame->MainGrid->setFocus();
    };
    addMainAction(QStringLiteral("OrderSrc"), QStringLiteral("Источники заказов"), [this, showInPanel] {
        auto* f = new TFrameOrderSrc(Panel2);
        showInPanel(f, [f] { f->InitFrame(0); });
    });
    addMainAction(QStringLiteral("TimeToClient"), QStringLiteral("Время до клиента"), [this, showInPanel] {
        auto* f = new TFrameTimeToClient(Panel2);
        showInPanel(f, [f] { f->InitFrame(false); });
    });
    addMainAction(
        QStringLiteral("OrderModuleType"), QStringLiteral("Типы источников"),
        [this, showInPanel] {
            LogLine(QStringLiteral("TMainForm.FrameOrderModuleType:") + QStringLiteral("выполнение"));
            auto* f = new TFrameOrderModuleType(Panel2);
            showInPanel(f, [f] { f->InitFrame(); });
        },
        false);
    addMainAction(QStringLiteral("ReportDesign"), QStringLiteral("Дизайнер отчетов"), [] {});
    for (const char* side : {"SMSQueue", "TaxiRating", "ZembaQueue"}) {
        QAction* a = addMainAction(QString::fromLatin1(side), QString::fromLatin1(side), [] {});
        a->setCheckable(true);
    }
    findAction(QStringLiteral("SMSQueue"))->setText(QStringLiteral("Панель SMS"));
    findAction(QStringLiteral("TaxiRating"))->setText(QStringLiteral("Панель Где машины"));
    findAction(QStringLiteral("ZembaQueue"))->setText(QStringLiteral("Панель биржи"));
    connect(findAction(QStringLiteral("TaxiRating")), &QAction::toggled, PanelRight, &QWidget::setVisible);
    connect(findAction(QStringLiteral("SMSQueue")), &QAction::toggled, PanelSMS, &QWidget::setVisible);
    connect(findAction(QStringLiteral("ZembaQueue")), &QAction::toggled, PanelZemba, &QWidget::setVisible);
    addMainAction(QStringLiteral("MapActivate"), QStringLiteral("Активировать карту"), [this] {
        if (Local().MapType > 0 && MapInit(Local().MapType, static_cast<std::intptr_t>(winId())) == 0) {
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось проинициализировать карту."),
                                Ui::Error, Ui::Ok);
            if (MapClose() == 0)
                UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось деактивировать карту!"),
                                    Ui::Error, Ui::Ok);
        }
    });
    addMainAction(QStringLiteral("MapDeactivate"), QStringLiteral("Деактивировать карту"), [] { MapClose(); });
    addMainAction(QStringLiteral("CachePhoneActivate"), QStringLiteral("активация кэша телефонов"), [this] {
        if (!Local().isLocalCachePhones) {
            PhonesCacheUnInit();
            return;
        }
        const int r = PhonesCacheInit(LocalCacheFile(Local().DirectoryLocalCache, QStringLiteral("cache_phones.txt")));
        const char* msg = r == 1   ? "Не допускается размещение файла кэша на сетевом диске"
                          : r == 2 ? "Нет доступа на запись к файлу кэша"
                          : r == 3 ? "Ошибка инициализации кэша"
                                   : nullptr;
        if (msg) UiService().message(this, QStringLiteral("Ошибка"), QString::fromUtf8(msg), Ui::Error, Ui::Ok);
    });
    addMainAction(QStringLiteral("CachePhoneUpdate"), QStringLiteral("Обновление кэша из БД"), [] {});
    addMainAction(QStringLiteral("CheckClosePrevMonth"), QStringLiteral("Закрытие месяца"), [] {});

    auto* menu = menuBar()->addMenu(QStringLiteral("Меню"));
    for (const char* n : {"ReportDesign", "SMSQueue", "TaxiRating", "ZembaQueue", "MapActivate", "MapDeactivate"})
        menu->addAction(findAction(QString::fromLatin1(n)));
    menuBar()->addMenu(QStringLiteral("Справка"));
    resize(1200, 800);
}

TMainForm::~TMainForm() = default;

QAction* TMainForm::addMainAction(const QString& name, const QString& caption, std::function<void()> handler,
                                  bool logged) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, name, handler, logged] {
        if (logged) logAction(name);
        handler();
    });
    MainActionList.push_back(a);
    return a;
}

void TMainForm::logAction(const QString& name) {
    LogLine(QStringLiteral("TMainForm.") + name + QStringLiteral(":") + QStringLiteral("выполнение"));
}

QAction* TMainForm::findAction(const QString& name) const {
    for (QAction* a : MainActionList)
        if (a->objectName().compare(name, Qt::CaseInsensitive) == 0) return a;
    return nullptr;
}

bool TMainForm::runAction(const QString& name) {
    QAction* a = findAction(name);
    if (!a) return false;
    a->trigger();
    return true;
}

// ---- start-up ----

bool TMainForm::FormCreate(const QStringList& args) {
    TDM& dm = *DM();
    for (const QString& a : args)
        if (a.toLower() == QStringLiteral("/develop")) developerMode = true;
    dm.developerMode = developerMode;
    productVersion = QString::fromStdString(database::ProductVersion());
    clientVersion = productVersion;
    QApplication::setApplicationName(QStringLiteral("ДОРВИК"));
    setWindowTitle(QStringLiteral("ДОРВИК") + QLatin1Char(' ') + productVersion);

    LocalSettings& local = Local();
    local.ReadIni(dir_ + QStringLiteral("/dorvik.ini"));
    iniLoginName = local.dbUserName;
    iniPassword = local.dbPassword;
    dm.loginName = iniLoginName;
    dm.loginPassword = iniPassword;
    localAuthType = 0;
    if (local.ReadRegistry()) {
        localAuthType = local.AuthType;
        if (localAuthType == 0) {
            dm.loginName.clear();
            dm.loginPassword.clear();
        }
        findAction(QStringLiteral("SMSQueue"))->setChecked(local.hasSMSQueueChecked ? !local.SMSQueueChecked : false);
        findAction(QStringLiteral("TaxiRating"))->setChecked(local.hasTaxiRatingChecked ? !local.TaxiRatingChecked : false);
        findAction(QStringLiteral("ZembaQueue"))->setChecked(local.hasZembaQueueChecked ? !local.ZembaQueueChecked : false);
    }
    dm.sounds = TSoundsRecord{local.SoundNewSMSEnabled,    local.SoundNewSMS,           local.SoundNewSMSBeep,
                              local.SIPRingInWaveFileName, local.SIPRingInWaveFileName2, local.SIPRingOutWaveFileName,
                              local.SIPDisconnectFileName};

    LoadMapLibrary();
    LogInit();

    if (!loginLoop()) {
        dm.RequestTerminate();
        return false;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    {
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        reg.setValue(QStringLiteral("AuthType"), dm.AuthType);
        reg.setValue(QStringLiteral("current_login"), dm.loginName);
    }
    try {
        dm.ShowLoadingWindow();
        dm.LoadReferenceData();
    } catch (const std::exception& e) {
        dm.CloseLoadingWindow();
        UiService().message(this, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()), Ui::Error, Ui::Ok);
        dm.RequestTerminate();
        return false;
    }
    dm.LoadingStep(QStringLiteral("Check program version ..."));
    const QString dbVersion = QString::fromStdString(dm.DBVERText);
    QString required = QString::fromStdString(dm.ProductVersion);
    if (required.isEmpty()) required = dbVersion;
    if (required != clientVersion) {
        const QString q = QStringLiteral("Требуется клиентская часть") + QLatin1Char(' ') + required +
                          QStringLiteral(",а запущена") + QLatin1Char(' ') + clientVersion + QLatin1Char('(') +
                          QStringLiteral("Версия БД") + QLatin1Char(' ') + dbVersion + QLatin1Char(')') +
                          QStringLiteral("\r\n") + QStringLiteral("Продолжить запуск программы?");
        if (UiService().message(this, QStringLiteral("Предупреждение"), q, Ui::Question, Ui::YesNo) != Ui::Yes) {
            LogLine(QStringLiteral("Версия БД") + QLatin1Char(' ') + dbVersion + QLatin1Char(' ') + clientVersion);
            dm.CloseLoadingWindow();
            dm.RequestTerminate();
            return false;
        }
    }
    dm.LoadingStep(QStringLiteral("Load user profiles ..."));
    runAction(QStringLiteral("RefreshProfile"));
    if (dm.terminateRequested()) return false;
    StatusPanels[1]->setText(QStringLiteral("Пользователь") + QStringLiteral(": ") + dm.user.FIO);
    if (dm.user.isAdmin) runAction(QStringLiteral("CheckClosePrevMonth"));
    runAction(QStringLiteral("TaxiRating"));

    // Telephony panels in the left panel.
    if (local.UseVoIP) {
        dm.LoadingStep(QStringLiteral("Start phone subsystem ..."));
        PanelVoIP->setVisible(true);
        PanelVoIP->setFixedHeight(260);
        phonePanel = new TFrameIPphonePanel(PanelVoIP);
        PanelVoIP->layout()->addWidget(phonePanel);
        phonePanel->StartPhone(this);
        phonePanel->show();
    } else {
        PanelVoIP->setVisible(false);
    }
    TSpRecordLine lines[15];
    LoadSpRecordSettings(lines);
    if (local.UseSpRecord) {
        dm.LoadingStep(QStringLiteral("Start SpRecord subsystem ..."));
        PanelVoIP->setVisible(true);
        PanelVoIP->setFixedHeight(260);
        recorderPanel = new TFrameSpRecordPanel(PanelVoIP);
        PanelVoIP->layout()->addWidget(recorderPanel);
        recorderPanel->show();
        recorderPanel->StartRecorder(this);
    } else if (!local.UseVoIP) {
        PanelVoIP->setVisible(false);
    }

    findAction(QStringLiteral("ReportDesign"))->setVisible(dm.CheckRight(QStringLiteral("ReportDesign"), QStringLiteral("Visible")));
    if (!dm.user.DefaultAction.isEmpty())
        runAction(dm.user.DefaultAction);
    else
        runAction(QStringLiteral("AdminView"));
    runAction(QStringLiteral("SMSQueue"));
    dm.LoadingStep(QStringLiteral("Zemba loading ..."));
    runAction(QStringLiteral("ZembaQueue"));
    dm.LoadingStep(QStringLiteral("Activating map ..."));
    runAction(QStringLiteral("MapActivate"));
    dm.LoadingStep(QStringLiteral("Activating phone cache ..."));
    runAction(QStringLiteral("CachePhoneActivate"));
    dm.LoadingStep(QStringLiteral("Update phone cache ..."));
    runAction(QStringLiteral("CachePhoneUpdate"));
    dm.CloseLoadingWindow();
    return !dm.terminateRequested();
}

bool TMainForm::loginLoop() {
    TDM& dm = *DM();
    for (;;) {
        const QString udl = dir_ + QStringLiteral("/dorvik.udl");
        if (!QFileInfo(udl).isFile()) {
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Ошибка! Не найден файл") + QStringLiteral(": ") + udl, Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("dorvik.udl not found"));
            return false;
        }
        try {
            dm.def = db::ConnectionDef::FromUdlFile(udl.toStdString());
        } catch (const std::exception& e) {
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Ошибка: Невозможно войти в систему.") + QStringLiteral("\r\n") +
                                    QString::fromUtf8(e.what()),
                                Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        if (dm.loginName.isEmpty() || dm.loginPassword.isEmpty()) {
            dm.AuthType = localAuthType;
            if (!dm.ShowLoginDialog(1)) {
                LogLine(QStringLiteral("GetLoginParams false"));
                return false;
            }
        }
        LogLine(QStringLiteral("LOGIN MSSQL ") + dm.loginName);
        try {
            dm.OpenConnection();
        } catch (const std::exception& e) {
            const QString err = QString::fromUtf8(e.what());
            LogLine(QStringLiteral("Ошибка: Невозможно войти в систему.") + QLatin1Char(' ') + err);
            UiService().message(this, QStringLiteral("Ошибка"),
                                QStringLiteral("Ошибка: Невозможно войти в систему.") + QStringLiteral("\r\n") + err,
                                Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        try {
            dm.LoadServerProperties();
        } catch (const std::exception& e) {
            UiService().message(this, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()), Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        if (dm.AuthType != localAuthType) {
            UiService().message(this, windowTitle(),
                                QStringLiteral("Администратором изменен тип входа пользователей на сервер.") +
                                    QStringLiteral("\r\n") + QStringLiteral("Выполните вход повторно."),
                                Ui::Error, Ui::Ok);
            localAuthType = dm.AuthType;
            dm.CloseConnection();
            if (localAuthType == 1 || localAuthType == 2) {
                dm.loginName = iniLoginName;
                dm.loginPassword = iniPassword;
            } else {
                dm.loginName.clear();
                dm.loginPassword.clear();
            }
            secondPass = false;
            continue;
        }
        if (!(dm.AuthType == 0 || (dm.AuthType == 1 && secondPass))) {
            bool chosen = false;
            try {
                chosen = dm.ShowLoginDialog(2);
            } catch (const std::exception& e) {
                UiService().message(this, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()), Ui::Error, Ui::Ok);
            }
            if (!chosen) {
                LogLine(QStringLiteral("GetLoginParams false"));
                return false;
            }
            if (dm.AuthType == 1 && dm.user.isAdmin) {
                secondPass = true;
                dm.CloseConnection();
                dm.loginPassword.clear();
                continue;
            }
        }
        bool found = false;
        try {
            found = dm.FindCurrentUser();
        } catch (const std::exception&) {
            found = false;
        }
        if (!found) {
            UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка: Пользователь не существует"),
                                Ui::Error, Ui::Ok);
            LogLine(QStringLiteral("Login false"));
            return false;
        }
        return true;
    }
}

// ---- shell ----

void TMainForm::RefreshProfile() {
    LogLine(QStringLiteral("TMainForm.RefreshProfile:") + QStringLiteral("выполнение"));
    TDM& dm = *DM();
    if (!dm.Guard(QStringLiteral("TMainForm.RefreshProfile"), [&] { dm.LoadUserRights(); })) return;
    TV->setUpdatesEnabled(false);
    TV->clear();
    db::Recordset& rs = dm.ref("PStructure");
    for (rs.first(); !rs.eof(); rs.next()) {
        if (rs["Parent"].asInt() != 0 || !rs["isMainMenu"].asBool()) continue;
        const QString key = QString::fromStdString(rs["SNameIn"].asText());
        if (!dm.CheckRight(key, QStringLiteral("Visible"))) continue;
        const db::Value id = rs["UniKey"];
        auto* node = new QTreeWidgetItem(TV, QStringList{QString::fromStdString(rs["SNameDisplay"].asText())});
        node->setData(0, kUniKeyRole, QVariant::fromValue<qlonglong>(id.asInt()));
        node->setData(0, Qt::UserRole + 2, rs["MenuImageID"].isNull() ? -1 : rs["MenuImageID"].asInt32());
        BuildNavigationTree(node);
        rs.locate("UniKey", id);
    }
    TV->expandAll();
    TV->setUpdatesEnabled(true);
}

void TMainForm::BuildNavigationTree(QTreeWidgetItem* node) {
    const long long key = node->data(0, kUniKeyRole).toLongLong();
    if (key == 0) return;
    TDM& dm = *DM();
    db::Recordset& rs = dm.ref("PStructure");
    for (rs.first(); !rs.eof(); rs.next()) {
        if (rs["Parent"].asInt() != key || !rs["isMainMenu"].asBool()) continue;
        if (!dm.CheckRight(QString::fromStdString(rs["SNameIn"].asText()), QStringLiteral("Visible"))) continue;
        const db::Value id = rs["UniKey"];
        auto* child = new QTreeWidgetItem(node, QStringList{QString::fromStdString(rs["SNameDisplay"].asText())});
        child->setData(0, kUniKeyRole, QVariant::fromValue<qlonglong>(id.asInt()));
        child->setData(0, Qt::UserRole + 2, rs["MenuImageID"].isNull() ? -1 : rs["MenuImageID"].asInt32());
        BuildNavigationTree(child);
        rs.locate("UniKey", id);
    }
}

void TMainForm::TVDblClick(QTreeWidgetItem* item) {
    if (!item) return;
    db::Recordset& rs = DM()->ref("PStructure");
    if (!rs.locate("UniKey", db::Value(static_cast<long long>(item->data(0, kUniKeyRole).toLongLong())))) return;
    runAction(QString::fromStdString(rs["SNameIn"].asText()));
}

void TMainForm::ClearWorkPanel() {
    delete workFrame;
    workFrame = nullptr;
    if (frameZakazExitType) {
        delete frameZakazExitType;
        frameZakazExitType = nullptr;
    }
}

void TMainForm::sipMessage(int code, qintptr param) {
    if (phonePanel) phonePanel->HandleSipMessage(code, param);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    StatusPanels[0]->setFixedWidth(std::max(0, width() - 210 - 100 - 20));
}

// ---- shutdown ----

void TMainForm::closeEvent(QCloseEvent* e) {
    FormClose();
    QMainWindow::closeEvent(e);
}

void TMainForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    if (phonePanel) {
        phonePanel->StopPhone();
        delete phonePanel;
        phonePanel = nullptr;
    }
    if (recorderPanel) recorderPanel->StopRecorder();
    runAction(QStringLiteral("MapDeactivate"));
    {
        QSettings reg(RegistryFile(), QSettings::IniFormat);
        reg.setValue(QStringLiteral("ZakazWindowWidth"), Local().ZakazWindowWidth);
        reg.setValue(QStringLiteral("ZakazWindowHeight"), Local().ZakazWindowHeight);
        reg.setValue(QStringLiteral("SMSQueueChecked"), findAction(QStringLiteral("SMSQueue"))->isChecked() ? 1 : 0);
        reg.setValue(QStringLiteral("TaxiRatingChecked"), findAction(QStringLiteral("TaxiRating"))->isChecked() ? 1 : 0);
        reg.setValue(QStringLiteral("ZembaQueueChecked"), findAction(QStringLiteral("ZembaQueue"))->isChecked() ? 1 : 0);
        reg.setValue(QStringLiteral("RadistGridDownHeight"), Local().RadistGridDownHeight);
        reg.setValue(QStringLiteral("LngMain"), Local().LngMain);
        reg.setValue(QStringLiteral("current_login"), QString());
    }
    LogLine(QStringLiteral("PROGRAM CLOSED ") + (DM() ? DM()->loginName : QString()));
    UnloadMapLibrary();
}

}  // namespace dorvik::desktop
