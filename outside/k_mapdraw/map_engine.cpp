/*
 * Draws a tile map with zones, drivers, lines and marks, and turns host commands into changes of
 * that picture. MapWindow::apply takes one JSON command, reads its fields with ReadNumber, ReadInt
 * and ReadText, and hands plain structs to the MapCanvas setters, which store them and ask for a
 * repaint. The canvas keeps its view as a zoom and a centre in world pixels of that zoom, so a
 * zoom change must recompute the centre and call reproject, which rebuilds the cached pixel
 * positions that render draws. The other way, city choices and finished polygons leave as JSON
 * through send_.
 */
#include "outside/k_mapdraw/map_engine.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/json/ordered_json.h"

namespace kmap {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTile = 256;
constexpr int kMinZoom = 2;
constexpr int kMaxZoom = 19;
// The latitude at which the Web Mercator world becomes square; Project gives y = 0 here.
constexpr double kMaxLat = 85.05112878;

// Side of the whole world in pixels; it doubles with each zoom step, from 1024 at zoom 2.
double WorldSize(int zoom) {
    return kTile * std::ldexp(1.0, zoom);
}

bool ParseDouble(const std::string& text, double& out) {
    std::string t = text;
    // A regional comma on the host's side is still a decimal separator.
    for (char& c : t)
        if (c == ',')
            c = '.';
    while (!t.empty() && t.back() == ' ') t.pop_back();
    std::size_t start = t.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    const char* b = t.c_str() + start;
    const char* e = t.c_str() + t.size();
    // from_chars does not accept a leading plus, so it is stepped over here.
    if (*b == '+')
        ++b;
    auto [end, ec] = std::from_chars(b, e, out);
    // The whole text must be used up: "55,75" gives 55.75, but "1,234.5" becomes "1.234.5" and is
    // refused. from_chars also reads "inf" and "nan", which isfinite turns away.
    return ec == std::errc() && end == e && std::isfinite(out);
}

}  // namespace

// Web Mercator, with y growing southwards from the top edge. At zoom 2 latitude 0, longitude 0
// lands on (512, 512). The clamp keeps the tangent and logarithm finite near the poles; longitude
// is not clamped.
QPointF Project(const GeoPoint& p, int zoom) {
    const double size = WorldSize(zoom);
    const double lat = std::clamp(p.lat, -kMaxLat, kMaxLat) * kPi / 180;
    const double x = (p.lon + 180) / 360 * size;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / kPi) / 2 * size;
    return {x, y};
}

// Inverse of Project for the same zoom. World pixels from another zoom give a wrong place, so the
// two must always be kept together.
GeoPoint Unproject(const QPointF& world, int zoom) {
    const double size = WorldSize(zoom);
    const double lon = world.x() / size * 360 - 180;
    const double n = kPi - 2 * kPi * world.y() / size;
    const double lat = 180 / kPi * std::atan(std::sinh(n));
    return {lat, lon};
}

// Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB: 0xFF8000
// gives red 0, green 128, blue 255. Higher bits are ignored.
QColor ZoneColor(long long stored) {
    return QColor(static_cast<int>(stored & 0xFF), static_cast<int>((stored >> 8) & 0xFF),
                  static_cast<int>((stored >> 16) & 0xFF));
}

// Accepts a JSON number or a number written as text. A missing member, null and blank text all
// count as success and give the fallback; false is kept for values that are present but unusable,
// such as "abc" or an array. After false, out may not be relied on.
bool ReadNumber(const Json::Value& obj, const char* name, double& out, double fallback) {
    if (!obj.isObject())
        return false;
    const Json::Value& v = obj[name];
    if (v.isNull()) {
        out = fallback;
        return true;
    }
    if (v.isNumeric()) {
        out = v.asDouble();
        return std::isfinite(out);
    }
    if (!v.isString())
        return false;
    const std::string text = v.asString();
    if (text.find_first_not_of(' ') == std::string::npos) {
        out = fallback;
        return true;
    }
    return ParseDouble(text, out);
}

bool ReadInt(const Json::Value& obj, const char* name, int& out, int fallback) {
    double d = 0;
    if (!ReadNumber(obj, name, d, fallback))
        return false;
    // 12.0 passes and 12.5 is refused. The range test must come before the cast, which is
    // undefined for values an int cannot hold. out stays untouched on failure.
    if (d != std::floor(d) || std::fabs(d) > 2147483647.0)
        return false;
    out = static_cast<int>(d);
    return true;
}

// Numbers and booleans are turned into text as well, so a flag sent as 1 or as "1" reads the same,
// while true reads as "true". Anything else gives an empty string.
QString ReadText(const Json::Value& obj, const char* name) {
    if (!obj.isObject())
        return {};
    const Json::Value& v = obj[name];
    if (v.isString())
        return QString::fromStdString(v.asString());
    if (v.isNumeric() || v.isBool())
        return QString::fromStdString(v.asString());
    return {};
}

// ---- canvas ----

MapCanvas::MapCanvas(QString tileFolder, QWidget* parent) : QWidget(parent), tiles_(std::move(tileFolder)) {
    setObjectName(QStringLiteral("mapCanvas"));
    setMouseTracking(false);
    setMinimumSize(200, 150);
    // Qt then does not clear the widget before painting, so render has to cover the whole area
    // itself; its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Start view until a command or the user moves it. The position is in pixels of zoom_, so
    // zoom_ must already have its value.
    centreWorld_ = Project({55.7558, 37.6173}, zoom_);
    setProperty("zoom", zoom_);
}

// Does not call onUserMove; only the mouse handlers do, so moves made by commands are not taken
// for the user's own.
void MapCanvas::setCentre(const GeoPoint& p) {
    centreWorld_ = Project(p, zoom_);
    update();
}

GeoPoint MapCanvas::centre() const {
    return Unproject(centreWorld_, zoom_);
}

// centreWorld_ lies in the middle of the widget, so half the widget size is taken off to get the
// offset from it.
GeoPoint MapCanvas::toGeo(const QPointF& screen) const {
    return Unproject(screen + centreWorld_ - QPointF(width() / 2.0, height() / 2.0), zoom_);
}

// Picks the largest zoom at which the box around the points fills at most 90 percent of the
// widget, then centres on the box. An empty list leaves the view as it is.
void MapCanvas::fitTo(const std::vector<GeoPoint>& points) {
    if (points.empty())
        return;
    double minLat = points[0].lat, maxLat = minLat, minLon = points[0].lon, maxLon = minLon;
    for (const GeoPoint& p : points) {
        minLat = std::min(minLat, p.lat), maxLat = std::max(maxLat, p.lat);
        minLon = std::min(minLon, p.lon), maxLon = std::max(maxLon, p.lon);
    }
    int zoom = kMaxZoom;
    // The lower bounds give a usable answer while the widget is still tiny; a width of 900 leaves
    // 810 pixels.
    const double w = std::max(width(), 200) * 0.9, h = std::max(height(), 150) * 0.9;
    for (; zoom > kMinZoom; --zoom) {
        // North is the smaller y, so maxLat with minLon is the top left corner. Each step down
        // halves the box; if nothing fits, the loop ends at kMinZoom.
        QPointF a = Project({maxLat, minLon}, zoom), b = Project({minLat, maxLon}, zoom);
        if (b.x() - a.x() <= w && b.y() - a.y() <= h)
            break;
    }
    // A single point has a box of size zero and would fit at zoom 19; the cap keeps some
    // surroundings in sight.
    zoom_ = std::min(zoom, 17);
    reproject();
    // The middle is taken in pixels, not degrees, because Mercator stretches latitude unevenly. It
    // uses the new zoom_, so it has to follow the assignment above.
    centreWorld_ = (Project({maxLat, minLon}, zoom_) + Project({minLat, maxLon}, zoom_)) / 2;
    update();
}

// Rebuilds everything cached in world pixels. It must run after each change of zoom_, zones_ or
// polygons_, or shapes would be drawn at the old scale or in old colours. Path, route, pins and
// draft are not cached; render projects them on each paint.
void MapCanvas::reproject() {
    worldPolygons_.clear();
    polygonColors_.clear();
    zoneLabels_.clear();
    // Points into zones_ and lives only for this call. If two zones share a key, the later one
    // wins.
    std::map<int, const Zone*> byKey;
    for (const Zone& z : zones_) byKey[z.key] = &z;
    for (const ZonePolygon& poly : polygons_) {
        QPolygonF world;
        world.reserve(static_cast<int>(poly.corners.size()));
        QPointF sum;
        for (const GeoPoint& p : poly.corners) {
            world << Project(p, zoom_);
            sum += world.back();
        }
        auto it = byKey.find(poly.zone);
        // Pushed for every polygon, even an empty one, because render pairs colours and polygons
        // by index. A polygon whose zone is not known yet is grey and has no label until setZones
        // runs reproject again.
        polygonColors_.push_back(it == byKey.end() ? QColor(Qt::darkGray) : it->second->color);
        if (it != byKey.end() && !world.isEmpty()) {
            QStaticText label(it->second->name);
            label.prepare();
            // The label sits at the average of the corners: (0,0), (10,0), (10,10), (0,10) give
            // (5,5). The isEmpty test above prevents a division by zero.
            zoneLabels_.emplace_back(sum / world.size(), label);
        }
        worldPolygons_.push_back(std::move(world));
    }
    for (DriverLabel& d : drivers_) d.world = Project(d.driver.at, zoom_);
    setProperty("zoom", zoom_);
}

void MapCanvas::setZones(std::vector<Zone> zones) {
    zones_ = std::move(zones);
    reproject();
    update();
}

void MapCanvas::setPolygons(std::vector<ZonePolygon> polygons) {
    polygons_ = std::move(polygons);
    reproject();
    update();
}

void MapCanvas::setDrivers(std::vector<Driver> drivers) {
    drivers_.clear();
    drivers_.reserve(drivers.size());
    // Labels are laid out when first drawn, so a large list is taken quickly.
    for (Driver& d : drivers) {
        QStaticText label(d.num);
        // Label and position are taken from d before it is moved into the list below.
        const QPointF world = Project(d.at, zoom_);
        drivers_.push_back({std::move(d), world, std::move(label)});
    }
    update();
}

// Replaces the driver with the same key, or appends a new one; the other drivers stay as they are.
void MapCanvas::putDriver(const Driver& d) {
    QStaticText label(d.num);
    label.prepare();
    for (DriverLabel& existing : drivers_)
        if (existing.driver.key == d.key) {
            existing = {d, Project(d.at, zoom_), label};
            update();
            return;
        }
    drivers_.push_back({d, Project(d.at, zoom_), label});
    update();
}

void MapCanvas::setPath(std::vector<GeoPoint> path) {
    path_ = std::move(path);
    update();
}
void MapCanvas::setRoute(std::vector<GeoPoint> route) {
    route_ = std::move(route);
    update();
}
void MapCanvas::setPosition(const GeoPoint& p) {
    position_ = p;
    setCentre(p);
}
// Changes only the tool and cursor. A draft or marked point stays until something else clears or
// replaces it.
void MapCanvas::setTool(Tool tool) {
    tool_ = tool;
    setCursor(tool == Tool::Pan ? Qt::OpenHandCursor : Qt::CrossCursor);
}
std::optional<GeoPoint> MapCanvas::marked() const {
    return marked_;
}
void MapCanvas::clearDraft() {
    draft_.clear();
    update();
}

void MapCanvas::paintTiles(QPainter& painter, const QSize& size, const QPointF& origin) {
    if (tiles_.isEmpty())
        return;
    // Tiles per side of the world at this zoom: 4 at zoom 2.
    const int count = 1 << zoom_;
    // floor, not a plain cast, since origin can be negative: -10 / 256 must give column -1, and a
    // cast would give 0.
    const int x0 = static_cast<int>(std::floor(origin.x() / kTile));
    const int y0 = static_cast<int>(std::floor(origin.y() / kTile));
    const int x1 = static_cast<int>(std::floor((origin.x() + size.width()) / kTile));
    const int y1 = static_cast<int>(std::floor((origin.y() + size.height()) / kTile));
    for (int ty = std::max(y0, 0); ty <= std::min(y1, count - 1); ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            // Columns wrap round the globe: with four of them, -1 becomes 3 and 4 becomes 0. Rows
            // do not wrap, so the outer loop clamps them instead.
            const int wx = ((tx % count) + count) % count;
            // Serves both as the file path and as the cache key.
            const QString key = tiles_ + QLatin1Char('/') + QString::number(zoom_) + QLatin1Char('/') +
                                QString::number(wx) + QLatin1Char('/') + QString::number(ty) +
                                QStringLiteral(".png");
            QPixmap tile;
            if (!QPixmapCache::find(key, &tile)) {
                // A missing tile is cached as empty, so it is not looked for on every paint.
                if (QFileInfo(key).isFile())
                    tile.load(key);
                if (tile.isNull())
                    tile = QPixmap(1, 1), tile.fill(Qt::transparent);
                QPixmapCache::insert(key, tile);
            }
            // The 1 by 1 pixmap is the marker for a missing tile; the background colour shows
            // there. A real tile of another size is scaled to the 256 pixel cell.
            if (tile.width() > 1)
                painter.drawPixmap(QRectF(tx * kTile - origin.x(), ty * kTile - origin.y(), kTile, kTile),
                                   tile, QRectF(tile.rect()));
        }
}

// Draws from back to front: tiles, zones, zone names, path, route, drivers, pins, draft. Changing
// the order changes what hides what.
void MapCanvas::render(QPainter& painter, const QSize& size) {
    // World pixel at the top left corner of the picture; subtracting it turns world positions into
    // screen positions.
    const QPointF origin = centreWorld_ - QPointF(size.width() / 2.0, size.height() / 2.0);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(242, 239, 233));
    paintTiles(painter, size, origin);
    const QRectF view(origin, QSizeF(size));

    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < worldPolygons_.size(); ++i) {
        const QPolygonF& world = worldPolygons_[i];
        if (world.isEmpty() || !world.boundingRect().intersects(view))
            continue;
        QColor fill = polygonColors_[i];
        fill.setAlpha(kZoneFillAlpha);
        painter.setPen(QPen(polygonColors_[i], 2));
        painter.setBrush(fill);
        painter.drawPolygon(world.translated(-origin));
    }
    painter.setPen(Qt::black);
    for (const auto& [at, label] : zoneLabels_)
        if (view.contains(at))
            painter.drawStaticText(at - origin - QPointF(label.size().width() / 2, 8), label);

    auto drawLine = [&](const std::vector<GeoPoint>& points, const QColor& color, bool dots) {
        if (points.empty())
            return;
        QPolygonF line;
        for (const GeoPoint& p : points) line << Project(p, zoom_) - origin;
        painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        // A line needs two points, but with dots a route of one point still shows.
        if (dots) {
            painter.setBrush(color);
            for (const QPointF& p : line) painter.drawEllipse(p, 4, 4);
        }
    };
    drawLine(path_, kPathColor, false);
    drawLine(route_, kRouteColor, true);

    painter.setPen(Qt::NoPen);
    // The margin keeps a dot of radius 6 visible when its centre lies just past the edge.
    const QRectF near = view.adjusted(-8, -8, 60, 8);
    for (const DriverLabel& d : drivers_) {
        if (!near.contains(d.world))
            continue;
        // Being offline outranks the free flag: a driver marked free but not online gets the
        // offline colour.
        const QColor color = !d.driver.online ? kOfflineDriver : d.driver.free ? kFreeDriver : kBusyDriver;
        const QPointF at = d.world - origin;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at, 6, 6);
        painter.setPen(Qt::black);
        painter.drawStaticText(at + QPointF(8, -8), d.label);
    }

    auto drawPin = [&](const GeoPoint& p, const QColor& color) {
        const QPointF at = Project(p, zoom_) - origin;
        painter.setPen(QPen(color, 3));
        painter.drawLine(at - QPointF(8, 8), at + QPointF(8, 8));
        painter.drawLine(at - QPointF(8, -8), at + QPointF(8, -8));
    };
    if (position_)
        drawPin(*position_, kPositionColor);
    if (marked_)
        drawPin(*marked_, kMarkColor);
    if (!draft_.empty()) {
        QPolygonF line;
        for (const GeoPoint& p : draft_) line << Project(p, zoom_) - origin;
        painter.setPen(QPen(Qt::black, 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // drawPolygon joins the last corner to the first, so the user sees the closed shape that
        // the corners make so far.
        painter.drawPolygon(line);
    }
}

void MapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    render(painter, size());
    const GeoPoint c = centre();
    // Refreshed here, so these properties describe the view last painted, not a move still waiting
    // for its repaint.
    setProperty("centerLat", c.lat);
    setProperty("centerLon", c.lon);
}

void MapCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    // pressAt_ stays fixed to tell a click from a drag; lastAt_ follows each move.
    pressAt_ = lastAt_ = e->position().toPoint();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_)
        return;
    const QPoint at = e->position().toPoint();
    // The map follows the hand, so the centre goes the other way: ten pixels to the right takes
    // ten off its x. Panning works with every tool.
    centreWorld_ -= QPointF(at - lastAt_);
    lastAt_ = at;
    if (onUserMove)
        onUserMove();
    update();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_ || e->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    const QPoint at = e->position().toPoint();
    // The distance is the sum of both axes: (2, 2) still counts as a click, (3, 2) does not.
    if ((at - pressAt_).manhattanLength() > 4)
        return;  // a drag, not a click
    const GeoPoint p = toGeo(at);
    if (tool_ == Tool::Mark) {
        marked_ = p;
        if (onMarked)
            onMarked();
    } else if (tool_ == Tool::Polygon) {
        draft_.push_back(p);
    }
    update();
}

void MapCanvas::wheelEvent(QWheelEvent* e) {
    // Only the direction counts; one event is one zoom step, however large its delta.
    const int step = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
    const int zoom = std::clamp(zoom_ + step, kMinZoom, kMaxZoom);
    // Covers both a purely sideways scroll and a zoom already at its limit. Past this point the
    // zoom has changed by exactly step, which the scaling below relies on.
    if (zoom == zoom_)
        return;
    // The point under the cursor stays under it.
    const QPointF cursor = e->position() - QPointF(width() / 2.0, height() / 2.0);
    const QPointF under = centreWorld_ + cursor;
    zoom_ = zoom;
    // World pixels double when zooming in. With the centre at 1000 and the cursor 100 to its
    // right, the point under it is 1100; it becomes 2200, so the new centre is 2100.
    centreWorld_ = under * std::ldexp(1.0, step) - cursor;
    reproject();
    if (onUserMove)
        onUserMove();
    update();
}

// ---- window ----

MapWindow::MapWindow(std::function<bool(const std::string&)> send, QString tileFolder)
    : QWidget(nullptr, Qt::Window), send_(std::move(send)) {
    setObjectName(QStringLiteral("k_mapdraw"));
    setWindowTitle(QStringLiteral("Карта"));
    auto* top = new QHBoxLayout;
    cities_ = new QComboBox;
    cities_->setObjectName(QStringLiteral("cities"));
    cities_->setMinimumWidth(160);
    mark_ = new QPushButton(QStringLiteral("Отметить точку"));
    mark_->setObjectName(QStringLiteral("markPoint"));
    mark_->setCheckable(true);
    zones_ = new QComboBox;
    zones_->setObjectName(QStringLiteral("zones"));
    zones_->setMinimumWidth(160);
    draw_ = new QPushButton(QStringLiteral("Рисовать полигон"));
    draw_->setObjectName(QStringLiteral("drawPolygon"));
    save_ = new QPushButton(QStringLiteral("Сохранить полигон"));
    save_->setObjectName(QStringLiteral("savePolygon"));
    cancel_ = new QPushButton(QStringLiteral("Отменить"));
    cancel_->setObjectName(QStringLiteral("cancelPolygon"));
    save_->setEnabled(false);
    cancel_->setEnabled(false);
    top->addWidget(cities_);
    top->addWidget(mark_);
    top->addStretch();
    top->addWidget(zones_);
    top->addWidget(draw_);
    top->addWidget(save_);
    top->addWidget(cancel_);
    canvas_ = new MapCanvas(std::move(tileFolder));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("status"));
    // The layouts give the widgets created above their parent, so they are destroyed with the
    // window.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    box->addLayout(top);
    box->addWidget(canvas_, 1);
    box->addWidget(status_);
    resize(900, 650);

    // Once the user has moved the map, a later CITIES command no longer recentres it.
    canvas_->onUserMove = [this] { userMoved_ = true; };
    // activated fires only for a choice by the user. setCurrentIndex in apply does not raise it,
    // so a SETCITY from the host is not sent back.
    QObject::connect(cities_, qOverload<int>(&QComboBox::activated), this,
                     [this](int i) { onCitiesChosen(i); });
    // toggled also fires when code changes the button. Pressing it while a polygon is being drawn
    // drops the draft first.
    QObject::connect(mark_, &QPushButton::toggled, this, [this](bool on) {
        if (canvas_->tool() == MapCanvas::Tool::Polygon)
            cancelPolygon();
        canvas_->setTool(on ? MapCanvas::Tool::Mark : MapCanvas::Tool::Pan);
    });
    QObject::connect(draw_, &QPushButton::clicked, this, [this] { startPolygon(); });
    QObject::connect(save_, &QPushButton::clicked, this, [this] { savePolygon(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { cancelPolygon(); });
}

MapWindow::~MapWindow() = default;

void MapWindow::showStatus(const QString& text) {
    status_->setText(text);
}

// The index is valid for cityList_ because apply fills the list and the box in the same order.
void MapWindow::onCitiesChosen(int index) {
    if (index < 0 || index >= static_cast<int>(cityList_.size()))
        return;
    const City& c = cityList_[static_cast<std::size_t>(index)];
    if (c.centre.lat != 0 || c.centre.lon != 0)
        canvas_->setCentre(c.centre);
    send_(dorvik::mapjson::Object().add("CMD", "SETCITY").add("KEY", std::to_string(c.key)).str());
}

void MapWindow::startPolygon() {
    // No current index means that the zone box is empty.
    if (zones_->currentIndex() < 0) {
        showStatus(QStringLiteral("Выберите зону для полигона"));
        return;
    }
    // Must come before setTool: unchecking the button runs its toggled handler, which would put
    // the tool back to Pan.
    mark_->setChecked(false);
    canvas_->clearDraft();
    canvas_->setTool(MapCanvas::Tool::Polygon);
    save_->setEnabled(true);
    cancel_->setEnabled(true);
    showStatus(QStringLiteral("Отметьте углы полигона зоны ") + zones_->currentText());
}

void MapWindow::savePolygon() {
    const int zone = zones_->currentData().toInt();
    std::vector<dorvik::mapjson::Object> rect;
    for (const GeoPoint& p : canvas_->draft())
        rect.push_back(dorvik::mapjson::Object()
                           .add("lat", dorvik::mapjson::Number(p.lat))
                           .add("lon", dorvik::mapjson::Number(p.lon)));
    const std::string message = dorvik::mapjson::Object()
                                    .add("CMD", "ZONE_RECT_SAVE")
                                    .add("KEY", std::to_string(zone))
                                    .add("RECT", rect)
                                    .str();
    if (!send_(message)) {
        // Kept on the map, so the user can thin it out and save again.
        showStatus(QStringLiteral("Полигон слишком велик для передачи"));
        return;
    }
    // After a successful send only the draft is cleared. The polygon is not added to the canvas
    // here; its polygons are replaced by ZONE_RECT_LIST.
    cancelPolygon();
}

// Ends drawing after a save as well as on request, and returns to the tool that the mark button
// shows.
void MapWindow::cancelPolygon() {
    canvas_->clearDraft();
    canvas_->setTool(mark_->isChecked() ? MapCanvas::Tool::Mark : MapCanvas::Tool::Pan);
    save_->setEnabled(false);
    cancel_->setEnabled(false);
}

// Runs the branch that matches CMD; an unknown name changes nothing. List commands replace the
// earlier list as a whole, so an absent or malformed list empties it.
void MapWindow::apply(const Json::Value& cmd) {
    const std::string name = cmd["CMD"].asString();
    // A return inside the callback leaves out that one element; the rest of the list is still
    // read.
    auto each = [&](const char* member, auto&& take) {
        const Json::Value& list = cmd[member];
        if (!list.isArray())
            return;
        for (const Json::Value& item : list)
            if (item.isObject())
                take(item);  // an element that is not an object is skipped
    };
    if (name == "CITIES") {
        cityList_.clear();
        each("CITIES", [&](const Json::Value& o) {
            City c;
            if (!ReadInt(o, "KEY", c.key) || !ReadNumber(o, "LAT", c.centre.lat) ||
                !ReadNumber(o, "LON", c.centre.lon))
                return;
            c.name = ReadText(o, "NAME");
            cityList_.push_back(c);
        });
        cities_->clear();
        for (const City& c : cityList_) cities_->addItem(c.name, c.key);
        // Goes to the first city with known coordinates, as zero stands for unknown.
        if (!userMoved_)
            for (const City& c : cityList_)
                if (c.centre.lat != 0 && c.centre.lon != 0) {
                    canvas_->setCentre(c.centre);
                    break;
                }
    } else if (name == "ZONE_LIST") {
        std::vector<Zone> zones;
        each("ZONE", [&](const Json::Value& o) {
            Zone z;
            // Read as a double because a colour value may exceed the range that ReadInt allows.
            double color = 0;
            if (!ReadInt(o, "KEY", z.key) || !ReadInt(o, "GEO", z.geo) || !ReadNumber(o, "COLOR", color))
                return;
            z.name = ReadText(o, "NAME");
            z.color = ZoneColor(static_cast<long long>(color));
            zones.push_back(z);
        });
        zones_->clear();
        // The box is filled before the list is moved to the canvas, which leaves zones unusable.
        for (const Zone& z : zones) zones_->addItem(z.name, z.key);
        canvas_->setZones(std::move(zones));
    } else if (name == "ZONE_RECT_LIST") {
        std::vector<ZonePolygon> polygons;
        // Zone key to index in polygons. An index stays valid when the vector grows; a pointer
        // would not.
        std::map<int, std::size_t> at;
        each("RECT", [&](const Json::Value& o) {
            int zone = 0;
            GeoPoint p;
            if (!ReadInt(o, "ZONE", zone) || !ReadNumber(o, "LAT", p.lat) || !ReadNumber(o, "LON", p.lon))
                return;
            // emplace keeps an existing entry, so rows for one zone gather in one polygon even
            // when mixed: zones 5, 7, 5 give polygon 0 with two corners and polygon 1 with one.
            // Corners keep the order of the rows.
            auto [it, added] = at.emplace(zone, polygons.size());
            if (added)
                polygons.push_back({zone, {}});
            polygons[it->second].corners.push_back(p);
        });
        canvas_->setPolygons(std::move(polygons));
    } else if (name == "DRIVERS") {
        std::vector<Driver> drivers;
        drivers.reserve(cmd["DRIVERS"].size());
        each("DRIVERS", [&](const Json::Value& o) {
            Driver d;
            if (!ReadInt(o, "KEY", d.key) || !ReadNumber(o, "LAT", d.at.lat) ||
                !ReadNumber(o, "LON", d.at.lon))
                return;
            if (d.at.lat == 0 || d.at.lon == 0)
                return;  // nowhere to draw it
            d.num = ReadText(o, "NUM");
            d.info = ReadText(o, "INFO");
            d.free = ReadText(o, "FREE") == QLatin1String("1");
            d.online = ReadText(o, "ONLINE") == QLatin1String("1");
            drivers.push_back(std::move(d));
        });
        canvas_->setDrivers(std::move(drivers));
    } else if (name == "SHOWDRIVER") {
        Driver d;
        if (!ReadInt(cmd, "KEY", d.key) || !ReadNumber(cmd, "LAT", d.at.lat) ||
            !ReadNumber(cmd, "LON", d.at.lon))
            return;
        d.num = ReadText(cmd, "NUM");
        d.info = ReadText(cmd, "INFO");
        d.free = ReadText(cmd, "FREE") == QLatin1String("1");
        d.online = ReadText(cmd, "ONLINE") == QLatin1String("1");
        // Without a position only the status line changes; a marker the driver already has stays
        // where it was.
        if (d.at.lat == 0 || d.at.lon == 0) {
            showStatus(d.num + QStringLiteral(": координаты неизвестны"));
            return;
        }
        canvas_->putDriver(d);
        canvas_->setCentre(d.at);
        showStatus(d.num + (d.info.isEmpty() ? QString() : QStringLiteral(" ") + d.info));
    } else if (name == "SHOW_PATH") {
        std::vector<GeoPoint> path;
        each("PATH", [&](const Json::Value& o) {
            GeoPoint p;
            if (ReadNumber(o, "LAT", p.lat) && ReadNumber(o, "LON", p.lon) && p.lat != 0 && p.lon != 0)
                path.push_back(p);
        });
        // Fits before the path is moved away. An empty path leaves the view alone, but setPath
        // still removes the old line.
        canvas_->fitTo(path);
        canvas_->setPath(std::move(path));
    } else if (name == "SETPOSLATLON") {
        GeoPoint p;
        if (ReadNumber(cmd, "LAT", p.lat) && ReadNumber(cmd, "LON", p.lon) && p.lat != 0 && p.lon != 0)
            canvas_->setPosition(p);
    } else if (name == "SHOW_MESSAGE") {
        showStatus(ReadText(cmd, "MESSAGE"));
    } else if (name == "SETCITY") {
        int key = 0;
        if (!ReadInt(cmd, "KEY", key))
            return;
        for (std::size_t i = 0; i < cityList_.size(); ++i)
            if (cityList_[i].key == key) {
                cities_->setCurrentIndex(static_cast<int>(i));
                if (cityList_[i].centre.lat != 0)
                    canvas_->setCentre(cityList_[i].centre);
            }
    }
}

}  // namespace kmap
