// The map engine inside k_mapdraw: what the map shows (zones, drivers, routes, points),
// Web Mercator projection, and the one map window drawn with QPainter.
#pragma once

#include <json/json.h>

#include <QColor>
#include <QPointF>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace kmap {

struct GeoPoint {
    double lat = 0;
    double lon = 0;
};

// World pixel of a point at a zoom level: 256 × 2^zoom pixels around the globe.
QPointF Project(const GeoPoint& p, int zoom);
GeoPoint Unproject(const QPointF& world, int zoom);

// A zone colour as stored: red in the low byte, then green, then blue.
QColor ZoneColor(long long stored);

struct City {
    int key = 0;
    QString name;
    GeoPoint centre;
};
struct Zone {
    int key = 0;
    QString name;
    QColor color;
    int geo = 0;
};
struct ZonePolygon {
    int zone = 0;
    std::vector<GeoPoint> corners;
};
struct Driver {
    int key = 0;
    QString num;
    QString info;
    bool free = false;
    bool online = false;
    GeoPoint at;
};

// Colours the map draws in; the tests read them back from screenshots.
inline const QColor kFreeDriver(0, 170, 0);
inline const QColor kBusyDriver(210, 0, 0);
inline const QColor kOfflineDriver(128, 128, 128);
inline const QColor kPathColor(0, 0, 255);
inline const QColor kRouteColor(200, 0, 200);
inline const QColor kPositionColor(255, 140, 0);
inline const QColor kMarkColor(230, 0, 120);
inline constexpr int kZoneFillAlpha = 110;

// Reading the text-or-number fields of the commands. A missing or empty field reads as
// the fallback; a text that is not a number makes the element bad.
bool ReadNumber(const Json::Value& obj, const char* name, double& out, double fallback = 0);
bool ReadInt(const Json::Value& obj, const char* name, int& out, int fallback = 0);
QString ReadText(const Json::Value& obj, const char* name);

class MapCanvas;

// The map's top-level window: a region list, the point and polygon tools, the map
// itself and a status line. Commands arrive on the GUI thread through apply().
class MapWindow : public QWidget {
  public:
    // send: a message for the host (the window never blocks on it).
    explicit MapWindow(std::function<bool(const std::string&)> send, QString tileFolder);
    ~MapWindow() override;

    void apply(const Json::Value& command);
    MapCanvas* canvas() const { return canvas_; }
    void showStatus(const QString& text);

  private:
    void onCitiesChosen(int index);
    void startPolygon();
    void savePolygon();
    void cancelPolygon();

    std::function<bool(const std::string&)> send_;
    MapCanvas* canvas_ = nullptr;
    QComboBox* cities_ = nullptr;
    QComboBox* zones_ = nullptr;
    QPushButton* mark_ = nullptr;
    QPushButton* draw_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<City> cityList_;
    bool userMoved_ = false;
};

// The drawing surface. Its view (centre and zoom) is readable as the properties
// "centerLat", "centerLon" and "zoom", so a host can tell where a point lands.
class MapCanvas : public QWidget {
  public:
    enum class Tool { Pan, Mark, Polygon };

    explicit MapCanvas(QString tileFolder, QWidget* parent = nullptr);

    void setCentre(const GeoPoint& p);
    GeoPoint centre() const;
    int zoom() const { return zoom_; }
    GeoPoint toGeo(const QPointF& screen) const;
    void fitTo(const std::vector<GeoPoint>& points);

    void setZones(std::vector<Zone> zones);
    void setPolygons(std::vector<ZonePolygon> polygons);
    void setDrivers(std::vector<Driver> drivers);
    void putDriver(const Driver& d);
    void setPath(std::vector<GeoPoint> path);
    void setRoute(std::vector<GeoPoint> route);
    void setPosition(const GeoPoint& p);
    void setTool(Tool tool);
    Tool tool() const { return tool_; }
    std::optional<GeoPoint> marked() const;
    const std::vector<GeoPoint>& draft() const { return draft_; }
    void clearDraft();
    const std::vector<Zone>& zones() const { return zones_; }
    std::function<void()> onUserMove;
    std::function<void()> onMarked;

    // Everything the map shows, painted onto any device (the window, or an image).
    void render(QPainter& painter, const QSize& size);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    struct DriverLabel {
        Driver driver;
        QPointF world;
        QStaticText label;
    };
    void reproject();
    void paintTiles(QPainter& painter, const QSize& size, const QPointF& origin);

    QString tiles_;
    QPointF centreWorld_;
    int zoom_ = 14;
    Tool tool_ = Tool::Pan;
    std::vector<Zone> zones_;
    std::vector<ZonePolygon> polygons_;
    std::vector<DriverLabel> drivers_;
    std::vector<GeoPoint> path_;
    std::vector<GeoPoint> route_;
    std::optional<GeoPoint> position_;
    std::optional<GeoPoint> marked_;
    std::vector<GeoPoint> draft_;
    // Projected corners for the current zoom, rebuilt only when the data or zoom change.
    std::vector<QPolygonF> worldPolygons_;
    std::vector<QColor> polygonColors_;
    std::vector<std::pair<QPointF, QStaticText>> zoneLabels_;
    bool dragging_ = false;
    QPoint pressAt_;
    QPoint lastAt_;
};

}  // namespace kmap
