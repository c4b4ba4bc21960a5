#include "desktop/orders/consoles/zakaz_paint.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <map>

#include "desktop/core/data/formats.h"

namespace dorvik::desktop {

namespace {

constexpr int kSize = 16;

// The general set: a rounded badge whose colour follows the number, with the number's
// last digit, so every picture differs; a few have drawings of their own.
void DrawGeneral(QPainter& p, int index) {
    if (index == kLockPicture) {
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4, 1, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(4, 5.5), QPointF(4, 8));
        p.drawLine(QPointF(12, 5.5), QPointF(12, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(218, 165, 32));
        p.drawRoundedRect(QRectF(2, 7, 12, 8), 2, 2);
        p.setBrush(QColor(60, 40, 0));
        p.drawEllipse(QPointF(8, 10.5), 1.5, 1.5);
        return;
    }
    const QColor c = QColor::fromHsv((index * 47) % 360, 170, 200);
    p.setPen(c.darker(150));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::number(index % 10));
}

// The state set: a disc in the state's own colour with its number.
void DrawState(QPainter& p, int index) {
    if (index == 23) {  // the contract mark drawn over the VIP picture: a corner flag
        QPainterPath flag;
        flag.moveTo(9, 0);
        flag.lineTo(16, 0);
        flag.lineTo(16, 7);
        flag.closeSubpath();
        p.fillPath(flag, QColor(0, 110, 200));
        return;
    }
    const QColor c = QColor::fromHsv((index * 67 + 120) % 360, 200, 220);
    p.setPen(c.darker(160));
    p.setBrush(c);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::number(index));
}

bool SameFieldName(const std::string& a, const char* b) { return db::SameName(a, b); }

long long IntOf(const db::Value& v) { return v.isNull() ? 0 : v.asInt(); }

}  // namespace

QPixmap ZakazPicture(PictureSet set, int index) {
    static std::map<std::pair<int, int>, QPixmap> cache;
    const auto key = std::pair{static_cast<int>(set), index};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        if (set == PictureSet::General)
            DrawGeneral(p, index);
        else
            DrawState(p, index);
    }
    return cache.emplace(key, pm).first->second;
}

int ModuleTypePicture(long long moduleType) {
    switch (moduleType) {
        case 1: return 100;
        case 2: return 97;
        case 3: return 99;
        case 4: return 123;
        case 5: return 111;
        default: return -1;
    }
}

QString CountdownText(const db::Value& dateBegin, long long state, long long timeToClient, long long zakazPlaceBegin,
                      const db::DateTime& now, bool* expired) {
    if (expired) *expired = false;
    if (dateBegin.isNull() || state != zakazPlaceBegin || timeToClient <= 0) return {};
    const long long deadline = dateBegin.asDateTime().secs + timeToClient * 60;
    const long long left = deadline - now.secs;
    if (left <= 0) {
        if (expired) *expired = true;
        return QStringLiteral("00:00");
    }
    // Whole minutes: an hour and a half reads "90:00", not a wrapped clock.
    return QStringLiteral("%1:%2").arg(left / 60, 2, 10, QLatin1Char('0')).arg(left % 60, 2, 10, QLatin1Char('0'));
}

void ZakazModel::setRows(db::Recordset rs) {
    auto idx = [&rs](const char* name) { return rs.columnIndex(name); };
    f_.lockbas = idx("LOCKBAS");
    f_.imageIndex = idx("ImageIndex");
    f_.contract = idx("Contract");
    f_.zakazplace = idx("ZAKAZPLACE");
    f_.dateBegin = idx("DateBegin");
    f_.timeToClient = idx("TIMETOCLIENT");
    f_.predvDate = idx("PREDV_DATETIME");
    f_.predvMin = idx("PREDV_MIN");
    f_.dateIn = idx("DATEIN");
    f_.driver = idx("Driver");
    f_.carTypeColor = idx("CarTypeCellColor");
    f_.vOperator = idx("V_OPERATOR");
    f_.vRadist = idx("V_RADIST");
    kindsFor_.clear();
    setRecordset(std::move(rs));
}

void ZakazModel::prepareColumns() const {
    const auto& cols = columns();
    bool same = kindsFor_.size() == cols.size();
    for (std::size_t i = 0; same && i < cols.size(); ++i) same = kindsFor_[i] == cols[i].field;
    if (same) return;
    kinds_.assign(cols.size(), Plain);
    valueIndex_.assign(cols.size(), -1);
    kindsFor_.clear();
    static const std::pair<const char*, Kind> kNames[] = {
        {"zakazplace", State},   {"vip", Vip},          {"hourpay", HourPay},   {"ModuleType", Source},
        {"TC_image_index", TCImage}, {"isDiscount", Discount}, {"isOwn", Own}, {"TimeToClientUpdate", Countdown},
        {"PLACE_NAME", PlaceName}, {"ZakazTypeName", TypeName}};
    for (std::size_t i = 0; i < cols.size(); ++i) {
        kindsFor_.push_back(cols[i].field);
        for (const auto& [name, kind] : kNames)
            if (SameFieldName(cols[i].field, name)) kinds_[i] = kind;
        valueIndex_[i] = recordset().columnIndex(cols[i].field);
    }
}

const db::Value& ZakazModel::at(int row, int column) const {
    static const db::Value kNull;
    if (column < 0) return kNull;
    return recordset().row(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

QVariant ZakazModel::picture(Kind kind, int row, const db::Value& v) const {
    auto general = [](long long i) { return i < 0 ? QVariant() : QVariant(ZakazPicture(PictureSet::General, int(i))); };
    auto state = [](long long i) { return i < 0 ? QVariant() : QVariant(ZakazPicture(PictureSet::ZakazPlace, int(i))); };
    switch (kind) {
        case State:
            if (IntOf(at(row, f_.lockbas)) == 1) return general(kLockPicture);
            return at(row, f_.imageIndex).isNull() ? QVariant() : state(IntOf(at(row, f_.imageIndex)));
        case Vip: {
            if (v.isNull()) return {};
            if (at(row, f_.contract).isNull()) return state(8);
            QPixmap pm = ZakazPicture(PictureSet::ZakazPlace, 8);
            QPainter p(&pm);
            p.drawPixmap(0, 0, ZakazPicture(PictureSet::ZakazPlace, 23));
            return pm;
        }
        case HourPay: return IntOf(v) == 1 ? state(10) : QVariant();
        case Source: return general(ModuleTypePicture(IntOf(v)));
        case TCImage: return v.isNull() ? QVariant() : general(IntOf(v));
        case Discount: return v.asBool() ? general(113) : QVariant();
        case Own: return !v.isNull() && !v.asBool() ? general(111) : QVariant();
        default: return {};
    }
}

void ZakazModel::rowColors(int row, Kind kind, QVariant& background, QVariant& font) const {
    const db::DateTime now = db::Now();
    const long long state = IntOf(at(row, f_.zakazplace));
    if (state != 100) {
        const long long ttc = IntOf(at(row, f_.timeToClient));
        const db::Value& begin = at(row, f_.dateBegin);
        if (ttc != 0 && !begin.isNull() && begin.asDateTime().secs != 0 &&
            now.secs > begin.asDateTime().secs + ttc * 60 && state == paint.zakazPlaceBegin)
            background = ColorFromNumber(paint.expiredColor);
        if (state == 11) {
            const db::Value& predv = at(row, f_.predvDate);
            if (!predv.isNull() && predv.asDateTime().secs - now.secs < IntOf(at(row, f_.predvMin)) * 60) {
                font = QColor(Qt::blue);
                background = ColorFromNumber(6183423);
            }
        }
        if (state == 1 || state == 14) {
            const db::Value& in = at(row, f_.dateIn);
            if (!in.isNull() && now.secs - in.asDateTime().secs > paint.timeSeachTaxiNum) {
                if (at(row, f_.driver).isNull()) {
                    font = QColor(Qt::red);
                    background = ColorFromNumber(12498943);
                } else {
                    background = ColorFromNumber(9961417);
                    font = QColor(Qt::darkGreen);
                }
            }
        }
    }
    if (kind == PlaceName) {
        auto it = paint.stateColors.find(state);
        if (it != paint.stateColors.end() && it->second != 0) background = ColorFromNumber(it->second);
    }
    if (kind == TypeName) {
        const long long c = IntOf(at(row, f_.carTypeColor));
        if (c != 0 && c != 16777215) background = ColorFromNumber(int(c));
    }
    if ((paint.userProfile == 2 && f_.vOperator >= 0 && IntOf(at(row, f_.vOperator)) == 0) ||
        (paint.userProfile == 3 && f_.vRadist >= 0 && IntOf(at(row, f_.vRadist)) == 0))
        font = QColor(Qt::blue);
}

QVariant ZakazModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    prepareColumns();
    const int column = index.column();
    const int row = index.row();
    const Kind kind = kinds_[static_cast<std::size_t>(column)];
    const bool isPicture = kind != Plain && kind != Countdown && kind != PlaceName && kind != TypeName;
    switch (role) {
        case Qt::DecorationRole:
            return isPicture ? picture(kind, row, at(row, valueIndex_[static_cast<std::size_t>(column)])) : QVariant();
        case Qt::DisplayRole: {
            if (isPicture) return {};
            if (kind == Countdown)
                return CountdownText(at(row, f_.dateBegin), IntOf(at(row, f_.zakazplace)),
                                     IntOf(at(row, f_.timeToClient)), paint.zakazPlaceBegin, db::Now());
            const db::Value& v = at(row, valueIndex_[static_cast<std::size_t>(column)]);
            // A date cell shows only through its layout's pattern; an empty date shows nothing.
            if (v.type() == db::Type::DateTime) {
                const QString& pattern = columns()[static_cast<std::size_t>(column)].datePattern;
                if (pattern.isEmpty() || v.asDateTime().secs == 0) return {};
                return FormatDateTime(v.asDateTime(), pattern);
            }
            return RecordsetModel::data(index, role);
        }
        case Qt::BackgroundRole: {
            if (isPicture) return QBrush(Qt::white);
            if (kind == Countdown) {
                bool expired = false;
                CountdownText(at(row, f_.dateBegin), IntOf(at(row, f_.zakazplace)), IntOf(at(row, f_.timeToClient)),
                              paint.zakazPlaceBegin, db::Now(), &expired);
                return QBrush(expired ? QColor(Qt::red) : QColor(Qt::white));
            }
            QVariant bg, font;
            rowColors(row, kind, bg, font);
            if (bg.isValid()) return QBrush(bg.value<QColor>());
            return RecordsetModel::data(index, role);
        }
        case Qt::ForegroundRole: {
            QVariant bg, font;
            rowColors(row, kind, bg, font);
            return font.isValid() ? QVariant(QBrush(font.value<QColor>())) : QVariant();
        }
        default: return RecordsetModel::data(index, role);
    }
}

}  // namespace dorvik::desktop
