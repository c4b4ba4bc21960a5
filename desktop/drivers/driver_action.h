// The driver's operational card: live state, on and off line, free or busy, SMS, message,
// call, map, car; below it the bans, messages, on-line history and application journal.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/list_frame.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace dorvik::desktop {

class TFrameDriversBan;
class TFrameDriverMessages;
class TFrameDriverRatingSimple;
class TFrameReview;

// The on-line history and the application journal: a driver's list of one day or the
// previous one, or of a filter.
class TFrameDriverOnlineHistory : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriverOnlineHistory(QWidget* parent = nullptr);
    long long DriverKey = 0;
    void InitFrame(long long driver);
};

class TFrameDriversJournal : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriversJournal(QWidget* parent = nullptr);
    long long DriverKey = 0;
    void InitFrame(long long driver);
};

class TFormDriverAction : public QDialog {
    Q_OBJECT
  public:
    explicit TFormDriverAction(QWidget* parent = nullptr);
    long long DriverKey = 0;
    QString TaxiNum;
    long long ZoneKey = 0, RegionKey = 0, CarKey = 0;
    double Lat = 0, Lon = 0;
    bool isOnline = false, isFree = false;
    int ClientType = 0;
    bool loading = false;

    void FormShow();
    void WorkBegin();
    void WorkEnd();
    void ToggleFree();
    void SendSMS();
    void SendMessage();
    // Dials the driver's number, chosen when he has several.
    void MakeCall();
    void ShowOnMap();
    // The driver's car, read-only.
    void ShowCar();
    void StreetChanged(const QString& text);
    void RegionChanged();
    void ZoneChanged();
    void RefreshRegion();
    void RefreshZone();

    QLabel *FIO, *DriverCashIn, *GOV_NUMBER, *v_date_end, *LastVersion, *ClientTypeStr, *LastActivity,
        *LatStr, *LonStr, *Photo;
    QLabel *Label_GlobalRegionName, *Label_GlobalZoneName;
    QComboBox *LCRegion, *LCZone;
    QLineEdit* STREET;
    QPushButton *PanelFree, *SpeedButtonCar, *ButtonShowDriverMap;
    QAction *WorkBeginAction, *WorkEndAction, *SendSMSAction, *SendMessageAction, *MakeCallAction,
        *DriverPhotoAction;
    QTabWidget* PG;
    QWidget *PanelBan, *TabSheetDriverMessages, *TabSheetDriverRating, *TabSheetOnlineHistory,
        *TabSheetJournal, *TabSheetReview;
    TFrameDriversBan* Bans = nullptr;
    TFrameDriverMessages* Messages = nullptr;
    TFrameDriverOnlineHistory* OnlineHistory = nullptr;
    TFrameDriversJournal* Journal = nullptr;
    TFrameDriverRatingSimple* Rating = nullptr;
    TFrameReview* Review = nullptr;

  private:
    void drawFree();
};

}  // namespace dorvik::desktop
