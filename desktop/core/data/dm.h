// The data module: the program's one database connection, the current user, the
// reference lists every screen reads, the rights, and connection recovery.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/data/records.h"
#include "platform/db/db.h"

namespace dorvik::desktop {

class TFormLogin;
class TMaskEdit;
class RecordsetModel;
class ListFrame;
struct TCashIn;

struct CurrentUser {
    std::int64_t CurrentUserUniKey = 0;
    QString FIO;
    QString UserName;
    int UserProfile = 0;
    int UserProfileType = 0;
    bool isAdmin = false;
    QString DefaultAction;
    bool isSetZakazProp = false;
    int DriverPhotoCount = 0;
};

class TDM : public QObject {
    Q_OBJECT
  public:
    TDM();
    ~TDM() override;

    // ---- connection ----
    // The connection definition (dorvik.udl) without the login.
    db::ConnectionDef def;
    QString loginName;
    // The password is kept only to open the connection: it is set and cleared, never read
    // back, shown or logged.
    void setLoginPassword(const QString& password) { loginPassword_ = password; }
    void clearLoginPassword() { loginPassword_.clear(); }
    bool hasLoginPassword() const { return !loginPassword_.isEmpty(); }
    int AuthType = 0;  // the login type in force
    // Opens the connection with the login name and password; throws db::DbError.
    void OpenConnection();
    void CloseConnection();
    bool connected() const;
    db::Connection& conn();

    // Developer mode ("/develop" on the command line): layouts' columns and descriptions
    // become editable.
    bool developerMode = false;

    // ---- login and start-up progress ----
    CurrentUser user;
    bool ShowLoginDialog(int mode);
    void ShowLoadingWindow(int maxSteps = 29);
    void LoadingStep(const QString& text);
    void CloseLoadingWindow();
    bool FindCurrentUser();
    TFormLogin* loginForm() const { return loginForm_; }

    // ---- loads ----
    bool LoadServerProperties();
    bool LoadReferenceData();
    void LoadUserRights();
    bool CheckRight(const QString& element, const QString& parameter);

    // A reference list by its component name ("Zone", "P_Rates", "Users"...); empty when not loaded.
    db::Recordset& ref(const std::string& name);
    bool refOpen(const std::string& name) const { return refs_.count(name) != 0; }
    void reopenRef(const std::string& name);
    std::string DBVERText;       // the database version, "неизвестно" for an empty table
    std::string ProductVersion;  // the client version the database expects
    TSoundsRecord sounds;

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
    // The phone card of a number of the directory (phone key not 0); true on OK unless the
    // change failed ("Не удалось внести изменения").
    bool EditPhoneCard(TPhoneRecord& rec);
    // The phone card of a new number, bound to the record's owner when it names one; true
    // when the number was added or bound.
    bool AddPhoneCard(TPhoneRecord& rec);
    // The card of a web request under its soft lock; true when it closed with OK.
    bool OpenWebRequest(std::int32_t requestKey, bool readOnly);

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
    static bool BrowseForFolder(const QString& title, QWidget* owner, QString& folder);
    // Starts a program (no shell) and, when asked, waits for it: its exit code; -1 when it
    // cannot be started or is not waited for; 259 when the program is ending meanwhile.
    int ShellExecuteAndWait(QWidget* owner, const QString& file, bool wait, const QString& folder,
                            const QStringList& params);
    // The interface language: "ru" is the built-in Russian; any other name loads
    // languages/<name>.lng beside the program.
    void LoadLanguage(const QString& name, const QString& programDir);
    // A text of the interface in the language in force.
    QString Tr(const QString& original) const;

    // ---- grid layouts ----
    bool LoadGridPattern(const QString& formKey, RecordsetModel* model,
                         std::vector<TGridDatePattern>& patterns);
    bool EditGridPattern(const QString& formKey, const QString& caption, const db::Recordset& fields,
                         QWidget* parent = nullptr);

    // ---- pickers ----
    // How a picker shows its list: a list that is empty before the window opens gives 0,
    // with the message when there is one, unless the window opens anyway.
    struct PickerLayout {
        PickerLayout(QString c = {}, int w = 0, bool noCancel = false)
            : caption(std::move(c)), width(w), cancelDisabled(noCancel) {}
        QString caption;
        int width = 0;  // 0: the host's own
        bool cancelDisabled = false;
        bool openWhenEmpty = true;
        QString emptyMessage;
        std::string resultColumn = "UniKey";
        // Reads more of the chosen row than its key.
        std::function<void(const ListFrame&)> onPicked;
    };
    // Docks the frame (owned by the picker from here on) in the host in pick mode and
    // gives the value of the row current on OK; 0 on Cancel, the close box or an empty list.
    long long RunPicker(ListFrame* frame, const PickerLayout& picker, long long preselect = 0);
    std::int32_t PickDriver(const QString& condition);
    std::int32_t PickVIP(const QString& condition);
    std::int32_t PickUser(const QString& condition);
    std::int32_t PickTransportType(std::int32_t preselect);
    std::int32_t PickRate(std::int32_t preselect, std::int32_t taxiService);
    std::int32_t PickOrderSrc();
    std::int32_t PickTaxiService(std::int32_t current);
    std::int32_t PickGeoRegion(std::int32_t preselect);
    // Regions of a taxi service (0: all of the user's) with the preselected one besides.
    std::int32_t PickGeoRegion(std::int32_t taxiService, std::int32_t preselect);
    std::int32_t PickZakazExitType(std::int32_t preselect, bool onlyFailed);
    // A driver's number: none gives "", one gives it at once, several open the list.
    QString PickDriverPhone(std::int32_t driver);
    std::int32_t PickLegalPerson(const QString& condition, bool ownOnly, std::int32_t preselect);
    std::int32_t PickContract(std::int32_t legalPerson);
    // Fill the record from the chosen row; it is emptied first.
    void PickFine(TFine& fine);
    void PickAdditionalService(std::int32_t preselect, TAdditionalService& service);
    // The minutes of the arrival-time choice picked; 0 when none.
    std::int32_t PickTimeToClient();
    // Mode 1 creates a car through the car card at once and gives its key.
    db::Value PickCar(const db::Value& preselect, int mode);
    // The photo review window for a driver (0: the drivers waiting for review); false
    // without the photo server's address or when the window closes without OK.
    bool ShowDriverPhotos(std::int32_t driver, std::int32_t reviewItem);
    // The review card; false when it closes without OK or the review no longer exists.
    bool ShowReviewDialog(std::int32_t review, std::int32_t driver, bool readOnly, std::int32_t order,
                          std::int32_t phone);
    std::int32_t PickZembaCity(std::int32_t preselect);
    // The kind is handed to the types list, which lists every type whatever it is.
    std::int32_t PickCashInType(std::int32_t kind);
    // The cash operation card on two records (the second is the linked operation): the first
    // stored operation's key with both records copied back after OK, 0 after Cancel.
    std::int32_t ShowCashInDialog(TCashIn& first, TCashIn& second);
    // The client card (key 0: a new card): its key after OK, else 0.
    std::int32_t ShowCardDialog(std::int32_t card, bool readOnly);
    // The SMS of a number, or of an order when one is given, created in the last `seconds`
    // when above 0.
    std::int32_t ShowSMSOfPhone(const QString& number, long long order, int seconds);
    int ShowDriverCardLog(std::int32_t driver);
    // Openers of the drivers' screens (desktop/drivers): the operational card (true after a
    // shift action), a driver message (mode 1 new for the driver key, 2 the message key;
    // true on OK), a waybill (its key on OK, else 0) and the soft lock of a message.
    bool ShowDriverActions(std::int32_t driver);
    bool OpenDriverMessage(QWidget* owner, int mode, long long key);
    long long ShowDriverDoc(long long doc, long long driver, long long car);
    bool LockDriverMessage(long long message);
    void UnlockDriverMessage(long long message);

    // ---- the order card ----
    // Opens the card for a new order; true when it was saved (newKey holds its key).
    bool AddNewZakaz(TPhoneRecord phone, const QString& text, std::int32_t& newKey, int moduleType,
                     std::int32_t pin, std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc,
                     std::int32_t rate, const TAddressRecord* address, db::Currency price,
                     const std::vector<TCarRequirement>* requirements);
    // Opens the card on an order under its soft lock (read-only over another user's lock when
    // the office allows it); true when the order was saved.
    bool EditZakaz(std::int32_t orderKey, bool readOnly);
    // Asks "Вы действительно хотите удалить заказ?" with the text below it and deletes the
    // order; the database's refusal is shown. True when the order was deleted.
    bool DeleteZakaz(std::int32_t orderKey, const QString& text);
    // Frees the order's soft lock whoever holds it: the consoles offer it only with the
    // unlock right, and the database checks that right again.
    void UnlockBaseRow(std::int32_t orderKey);
    // The user has seen the order (operators and radio dispatchers).
    void MarkOrderSeen(std::int32_t orderKey);
    // The orders of a phone in a console docked in the frame host: the chosen order's key
    // on OK, 0 when none was chosen (or the record has no number nor key), -1 when there
    // is nothing to list.
    long long ShowOrdersOfPhone(const TPhoneRecord& phone, int viewType, int days, bool unfinishedOnly);

    // ---- failures ----
    bool RestoreConnection(const QString& error);
    // Runs a database step; an error is logged as "<where> Ошибка <message>", handed to
    // connection recovery and gives false.
    bool Guard(const QString& where, const std::function<void()>& step);
    bool terminateRequested() const { return terminate_; }
    void RequestTerminate();
    void clearReconnectGuard() { reconnectGuard_ = false; }

  private:
    QString loginPassword_;
    std::unique_ptr<db::Connection> conn_;
    std::map<std::string, db::Recordset> refs_;
    std::map<std::string, std::function<db::Recordset(db::Connection&)>> loaders_;
    TFormLogin* loginForm_ = nullptr;
    bool reconnectGuard_ = false;
    bool terminate_ = false;
    std::map<QString, QString> translations_;
    void load(const std::string& name, std::function<db::Recordset(db::Connection&)> loader);
    void fillUser(const db::Recordset& rs);
};

// The one data module of the program.
TDM* DM();

}  // namespace dorvik::desktop
