// The order card: the modal window in which an operator creates an order or works on one.
// The data module's order road fills it, shows it and writes what it holds once it closes
// with OK through one of its state buttons.
#pragma once

#include <QDialog>
#include <QMap>
#include <QRect>
#include <QSet>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/core/data/address_record.h"
#include "desktop/core/data/extra_service_record.h"
#include "desktop/core/data/fine_record.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/orders/card/card_tabs.h"
#include "desktop/orders/card/order_model.h"
#include "desktop/orders/card/order_price.h"
#include "desktop/orders/card/order_record.h"
#include "platform/db/value.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QGridLayout;
class QHBoxLayout;

namespace dorvik::db {
class Recordset;
}

namespace dorvik::desktop {

class TFrameComplexTrack;
class TFrameGPXCalc;
class TFrameRoutesByPhone;
class TMaskEdit;

// A database step of the card that failed: "<where>Ошибка <text>" to the program log, the
// error to connection recovery.
void LogCardFailure(const QString& where, const std::exception& e);

// The dialog of "задержка такси": the extra minutes.
class TAddTimeToTaxi : public QDialog {
    Q_OBJECT
  public:
    explicit TAddTimeToTaxi(QWidget* parent = nullptr);
    QDoubleSpinBox* AddTime;
};

class TFormAddZakaz : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddZakaz(QWidget* parent = nullptr);
    ~TFormAddZakaz() override;

    // The order the card shows.
    const TOrderModel& model() const { return model_; }
    // A field, caption, button or tab of the card by its name, as the operator sees it: what
    // it shows and whether it is there. Read-only, for the tests and the screenshots, which
    // read the card without reaching into its widgets.
    struct TShown {
        bool exists = false;
        QString text;  // a box's text, a list's chosen line, a tab widget's page; a grid's rows
        bool visible = false;
        bool enabled = false;
        bool checked = false;
        QString style;
        int order = 0;         // a panel's place in the operator's order
        QRect at;              // where it stands on the card
        bool inSight = false;  // shown whole, nothing over it
    };
    TShown shown(const QString& name) const;
    // The panels of the fields as they stand, first to last.
    QStringList shownPanels() const;
    // The caller of the card's number, as the phone book knows him.
    const TPhoneRecord& caller() const { return phone; }

    QAction* action(const QString& name) const;

    // ---- opening, layout and state ----
    // The card's size becomes the workplace's setting: the next card opens with it, and the
    // program writes it when it closes.
    void KeepSize() const;
    // The rows of the profile's settings of "FormAddZakaz", in the procedure's order.
    void ApplyWindowSettings(db::Recordset& rows);
    void FocusFirstField();

    // ---- checks, price and route ----
    db::Currency ZonePrice() const;
    // The fields' inputs of the price function (the order adds its own), and its answer put
    // into the price fields.
    TPriceInputs PriceFields() const;

    // ---- filling and reading the card ----
    // A new order, as the data module's road opens it.
    void OpenNew(const TPhoneRecord& caller, const QString& text, int moduleType, std::int32_t pin,
                 std::int32_t contract, std::int32_t orderSrc, std::int32_t lpSrc, std::int32_t rate,
                 const TAddressRecord* address, db::Currency price,
                 const std::vector<TCarRequirement>* requirements);
    // An existing order's row.
    void OpenExisting(const TZakazRecord& rec, bool readOnly);
    // What the card holds, as the write road saves it.
    void ReadToRecord(TZakazRecord& rec) const;

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    // ---- the card's state ----
    std::int32_t zoneFrom = 0, zoneTo = 0;
    double latFrom = 0, lonFrom = 0, latTo = 0, lonTo = 0;
    std::int32_t orderSrc = 0, lpSrc = 0, moduleType = 0;
    TPhoneRecord phone;
    std::vector<TCarRequirement> requirements;
    std::vector<TFine> fines;
    std::vector<TAdditionalService> services;
    QString firstPanel;
    QLabel* ModuleTypeLabel;
    QWidget* PanelMain;
    QComboBox* zonefrom;
    // The fields the key filter compares with are null until built: it runs while they are.
    QComboBox* STREETFROM = nullptr;
    QLineEdit* HOUSEFROM;
    QComboBox* STREETTO = nullptr;
    QLineEdit* HOUSETO;
    QLabel* GeoRegionFrom;
    QLabel* LabelLatFrom;
    QLabel* LabelLatTo;
    QLabel* LabelLatStr;
    QComboBox* Rate;
    QCheckBox* isClearing;
    QDoubleSpinBox* PRICE = nullptr;
    TMaskEdit* CLIENTTEL;
    QLabel* LClientTel;
    QLineEdit* TAXINUM = nullptr;
    QLabel* BORT;
    QLabel* DriverFIO;
    QSpinBox* TIMETOCLIENT;
    QLineEdit* PLACE;
    QPlainTextEdit* OTHER;
    QComboBox* ZakazExitType1;
    QCheckBox* isPredv;
    QDateEdit* Predv_Date;
    QLineEdit* Predv_Time;
    QSpinBox* PREDV_MIN;
    QPushButton* OK;
    QPushButton* ButtonZakazProp;
    QPushButton* SpeedButtonShowSourceOrder;
    // Lower tabs.
    QTabWidget* PCOther;
    THistoryTab* TabHistory;
    THourPayTab* TabHourPay;
    TEventsTab* TabSheetDates;
    TCardPage* TabTaximeter;
    TCardPage* TabAddresses;
    QTabWidget* PC_Clients;
    TLegalPersonTab* TabOrg;
    TFrameComplexTrack* route = nullptr;
    // The taximeter's calculation rows of an existing order (tab "Таксометр"); its total
    // joins the price while "расчет по таксометру" is checked.
    TFrameGPXCalc* taximeter = nullptr;
    // The caller's saved routes (tab "Адреса"); choosing one fills the card's addresses.
    TFrameRoutesByPhone* savedRoutes = nullptr;

    bool loading = false;
    std::int32_t geoFrom = 0, geoTo = 0;
    std::int32_t streetFromKey = 0;
    std::int32_t orderType = 1;
    std::int32_t vip = 0;
    double vipPercent = 0;
    std::int32_t vipBonusCount = 0, phoneDiscountCount = 0;
    std::int32_t legalPerson = 0;
    int exitTypeAtLoad = -1;
    // The event dates as loaded (0 when unset): accepted, car waiting, passenger aboard.
    db::DateTime eventsAtLoad[3]{};
    db::Currency priceAtLoad{};
    int modified = 0;  // 0 after opening, -1 after an edit
    // The opener gave the price (a web request's): the automatic price leaves it alone
    // until the operator changes the trip.
    bool priceGiven = false;
    void TripChanged();
    TSMSPatternRecord snapshot;
    // A driver removed with a fine: written with the order when it is saved.
    std::optional<TDriverRemovalFine> removalFine;

    // ---- controls ----
    QWidget* PanelTop;
    QLabel* ZakazPlaceName;
    QLabel* OrderSrcName;
    QLabel* LPSrcName;
    QLabel* DateIn;
    QLabel* LastUpdate;
    QComboBox* RegionFrom;
    QComboBox* RegionTo;
    QComboBox* ZoneTo;
    QLabel* LabelStreetFrom;
    QLabel* LabelZoneFrom;
    QLabel* LabelZoneTo;
    QLabel* LabelRegionFrom;
    QLabel* LabelRegionTo;
    QLabel* GeoRegionTo;
    QLabel* LabelLonFrom;
    QLabel* LabelLonTo;
    QLabel* LabelLonStr;
    QComboBox* CarType;
    QDoubleSpinBox* PriceFull;
    QCheckBox* isDiscount;
    QLabel* DiscountComment;
    QLabel* MaxDiscountPercentLabel;
    QPushButton* ButtonCreateSimpleDiscount;
    QDoubleSpinBox* PreCalculatedPrice = nullptr;
    QDoubleSpinBox* GetAddSum = nullptr;
    QLabel* BlackListComment;
    QLabel* PhoneInfo;
    QLabel* StatInfo;
    QCheckBox* isTaximeter;
    QCheckBox* isComplexEnabled;
    QCheckBox* isAutoFineEnabled;
    QPushButton* Cancel;
    QToolButton* ButtonMapShowPopup;
    QPushButton* ButtonViewOnMapFrom;
    QPushButton* ButtonViewOnMapTo;
    QPushButton* BitBtn3;  // phone card
    QPushButton* BitBtnSMS;
    QPushButton* BitBtn4;  // SMS to the driver
    QPushButton* BitBtnDriverPhoto;
    TCardPage* TabSheetComplexTrack;
    TFinesTab* TabSheetFine;
    TServicesTab* TabSheetAdditionalServices;
    TRequirementsTab* TabSheetRequirements;
    TFinanceTab* TabOper;
    TCardPage* TabSMS;
    QWidget* smsFrame = nullptr;
    TCardPage* TabCalls;
    TVIPTab* TabVIP;
    TClientCardTab* TabSheetCard;
    void SetModuleType(int type);
    // ---- the steps of opening a new or an existing order ----
    void TakeAddress(const TAddressRecord& a);
    void TakeServiceRegion();
    void LoadSource(const TZakazRecord& rec);
    void LoadTexts(const TZakazRecord& rec);
    void ShowLoadedClient(const TZakazRecord& rec);
    void LoadAddresses(const TZakazRecord& rec);
    void LoadEvents(const TZakazRecord& rec);
    void LoadHourPay(const TZakazRecord& rec);
    void ApplyWindowSettings();
    void FormShow();
    // Once per card, after it is first shown: a new order's caller with a client card is
    // offered that card (several cards are only told).
    void OfferCallersCard();
    // The checks of a save, run by a state key; false keeps the card open.
    bool ValidateOrderCard();
    // The hourly tab's fields, all missing or wrong ones told in one box.
    bool CheckHourPayFields();
    // The route's ends follow the card's addresses.
    void SyncRouteEnds(bool opening);
    // The edited route's ends become the card's addresses.
    void ApplyRouteToCard();
    // The steps of showing the card the first time.
    void showCallButtons();
    void showOwnTabs();
    void showTabsByRights();
    void showLists();
    void showRoute();
    void showCaptionsAndMap();
    // What the order was made of: the web request of a web order, the exchange's view of a
    // partner's order taken from the exchange.
    void ShowSourceOrder();
    void SetModified();
    void StoreMessageValues();
    void setTabShown(QWidget* page, bool shown);
    bool tabShown(QWidget* page) const;
    QWidget* panel(const QString& name) const;
    // Runs a state button: state, flags, the checks.
    void RunStateAction(const TStateAction& a);
    void ZaderzhkaTaxi();
    // Enter's move: the next field in the tab order, over the buttons beside the fields.
    void NextField();
    void ChainFields();
    bool IsField(const QWidget* w) const;
    std::int32_t DriverOfCallSign(bool& refused);
    void RouteFollowsAddresses();
    void ToClose();
    // What the fields hold, as the order's checks read them.
    TOrderEntry Entry() const;
    void OKClick();
    void CheckPredvTime(QLineEdit* edit);
    std::int32_t CheckTaxiNum(int callSign, QString& error, QString& answer, std::int32_t& carType,
                              QString& name);
    std::int32_t GetCurrentDriver(long long order, QString& name);

    // ---- addresses and zones ----
    void FillZoneFromList(bool keep);
    void RefreshZoneTo();
    void SetGeoRegionFrom(std::int32_t k);
    void SetGeoRegionTo(std::int32_t k);
    void SelectZoneFrom(std::int32_t k);
    void SelectZoneTo(std::int32_t k);
    void FillGeoRegionList(std::int32_t service);
    void FilterStreetsFrom();
    void FilterStreetsTo();
    void StreetFromChosen(std::int32_t streetKey);
    void StreetToChanged();
    void HouseFromExit();
    void HouseToExit();
    QString RegionNameFrom(bool withZone) const;
    QString RegionNameTo(bool withZone) const;
    void ShowRegionNames();
    void ShowCoordinates();
    double GetRouteKm();
    QString CityFrom() const;
    QString CityTo() const;
    // Both addresses, regions and coordinates from the chosen saved route.
    void TakeSavedRoute(TFrameRoutesByPhone& routes);
    void ComplexTrackExecute();

    // ---- price, tariff, client ----
    void LoadRate(std::int32_t key);
    void FillRateList(std::int32_t service);
    void CalculatePrice(bool force);
    void AutoPrice();
    void ShowPrice(const TPriceResult& r);
    void ShowDiscountInfo();
    void ShowSimpleDiscountLimit(int price);
    void ApplySimpleDiscount(int percent);
    void LoadPhoneDiscount(std::int32_t phoneKey);
    double ShowVIPClient(std::int32_t key);
    void ClientTelChanged();
    void ClientTelExit();
    void ShowPhoneInfo();
    void ShowCard(std::int32_t key, const QString& number, db::Currency balance, double discount);
    void EnterCard(std::int32_t key, const QString& number);
    void EnterPIN();
    void DeletePIN();
    void LoadLegalPerson();
    void ComputeClearingPrice();
    void FindVIP();
    void DelVIPClick();
    void GetDiscountClick();
    // The finance pickers: a contract in force, a phone's or a VIP client's unused discount.
    void FindLegalPersonClick();
    void PickPhoneDiscount();
    void DiscountButtonClick();
    void IsDiscountClick();

    // ---- lists ----
    void RefreshHistory();
    void RefreshFines();
    void ShowFines();
    void FinesNew();
    void FinesDel();
    void FinesReplace();
    void RefreshAdditionalService();
    void ShowAdditionalServices();
    void NewAdditionalService();
    void DelAdditionalService();
    void RefreshRequirements();
    void ShowCarRequirements();
    void RefreshCarTypelist();

    // ---- driver, contact ----
    void TaxiNumExit();
    // No driver on the order: call sign "0", car and name blank.
    void ClearDriver();
    void ShowFreeDrivers();
    void SendOrderToDriver();
    // "SMS": a new SMS to the client's mobile number; an existing order's goes through its
    // SMS tab, so that it is linked to the order.
    void SendSmsToClient();
    QString FreeDriversHint() const;
    TZakazRecord loaded;
    void FillExitTypes();
    void SetExitType(std::int32_t key);
    void SetPhoneText(const QString& number);
    // A date edit plus a time text ("hh:mm"); unset when the date is empty.
    static std::optional<db::DateTime> DateAndTime(const QDateEdit* date, const QLineEdit* time);
    static void SetDateAndTime(QDateEdit* date, QLineEdit* time, const db::Value& v);
    static bool ValidTime(const QString& text);
    static void ClearDate(QDateEdit* date);
    db::Currency price() const;
    void setPrice(db::Currency c);

    TOrderModel model_;
    void buildTop();
    void buildMain();
    void buildStartFields();
    void buildEndFields();
    void buildTariffFields();
    void buildPriceFields();
    void buildPhoneFields();
    void buildDriverFields();
    void buildOrderFields();
    void buildTabs();
    void addPage(QTabWidget* tabs, TCardPage* page, const QString& title);
    void buildActions();
    // An action of the card under its name, with its key from the card's table of keys.
    QAction* newAction(const QString& name, const QString& caption, std::function<void()> f);
    void buildStateActions();
    void buildOrderActions();
    void buildClientActions();
    void buildCallActions();
    void buildMapActions();
    void wireMapButtons();
    void buildRowButtons();
    void buildPlaceButtons();
    void wireChanges();
    void wireEdits();
    void wireStreets();
    void wireZones();
    void wireHourPay();
    void wireButtons();
    enum class PanelWidth { Half, Wide };
    QWidget* addPanel(const QString& name, const QString& caption, QWidget* field, QLabel** label = nullptr,
                      PanelWidth width = PanelWidth::Half);
    void packPanels();
    QMap<QString, QAction*> actions_;
    QMap<QString, QWidget*> panels_;
    QList<QWidget*> panelOrder_;
    QMap<QWidget*, QLabel*> panelCaption_;
    QSet<QWidget*> widePanels_;
    QGridLayout* mainGrid_ = nullptr;
    QMap<QWidget*, QTabWidget*> tabOwner_;
    QMap<QWidget*, QString> tabTitle_;
    bool shown_ = false;
    // The size the card had while neither maximised nor full screen, and the one before it
    // (the window manager may resize a card before it tells that it maximised it).
    QSize normalSize_, earlierNormalSize_;
    bool cardOffered_ = false;
};

}  // namespace dorvik::desktop
