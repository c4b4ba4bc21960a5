/*
 * Draws state colours and pictures into table cells. A screen fills in the delegate's callbacks,
 * and for each cell initStyleOption turns the column into a field name, asks those callbacks and
 * rewrites the style option before Qt paints it. StatePicture supplies numbered round icons that
 * such a callback can return, built on first request and kept for later repaints.
 */
#include "desktop/orders/states/cell_paint.h"

#include <QPainter>
#include <QPixmap>
#include <array>
#include <map>

namespace dorvik::desktop {

void CellPaintDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Without fieldOf the colour and picture rules have no name to go by, so the cell keeps the
    // model's look.
    if (!fieldOf)
        return;
    const std::string field = fieldOf(index.column());
    if (background) {
        if (const std::optional<QColor> c = background(index.row(), field))
            option->backgroundBrush = QBrush(*c);
    }
    if (fillOnly.count(field)) {
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }
    if (picture) {
        const QIcon icon = picture(index.row(), field);
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            // Dropping the text flag makes the icon replace the value instead of standing beside
            // it.
            option->features &= ~QStyleOptionViewItem::HasDisplay;
            option->text.clear();
        }
    }
}

namespace {
// One hue per state picture, so neighbouring states tell apart at a glance.
constexpr std::array<QRgb, 18> kStateHues = {0x808080, 0xe0a000, 0x2e8b57, 0x1e90ff, 0xb22222, 0xff8c00,
                                             0x8b008b, 0xcd5c5c, 0x228b22, 0x4682b4, 0x6a5acd, 0xdaa520,
                                             0x20b2aa, 0x3cb371, 0xff4500, 0x708090, 0x9932cc, 0x000080};
}  // namespace

int StatePictureCount() {
    return static_cast<int>(kStateHues.size());
}

QIcon StatePicture(int index) {
    if (index < 0 || index >= StatePictureCount())
        return {};
    // Painting asks for the same few icons repeatedly, so each index is drawn once. QPixmap needs
    // a running GUI application, so call this from the GUI thread.
    static std::map<int, QIcon> cache;
    auto it = cache.find(index);
    if (it != cache.end())
        return it->second;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(kStateHues[static_cast<std::size_t>(index)]));
    p.setPen(Qt::NoPen);
    // The half-pixel inset leaves the circle spanning 0.5 to 15.5, so its smoothed edge is not cut
    // by the 16-pixel pixmap.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(index));
    p.end();
    return cache.emplace(index, QIcon(pm)).first->second;
}

}  // namespace dorvik::desktop
