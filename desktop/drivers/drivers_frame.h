// The drivers list: search, the card flows, SMS and messages to drivers, the operational
// card, the card's history, waybills and customised applications.
#pragma once

#include <QDialog>
#include <QVariant>

#include "desktop/core/data/driver_search.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/drivers/drivers_common.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace dorvik::desktop {

// The list conditions of the criteria, each beginning with " AND "; typed texts are
// quoted as SQL strings, so a quote in a surname stays part of the surname.
QString BuildDriverConditions(const TFindDriver& f);

class TFormFindDriver : public QDialog {
    Q_OBJECT
  public:
    explicit TFormFindDriver(QWidget* parent = nullptr);
    // Fills the controls from the criteria; the key always starts at 0.
    void LoadCriteria(const TFindDriver& f);
    TFindDriver criteria() const;
    void ClearFilter();

    QLineEdit *FA, *IM, *OT, *INN, *NUMTEL;
    QSpinBox *TAXINUM, *UniKey;
    QComboBox *ZAKAZ_TYPE, *RegionFrom, *DrvClientType;
    QButtonGroup *DRG1, *DRG2, *isWorking;
};

class TFormDriversState : public QDialog {
    Q_OBJECT
  public:
    explicit TFormDriversState(QWidget* parent = nullptr);
    long long result = 0;
    ListFrame* list;
};

class TFrameDrivers : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDrivers(QWidget* parent = nullptr);
    bool PickMode = false;
    QString ConditionText;
    TFindDriver SearchCriteria;

    void InitFrame(bool showSearch);
    bool RunSearch();
    void ToggleWorking();
    // The card flows; the key written, 0 when nothing was.
    long long NewDriver();
    long long UpDriver();
    void LogCardChange(long long driver, const QVariant& comment);
    // SMS entries of the selected drivers' mobile numbers.
    std::vector<DriverSmsEntry> SmsEntries() const;
    void SendSMSs();
    void SendMessage();
    void CustomAndroidApp();
    void CreateCashIn();
};

}  // namespace dorvik::desktop
