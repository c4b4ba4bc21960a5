/*
 * Draws the program's small pictures in code and hands them out by index as pixmaps or icons.
 * ImageList1, ImageListZakazPlace and ImageListStars each give one shared list. A request goes
 * from Icon to Picture, which checks the range and looks in the cache, and only on a miss to Draw,
 * which picks the drawing routine by the list's kind. FlagPicture and ValuePicture wrap the
 * general list for grid columns, and MakeImagePicker fills a combo box from a list.
 */
#include "desktop/core/data/image_lists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <cmath>

// The pictures live in the library's resources, which a program linking it statically must
// register by hand (from outside any namespace).
static void InitMenuImages() {
    // The initialiser of a function's static runs once, so later calls cost only a check.
    static const bool done = [] {
        Q_INIT_RESOURCE(menu_images);
        return true;
    }();
    (void)done;
}

namespace dorvik::desktop {

QIcon MenuImage(int id) {
    // Each failure gives an empty icon: a negative id here, an id without a resource below.
    // TImageList::Draw relies on that to tell whether the tree has a picture of its own.
    if (id < 0)
        return {};
    InitMenuImages();
    const QPixmap picture(QStringLiteral(":/menu/%1.xpm").arg(id));
    return picture.isNull() ? QIcon() : QIcon(picture);
}

namespace {

constexpr int kSide = 16;
// The small list reaches the highest picture any screen names (129, a range requirement).
constexpr int kGeneralCount = 130;
constexpr int kZakazPlaceCount = 64;
constexpr int kStarCount = 6;

// The hue walks round the colour circle by `step` degrees an index. The steps in use, 47 and 67,
// share no factor with 360, so no hue comes back within 360 indexes. With step 47, index 1 gets
// hue 47 and index 8 gets 376 - 360 = 16.
QColor Hsv(int index, int step, int offset, int s, int v) {
    return QColor::fromHsv((index * step + offset) % 360, s, v);
}

void Tick(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
}

void Cross(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void Arrow(QPainter& p, const QColor& c, bool right) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath a;
    if (right) {
        a.addRect(QRectF(2, 6, 7, 4));
        a.moveTo(8, 3);
        a.lineTo(14, 8);
        a.lineTo(8, 13);
    } else {
        a.addRect(QRectF(7, 6, 7, 4));
        a.moveTo(8, 3);
        a.lineTo(2, 8);
        a.lineTo(8, 13);
    }
    a.closeSubpath();
    a.setFillRule(Qt::WindingFill);
    p.drawPath(a);
}

void Person(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
}

void MobilePhone(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(4.5, 0.5, 7, 15), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 210, 240));
    p.drawRect(QRectF(6, 2.5, 4, 8));
    p.setBrush(QColor(220, 220, 220));
    p.drawEllipse(QPointF(8, 13), 1, 1);
}

// Draws a rounded badge with a text in its middle. The pen is set twice: first for the border, a
// darker shade of the fill, then for the text.
void Letter(QPainter& p, const QColor& fill, const QString& text, const QColor& ink = Qt::white) {
    p.setPen(fill.darker(150));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setPen(ink);
    QFont f = p.font();
    // Two characters fit into the 16-pixel square only in the smaller size.
    f.setPixelSize(text.size() > 1 ? 8 : 11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, text);
}

void Lock(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the oval. It
    // ends at y = 5.5, the middle of its rectangle, where the two straight lines take over.
    p.drawArc(QRectF(4, 1, 8, 9), 0, 180 * 16);
    p.drawLine(QPointF(4, 5.5), QPointF(4, 8));
    p.drawLine(QPointF(12, 5.5), QPointF(12, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(218, 165, 32));
    p.drawRoundedRect(QRectF(2, 7, 12, 8), 2, 2);
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QPointF(8, 10.5), 1.5, 1.5);
}

// Ten points, 36 degrees apart, take turns between the outer radius and 0.45 of it. The walk
// starts at -90 degrees, which is the top because y grows downwards.
void Star(QPainter& p, QPointF centre, double r, bool filled) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = i % 2 ? r * 0.45 : r;
        star << QPointF(centre.x() + rr * std::cos(a), centre.y() + rr * std::sin(a));
    }
    p.setPen(QPen(QColor(184, 134, 11), 1));
    p.setBrush(filled ? QColor(255, 200, 0) : QColor(Qt::white));
    p.drawPolygon(star);
}

// The pictures the screens name by index; every other index is a numbered badge of its own
// colour, so two indexes never look alike.
void DrawGeneral(QPainter& p, int index) {
    switch (index) {
        case 13:
            return Cross(p, QColor(200, 30, 30));  // off, not working, junk
        case 19:
            return Tick(p, QColor(30, 150, 30));  // working
        case 25:
            return Tick(p, QColor(0, 130, 0));  // on, connected, manual
        case 34:
            return Cross(p, QColor(230, 120, 0));  // failed
        case 35:
            return Cross(p, QColor(128, 128, 128));  // annulled, off
        case 42:
            return Arrow(p, QColor(0, 140, 60), true);  // outgoing
        case 43:
            return Arrow(p, QColor(30, 80, 200), false);  // incoming
        case 56:
            return Letter(p, QColor(20, 20, 20), QStringLiteral("Ч"));  // black list
        case 87:
            return Tick(p, QColor(20, 90, 210));  // enabled, sent
        case 89:
            return Person(p, QColor(40, 110, 190));  // an employee, a working driver
        case 91:
            return Lock(p);  // locked
        case 97:
            return MobilePhone(p);  // a mobile number, an order by SMS
        case 99:
            return Letter(p, QColor(0, 120, 200), QStringLiteral("W"));  // web
        case 100:
            return Letter(p, QColor(60, 150, 60), QStringLiteral("T"));  // telephone
        case 101:
            return Letter(p, QColor(110, 110, 110), QStringLiteral("В"));  // an internal number
        case 109:
            return Letter(p, QColor(0, 150, 70), QStringLiteral("+"));  // positive
        case 110:
            return Letter(p, QColor(200, 40, 40), QStringLiteral("−"));  // negative
        case 111:
            return Letter(p, QColor(150, 60, 170), QStringLiteral("Б"));  // exchange
        case 113:
            return Letter(p, QColor(230, 150, 0), QStringLiteral("%"));  // discount
        case 122:
            return Person(p, QColor(200, 120, 0));  // a driver
        case 123:
            return Person(p, QColor(120, 120, 120));  // anyone else: a passenger taken at the kerb
        case 129:
            return Letter(p, QColor(90, 90, 160), QStringLiteral("↔"));  // a range
        default:
            break;
    }
    // At most two digits are drawn: index 112 shows "12", and only its hue, 224 against 204, tells
    // it from index 12.
    Letter(p, Hsv(index, 47, 0, 170, 200), QString::number(index % 100));
}

// A state: a disc in the state's own colour with its number; 23 is the contract mark drawn
// over the VIP picture, a corner flag.
void DrawZakazPlace(QPainter& p, int index) {
    // Nothing but the corner is painted, so the rest stays transparent and the picture below shows
    // through.
    if (index == 23) {
        QPainterPath flag;
        flag.moveTo(9, 0);
        flag.lineTo(16, 0);
        flag.lineTo(16, 7);
        flag.closeSubpath();
        p.fillPath(flag, QColor(0, 110, 200));
        return;
    }
    const QColor c = Hsv(index, 67, 120, 200, 220);
    p.setPen(c.darker(160));
    p.setBrush(c);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, QString::number(index));
}

}  // namespace

// Picture takes its upper bound from here, so a new drawing with a higher index needs a larger
// count before it can be seen.
int TImageList::Count() const {
    switch (kind_) {
        case Kind::General:
            return kGeneralCount;
        case Kind::ZakazPlace:
            return kZakazPlaceCount;
        case Kind::Stars:
            return kStarCount;
    }
    return 0;
}

QSize TImageList::Size() const {
    // A star picture holds five cells of 14 pixels, 70 by 16 in all; the other lists use squares
    // of 16.
    return kind_ == Kind::Stars ? QSize(5 * 14, kSide) : QSize(kSide, kSide);
}

// Expects an index that Picture has already checked.
QPixmap TImageList::Draw(int index) const {
    QPixmap pm(Size());
    // A new pixmap has undefined contents, so it must be cleared before anything is drawn with
    // gaps or soft edges.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind_) {
        case Kind::General: {
            // The navigation tree's own pictures keep their place in the list.
            const QIcon tree = MenuImage(index);
            // A resource picture wins over the drawn one, even for an index that DrawGeneral has a
            // case for.
            if (!tree.isNull())
                p.drawPixmap(0, 0, tree.pixmap(Size()));
            else
                DrawGeneral(p, index);
            break;
        }
        case Kind::ZakazPlace:
            DrawZakazPlace(p, index);
            break;
        case Kind::Stars:
            // The index is the number of filled stars: 3 fills the first three, centred at x = 7,
            // 21 and 35, and leaves those at 49 and 63 white.
            for (int i = 0; i < 5; ++i) Star(p, QPointF(7 + i * 14, 8.5), 6.5, i < index);
            break;
    }
    return pm;
}

// Each picture is drawn on its first request and kept for the life of the list, which is why the
// cache is mutable. There is no lock, so calls belong on the GUI thread, as pixmaps do anyway.
QPixmap TImageList::Picture(int index) const {
    // Tested before the cache is touched, so a bad index is never stored.
    if (index < 0 || index >= Count())
        return {};
    auto it = cache_.find(index);
    if (it == cache_.end())
        it = cache_.emplace(index, Draw(index)).first;
    return it->second;
}

QIcon TImageList::Icon(int index) const {
    const QPixmap pm = Picture(index);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

const TImageList& ImageList1() {
    // Built on the first call and kept until the program ends, so references to the list stay
    // valid. ImagePickerDelegate depends on this when it holds one.
    static const TImageList list(TImageList::Kind::General);
    return list;
}

const TImageList& ImageListZakazPlace() {
    static const TImageList list(TImageList::Kind::ZakazPlace);
    return list;
}

const TImageList& ImageListStars() {
    static const TImageList list(TImageList::Kind::Stars);
    return list;
}

std::function<QIcon(const db::Value&)> FlagPicture(int on, int off) {
    return [on, off](const db::Value& v) {
        if (v.isNull())
            return QIcon();
        // With `off` at -1 the list finds no such picture and the answer is an empty icon, the
        // same as for NULL.
        return v.asBool() ? ImageList1().Icon(on) : ImageList1().Icon(off);
    };
}

std::function<QIcon(const db::Value&)> ValuePicture(std::map<long long, int> pictures) {
    // The map is moved into the returned function, which can therefore outlive the caller's own
    // map. With {2, 91} the value 2 shows picture 91, and a value not in the map shows nothing.
    return [pictures = std::move(pictures)](const db::Value& v) {
        if (v.isNull())
            return QIcon();
        auto it = pictures.find(v.asInt());
        return it == pictures.end() ? QIcon() : ImageList1().Icon(it->second);
    };
}

namespace {

// An item of the picture choice: the picture at the left, its number two pixels after it.
class ImagePickerDelegate : public QStyledItemDelegate {
  public:
    // The list is held by reference and must outlive the delegate.
    ImagePickerDelegate(const TImageList& list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // Only the background and the selection come from the style: the picture and the
        // number are placed here.
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, o.widget);
        // The picture number comes from the item's text, not from its row: row 0 holds "1".
        const int number = index.data(Qt::DisplayRole).toInt();
        const QPixmap pm = list_.Picture(number);
        const QRect r = option.rect;
        // Centres the picture in the row: in a row 20 pixels high a picture of 16 starts 2 pixels
        // down.
        const int top = r.top() + (r.height() - list_.Size().height()) / 2;
        if (!pm.isNull())
            p->drawPixmap(r.left(), top, pm);
        // The pen changes with the selection, so the painter's state is saved here and put back
        // for the items drawn next.
        p->save();
        p->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                        : option.palette.text().color());
        p->drawText(QRect(r.left() + list_.Size().width() + 2, r.top(), r.width(), r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, QString::number(number));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width must agree with paint: the picture, the gap of 2 and the number, with 4 pixels
        // to spare.
        const QSize text = option.fontMetrics.size(0, index.data(Qt::DisplayRole).toString());
        return {list_.Size().width() + 2 + text.width() + 4,
                std::max(list_.Size().height() + 2, text.height())};
    }

  private:
    const TImageList& list_;
};

}  // namespace

void MakeImagePicker(QComboBox* box, const TImageList& list) {
    // Emptying the box first lets it be filled again without doubling the items. Numbers start at
    // 1, so picture n sits at row n - 1.
    box->clear();
    for (int i = 1; i <= list.Count(); ++i) box->addItem(list.Icon(i), QString::number(i));
    box->setIconSize(list.Size());
    // Having the box as parent, the delegate is deleted together with it.
    box->setItemDelegate(new ImagePickerDelegate(list, box));
    // Qt makes the first item added to an empty box current, so the choice has to be cleared after
    // the filling.
    box->setCurrentIndex(-1);
}

// An id below 0 or above 129 gives an empty icon.
QIcon SmallImage(int id) {
    return ImageList1().Icon(id);
}

}  // namespace dorvik::desktop
