// The data module: makes the program's database connection, session and reference lists
// (each in a header of its own) and holds the look-ups and pickers screens share.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/base/current_instance.h"
#include "desktop/core/data/records.h"
#include "platform/db/db.h"

namespace dorvik::desktop {

class TFormLogin;
class TDbLink;
class TUserSession;
class TReferenceLists;
class TMaskEdit;
struct TCashIn;

class TDM : public QObject, public CurrentInstance<TDM> {
    Q_OBJECT
  public:
    TDM();
    ~TDM() override;

    // ---- login and start-up progress ----
    bool ShowLoginDialog(int mode);
    void ShowLoadingWindow(int maxSteps = 29);
    void LoadingStep(const QString& text);
    void CloseLoadingWindow();

    // ---- phone record and numbers ----
    bool FillPhoneRecord(TPhoneRecord* rec);
    // The edit mask and the display text of a number.
    void FormatPhone(const QString& phone, QString& mask, QString& display) const;
    void PhoneEditAdjustMask(TMaskEdit* edit) const;
    static QString StripPhone(const QString& phone);
    bool IsMobilePhone(const QString& phone);
    void GetPhoneFromPattern(const QString& phone, bool outgoing, bool forOperator, bool forSMS,
                             bool forRobot, QString& result);
    std::int32_t FindVIPByPhone(const QString& phone);

    // ---- tariffs ----
    void GetRateRecord(std::int32_t rateKey, std::int32_t taxiService, TRateRecord& rec);
    bool IsRateOfTaxiService(std::int32_t rateKey, std::int32_t taxiService);

    // ---- look-ups ----
    std::int32_t GetZoneFromStreet(int list, const QString& street, const QString& house,
                                   std::int32_t geoRegion, std::int32_t& streetKey, double& lat, double& lon);
    void GetConsoleStatesFilter(int consoleType, QString& filter);
    std::int32_t FindOrderSrcByChannel(const QString& channel);
    QString GetOrderSrcName(std::int32_t key);
    QString GetTaxiServiceName(std::int32_t key);
    std::int32_t GetOrderSrcLPSrc(std::int32_t key);
    bool GetOrderSrcByPhone(const QString& line, std::int32_t& orderSrc, std::int32_t& geoRegion);
    std::int32_t FindDriverByTaxiNum(int taxiNum);
    int SetDriverTaxiNum(std::int32_t driver, std::int32_t key, const db::Value& car,
                         const db::DateTime& from, const db::Value& to, int taxiNum, QString& message);
    QString GetDriverTaxiNums(std::int32_t driver);
    std::int32_t FindCard(QString& cardNumber, std::int32_t cardKey, TCardInfo& info);
    QString GetStreetAlternativeName(std::int32_t streetKey);
    static QString ExtractHouseNumber(const QString& address);
    // The map stores zone polygons only for a user who may both change and create zones.
    bool MayDrawZones();
    void ClearZoneRect(std::int32_t zone);
    void AddZoneRectPoint(std::int32_t zone, double lat, double lon);
    static QString FillMessagePattern(const QString& text, const TSMSPatternRecord* rec);
    static bool CheckINN(const QString& inn);
    static QString MakeTempFileName(const QString& extension);
    // Starts a program (no shell) and, when asked, waits for it: its exit code; -1 when it
    // cannot be started or is not waited for; 259 when the program is ending meanwhile.
    int ShellExecuteAndWait(QWidget* owner, const QString& file, bool wait, const QString& folder,
                            const QStringList& params);
    // The interface language: "ru" is the built-in Russian; any other name loads
    // languages/<name>.lng beside the program.
    void LoadLanguage(const QString& name, const QString& programDir);
    // A text of the interface in the language in force.
    QString Tr(const QString& original) const;

    // Frees the order's soft lock whoever holds it: the consoles offer it only with the
    // unlock right, and the database checks that right again.
    void UnlockBaseRow(std::int32_t orderKey);

  private:
    // The services this module makes the program's: each screen reaches the one it needs.
    std::unique_ptr<TDbLink> link_;
    std::unique_ptr<TUserSession> session_;
    std::unique_ptr<TReferenceLists> refs_;
    TFormLogin* loginForm_ = nullptr;
    std::map<QString, QString> translations_;
};

// The one data module of the program.
TDM* DM();

}  // namespace dorvik::desktop
