#include "addrtool/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "addrtool/file_cleanup.h"
#include "addrtool/house_script.h"
#include "database/procedures/codes/P_AddrTool.h"
#include "database/procedures/codes/zone_up.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/db/call.h"
#include "platform/db/connection.h"
#include "platform/sys/ini_file.h"

namespace addrtool {

namespace {

using dorvik::desktop::Ui;
using dorvik::desktop::UiService;

const QString kNoConnection = QStringLiteral("Нет подключения к БД DORVIK");
const QString kClassifierQuery = QStringLiteral("Выполнение запроса к таблице KLADR...");
constexpr int kStreetNameChars = 32;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

int CharCount(const std::string& s) {
    return QString::fromStdString(s).size();
}

const char kSampleRequest[] =
    "{\n"
    "  \"CMD\": \"GETPRICE\",\n"
    "  \"MAPPROVIDER\": \"GOOGLE\",\n"
    "  \"Address\": [\n"
    "    {\"CITY\": \"Москва\", \"Address\": \"Тверская улица\", \"House\": \"1\", \"LAT\": \"0\", \"LON\": "
    "\"0\"},\n"
    "    {\"CITY\": \"Москва\", \"Address\": \"Арбат\", \"House\": \"10\", \"LAT\": \"0\", \"LON\": \"0\"}\n"
    "  ]\n"
    "}";

void Message(QWidget* parent, const QString& text, const QString& caption = QString()) {
    UiService().message(parent, caption, text, Ui::Info, Ui::Ok);
}

QPushButton* Button(const QString& text, QWidget* parent) {
    return new QPushButton(text, parent);
}

}  // namespace

// One run of a tab's job: its log, the buttons it disables while it runs and its Stop.
class MainWindow::Job {
  public:
    Job(MainWindow& w, QListWidget* log, std::vector<QPushButton*> starts, QPushButton* stop)
        : w_(w), log_(log), starts_(std::move(starts)), stop_(stop) {}
    ~Job() {
        if (!started_)
            return;
        for (QPushButton* b : starts_) b->setEnabled(true);
        stop_->setEnabled(false);
        QApplication::restoreOverrideCursor();
    }

    // Clears the log and connects; false (and logged) without a connection.
    bool connect() {
        log_->clear();
        if (!w_.connected_)
            w_.ConnectDatabase();
        if (!w_.connected_) {
            line(kNoConnection);
            return false;
        }
        return true;
    }
    void start() {
        w_.stop_ = false;
        for (QPushButton* b : starts_) b->setEnabled(false);
        stop_->setEnabled(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        started_ = true;
    }
    void line(const QString& text) {
        log_->addItem(text);
        log_->scrollToBottom();
    }
    void progress(const QString& text) { w_.setStatus(text); }
    void summary(const QString& text) {
        w_.setStatus(text);
        line(text);
    }
    // Opens a job's selection of `what` ("домов", "файлов"...); false, with the summary
    // said, when it fails or selects nothing.
    bool select(db::Connection& c, db::Call call, const QString& what, db::Recordset& rs) {
        try {
            rs = c.open(call);
        } catch (const std::exception&) {
            summary(QStringLiteral("Ошибка выборки ") + what);
            return false;
        }
        if (rs.empty()) {
            summary(QStringLiteral("Выбрано ") + what + QStringLiteral(" 0"));
            return false;
        }
        return true;
    }
    // Lets the window run; true when Stop was pressed meanwhile.
    bool stopped() {
        UiService().processEvents();
        return w_.stop_;
    }

  private:
    MainWindow& w_;
    QListWidget* log_;
    std::vector<QPushButton*> starts_;
    QPushButton* stop_;
    bool started_ = false;
};

LoginDialog::LoginDialog(const QString& user, const QString& password, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kelvor"));
    auto* grid = new QGridLayout(this);
    Username = new QLineEdit(user, this);
    Username->setObjectName(QStringLiteral("Username"));
    pwd = new QLineEdit(password, this);
    pwd->setObjectName(QStringLiteral("pwd"));
    pwd->setEchoMode(QLineEdit::Password);
    enter = Button(QStringLiteral("Вход"), this);
    enter->setDefault(true);
    exit = Button(QStringLiteral("Выход"), this);
    grid->addWidget(new QLabel(QStringLiteral("Имя пользователя:"), this), 0, 0);
    grid->addWidget(Username, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пароль:"), this), 1, 0);
    grid->addWidget(pwd, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enter);
    buttons->addWidget(exit);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(enter, &QPushButton::clicked, this, &LoginDialog::OKClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void LoginDialog::OKClick() {
    if (Username->text().isEmpty()) {
        UiService().message(this, windowTitle(), QStringLiteral("Не введено имя пользователя! "), Ui::Warning,
                            Ui::Ok);
        return;
    }
    accept();
}

TextDialog::TextDialog(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Редактор SQL"));
    auto* box = new QVBoxLayout(this);
    MemoText = new QPlainTextEdit(text, this);
    box->addWidget(MemoText);
    auto* buttons = new QHBoxLayout;
    ok = Button(QStringLiteral("OK"), this);
    auto* cancel = Button(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    box->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 480);
}

MainWindow::MainWindow(const QString& programDir, QWidget* parent) : QMainWindow(parent), dir_(programDir) {
    setWindowTitle(QStringLiteral("Kelvor Dorvik address utility"));
    auto* tabs = new QTabWidget(this);
    tabs->addTab(buildKladrTab(), QStringLiteral("КЛАДР"));
    tabs->addTab(buildGeoTab(), QStringLiteral("Геопривязка"));
    tabs->addTab(buildRectTab(), QStringLiteral("Многоугольники"));
    tabs->addTab(buildFilesTab(), QStringLiteral("Удаление файлов"));
    tabs->addTab(buildTestTab(), QStringLiteral("Тест DLL"));
    setCentralWidget(tabs);
    statusBar();
    resize(900, 600);

    LoadCartographLibrary();
    const std::string ini = dorvik::sys::StateFolder(S(dir_)) + "/dorvik.ini";
    if (QFileInfo(Q(ini)).isFile()) {
        dorvik::sys::IniFile file(ini);
        user_ = Q(file.GetString("PATH", "dbUserName", ""));
        password_ = Q(file.GetString("PATH", "dbPassword", ""));
    }
    DateFrom->setDate(QDate::currentDate());
    DateTo->setDate(QDate::currentDate().addDays(-1));
}

MainWindow::~MainWindow() = default;

QString MainWindow::statusText() const {
    return statusBar()->currentMessage();
}

void MainWindow::setStatus(const QString& text) {
    statusBar()->showMessage(text);
}

void MainWindow::LoadCartographLibrary() {
    const std::string message = map_.load(S(dir_));
    if (!message.empty())
        Message(this, Q(message));
}

void MainWindow::ConnectDatabase() {
    if (user_.isEmpty() || password_.isEmpty()) {
        LoginDialog login(user_, password_, this);
        if (UiService().exec(login) != QDialog::Accepted)
            return;
        user_ = login.Username->text();
        password_ = login.pwd->text();
    }
    const QString udl =
        QString::fromStdString(dorvik::sys::StateFolder(S(dir_))) + QStringLiteral("/dorvik.udl");
    if (!QFileInfo(udl).isFile()) {
        Message(this, QStringLiteral("Ошибка: Не найден файл: dorvik.udl"));
        return;
    }
    connected_ = false;
    try {
        db::ConnectionDef def = db::ConnectionDef::FromUdlFile(S(udl));
        def.user = S(user_);
        def.password = S(password_);
        def.connectTimeoutSec = 20;
        conn_ = db::Connection::Open(def);
        conn_->setCommandTimeout(300);
        connected_ = true;
    } catch (const std::exception& e) {
        // A refused password is asked for again by the next job rather than retried as is.
        password_.clear();
        Message(this, QStringLiteral("Ошибка: Невозможно войти в систему.\r\n") + Q(e.what()));
    }
}

// ---------------------------------------------------------------------------------------
// Map library test

QWidget* MainWindow::buildTestTab() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    box->addWidget(
        new QLabel(QStringLiteral("тестирование библитеки взаимодействия с картой k_cartograph.dll (см. "
                                  "описание протокола WEB модуля)"),
                   page));
    auto* split = new QSplitter(Qt::Vertical, page);
    MemoTestDll = new QPlainTextEdit(QString::fromUtf8(kSampleRequest), split);
    MemoTestDll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoTestDllRes = new QPlainTextEdit(split);
    MemoTestDllRes->setReadOnly(true);
    box->addWidget(split, 1);
    auto* buttons = new QHBoxLayout;
    ButtonTestDll = Button(QStringLiteral("Тест"), page);
    ButtonTestDllClear = Button(QStringLiteral("Очистить"), page);
    buttons->addWidget(ButtonTestDll);
    buttons->addWidget(ButtonTestDllClear);
    buttons->addStretch();
    box->addLayout(buttons);
    connect(ButtonTestDll, &QPushButton::clicked, this, &MainWindow::ButtonTestDllClick);
    connect(ButtonTestDllClear, &QPushButton::clicked, MemoTestDllRes, &QPlainTextEdit::clear);
    return page;
}

void MainWindow::ButtonTestDllClick() {
    if (!map_.ready())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatus(QStringLiteral("Выполнение запроса к карте..."));
    const auto answer = map_.call(S(MemoTestDll->toPlainText().trimmed()), 4096);
    if (answer) {
        MemoTestDllRes->appendPlainText(Q(*answer).trimmed());
        setStatus(QString());
    } else {
        setStatus(QStringLiteral("Ошибка выполнения запроса"));
    }
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------
// Street classifier import

QWidget* MainWindow::buildKladrTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    auto addRow = [&](const QString& label, QWidget* field, QWidget* button) {
        grid->addWidget(new QLabel(label, page), row, 0);
        grid->addWidget(field, row, 1);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };
    KladrPath = new QLineEdit(QStringLiteral("./BASE/"), page);
    auto* open = new QToolButton(page);
    open->setText(QStringLiteral("..."));
    addRow(QStringLiteral("Путь к КЛАДР:"), KladrPath, open);
    ZonePicker = new QComboBox(page);
    auto* loadZones = new QToolButton(page);
    loadZones->setText(QStringLiteral("..."));
    addRow(QStringLiteral("Загрузить в зону:"), ZonePicker, loadZones);
    KLADR1 = new QComboBox(page);
    KLADR2 = new QComboBox(page);
    KLADR3 = new QComboBox(page);
    KLADR4 = new QComboBox(page);
    auto clearButton = [&] {
        auto* b = new QToolButton(page);
        b->setText(QStringLiteral("X"));
        return b;
    };
    QToolButton* clear2 = clearButton();
    QToolButton* clear3 = clearButton();
    QToolButton* clear4 = clearButton();
    addRow(QStringLiteral("Область/край:"), KLADR1, nullptr);
    addRow(QStringLiteral("Район:"), KLADR2, clear2);
    addRow(QStringLiteral("Город:"), KLADR3, clear3);
    addRow(QStringLiteral("Населенный пункт:"), KLADR4, clear4);
    LoadHouses = new QCheckBox(QStringLiteral("загружать номера домов"), page);
    grid->addWidget(LoadHouses, row++, 1);
    auto* buttons = new QHBoxLayout;
    ButtonLoadStreets = Button(QStringLiteral("Загрузить в БД улицы"), page);
    ButtonMapStop = Button(QStringLiteral("Stop"), page);
    ButtonMapStop->setEnabled(false);
    auto* script = new QToolButton(page);
    script->setText(QStringLiteral("SQL"));
    script->setToolTip(QStringLiteral("SQL скрипт загрузки номеров домов"));
    buttons->addWidget(ButtonLoadStreets);
    buttons->addWidget(ButtonMapStop);
    buttons->addWidget(script);
    buttons->addStretch();
    grid->addLayout(buttons, row++, 0, 1, 3);
    KladrLog = new QListWidget(page);
    grid->addWidget(KladrLog, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    connect(open, &QToolButton::clicked, this, &MainWindow::OpenClassifier);
    connect(loadZones, &QToolButton::clicked, this, &MainWindow::LoadZones);
    connect(KLADR1, &QComboBox::activated, this, &MainWindow::RegionChosen);
    connect(KLADR2, &QComboBox::activated, this, &MainWindow::DistrictChosen);
    connect(KLADR3, &QComboBox::activated, this, &MainWindow::CityChosen);
    connect(clear2, &QToolButton::clicked, this, &MainWindow::ClearDistrict);
    connect(clear3, &QToolButton::clicked, this, &MainWindow::ClearCity);
    connect(clear4, &QToolButton::clicked, this, &MainWindow::ClearSettlement);
    connect(script, &QToolButton::clicked, this, &MainWindow::EditHouseScript);
    connect(ButtonLoadStreets, &QPushButton::clicked, this, &MainWindow::ButtonLoadStreetsClick);
    connect(ButtonMapStop, &QPushButton::clicked, this, [this] { stop_ = true; });
    return page;
}

bool MainWindow::loadZoneOrder() {
    db::Call call("zone_up");
    call.set("@R", proc::zone_up::Zones);
    db::Recordset rs = conn_->open(call);
    ZonePicker->clear();
    ZonePicker->addItem(QString(), 0);
    zoneOrder_.clear();
    for (; !rs.eof(); rs.next()) {
        zoneOrder_.push_back(rs["UNIKEY"].asInt32());
        ZonePicker->addItem(Q(rs["NAMEZONE"].asText()), rs["UNIKEY"].asInt32());
    }
    zonesLoaded_ = true;
    return true;
}

void MainWindow::LoadZones() {
    if (!connected_)
        ConnectDatabase();
    if (!connected_) {
        Message(this, kNoConnection);
        return;
    }
    setStatus(QStringLiteral("Выполнение запроса к базе данных..."));
    try {
        loadZoneOrder();
    } catch (const std::exception& e) {
        Message(this, Q(e.what()));
    }
    setStatus(QString());
}

void MainWindow::OpenClassifier() {
    const std::string folder = S(KladrPath->text());
    if (FindFileNoCase(folder, "KLADR.DBF").empty()) {
        Message(this, QStringLiteral("Файл KLADR.DBF не найден по указанному пути!"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatus(kClassifierQuery);
    for (QComboBox* c : {KLADR1, KLADR2, KLADR3, KLADR4}) c->clear();
    try {
        classifier_.open(folder, [this](const std::string& text) { KladrLog->addItem(Q(text)); });
        fillPicker(KLADR1, "__00000000000", {}, true);
    } catch (const std::exception& e) {
        Message(this, Q(e.what()));
    }
    setStatus(QString());
    QApplication::restoreOverrideCursor();
}

void MainWindow::fillPicker(QComboBox* picker, std::string_view a, std::string_view b, bool clear) {
    if (clear)
        picker->clear();
    for (const ClassifierRecord& r : classifier_.localities(a, b)) picker->addItem(Q(r.name), Q(r.code));
    picker->setCurrentIndex(-1);
}

namespace {
std::string CodeOf(QComboBox* c) {
    return c->currentIndex() < 0 ? std::string() : S(c->currentData().toString());
}
}  // namespace

void MainWindow::RegionChosen() {
    const std::string code = CodeOf(KLADR1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatus(kClassifierQuery);
    for (QComboBox* c : {KLADR2, KLADR3, KLADR4}) c->clear();
    if (code.size() >= 5) {
        fillPicker(KLADR2, code.substr(0, 2) + "___00000000", code.substr(0, 2) + "00000000000", true);
        fillPicker(KLADR3, code.substr(0, 5) + "___00000", code.substr(0, 5) + "00000000", true);
    }
    setStatus(QString());
    QApplication::restoreOverrideCursor();
}

void MainWindow::DistrictChosen() {
    const std::string code = CodeOf(KLADR2);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatus(kClassifierQuery);
    for (QComboBox* c : {KLADR3, KLADR4}) c->clear();
    if (code.size() >= 8) {
        fillPicker(KLADR3, code.substr(0, 5) + "___00000", code.substr(0, 5) + "00000000", true);
        fillPicker(KLADR4, code.substr(0, 8) + "___00", code.substr(0, 8) + "00000", true);
    }
    setStatus(QString());
    QApplication::restoreOverrideCursor();
}

void MainWindow::CityChosen() {
    const std::string code = CodeOf(KLADR3);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatus(kClassifierQuery);
    KLADR4->clear();
    if (code.size() >= 8)
        fillPicker(KLADR4, code.substr(0, 8) + "___00", code.substr(0, 8) + "00000", true);
    setStatus(QString());
    QApplication::restoreOverrideCursor();
}

void MainWindow::ClearDistrict() {
    KLADR2->setCurrentIndex(-1);
    RegionChosen();
}

void MainWindow::ClearCity() {
    KLADR3->setCurrentIndex(-1);
    if (KLADR2->currentIndex() >= 0)
        DistrictChosen();
    else
        RegionChosen();
}

void MainWindow::ClearSettlement() {
    KLADR4->setCurrentIndex(-1);
    if (KLADR3->currentIndex() >= 0)
        CityChosen();
    else if (KLADR2->currentIndex() >= 0)
        DistrictChosen();
    else
        RegionChosen();
}

void MainWindow::EditHouseScript() {
    TextDialog dialog(houseScript, this);
    if (UiService().exec(dialog) == QDialog::Accepted)
        houseScript = dialog.MemoText->toPlainText();
}

void MainWindow::ButtonLoadStreetsClick() {
    stop_ = false;
    Job job(*this, KladrLog, {ButtonLoadStreets}, ButtonMapStop);
    if (!job.connect())
        return;
    const int zone = ZonePicker->currentIndex() > 0 ? ZonePicker->currentData().toInt() : 0;
    if (zone == 0) {
        job.line(QStringLiteral("Не указана зона для загрузки улиц!"));
        if (UiService().message(
                this, QString(),
                QStringLiteral("Зона не указана, продолжить?\n\rДобавление новых улиц производится не "
                               "будет. Дома будут добавляться существующим улицам."),
                Ui::Question, Ui::YesNo) != Ui::Yes)
            return;
    }
    std::string locality;
    for (QComboBox* c : {KLADR4, KLADR3, KLADR2, KLADR1}) {
        if (locality.empty())
            locality = CodeOf(c);
    }
    if (locality.empty()) {
        job.line(QStringLiteral("Не выбран город или населенный пункт"));
        return;
    }
    job.start();
    job.summary(QStringLiteral("Выполнение выборки улиц..."));
    // Read once: the house lists are selected for the whole run.
    const bool withHouses = LoadHouses->isChecked();
    std::vector<ClassifierRecord> streets;
    std::map<std::string, std::vector<std::string>> houses;
    try {
        streets = classifier_.streets(locality);
        if (withHouses && !streets.empty())
            houses = classifier_.houses(locality);
    } catch (const std::exception& e) {
        Message(this, Q(e.what()));
        job.summary(QStringLiteral("Ошибка выборки улиц"));
        return;
    }
    const int n = static_cast<int>(streets.size());
    if (n == 0) {
        job.summary(QStringLiteral("Выбрано улиц 0"));
        return;
    }
    long long newStreets = 0, allHouses = 0;
    for (int i = 0; i < n; ++i) {
        const ClassifierRecord& street = streets[i];
        job.progress(QStringLiteral("Добавление улиц: %1 из %2").arg(i).arg(n));
        std::string name = street.name;
        if (street.socr != "ул" && CharCount(street.name + " " + street.socr) <= kStreetNameChars)
            name = street.name + " " + street.socr;
        long long key = 0;
        QString line;
        try {
            db::Call call("P_AddrTool");
            call.set("@R", proc::P_AddrTool::FindOrAddStreet)
                .set("@Name", name)
                .set("@Zone", zone == 0 ? db::Value() : db::Value(zone));
            db::Recordset rs = conn_->open(call);
            const long long found = rs["KEY"].asInt(), added = rs["NEWKEY"].asInt();
            if (added != 0) {
                line = QStringLiteral("+ ") + Q(name);
                key = added;
                ++newStreets;
            } else {
                line = QStringLiteral("- ") + Q(name);
                key = found;
            }
        } catch (const std::exception& e) {
            Message(this, Q(e.what()));
            return;
        }
        if (withHouses && key != 0) {
            long long streetHouses = 0;
            const auto it = houses.find(street.code.substr(0, 15));
            const std::vector<std::string> none;
            const std::vector<std::string>& records = it == houses.end() ? none : it->second;
            for (const std::string& address : records) {
                try {
                    streetHouses += RunHouseScript(*conn_, S(houseScript), key, address);
                } catch (const std::exception& e) {
                    Message(this, Q(e.what()) + QStringLiteral(" строка:") + Q(address) +
                                      QStringLiteral(" ключ улицы:") + QString::number(key));
                    return;
                }
            }
            allHouses += streetHouses;
            line += QStringLiteral(" домов...%1, строк...%2").arg(streetHouses).arg(records.size());
            if (job.stopped())
                break;
        }
        job.line(line);
        if (i + 1 == n || stop_)
            break;
        if (job.stopped())
            break;
    }
    job.summary(QStringLiteral("Добавлено улиц %1 из %2, домов %3").arg(newStreets).arg(n).arg(allHouses));
}

// ---------------------------------------------------------------------------------------
// House geocoding

QWidget* MainWindow::buildGeoTab() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    ButtonMapHouse = Button(QStringLiteral("Получить координаты домов с карты"), page);
    ButtonGeoStop = Button(QStringLiteral("Stop"), page);
    ButtonGeoStop->setEnabled(false);
    Provider = new QComboBox(page);
    Provider->addItems({QStringLiteral("OpenStreetMap.org"), QStringLiteral("Google.com")});
    buttons->addWidget(ButtonMapHouse);
    buttons->addWidget(ButtonGeoStop);
    buttons->addWidget(Provider);
    buttons->addStretch();
    box->addLayout(buttons);
    GeoLog = new QListWidget(page);
    box->addWidget(GeoLog, 1);
    connect(ButtonMapHouse, &QPushButton::clicked, this, &MainWindow::ButtonMapHouseClick);
    connect(ButtonGeoStop, &QPushButton::clicked, this, [this] { stop_ = true; });
    return page;
}

void MainWindow::ButtonMapHouseClick() {
    Job job(*this, GeoLog, {ButtonLoadStreets, ButtonMapHouse}, ButtonGeoStop);
    if (!job.connect())
        return;
    const int provider = Provider->currentIndex() == 1 ? 1 : 0;
    job.start();
    job.summary(QStringLiteral("Выполнение выборки домов..."));
    db::Recordset rs;
    if (!job.select(*conn_, db::Call("P_AddrTool").set("@R", proc::P_AddrTool::HousesWithoutCoordinates),
                    QStringLiteral("домов"), rs))
        return;
    const int n = static_cast<int>(rs.recordCount());
    int loaded = 0;
    for (int i = 1; !rs.eof(); rs.next(), ++i) {
        const std::string street = rs["NAME_STREET"].asText(), house = rs["HOUSE"].asText();
        const Coordinates c = GeocodeHouse(map_, rs["CityName"].asText(), street, house, provider);
        const double lat = c.found ? ParseCoordinate(c.lat) : 0;
        if (lat != 0) {
            try {
                db::Call call("P_AddrTool");
                call.set("@R", proc::P_AddrTool::SetHouseCoordinates)
                    .set("@UniKey", rs["UniKey"].asInt())
                    .set("@lat", lat)
                    .set("@lon", ParseCoordinate(c.lon));
                conn_->execute(call);
            } catch (const std::exception& e) {
                Message(this, Q(e.what()));
                return;
            }
            job.line(QStringLiteral("+ %1 %2 %3 %4").arg(Q(street), Q(house), Q(c.lat), Q(c.lon)));
            ++loaded;
        } else {
            job.line(QStringLiteral("- %1 %2").arg(Q(street), Q(house)));
        }
        job.progress(QStringLiteral("Обработано домов %1 из %2, загружено %3").arg(i).arg(n).arg(loaded));
        if (job.stopped())
            break;
    }
    job.summary(QStringLiteral("Загружено координат домов %1 из %2").arg(loaded).arg(n));
}

// ---------------------------------------------------------------------------------------
// Zone binding

QWidget* MainWindow::buildRectTab() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    ButtonRectStart = Button(QStringLiteral("Start"), page);
    ButtonRectStop = Button(QStringLiteral("Stop"), page);
    ButtonRectStop->setEnabled(false);
    buttons->addWidget(ButtonRectStart);
    buttons->addWidget(ButtonRectStop);
    buttons->addStretch();
    box->addLayout(buttons);
    auto* label =
        new QLabel(QStringLiteral("Процедура привязки улиц с домами к зонам, используя многоугольники зон и "
                                  "координаты домов.\r\nЕсли домне попал ни в один многоугольник, привязка "
                                  "улицы к зоне остается без изменений."),
                   page);
    label->setWordWrap(true);
    box->addWidget(label);
    RectLog = new QListWidget(page);
    box->addWidget(RectLog, 1);
    connect(ButtonRectStart, &QPushButton::clicked, this, &MainWindow::ButtonRectStartClick);
    connect(ButtonRectStop, &QPushButton::clicked, this, [this] { stop_ = true; });
    return page;
}

void MainWindow::ButtonRectStartClick() {
    Job job(*this, RectLog, {ButtonRectStart}, ButtonRectStop);
    if (!job.connect())
        return;
    job.start();
    try {
        if (!zonesLoaded_)
            loadZoneOrder();
    } catch (const std::exception& e) {
        Message(this, Q(e.what()));
        return;
    }
    job.summary(QStringLiteral("Выполнение выборки многоугольников..."));
    db::Recordset corners;
    if (!job.select(*conn_, db::Call("zone_up").set("@R", proc::zone_up::Polygons),
                    QStringLiteral("многоугольников"), corners))
        return;
    vertices_.clear();
    for (; !corners.eof(); corners.next())
        vertices_.push_back(
            {corners["Zone"].asInt32(), corners["LAT"].asDouble(), corners["LON"].asDouble()});

    job.summary(QStringLiteral("Выполнение выборки домов..."));
    db::Recordset rs;
    if (!job.select(*conn_, db::Call("P_AddrTool").set("@R", proc::P_AddrTool::HousesWithCoordinates),
                    QStringLiteral("домов"), rs))
        return;
    const int n = static_cast<int>(rs.recordCount());
    int changed = 0;
    for (int i = 1; !rs.eof(); rs.next(), ++i) {
        const QString where = Q(rs["NAME_STREET"].asText()) + QStringLiteral(" ") + Q(rs["HOUSE"].asText());
        const int streetZone = rs["Zone"].asInt32();
        const int m = FindZoneForPoint(zoneOrder_, vertices_, rs["lat"].asDouble(), rs["lon"].asDouble());
        if (m == 0) {
            job.line(QStringLiteral("- ") + where + QStringLiteral(" >> нет попадания"));
        } else if (m == streetZone) {
            job.line(QStringLiteral("- ") + where + QStringLiteral(" >> одинаковая зона"));
        } else {
            try {
                db::Call call("P_AddrTool");
                call.set("@R", streetZone != 0 ? proc::P_AddrTool::MoveHouseToZone
                                               : proc::P_AddrTool::BindStreetOfHouse)
                    .set("@UniKey", rs["UniKey"].asInt())
                    .set("@Zone", m);
                conn_->execute(call);
            } catch (const std::exception& e) {
                Message(this, Q(e.what()));
                return;
            }
            job.line(QStringLiteral("+ %1 new zone key=%2 old key=%3").arg(where).arg(m).arg(streetZone));
            ++changed;
        }
        job.progress(QStringLiteral("Обработано домов %1 из %2").arg(i).arg(n));
        if (job.stopped())
            break;
    }
    job.summary(QStringLiteral("Обработано домов %1 из %2").arg(changed).arg(n));
}

// ---------------------------------------------------------------------------------------
// Deletion of old files

QWidget* MainWindow::buildFilesTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    DateFrom = new QDateEdit(page);
    DateTo = new QDateEdit(page);
    for (QDateEdit* d : {DateFrom, DateTo}) d->setCalendarPopup(true);
    grid->addWidget(new QLabel(QStringLiteral("Период для удаления записей:"), page), 0, 0);
    auto* period = new QHBoxLayout;
    period->addWidget(DateFrom);
    period->addWidget(new QLabel(QStringLiteral("до"), page));
    period->addWidget(DateTo);
    period->addStretch();
    grid->addLayout(period, 0, 1);
    FilesFolder = new QLineEdit(QStringLiteral("./k_depot/data/"), page);
    grid->addWidget(new QLabel(QStringLiteral("Каталог с файлами:"), page), 1, 0);
    grid->addWidget(FilesFolder, 1, 1);
    auto* kinds =
        new QGroupBox(QStringLiteral("Удаление файлов с диска и записей из БД за указанный период"), page);
    auto* kindBox = new QVBoxLayout(kinds);
    KindPhotos = new QRadioButton(QStringLiteral("фотографии от водителей"), kinds);
    KindRecordings = new QRadioButton(QStringLiteral("записи звонков (для IP телефонии)"), kinds);
    KindPhotos->setChecked(true);
    kindBox->addWidget(KindPhotos);
    kindBox->addWidget(KindRecordings);
    grid->addWidget(kinds, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    ButtonFilesStart = Button(QStringLiteral("Start"), page);
    ButtonFilesStop = Button(QStringLiteral("Stop"), page);
    ButtonFilesStop->setEnabled(false);
    buttons->addWidget(ButtonFilesStart);
    buttons->addWidget(ButtonFilesStop);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 2);
    FilesLog = new QListWidget(page);
    grid->addWidget(FilesLog, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(KindPhotos, &QRadioButton::toggled, this, &MainWindow::RGFileTypeClick);
    connect(ButtonFilesStart, &QPushButton::clicked, this, &MainWindow::ButtonFilesStartClick);
    connect(ButtonFilesStop, &QPushButton::clicked, this, [this] { stop_ = true; });
    return page;
}

void MainWindow::RGFileTypeClick() {
    if (KindRecordings->isChecked()) {
        QString folder;
        if (dorvik::desktop::RegistryKeyExists()) {
            QSettings reg(dorvik::desktop::RegistryFile(), QSettings::IniFormat);
            folder = reg.value(QStringLiteral("AudioFileDirectoryPhoneHistory")).toString();
        }
        FilesFolder->setText(folder);
    } else {
        FilesFolder->setText(QStringLiteral("./k_depot/data/"));
    }
}

void MainWindow::ButtonFilesStartClick() {
    Job job(*this, FilesLog, {ButtonFilesStart}, ButtonFilesStop);
    if (!job.connect())
        return;
    job.start();
    job.summary(QStringLiteral("Выполнение выборки файлов..."));
    const bool photos = KindPhotos->isChecked();
    auto day = [](const QDate& d) { return db::DateTime::FromCivil(d.year(), d.month(), d.day()); };
    db::Call selection("P_AddrTool");
    selection.set("@R", photos ? proc::P_AddrTool::OldPhotos : proc::P_AddrTool::OldRecordings)
        .set("@DateFrom", day(DateFrom->date()))
        .set("@DateTo", day(DateTo->date()));
    db::Recordset rs;
    if (!job.select(*conn_, selection, QStringLiteral("файлов"), rs))
        return;
    const int n = static_cast<int>(rs.recordCount());
    const std::string folder = NormaliseFolder(S(FilesFolder->text()));
    int counted = 0;
    for (int i = 1; !rs.eof(); rs.next(), ++i) {
        const long long key = rs["UniKey"].asInt();
        const QString file = Q(folder + NormaliseStoredPath(rs["Path"].asText()));
        const QString tail = QStringLiteral(" key=") + QString::number(key);
        const CleanupResult r = DeleteFileInside(folder, S(file));
        switch (r.outcome) {
            case FileOutcome::Outside:
                job.line(QStringLiteral("- ") + file + tail + QStringLiteral(" outside the folder"));
                break;
            case FileOutcome::Missing:
                job.line(QStringLiteral("- ") + file + tail + QStringLiteral(" file not found"));
                break;
            case FileOutcome::DeleteFailed:
                job.line(QStringLiteral("- ") + file + tail + QStringLiteral(" file delete error"));
                ++counted;
                break;
            case FileOutcome::Deleted: {
                try {
                    db::Call call("P_AddrTool");
                    call.set("@R", photos ? proc::P_AddrTool::DeletePhoto : proc::P_AddrTool::DeleteRecording)
                        .set("@UniKey", key);
                    conn_->execute(call);
                } catch (const std::exception& e) {
                    Message(this, Q(e.what()));
                    return;
                }
                QString line = QStringLiteral("+ ") + file + tail + QStringLiteral(" deleted");
                if (r.folderEmptied) {
                    line +=
                        r.folderRemoved
                            ? QStringLiteral("+ ") + Q(r.folder) + QStringLiteral(" delete dir success")
                            : QStringLiteral("- ") + Q(r.folder) + QStringLiteral(" directory delete error");
                }
                job.line(line);
                ++counted;
                break;
            }
        }
        job.progress(QStringLiteral("Обработано файлов %1 из %2").arg(i).arg(n));
        if (job.stopped())
            break;
    }
    job.summary(QStringLiteral("Удалено файлов %1 из %2").arg(counted).arg(n));
}

}  // namespace addrtool
