/*
 * Builds re-signed driver packages: a set of settings becomes the one-line JSON of server.cfg,
 * which is written to a temporary folder and handed by path to a shell script. The dialog gathers
 * and checks the values, and settings() copies them into a plain struct, so BuildCustomApps needs
 * no widget. A fresh server.cfg is written before each script and removed after it, so one
 * driver's login does not stay for the next. A failed write or script is noted as text, and the
 * remaining drivers still get their turn.
 */
#include "desktop/drivers/custom_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/language.h"
#include "desktop/core/data/outside_programs.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/json/ordered_json.h"

namespace dorvik::desktop {

// The text is nested from the inside out: servers, then the account, then the root. Addresses and
// the update URL are trimmed, while the account name and the login go in as they are. An empty
// login still writes its LOGIN key.
std::string ServerCfgText(const CustomAppSettings& s, const QString& login) {
    using mapjson::Object;
    std::vector<Object> servers;
    servers.push_back(
        Object().add("SERVER", s.mainServer.trimmed().toStdString()).addNumber("PORT", s.mainPort));
    // A reserve address of spaces counts as none, and SERVERS then has one entry; otherwise it has
    // two, the main server first.
    if (!s.reserveServer.trimmed().isEmpty())
        servers.push_back(
            Object().add("SERVER", s.reserveServer.trimmed().toStdString()).addNumber("PORT", s.reservePort));
    Object account;
    account.add("ACCNAME", s.accountName.toStdString())
        .add("LOGIN", login.toStdString())
        .add("SERVERS_UPDATE_URL", s.updateUrl.trimmed().toStdString())
        .add("SERVERS", servers);
    return Object()
        .add("UNIACC", s.uniqueAccount ? "1" : "0")
        .add("ACCOUNTS", std::vector<Object>{account})
        .str();
}

namespace {

// Writes server.cfg readable by its owner only.
bool WriteServerCfg(const QString& path, const std::string& text) {
    TWrittenFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The rights are narrowed before the text is written, so the login does not enter the file
    // under wider ones.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string line = text + "\r\n";
    // A short write counts as a failure: the bytes written must equal the text plus its two
    // line-end bytes.
    return f.write(line.data(), static_cast<qint64>(line.size())) == static_cast<qint64>(line.size());
}

}  // namespace

CustomAppResult BuildCustomApps(const CustomAppSettings& s, int mode,
                                const std::vector<CustomAppDriver>& drivers) {
    CustomAppResult result;
    // An empty folder means the program's own. A relative one is resolved against the current
    // directory: ./a-dorvik/ with the program started in /srv/app becomes /srv/app/a-dorvik.
    QString folder = s.folder.isEmpty() ? QCoreApplication::applicationDirPath() : s.folder;
    folder = QDir(folder).absolutePath();
    QTemporaryDir temp;  // created 0700: server.cfg is never readable by other users
    if (!temp.isValid()) {
        result.failures << QStringLiteral("Не удалось создать временный каталог");
        return result;
    }
    const QString cfg = temp.filePath(QStringLiteral("server.cfg"));
    // One build: write the file, run the script, remove the file, record the outcome. When the
    // write fails the script is not started. The captured references stay valid because the lambda
    // is called only within this function.
    auto run = [&](const QString& script, const QStringList& params, const QString& login) {
        if (!WriteServerCfg(cfg, ServerCfgText(s, login))) {
            result.failures << QStringLiteral("Не удалось записать ") + cfg;
            return;
        }
        const int code =
            ShellExecuteAndWait(nullptr, QDir(folder).filePath(script), true, QDir::currentPath(), params);
        // Removed before the exit code is looked at, so the file goes after a failed script too.
        QFile::remove(cfg);
        if (code == 0)
            ++result.built;
        else
            result.failures << script + QStringLiteral(": ") +
                                   (code == -1 ? QStringLiteral("не запускается")
                                               : QStringLiteral("код завершения ") + QString::number(code));
    };
    // The common package is one run with an empty login, and the drivers' list is not looked at.
    // Its script takes the file's path as its sole argument.
    if (mode == 0) {
        run(QStringLiteral("a-dorvik_resign_apk_no_user.sh"), {cfg}, QString());
        return result;
    }
    // Qt stacks override cursors, so this one call must be matched by the one restore after the
    // loop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const CustomAppDriver& d : drivers) {
        if (d.login.isEmpty())
            continue;
        // The per-driver script takes the driver's key first and the file's path second; the login
        // reaches it only inside the file.
        run(QStringLiteral("a-dorvik_resign_apk.sh"), {QString::number(d.key), cfg}, d.login);
    }
    QApplication::restoreOverrideCursor();
    return result;
}

TFormCustomDriverApp::TFormCustomDriverApp(QWidget* parent) : TCheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Кастомизация приложения для водителей (Android)"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(
        QStringLiteral("Вы можете сгенерировать специальное приложение для водителей, содержащее особые "
                       "настройки:\r\n- сервер(а) для "
                       "подключения к Вашей диспетчерской;\r\n- возможность использования других "
                       "аккаунтов;\r\n- имя пользователя для "
                       "аутентификации на сервере;\r\n- URL с актуальным списком адресов сервера."),
        this));
    PathCustomFiles = new QLineEdit(QStringLiteral("./a-dorvik/"), this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        QString folder = PathCustomFiles->text();
        if (BrowseForFolder(Language().Tr(QStringLiteral("Выберите каталог")), this, folder))
            PathCustomFiles->setText(folder);
    });
    auto* path = new QWidget(this);
    auto* h = new QHBoxLayout(path);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(PathCustomFiles, 1);
    h->addWidget(browse);
    form->addRow(QStringLiteral("Путь к каталогу с файлами кастомизации:"), path);
    ACCNAME = new QLineEdit(QStringLiteral("Taxi"), this);
    form->addRow(QStringLiteral("Наименование аккаунта в мобильном приложении:"), ACCNAME);
    // The order of the items follows the mode numbers of BuildCustomApps: index 0 is the common
    // package, index 1 a package per driver.
    CustomType = new QComboBox(this);
    CustomType->addItems(
        {QStringLiteral("без имени пользователя для аутентификации (для всех единый *.apk файл)"),
         QStringLiteral("с внедренным именем пользователя для аутентификации (для каждого водителя "
                        "уникальный *.apk файл)")});
    form->addRow(QStringLiteral("Как генерировать приложения для водителей:"), CustomType);
    SERVERS_UPDATE_URL = new QLineEdit(QString::fromStdString(Server().VOVOREZS_UPDATE_URL), this);
    SERVERS_UPDATE_URL->setMaxLength(1024);
    form->addRow(QStringLiteral("URL с актуальным списком адресов сервера:"), SERVERS_UPDATE_URL);
    // Builds one row of address and port and hands both widgets back through the reference
    // parameters, which is how the members get set.
    auto server = [this, form](const QString& label, QLineEdit*& address, QSpinBox*& port,
                               const QString& value, int min) {
        address = new QLineEdit(value, this);
        address->setMaxLength(128);
        port = new QSpinBox(this);
        port->setRange(min, 65535);
        port->setValue(4999);
        auto* w = new QWidget(this);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(address, 1);
        l->addWidget(new QLabel(QStringLiteral("порт"), w));
        l->addWidget(port);
        form->addRow(label, w);
    };
    // The main address starts empty and has to be typed, as canAccept requires, and its port is at
    // least 1. The reserve address comes from the server settings, and its port may be 0.
    server(QStringLiteral("Основной адрес сервера:"), ServerAddresMain, PortMain, QString(), 1);
    server(QStringLiteral("Резервный адрес сервера:"), ServerAddresReserv, PortReserv,
           QString::fromStdString(Server().VOvorezAddressRes), 0);
    JisUniAcc1 = new QCheckBox(
        QStringLiteral("запретить использование других аккаунтов в мобильных приложениях"), this);
    JisUniAcc1->setChecked(Server().JisUniAcc != 0);
    form->addRow(JisUniAcc1);
    form->addRow(OkCancelButtons(this));
}

// The texts are copied untrimmed, as ServerCfgText does the trimming. The choice in CustomType is
// not part of the result, so the mode has to be read from the box separately.
CustomAppSettings TFormCustomDriverApp::settings() const {
    CustomAppSettings s;
    s.folder = PathCustomFiles->text();
    s.accountName = ACCNAME->text();
    s.updateUrl = SERVERS_UPDATE_URL->text();
    s.mainServer = ServerAddresMain->text();
    s.mainPort = PortMain->value();
    s.reserveServer = ServerAddresReserv->text();
    s.reservePort = PortReserv->value();
    s.uniqueAccount = JisUniAcc1->isChecked();
    return s;
}

// Both checks run before the message is shown, so the user sees both gaps at once, on separate
// lines. The reserve address and the update URL may stay empty.
bool TFormCustomDriverApp::canAccept() {
    QString msg;
    if (ACCNAME->text().isEmpty())
        msg += QStringLiteral("Не введено наименование аккаунта\r\n");
    if (ServerAddresMain->text().isEmpty())
        msg += QStringLiteral("Не введен адрес основного сервера");
    if (msg.isEmpty())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"), msg, Ui::Error, Ui::Ok);
    return false;
}

}  // namespace dorvik::desktop
