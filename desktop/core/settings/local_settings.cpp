/*
 * Loads and saves one workplace's settings, which live in a single shared LocalSettings object:
 * one set in an ini file through sys::IniFile, the other in a per-user file through QSettings. The
 * fields, reads and writes of the per-user set all expand from DORVIK_REGISTRY_VALUES, so one list
 * entry gives all three the same name and type. RegistryFile works out the path anew on each call,
 * so SetRegistryFolder has to run before ReadRegistry or WriteRegistry to affect them. AuthType
 * and the three panel states are read separately and are not part of WriteRegistry.
 */
#include "desktop/core/settings/local_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "platform/sys/ini_file.h"

namespace dorvik::desktop {

namespace {

QString gRegistryFolder;

template <class T>
T ReadValue(const QSettings& s, const char* name, const T& def) {
    // The default stands in for a missing key, not for an empty one: a text saved as empty comes
    // back empty, so a cleared sound path does not return to its default.
    if (!s.contains(QLatin1String(name)))
        return def;
    QVariant v = s.value(QLatin1String(name));
    if constexpr (std::is_same_v<T, bool>) {
        // A non-zero number, or the word true in any letter case, counts as set. Other text, such
        // as yes, gives false and not def, because toInt yields 0 for it.
        return v.toInt() != 0 || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else if constexpr (std::is_same_v<T, int>) {
        bool ok = false;
        int i = v.toInt(&ok);
        // Text that is no number falls back too: with abc stored, RefreshTime becomes 5000.
        return ok ? i : def;
    } else {
        return v.toString();
    }
}

}  // namespace

LocalSettings& Local() {
    static LocalSettings s;
    return s;
}

QString RegistryFile() {
    QString folder = gRegistryFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder + QStringLiteral("/Kelvor/DORVIK.conf");
}

void SetRegistryFolder(const QString& folder) {
    gRegistryFolder = folder;
}

bool RegistryKeyExists() {
    return QFileInfo(RegistryFile()).isFile();
}

void LocalSettings::ReadIni(const QString& iniPath) {
    sys::IniFile ini(iniPath.toStdString());
    auto str = [&](const char* sec, const char* key, const char* def) {
        return QString::fromStdString(ini.GetString(sec, key, def));
    };
    dbUserName = str("PATH", "dbUserName", "taxi");
    dbPassword = str("PATH", "dbPassword", "907318");
    RadistToOperatorParam = ini.GetInt("MAIN", "RadistToOperatorParam", 0);
    RatingTimeView = ini.GetInt("MAIN", "RatingTimeView", 0);
    CloseOrderInFlight = ini.GetInt("MAIN", "CloseOrderInFlight", 0);
    AutoNumVIP = ini.GetInt("MAIN", "AutoNumVIP", 0);
    CloseFormZakaz = ini.GetInt("MAIN", "CloseFormZakaz", 0);
    SMSNewInColorAfter = ini.GetInt("MAIN", "SMSNewInColorAfter", 30);
    SMSWaitOutColorAfter = ini.GetInt("MAIN", "SMSWaitOutColorAfter", 0);
    PhoneFontSize = ini.GetInt("PHONE", "PhoneFontSize", 14);
    PhoneFontColor = ini.GetInt("PHONE", "PhoneFontColor", 0);
    SMTPAddress = str("SMTP", "SMTPAddress", "");
    SMTPAuthEnabled = ini.GetFlag("SMTP", "SMTPAuthEnabled", false);
    SMTPLogin = str("SMTP", "SMTPLogin", "");
    SMTPPassword = str("SMTP", "SMTPPassword", "");
    OurEmail = str("SMTP", "OurEmail", "");
    EmailPodpis = str("SMTP", "EmailPodpis", "");
}

// When the file is absent the fields keep the values they had, which at start-up are those in the
// last column of the list. A file that merely lacks the value differs: RefreshTime is then 5000,
// but 0 with no file.
bool LocalSettings::ReadRegistry() {
    if (!RegistryKeyExists())
        return false;
    QSettings s(RegistryFile(), QSettings::IniFormat);
#define DORVIK_READ(type, name, def, init) name = ReadValue<type>(s, #name, def);
    DORVIK_REGISTRY_VALUES(DORVIK_READ)
#undef DORVIK_READ
    AuthType = ReadValue<int>(s, "AuthType", 1);
    // A stored true and a missing key both read as true, so the has flag is what tells them apart.
    hasSMSQueueChecked = s.contains(QStringLiteral("SMSQueueChecked"));
    SMSQueueChecked = ReadValue<bool>(s, "SMSQueueChecked", true);
    hasTaxiRatingChecked = s.contains(QStringLiteral("TaxiRatingChecked"));
    TaxiRatingChecked = ReadValue<bool>(s, "TaxiRatingChecked", true);
    hasZembaQueueChecked = s.contains(QStringLiteral("ZembaQueueChecked"));
    ZembaQueueChecked = ReadValue<bool>(s, "ZembaQueueChecked", true);
    return true;
}

bool LocalSettings::WriteIni(const QString& iniPath, int timeDriverLookup) const {
    sys::IniFile ini(iniPath.toStdString());
    auto text = [&](const char* sec, const char* key, const QString& v) {
        return ini.WriteString(sec, key, v.toStdString());
    };
    // The chain stops at the first failed write, so false can mean that earlier keys were written
    // and later ones not tried.
    bool ok = ini.WriteInt("MAIN", "RadistToOperatorParam", RadistToOperatorParam) &&
              ini.WriteInt("MAIN", "RatingTimeView", RatingTimeView) &&
              ini.WriteInt("MAIN", "CloseOrderInFlight", CloseOrderInFlight) &&
              ini.WriteInt("MAIN", "TimeDriverLookup", timeDriverLookup) &&
              ini.WriteInt("MAIN", "CloseFormZakaz", CloseFormZakaz) &&
              ini.WriteInt("MAIN", "AutoNumVIP", AutoNumVIP) &&
              ini.WriteInt("PHONE", "PhoneFontSize", PhoneFontSize) &&
              ini.WriteInt("PHONE", "PhoneFontColor", PhoneFontColor) &&
              text("SMTP", "SMTPAddress", SMTPAddress) &&
              ini.WriteInt("SMTP", "SMTPAuthEnabled", SMTPAuthEnabled ? 1 : 0) &&
              text("SMTP", "SMTPLogin", SMTPLogin) && text("SMTP", "SMTPPassword", SMTPPassword) &&
              text("SMTP", "OurEmail", OurEmail) && text("SMTP", "EmailPodpis", EmailPodpis) &&
              ini.WriteInt("MAIN", "SMSNewInColorAfter", SMSNewInColorAfter) &&
              ini.WriteInt("MAIN", "SMSWaitOutColorAfter", SMSWaitOutColorAfter);
    return ok;
}

namespace {
// Numbers and flags are stored as numbers (a flag as 0 or 1), texts as texts.
QVariant Stored(bool v) {
    return v ? 1 : 0;
}
QVariant Stored(int v) {
    return v;
}
QVariant Stored(const QString& v) {
    return v;
}
}  // namespace

bool LocalSettings::WriteRegistry() const {
    QSettings s(RegistryFile(), QSettings::IniFormat);
#define DORVIK_WRITE(type, name, def, init) s.setValue(QStringLiteral(#name), Stored(name));
    DORVIK_REGISTRY_VALUES(DORVIK_WRITE)
#undef DORVIK_WRITE
    s.sync();
    // The status is asked for after sync because setValue may so far have changed only memory.
    return s.status() == QSettings::NoError;
}

}  // namespace dorvik::desktop
