// Workplace settings kept outside the database: dorvik.ini beside the program and the
// per-user key \Software\Kelvor\DORVIK (a settings file in the user's configuration
// folder). Read once at start-up; every screen reads the values in effect here.
#pragma once

#include <QString>

class QSettings;

namespace dorvik::desktop {

// X(type, name, default when the value is missing, value when the key cannot be opened).
// Colours start as their missing-value default: a fresh install has no key, and a colour of
// 0 paints black. Every value the settings screen checks starts as one it accepts, so that a
// newcomer's first OK there is taken.
#define DORVIK_REGISTRY_VALUES(X)                                                                   \
    X(bool, SoundNewSMSEnabled, false, false)                                                       \
    X(QString, SoundNewSMS, QStringLiteral(".\\Sounds\\sndMsg.wav"), QString())                     \
    X(bool, SoundNewSMSBeep, false, false)                                                          \
    X(QString, SIPRingInWaveFileName, QStringLiteral(".\\Sounds\\ringin.wav"), QString())           \
    X(QString, SIPRingInWaveFileName2, QStringLiteral(".\\Sounds\\ringin2.wav"), QString())         \
    X(QString, SIPRingOutWaveFileName, QStringLiteral(".\\Sounds\\RingOut.wav"), QString())         \
    X(QString, SIPDisconnectFileName, QStringLiteral(".\\Sounds\\Disconnect.wav"), QString())       \
    X(bool, UseVoIP, false, false)                                                                  \
    X(QString, SIPServer, QString(), QString())                                                     \
    X(QString, SIPServerPort, QString(), QString())                                                 \
    X(QString, SIPLocalPort, QStringLiteral("0"), QString())                                        \
    X(QString, SIPUserDomain, QString(), QString())                                                 \
    X(QString, SIPUserName, QString(), QString())                                                   \
    X(QString, SIPPassword, QString(), QString())                                                   \
    X(QString, SIPbound_addr, QString(), QString())                                                 \
    X(QString, SIPpublic_addr, QString(), QString())                                                \
    X(QString, SIPForceContact, QString(), QString())                                               \
    X(bool, SIPWhithoutReg, false, true)                                                            \
    X(int, SIPRegTimeOut, 60, 0)                                                                    \
    X(int, SIPChannelCount, 1, 0)                                                                   \
    X(int, SIPCallerType, 0, 0)                                                                     \
    X(bool, SIPHangUSetOff, false, false)                                                           \
    X(bool, SIPF2Answer, false, false)                                                              \
    X(QString, SIPMicrophoneID, QString(), QString())                                               \
    X(int, SIPMicrophoneVolume, 0, 0)                                                               \
    X(QString, SIPSpeakerID, QString(), QString())                                                  \
    X(int, SIPSpeakerVolume, 0, 0)                                                                  \
    X(bool, SIPAEC, false, false)                                                                   \
    X(bool, SIPVAD, false, false)                                                                   \
    X(bool, SIPAGC, false, false)                                                                   \
    X(bool, SIPCNG, false, false)                                                                   \
    X(QString, SIPCodecPriority, QString(), QString())                                              \
    X(QString, SIPHeaderTrunkName, QStringLiteral("X-Channel"), QString())                          \
    X(QString, SIPHeaderTrunkExpr, QStringLiteral("[^SIP/]*-"), QString())                          \
    X(int, SIPHeaderTrunkViewType, 0, 0)                                                            \
    X(bool, UseSpRecord, false, false)                                                              \
    X(QString, SpServer, QString(), QString())                                                      \
    X(bool, SpHardChannelNames, false, false)                                                       \
    X(bool, SpExclusivMode, false, false)                                                           \
    X(bool, SpSetActiveChannel, false, false)                                                       \
    X(bool, SpShowUserChannelName, false, false)                                                    \
    X(QString, AudioFileDirectoryPhoneHistory, QString(), QString())                                \
    X(int, MapType, 0, 0)                                                                           \
    X(QString, MapFiles, QString(), QString())                                                      \
    X(QString, MapCity, QString(), QString())                                                       \
    X(int, MapRequestTimeout, 3, 3)                                                                 \
    X(bool, MapUseAlternativeStreetName, false, false)                                              \
    X(bool, MapRecalcCloseComplex, false, false)                                                    \
    X(int, CalcBasePriceType, 1, 0)                                                                 \
    X(int, HowGetZoneByHouse, 1, 0)                                                                 \
    X(bool, NewOrderReCheckZone, false, false)                                                      \
    X(bool, isCheckZone, false, false)                                                              \
    X(int, RefreshTime, 5000, 0)                                                                    \
    X(int, RefreshTimeDrivers, 5, 0)                                                                \
    X(int, RefreshTimeZemba, 5, 0)                                                                  \
    X(int, ExpiredColorZakaz, 0xFFFF, 0xFFFF)                                                       \
    X(int, DriverShowChangingZone, 30, 0)                                                           \
    X(int, DriverShowLastActivity, 0, 0)                                                            \
    X(bool, IsShowDriverOnlineJava, false, false)                                                   \
    X(bool, isShowDriverOnlyFree, false, false)                                                     \
    X(bool, IsAutoShowDriverQueue, true, false)                                                     \
    X(bool, IsAutoFillAddressFromPhone, false, false)                                               \
    X(bool, isAddressBoxPopup, false, false)                                                        \
    X(bool, isShowLockedOrders, false, false)                                                       \
    X(bool, isShowFindDriverForm, false, false)                                                     \
    X(int, TaxiRatingAs, 0, 0)                                                                      \
    X(int, ZakazWindowWidth, 908, 908)                                                              \
    X(int, ZakazWindowHeight, 728, 728)                                                             \
    X(int, RadistGridDownHeight, 0, 0)                                                              \
    X(QString, DirectoryLocalCache, QString(), QString())                                           \
    X(bool, isLocalCachePhones, false, false)                                                       \
    X(bool, isSaveLogFile, false, false)                                                            \
    X(bool, isShowDebugError, false, false)                                                         \
    X(QString, LngMain, QStringLiteral("ru"), QStringLiteral("ru"))                                 \
    X(QString, ErrorReportURL, QStringLiteral("https://support.kelvor.ru/error_report_dorvik.php"), \
      QStringLiteral("https://support.kelvor.ru/error_report_dorvik.php"))

struct LocalSettings {
#define DORVIK_FIELD(type, name, def, init) type name = init;
    DORVIK_REGISTRY_VALUES(DORVIK_FIELD)
#undef DORVIK_FIELD

    // dorvik.ini
    QString dbUserName;
    QString dbPassword;
    int RadistToOperatorParam = 0;
    int RatingTimeView = 0;
    int CloseOrderInFlight = 0;
    int AutoNumVIP = 0;
    int CloseFormZakaz = 0;
    int SMSNewInColorAfter = 30;
    int SMSWaitOutColorAfter = 0;
    int PhoneFontSize = 14;
    int PhoneFontColor = 0;
    QString SMTPAddress;
    bool SMTPAuthEnabled = false;
    QString SMTPLogin;
    QString SMTPPassword;
    QString OurEmail;
    QString EmailPodpis;

    // Whether the last order card closed maximised (its size above is the one it had before),
    // kept while the program runs.
    bool ZakazWindowMaximized = false;

    // Registry values that start-up itself acts on: the login type (1 when the key has
    // no value) and the stored states of the three side panels (missing: shown).
    int AuthType = 0;
    bool hasSMSQueueChecked = false, SMSQueueChecked = true;
    bool hasTaxiRatingChecked = false, TaxiRatingChecked = true;
    bool hasZembaQueueChecked = false, ZembaQueueChecked = true;

    // Reads dorvik.ini (defaults for a missing file or key).
    void ReadIni(const QString& iniPath);
    // Reads the per-user key; false when it cannot be opened (nothing is read then).
    bool ReadRegistry();
    // The settings screen's save: its ini keys (with the server row's TimeDriverLookup as
    // a copy), then its registry values. False when a file cannot be written.
    bool WriteIni(const QString& iniPath, int timeDriverLookup) const;
    bool WriteRegistry() const;
};

// The program-wide settings in effect.
LocalSettings& Local();

// The per-user key \Software\Kelvor\DORVIK; its file lives in the user's configuration folder.
QString RegistryFile();
// Tests point the key at a folder of their own.
void SetRegistryFolder(const QString& folder);
bool RegistryKeyExists();

}  // namespace dorvik::desktop
