#include "desktop/core/data/dm.h"
#include "desktop/core/data/refusal.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include "desktop/core/data/ui.h"
#include "desktop/core/map/k_map.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/login_form.h"
#include "platform/db/database_files.h"

namespace dorvik::desktop {

namespace {
TDM* gDM = nullptr;

// Latin letters A to Z lower-cased; every other character is compared as it is.
QString LatinLower(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

db::Recordset OpenCall(db::Connection& c, db::Call call) {
    return c.open(call);
}
}  // namespace

TDM* DM() {
    return gDM;
}

TDM::TDM() {
    gDM = this;
    reconnectGuard_ = false;
}

TDM::~TDM() {
    if (loginForm_)
        delete loginForm_;
    if (gDM == this)
        gDM = nullptr;
}

void TDM::OpenConnection() {
    db::ConnectionDef d = def;
    d.user = loginName.toStdString();
    d.password = loginPassword_.toStdString();
    d.connectTimeoutSec = 20;
    db::SetDatabaseLog([](const std::string& line) { LogLine(QString::fromStdString(line)); });
    conn_ = db::Connection::Open(d);
    conn_->setCommandTimeout(60);
}

void TDM::CloseConnection() {
    if (conn_)
        conn_->close();
}

bool TDM::connected() const {
    return conn_ && conn_->isOpen();
}

db::Connection& TDM::conn() {
    if (!conn_ || !conn_->isOpen())
        throw db::DbError("Соединение с базой данных закрыто", true);
    return *conn_;
}

db::Recordset& TDM::ref(const std::string& name) {
    static db::Recordset empty;
    auto it = refs_.find(name);
    if (it == refs_.end()) {
        empty = db::Recordset();
        return empty;
    }
    return it->second;
}

void TDM::load(const std::string& name, std::function<db::Recordset(db::Connection&)> loader) {
    refs_.erase(name);
    loaders_[name] = loader;
    refs_[name] = loader(conn());
}

void TDM::reopenRef(const std::string& name) {
    auto it = loaders_.find(name);
    if (it == loaders_.end())
        return;
    // Read first: a list that cannot be read again stays as it was.
    db::Recordset fresh = it->second(conn());
    refs_[name] = std::move(fresh);
}

// ---- login and progress ----

bool TDM::ShowLoginDialog(int mode) {
    auto* f = new TFormLogin;
    loginForm_ = f;
    f->Username->setText(loginName);
    f->pwd->clear();
    f->mode = mode;
    f->FormShow();
    const bool ok = UiService().exec(*f) == QDialog::Accepted;
    if (ok) {
        if (mode == 1) {
            loginName = f->Username->text();
            loginPassword_ = f->pwd->text();
        } else {
            fillUser(ref("Users"));
            loginName = user.UserName;
        }
    }
    loginForm_ = nullptr;
    delete f;
    return ok;
}

void TDM::ShowLoadingWindow(int maxSteps) {
    if (loginForm_)
        return;
    loginForm_ = new TFormLogin;
    loginForm_->MakeProgress(maxSteps);
    loginForm_->show();
    UiService().processEvents();
}

void TDM::LoadingStep(const QString& text) {
    if (!loginForm_)
        return;
    loginForm_->LabelLoading->setText(QStringLiteral("Загрузка") + QStringLiteral(": ") + text);
    QProgressBar* bar = loginForm_->ProgressBarLoading;
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
    LogLine(QStringLiteral("Загрузка") + QStringLiteral(":") + text);
    UiService().processEvents();
}

void TDM::CloseLoadingWindow() {
    if (!loginForm_)
        return;
    delete loginForm_;
    loginForm_ = nullptr;
    UiService().processEvents();
}

void TDM::fillUser(const db::Recordset& rs) {
    if (rs.empty() || rs.eof())
        return;
    user.CurrentUserUniKey = rs.value("UniKey").asInt();
    user.FIO = QString::fromStdString(rs.value("FIO").asText());
    user.UserName = QString::fromStdString(rs.value("UserName").asText());
    user.UserProfile = rs.value("UserProfile").asInt32();
    user.UserProfileType = rs.value("UserProfileType").asInt32();
    user.isAdmin = rs.value("isAdmin").asBool();
    user.DefaultAction = QString::fromStdString(rs.value("DefaultAction").asText());
    user.isSetZakazProp = rs.value("isSetZakazProp").asBool();
    user.DriverPhotoCount = rs.value("DriverPhotoCount").asInt32();
}

bool TDM::FindCurrentUser() {
    if (!(AuthType == 0 || (AuthType == 1 && user.isAdmin)))
        return true;
    if (!refOpen("Users"))
        load("Users", [](db::Connection& c) { return OpenCall(c, db::Call("user_up").set("@R", 1)); });
    db::Recordset& users = ref("Users");
    const QString wanted = loginName.toLower();
    for (users.first(); !users.eof(); users.next()) {
        if (QString::fromStdString(users["UserName"].asText()).toLower() == wanted) {
            fillUser(users);
            return true;
        }
    }
    return false;
}

// ---- loads ----

bool TDM::LoadServerProperties() {
    load("Users", [](db::Connection& c) { return OpenCall(c, db::Call("user_up").set("@R", 1)); });
    load("Properties", [](db::Connection& c) { return c.query("SELECT * FROM PROPERTIES ORDER BY UniKey"); });
    db::Recordset& props = ref("Properties");
    props.last();
    Server().ReadRow(props);
    AuthType = Server().AuthType;
    load("ServerProp", [](db::Connection& c) {
        return c.query(
            "SELECT PP.*, MM.MeasureName AS NationalCurrencyStr FROM PROPERTIES PP "
            "LEFT JOIN Measure MM ON MM.UniKey = PP.NationalCurrency ORDER BY PP.UniKey LIMIT 1");
    });
    Server().ReadServerProp(ref("ServerProp"));
    return true;
}

bool TDM::LoadReferenceData() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const long long me = user.CurrentUserUniKey;
    const long long profile = user.UserProfile;

    LoadingStep(QStringLiteral("версия БД ..."));
    {
        db::Recordset ver = conn().query("SELECT * FROM DBVER ORDER BY LASTUPDATE");
        if (!ver.empty()) {
            ver.last();
            ProductVersion = ver.value("ProductVersion").asText();
            DBVERText = ver.value("DBVER").asText();
        } else {
            ProductVersion.clear();
            DBVERText = "неизвестно";
        }
    }
    auto proc = [](db::Call call) {
        return [call](db::Connection& c) mutable {
            db::Call copy = call;
            return c.open(copy);
        };
    };
    LoadingStep(QStringLiteral("профили пользователей ..."));
    load("Profiles", proc(db::Call("P_Profiles")));
    LoadingStep(QStringLiteral("зоны/стоянки ..."));
    load("Zone", [](db::Connection& c) { return c.query("SELECT * FROM Zone ORDER BY NAMEZONE;"); });
    LoadingStep(QStringLiteral("многоугольники ..."));
    load("ZoneRect", proc(db::Call("zone_up").set("@R", 29)));
    LoadingStep(QStringLiteral("расстояния между зонами ..."));
    load("ZoneRange", [](db::Connection& c) { return c.query("SELECT * FROM ZONERANGE ORDER BY UniKey"); });
    LoadingStep(QStringLiteral("города/районы ..."));
    load("Region", proc(db::Call("zone_up").set("@R", 11).set("@CurrentUserUniKey", me)));
    LoadingStep(QStringLiteral("виды завершения заказов ..."));
    load("QZakazExitType", proc(db::Call("P_ZakazExit").set("@R", 1)));
    LoadingStep(QStringLiteral("города/районы ..."));
    load("GeoRegions", proc(db::Call("zone_up").set("@R", 11)));
    LoadingStep(QStringLiteral("типы транспортных средств ..."));
    load("ZAKAZ_TYPE", proc(db::Call("P_ZakazType").set("@R", 1)));
    LoadingStep(QStringLiteral("тарифы клиентов ..."));
    load("P_Rates", proc(db::Call("P_Rates").set("@R", 1)));
    LoadingStep(QStringLiteral("улицы ..."));
    load("Streets", proc(db::Call("Street_up").set("@R", 1).set("@CurrentUserUniKey", me)));
    LoadingStep(QStringLiteral("улицы ..."));
    load("Streets2", proc(db::Call("Street_up").set("@R", 1).set("@CurrentUserUniKey", me)));
    LoadingStep(QStringLiteral("статусы заказов ..."));
    load("ZakazPlace", proc(db::Call("P_ZakazPlace").set("@R", 1)));
    LoadingStep(QStringLiteral("источники поступления заказов ..."));
    load("OrderSrc", proc(db::Call("P_OrdersSrc").set("@R", 1)));
    LoadingStep(QStringLiteral("службы такси ..."));
    load("LPSrc", proc(db::Call("P_LPSrc").set("@R", 1)));
    LoadingStep(QStringLiteral("привязки служб такси к тарифам ..."));
    load("LPSrcRateLink", proc(db::Call("P_LPSrc").set("@R", 4)));
    LoadingStep(QStringLiteral("привязки служб такси к ГОРОДАМ ..."));
    load("LPSrcGeoLink", proc(db::Call("P_LPSrcGeoLink").set("@R", 4)));
    LoadingStep(QStringLiteral("настройки форм ..."));
    load(
        "QFormActions",
        proc(
            db::Call("P_FormAction").set("@R", 1).set("@Profile", profile).set("@FormName", "FormAddZakaz")));
    LoadingStep(QStringLiteral("типы телефонных номеров ..."));
    load("QPhoneTypes", proc(db::Call("blacklist_up").set("@R", 15)));
    LoadingStep(QStringLiteral("регистрация пользователя ..."));
    {
        db::Call c("user_up");
        c.set("@R", 5).set("@UniKey", me);
        conn().execute(c);
    }
    LoadingStep(QStringLiteral("языки"));
    load("QLng", [](db::Connection& c) {
        return c.query("SELECT * FROM Languages WHERE isEnabled=1 Order By LngKey;");
    });
    return true;
}

void TDM::LoadUserRights() {
    const long long profile = user.UserProfile;
    load("ProfileUser", [profile](db::Connection& c) {
        db::Call call("P_Profiles");
        call.set("@R", 4).set("@ProfileUniKey", profile);
        return c.open(call);
    });
    load("PStructure", [](db::Connection& c) {
        db::Call call("P_Profiles");
        call.set("@R", 2);
        return c.open(call);
    });
}

bool TDM::CheckRight(const QString& element, const QString& parameter) {
    if (!refOpen("ProfileUser"))
        return false;
    db::Recordset& rs = ref("ProfileUser");
    if (rs.empty())
        return false;
    const db::Value remembered = rs.eof() ? db::Value() : rs["UniKey"];
    const QString e = LatinLower(element);
    const QString p = LatinLower(parameter);
    bool result = false;
    for (rs.first(); !rs.eof(); rs.next()) {
        if (LatinLower(QString::fromStdString(rs["SNameIn"].asText())) == e &&
            LatinLower(QString::fromStdString(rs["DNameIn"].asText())) == p &&
            rs["Profile"].asInt() == user.UserProfile) {
            result = rs["PValue"].asBool();
            break;
        }
    }
    // The rights grid keeps its row.
    rs.first();
    if (!remembered.isNull())
        rs.locate("UniKey", remembered);
    return result;
}

// ---- failures ----

void TDM::RequestTerminate() {
    terminate_ = true;
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

bool TDM::Guard(const QString& where, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        const QString msg = QString::fromUtf8(e.what());
        LogLine(where + QLatin1Char(' ') + QStringLiteral("Ошибка") + QLatin1Char(' ') + msg);
        RestoreConnection(msg);
        return false;
    }
}

namespace {

// The connection is open and the database answers a statement, if only to refuse it.
bool ConnectionAnswers(db::Connection* c) {
    if (!c || !c->isOpen())
        return false;
    try {
        c->query("SELECT 1");
        return true;
    } catch (const db::DbError& e) {
        return !e.connectionLost();
    }
}

}  // namespace

bool TDM::RestoreConnection(const QString& error) {
    if (reconnectGuard_)
        return false;
    reconnectGuard_ = true;
    // The database refused a statement while the connection is sound (a value it will not
    // take, a query it rejects, another program's lock): the operator reads why, and the
    // program and its open cards go on. Only a connection really gone brings the question,
    // whose No closes the program and every unsaved card.
    if (ConnectionAnswers(conn_.get())) {
        UiService().message(nullptr, QStringLiteral("Ошибка"), RefusalText(error), Ui::Error, Ui::Ok);
        reconnectGuard_ = false;
        return false;
    }
    // Take the connection down, then make sure it stays down.
    for (int i = 0; i < 3; ++i) {
        try {
            if (conn_ && (i == 0 || conn_->isOpen()))
                conn_->close();
        } catch (...) {
            QThread::msleep(1000);
        }
    }
    QString text;
    if (!error.isEmpty())
        text = QStringLiteral("Ошибка") + error + QStringLiteral("\n\r");
    text += QStringLiteral(
        "Утеряно соединение с базой данных! Восстановить?\n\rПри отказе программа будет закрыта.");
    if (UiService().message(nullptr, QStringLiteral("Предупреждение"), text, Ui::Question, Ui::YesNo) !=
        Ui::Yes) {
        RequestTerminate();
        reconnectGuard_ = false;
        return false;
    }
    auto fail = [this](const QString& why) {
        UiService().message(nullptr, QStringLiteral("Ошибка"),
                            QStringLiteral("Ошибка") + QLatin1Char(' ') + why + QStringLiteral("\r\n") +
                                QStringLiteral("Невозможно подключиться к серверу базы данных") +
                                QStringLiteral("\r\n") + QStringLiteral("Программа будет закрыта."),
                            Ui::Error, Ui::Ok);
        RequestTerminate();
        reconnectGuard_ = false;
        return false;
    };
    try {
        OpenConnection();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    reconnectGuard_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ShowLoadingWindow();
        LoadReferenceData();
        LoadUserRights();
        CloseLoadingWindow();
    } catch (const std::exception& e) {
        CloseLoadingWindow();
        QApplication::restoreOverrideCursor();
        return fail(QString::fromUtf8(e.what()));
    }
    QApplication::restoreOverrideCursor();
    return true;
}

}  // namespace dorvik::desktop
