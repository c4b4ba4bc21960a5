// The driver card: personal data and documents, the application access the drivers'
// server checks, and tabs whose rows are written at once (deposits, call signs, bans,
// balance, referral subscribers).
#pragma once

#include <QByteArray>
#include <QVariant>
#include <map>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "platform/db/call.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace dorvik::desktop {

// The bans of one driver.
class TFrameDriverRatingSimple;

class TFrameDriversBan : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriversBan(QWidget* parent = nullptr);
    long long DriverKey = 0;
    void InitFrame();
    void BanBegin();
    void BanEnd();
};

// The deposit entry dialog.
class TFormAddZalog : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddZalog(QWidget* parent = nullptr);
    // OK checks the sum (a negative one is a return), the date and the type.
    void done(int r) override;
    QDateEdit* DATEOF;
    QDoubleSpinBox* SUMMA;
    QComboBox* TYPEOF;
    QLabel *Creator, *Changer, *Created, *Changed;
};

// The call-sign period dialog.
class TFormAddTaxiDR : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddTaxiDR(QWidget* parent = nullptr);
    QVariant CarKey;  // invalid: no car
    bool IsNewPeriod = false;
    QSpinBox* TAXINUM;
    QDateEdit *DATEIN, *DATEOUT;
    QTimeEdit *TIMEIN, *TIMEOUT;
    QLabel *CarDescr, *CarType, *CarTaxi, *CarState;
    QPushButton* CreateCar;
    void LoadDriverCar(long long driver);
    void SetCar(const QVariant& car);
    db::Value start() const;
    db::Value end() const;

  protected:
    bool canAccept() override;

  private:
    void showCar(const db::Recordset& car);
};

class TFormDriverCard : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormDriverCard(QWidget* parent = nullptr);
    long long DriverKey = 0;
    bool isReadOnly = false;
    QString ActionsLog;
    bool isNew = false;
    int loadedState = 0;

    // The edit flow's load: false when the driver has no row.
    bool LoadDriver(long long key, const db::Value& deposit);
    // The creation flow's start: the new row's key.
    void StartNew(long long key);
    // Applies rights and fills the tabs; the opening of the card.
    void FormShow();
    // The save's parameters set on the call.
    void FillSave(db::Call& call) const;
    QString ChangedFields() const;
    void AddToActionsLog(const QString& text);
    // All validation messages, empty when the card may close with OK.
    QString Validate();
    void QuickBalance();
    void FullRecalc();
    void OnFrameChanged();

    // Personal fields by column name.
    FieldBinder fields;
    QWidget* field(const std::string& name) const { return fields.control(name); }
    QLabel *LabelBalance, *LabelZalog, *DateCreate, *DateUpdate, *GovNumber, *PhotoBox;
    QByteArray photo;
    QTabWidget* Pages;
    QWidget *TabZalog, *TabTaxi, *TabBan, *TabBalance, *TabPiramide, *TabTaksa, *TabOther, *TabFinance,
        *TabRating;
    ListFrame *Zalog, *Taxi, *Balance, *Piramide, *Taksa;
    // The driver's cash operations (the finance screens' journal, limited to him).
    QWidget* TabCashIn = nullptr;
    class TFrameCashIn* CashIn = nullptr;
    TFrameDriversBan* Bans;
    // "Телефоны": the driver's numbers in the phone directory.
    QWidget* TabPhones;
    class TFramePhoneList* Phones;
    // "Позывные и ТС" holds "Позывные" and "Используемые ТС", the cars he may use.
    QTabWidget* TaxiPages;
    QWidget* TabCars;
    class TFrameCars* Cars;
    // "Рейтинг": the driver's ratings, started only when the tab is shown.
    TFrameDriverRatingSimple* Rating;

    // Tab actions.
    void NewZalog();
    void UpZalog();
    void DelZalog();
    void NewTaxiNum();
    void UpTaxiNum();
    void CloseTaxiNum();
    void NewTaksa();
    void UpTaksa();
    void AddSubscriber();
    void DelSubscriber();

  protected:
    bool canAccept() override;

  private:
    db::Recordset row_;
    bool rowLoaded_ = false;
    void fillFromRow();
    void showFigures(const db::Recordset& rs);
};

}  // namespace dorvik::desktop
