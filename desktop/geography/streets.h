// The street directory, the street card with its houses and the house dialog.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "platform/db/fwd.h"

class QButtonGroup;
class QPushButton;

namespace dorvik::desktop {

class TFrameStreets : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameStreets(QWidget* parent = nullptr);
    long long region = 0;  // the region filter; 0 none
};

class TFormAddHouse : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddHouse(QWidget* parent = nullptr);
    FieldBinder fields;  // House, lat, lon
    QPushButton* FromMap;

  protected:
    bool canAccept() override;
};

class TFormAddStreet : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddStreet(QWidget* parent = nullptr);
    FieldBinder fields;  // NAME_STREET, alternative_name, POST_INDEX, ZONE, Patterns, AddSum
    QButtonGroup* Parity;
    ListFrame* Houses;
    // Binds the card to a street row and the region name used for map searches.
    void InitStreet(long long street, const QString& regionName);
    long long street() const { return street_; }
    // Writes the card with Street_up 2; the key, or 0 when the street exists already.
    long long Save();

    void NewHouse();
    void UpdateHouse();
    void DelHouse();
    void ReplaceToZone();
    void FindOnMap();
    void MapGetGeo();

  protected:
    bool canAccept() override;

  private:
    QString city() const;
    std::vector<long long> selectedHouses() const;
    bool writeHouse(db::Call& c);
    long long street_ = 0;
    QString regionName_;
};

class TFormStreet : public QDialog {
    Q_OBJECT
  public:
    explicit TFormStreet(QWidget* parent = nullptr);
    TFrameStreets* Streets;
    QComboBox* Search;      // "Поиск по названию:"
    QCheckBox* OnlyRegion;  // "Показывать только для района:"
    QComboBox* Region;
    QLabel* Status;
    QPushButton* OK;
    bool changed = false;
    // As a picker: write actions off.
    void setPickMode();

    void NewStreet(bool copy = false);
    void UpStreet();
    void DelStreet();

  protected:
    void done(int r) override;

  private:
    void afterLoad();
};

}  // namespace dorvik::desktop
