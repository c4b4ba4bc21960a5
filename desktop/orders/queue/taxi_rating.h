// The drivers queue view of the right-hand side panel: the drivers of the current list as
// a list, as a tree grouped by zone or geo region, or as tiles; the same list goes to the
// map as driver markers, and a city chosen on the map filters it.
#pragma once

#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

#include "desktop/core/dialogs/list_frame.h"

class QComboBox;
class QLineEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dorvik::desktop {

class CellPaintDelegate;
class TFrameTaxiRating;

// What the queue's @AddSQL is built from.
struct QueueFilter {
    int geoRegion = 0;            // 0: every region
    bool onlyMobile = false;      // IsShowDriverOnlineJava
    bool onlyFree = false;        // isShowDriverOnlyFree
    int lastActivityMinutes = 0;  // DriverShowLastActivity
    db::DateTime now{};
};
// The conditions in their order, each beginning with " AND "; the activity cut-off is
// written as a date literal computed from `now`.
QString QueueConditions(const QueueFilter& f);

// One tile of the tiles view.
struct TDriver {
    QString FIO;
    std::int32_t Driver = 0;
    int ZakazPlace = 0;
    std::int32_t Zone = 0;
    std::int32_t GeoRegion = 0;
    QString RealNAMEZONE;
    QString NameGeoRegion;
    QString TaxiNum;
    bool isFree = false;
    bool isOnline = false;
    QRect rect;
    db::Value DateUpdate;
    db::Value ZoneUpdate;
    bool selected = false;
    bool hovered = false;
    bool DriverState = true;
};

// The tiles view's drawing area: drawn off-screen and copied in one step.
class TTilesView : public QWidget {
    Q_OBJECT
  public:
    explicit TTilesView(TFrameTaxiRating* frame, QWidget* parent = nullptr);
    QPixmap picture;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

  private:
    TFrameTaxiRating* frame_;
};

class TFrameTaxiRating : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameTaxiRating(QWidget* parent = nullptr);
    ~TFrameTaxiRating() override;

    void InitFrame();
    // A city reported by the map; 0 clears the region filter. Never echoed to the map.
    void SetGeoRegion(int key);
    bool Refresh();
    // 0 list, 1 tree, 2 tiles; -1 none.
    void SetView(int view);
    int view() const { return view_; }
    // The driver the actions work on in the current view; 0 for none.
    std::int32_t selectedDriver() const;
    void OpenDriver();
    // 40 up, 41 down, 42 to the end, 52 to the start.
    void MoveInQueue(int code);
    void RemoveInActive();

    QTimer* TimerTaxi;
    QWidget* FilterPanel;
    QLineEdit* CallSignFilter;
    QComboBox* GeoRegion;
    QToolButton* ClearGeoRegion;
    QTreeWidget* Tree;
    TTilesView* Tiles;
    std::vector<TDriver> tiles;
    std::int32_t selectedTile = 0;
    int tileWidth = 32;

    void DrawTree();
    void DeleteTreeDriver();
    void DrawBoxDriver();

    // Cell colours of the list view (also read by the tests): the fill of a row's cell.
    std::optional<QColor> cellColor(int row, const std::string& field) const;

  private:
    int view_ = -1;
    bool suppressMap_ = false;
    CellPaintDelegate* painter_;
    void afterRefresh();
    // In the list view the panel keeps the columns up to the driver's name in sight.
    void keepNamesInSight();
    bool namesFitted_ = false;
    void sendDrivers();
    bool passesFilter(const QString& callSign) const;
    void regionChosen();
    bool changeIsRecent(const db::Value& zoneUpdate) const;
    bool isInactive(const db::Value& dateUpdate) const;
    QColor stateColor(int zakazPlace) const;
    friend class TTilesView;
};

}  // namespace dorvik::desktop
