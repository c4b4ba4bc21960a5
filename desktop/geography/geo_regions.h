// Geo regions: the list, the region editor and the "Где машины" placeholder.
#pragma once

#include <QLabel>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"

namespace dorvik::desktop {

// The list condition of a region picker: regions of the taxi service, and the region to
// select besides them, in one bracket; nothing without a service, so that the picker never
// lists more than the user's own regions.
QString GeoRegionCondition(long long taxiService, long long key);

class TFrameGeoRegions : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameGeoRegions(QWidget* parent = nullptr);
    void InitFrame(long long taxiService, long long key, bool readOnlyMode);
    void New();
    void Update();
    void Delete();
    QLabel* Status;  // "Всего: N"

  private:
    // Loads, selects the row of the name just saved and loads once more.
    void reloadAt(const QString& name);
};

class TAddGeoRegion : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TAddGeoRegion(QWidget* parent = nullptr);
    FieldBinder fields;  // NameGeoRegion, lat, lon, radius, CityId, OrderSrcWEB
    // Loads the exchange's cities and remembers the name shown now.
    void InitForm();
    bool isNew = true;

  protected:
    bool canAccept() override;

  private:
    QString openedName_;
};

}  // namespace dorvik::desktop
