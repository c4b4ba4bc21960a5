// Reviews of drivers: the list (all drivers, or one driver in the operational card) and
// the review card with the annulment of a negative review.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace dorvik::desktop {

class TFormAddReview : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddReview(QWidget* parent = nullptr);
    // False when a review key is given and the database has no such review.
    bool LoadReview(long long review, long long driver, long long order, long long phone);
    void ShowDriver(long long driver);
    long long FindDriverByTaxiNum(int taxiNum);
    // Leaving the call-sign edit.
    void TaxiNumExit();
    void Annul();
    void Restore();
    void done(int r) override;

    long long ReviewKey = 0, DriverKey = 0, OrderKey = 0, PhoneKey = 0, CarType = 0;
    QLabel *CreateDate, *UpdateDate, *CreateFIO, *UpdateFIO;
    QLineEdit* TaxiNum;
    QToolButton* DriverButton;
    QLabel* DriverName;
    QLabel* StarsLabel;
    QLabel* Stars;
    QRadioButton* Negative;
    QRadioButton* Positive;
    QGroupBox* PhoneGroup;
    QLineEdit* PhoneNumber;
    QLabel *PhoneComment, *PhoneNames, *PhoneStat;
    QLabel* OrderTrace;
    QGroupBox* AnnulGroup;
    QCheckBox* isAnnulled;
    QLabel *FineDate, *FineSum, *FineUser;
    QPushButton* AnnulButton;
    QPushButton* RestoreButton;
    QPlainTextEdit* ReviewText;
    QPushButton* OK;

  private:
    bool save();
    void setAnnulled(bool annulled, const QString& date, const QString& sum, const QString& user);
};

class TFrameReview : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameReview(QWidget* parent = nullptr);
    void InitFrame(bool readOnlyFlag, long long driver);
    void SetModified(bool flag);
    void ByDay();
    void ByMonth();
    void Filter();
    // Dials the client of the current review.
    void Call();
    void New();
    void Update();
    void Delete();

    long long DriverKey = 0;
    bool isModified = false;
    QString PeriodWhere;
    QLabel* StatusLine;

  private:
    void setPeriod(const db::DateTime& from, const QString& pressed);
    void updateConditions();
    void press(const QString& name);
};

}  // namespace dorvik::desktop
