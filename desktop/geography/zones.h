// The zones directory: the zone list, the directed price matrix with its dialogs, the fast
// entry of one zone's routes; the zone card with its near zones and polygon points.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTableWidget>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace dorvik::desktop {

// Zones from code 6 as the pickers show them: number and name.
std::vector<std::pair<long long, QString>> ZoneChoices();

class TFrameZoneList : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZoneList(QWidget* parent = nullptr);
};

class TFrameZoneRange : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZoneRange(QWidget* parent = nullptr);
    double pricePerKm = 10;
    // Moves to the pair; false when it is not listed.
    bool locatePair(long long from, long long to);
    // The first row of the zone's routes.
    void locateFrom(long long from);
};

class TFormAddZoneRange : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddZoneRange(QWidget* parent = nullptr);
    FieldBinder fields;  // ZoneFrom, ZoneTo, Price, KmBetweenZone, MinBetweenZone
    QCheckBox* Reverse;  // "изменить коэффициент для обратного маршрута"
    QPushButton* OK;

  protected:
    bool canAccept() override;
};

class TFormChangeKoef : public QDialog {
    Q_OBJECT
  public:
    explicit TFormChangeKoef(QWidget* parent = nullptr);
    QRadioButton* AllZones;
    QRadioButton* OneZone;
    QComboBox* Zone;
    QSpinBox* Change;
    QButtonGroup* Routes;  // 0 all, 1 direct, 2 reverse
};

// One zone's routes to every zone, typed in a grid.
class TFrameFastZone : public QWidget {
    Q_OBJECT
  public:
    explicit TFrameFastZone(QWidget* parent = nullptr);
    QTableWidget* Grid;
    void InitFrame(long long zone);
    // Writes the changed rows in one transaction, after every cell was checked; true when
    // anything was written. A cell that is not a number stops it before the first write.
    bool SaveChanges(bool journal);

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    long long zone_ = 0;
};

class TFormAddZone : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddZone(QWidget* parent = nullptr);
    FieldBinder fields;  // UNIKEY, NAMEZONE, GeoRegion, lat, lon, radius, AddSum, Comment
    int polygonColor = 65535;
    bool isNew = true;
    bool readOnlyCard = false;
    QTabWidget* Tabs;
    QPushButton* OK;
    QPushButton* GetNumber;  // "Получить"
    QLabel* Swatch;
    QComboBox* NearPick;
    ListFrame* Near;
    ListFrame* Points;
    // Shows the card's state: tabs, number field, OK; loads the lists of a stored zone.
    void prepare();
    void GetNumberClick();
    void AddNear();
    void AddPoint();
    void UpdatePoint();

  protected:
    bool canAccept() override;
};

class TFormAddLatLon : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddLatLon(QWidget* parent = nullptr);
    FieldBinder fields;  // lat, lon

  protected:
    bool canAccept() override;
};

class TFormZone : public QDialog {
    Q_OBJECT
  public:
    explicit TFormZone(QWidget* parent = nullptr);
    QTabWidget* Pages;
    TFrameZoneList* Zones;
    TFrameZoneRange* Ranges;
    QDoubleSpinBox* PricePerKm;
    QCheckBox* SaveJournal;
    QPushButton* Close;

    void NewZone();
    void UpZone(bool readOnlyCard = false);
    void DelZone();
    void FastEnterZone();
    void NewZoneRange();
    void UpZoneRange(bool readOnlyCard = false);
    void DelZoneRange();
    void SeeAndAdd();
    void UpKoef();
    void Journal();
    // Reloads the data module's zone copies, so that orders price with the new values.
    void CloseClick();

  private:
    bool runZoneCard(TFormAddZone& card);
};

}  // namespace dorvik::desktop
