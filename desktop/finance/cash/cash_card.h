// The cash operation card: one operation of a legal person (through a contract), an
// employee, a driver or a client card, and optionally a second operation linked to it.
#pragma once

#include <QDialog>

#include "platform/db/recordset.h"
#include "platform/db/value.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace dorvik::db {
class Call;
}

namespace dorvik::desktop {

// One cash operation handed to and from the cash operation card; the card always takes two,
// the operation and a second one linked to it.
struct TCashIn {
    bool IsAllowed = false;   // read from the second record: the second operation may be entered
    std::int32_t UniKey = 0;  // the operation to change, 0 for a new one
    bool IsReadOnly = false;
    db::Value ContrAgentType;  // 0 legal person, 1 employee, 2 driver, 3 client card; NULL counts as 0
    bool LockContrAgent = false;
    std::int32_t Driver = 0;
    std::int32_t UserPerson = 0;
    std::int32_t Contract = 0;
    std::int32_t LegalPerson = 0;
    std::int32_t Card = 0;
    bool LockCash = false;
    std::int32_t CashType = 0;
    std::int32_t TypeOf = 0;
};

class TFormAddCashIn : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddCashIn(QWidget* parent = nullptr);

    // The controls of one operation; [0] the first, [1] the second.
    struct Oper {
        QGroupBox* Box;
        QDateEdit* DATEOF;
        QLineEdit* Time;
        QLineEdit* PNum;
        QDateEdit* PDate;
        QComboBox* CashType;
        QComboBox* TypeOf;
        QLineEdit* SUMMA;
        QComboBox* ContrAgentType;
        QStackedWidget* Panels;
        QComboBox* LegalPerson;
        QPushButton* SelectOrg;
        QLineEdit* ContractText;
        QPushButton* SelectContract;
        QComboBox* User;
        QPushButton* SelectUser;
        QLineEdit* TAXINUM;
        QComboBox* Driver;
        QPushButton* SelectDriver;
        QLineEdit* CardNumber;
        QLineEdit* COMMENT;
        std::int32_t contract = 0;
        std::int32_t card = 0;
    };
    Oper op[2];
    QCheckBox* SecondOper;
    QLabel *CreateDate, *LastUpdate, *UserCreated, *UserUpdated;
    QPushButton* OK;

    // Prepares the card from the two records.
    void LoadCashIn(const TCashIn& first, const TCashIn& second);
    // Checks, asks the database, stores; the card stays open on any complaint.
    void OKClick();
    // What OK would complain about ("" when nothing).
    QString Complaints();
    std::int32_t firstKey() const { return key_; }
    TCashIn record(int i) const { return rec_[i]; }

    // Handlers the controls run.
    void SUMMAChange();
    void ContrAgentTypeClick(int i);
    void SelectContract(int i);
    void TaxiNumExit(int i);

  private:
    void openDrivers(int i, std::int32_t key);
    void openUsers(int i, std::int32_t key);
    void showContract(int i, std::int32_t contract);
    void showCard(int i, std::int32_t card);
    db::Value dateOf(int i) const;
    // The card key of a typed number, 0 when no card has it.
    std::int32_t cardOf(const QString& number);
    void bindOperation(db::Call& c, int i, std::int32_t kind);
    std::int32_t kind(int i) const;
    db::Recordset types_;
    TCashIn rec_[2];
    bool loading_ = false;
    bool readOnly_ = false;
    bool isNew_ = true;
    std::int32_t key_ = 0;
};

}  // namespace dorvik::desktop
