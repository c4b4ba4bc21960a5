/*
 * Decides what a cell of an order list shows: its picture, text, background and font. setRows
 * finds the positions of the row fields the rules depend on, and prepareColumns gives each visible
 * column a kind and a ready date pattern. data then serves the view from that plan, leaving
 * ordinary cells with marks or pictures to RecordsetModel. The colours come from rowColors, where
 * a later rule overrides an earlier one. Rows should arrive through setRows, since the field
 * positions are renewed there.
 */
#include "desktop/orders/consoles/zakaz_paint.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <map>

#include "database/procedures/codes/ZakazPlace.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/image_lists.h"
#include "platform/db/connection.h"
#include "platform/db/names.h"

namespace dorvik::desktop {

namespace {

bool SameFieldName(const std::string& a, const char* b) {
    return db::SameName(a, b);
}

// NULL counts as 0, so the rules below can compare numbers directly; where NULL must differ from
// 0, the caller tests for it first.
long long IntOf(const db::Value& v) {
    return v.isNull() ? 0 : v.asInt();
}

}  // namespace

QPixmap ZakazPicture(PictureSet set, int index) {
    return set == PictureSet::General ? ImageList1().Picture(index) : ImageListZakazPlace().Picture(index);
}

// Gives the index in the general picture list, or -1 for an unknown type, which picture() turns
// into an empty cell.
int ModuleTypePicture(long long moduleType) {
    switch (moduleType) {
        case 1:
            return 100;
        case 2:
            return 97;
        case 3:
            return 99;
        case 4:
            return 123;
        case 5:
            return 111;
        default:
            return -1;
    }
}

// Time left until the order's start plus the promised minutes. It is empty unless the order is in
// the starting state and has a date and a positive time. With 90 minutes promised and 30 seconds
// gone, 5400 - 30 = 5370 seconds are left and the text is "89:30".
QString CountdownText(const db::Value& dateBegin, long long state, long long timeToClient,
                      long long zakazPlaceBegin, const db::DateTime& now, bool* expired) {
    // The flag is optional, and it is cleared first so that the early returns leave a defined
    // value.
    if (expired)
        *expired = false;
    if (dateBegin.isNull() || state != zakazPlaceBegin || timeToClient <= 0)
        return {};
    const long long deadline = dateBegin.asDateTime().secs + timeToClient * 60;
    const long long left = deadline - now.secs;
    if (left <= 0) {
        if (expired)
            *expired = true;
        return QStringLiteral("00:00");
    }
    // Whole minutes: an hour and a half reads "90:00", not a wrapped clock.
    return QStringLiteral("%1:%2")
        .arg(left / 60, 2, 10, QLatin1Char('0'))
        .arg(left % 60, 2, 10, QLatin1Char('0'));
}

// The plan holds column positions inside the recordset, which a new set of rows may change. Both
// signals just mark it stale, and the next data call builds it again.
ZakazModel::ZakazModel(QObject* parent) : RecordsetModel(parent) {
    // Columns and rows change only through a reset (or rows added for a card).
    connect(this, &QAbstractItemModel::modelReset, this, [this] { planned_ = false; });
    connect(this, &QAbstractItemModel::rowsInserted, this, [this] { planned_ = false; });
}

// Field positions are looked up once per set of rows and not once per painted cell. A negative
// position is read by at() as NULL, so a query without one of these fields still paints.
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
    // Comes last: the lookups above read rs, and the move takes its contents away.
    setRecordset(std::move(rs));
}

namespace {

// The stored date pattern ("dd.mm.yyyy hh:nn:ss") as runs of one letter, for the common
// two-digit fields and the four-digit year; anything else (quotes, names, single letters)
// is left to Qt. A literal is a run with letter 0.
std::vector<std::pair<char, int>> DateRuns(const QString& pattern) {
    std::vector<std::pair<char, int>> runs;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        int n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        const char l = c.unicode() < 128 ? static_cast<char>(c.unicode()) : 0;
        if (l == 'd' || l == 'm' || l == 'h' || l == 'n' || l == 's') {
            if (n != 2)
                return {};
        } else if (l == 'y') {
            if (n != 4)
                return {};
        } else if (c.isLetter() || c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            return {};
        } else {
            // For a literal the number is the character's code and not a count, so a repeated
            // character is stored as several runs.
            for (int k = 0; k < n; ++k) runs.emplace_back(0, c.unicode());
            i += n;
            continue;
        }
        runs.emplace_back(l, n);
        i += n;
    }
    return runs;
}

// Writes the runs made by DateRuns straight into the string, without parsing the pattern again for
// each cell. The count n matters for literals alone, as the widths were already checked there.
QString DateText(const db::DateTime& d, const std::vector<std::pair<char, int>>& runs) {
    int y, mo, da, h, mi, s;
    d.ToCivil(y, mo, da, h, mi, s);
    QString out;
    out.reserve(20);
    auto two = [&out](int v) {
        out += QLatin1Char(static_cast<char>('0' + v / 10 % 10));
        out += QLatin1Char(static_cast<char>('0' + v % 10));
    };
    for (const auto& [letter, n] : runs) switch (letter) {
            case 'd':
                two(da);
                break;
            case 'm':
                two(mo);
                break;
            case 'h':
                two(h);
                break;
            case 'n':
                two(mi);
                break;
            case 's':
                two(s);
                break;
            case 'y':
                // The year goes out in two halves: 2024 gives 20 and then 24.
                two(y / 100), two(y % 100);
                break;
            default:
                out += QChar(static_cast<char16_t>(n));
        }
    return out;
}

// Money as "0.##": two decimals without trailing zeros.
QString MoneyText(const db::Currency& c) {
    QString t = QString::number(c.ToDouble(), 'f', 2);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// The same conditions as in CountdownText without building the text. The two must stay in step, so
// that the red cell and "00:00" appear at the same moment.
bool CountdownExpired(const db::Value& dateBegin, long long state, long long timeToClient,
                      long long zakazPlaceBegin, const db::DateTime& now) {
    if (dateBegin.isNull() || state != zakazPlaceBegin || timeToClient <= 0)
        return false;
    return dateBegin.asDateTime().secs + timeToClient * 60 - now.secs <= 0;
}

}  // namespace

// Rebuilds the column plan when it is stale or when the number of columns has changed. It is const
// because data calls it, and it returns at once when the plan still holds.
void ZakazModel::prepareColumns() const {
    const auto& cols = columns();
    if (planned_ && plan_.size() == cols.size())
        return;
    static const std::pair<const char*, Kind> kNames[] = {{"zakazplace", State},
                                                          {"vip", Vip},
                                                          {"hourpay", HourPay},
                                                          {"ModuleType", Source},
                                                          {"TC_image_index", TCImage},
                                                          {"isDiscount", Discount},
                                                          {"isOwn", Own},
                                                          {"TimeToClientUpdate", Countdown},
                                                          {"PLACE_NAME", PlaceName},
                                                          {"ZakazTypeName", TypeName}};
    plan_.assign(cols.size(), ColumnPlan{});
    for (std::size_t i = 0; i < cols.size(); ++i) {
        ColumnPlan& c = plan_[i];
        // Names are compared through SameName and not by position, so the user may reorder columns
        // freely. A column without a match stays Plain.
        for (const auto& [name, kind] : kNames)
            if (SameFieldName(cols[i].field, name))
                c.kind = kind;
        c.value = recordset().columnIndex(cols[i].field);
        // A plain column with a mark or picture of its own is drawn by the base class; the special
        // kinds keep their rules even if the layout sets one.
        c.generic = c.kind == Plain && (cols[i].mark || cols[i].picture);
        if (cols[i].color.isValid())
            c.background = QBrush(cols[i].color.value<QColor>());
        c.date = DateRuns(cols[i].datePattern);
    }
    planned_ = true;
}

// Returns a reference, so the NULL for an absent column has to be a static object that outlives
// the call. The row is not checked here and must exist.
const db::Value& ZakazModel::at(int row, int column) const {
    static const db::Value kNull;
    if (column < 0)
        return kNull;
    return recordset().row(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

// The view asks for colours cell by cell, so a brush already wrapped in QVariant is kept for each
// colour met and handed out again.
QVariant ZakazModel::brush(QRgb color) const {
    auto it = brushes_.find(color);
    if (it == brushes_.end())
        it = brushes_.emplace(color, QVariant(QBrush(QColor::fromRgba(color)))).first;
    return it->second;
}

// Gives the picture for a cell, or an empty QVariant for none. Negative indexes are stopped in the
// two helpers before they reach an image list.
QVariant ZakazModel::picture(Kind kind, int row, const db::Value& v) const {
    auto general = [](long long i) {
        return i < 0 ? QVariant() : QVariant(ZakazPicture(PictureSet::General, int(i)));
    };
    auto state = [](long long i) {
        return i < 0 ? QVariant() : QVariant(ZakazPicture(PictureSet::ZakazPlace, int(i)));
    };
    switch (kind) {
        case State:
            // The lock comes before the state picture: a locked order shows the lock whatever its
            // state is.
            if (IntOf(at(row, f_.lockbas)) == 1)
                return general(kLockPicture);
            return at(row, f_.imageIndex).isNull() ? QVariant() : state(IntOf(at(row, f_.imageIndex)));
        case Vip: {
            if (v.isNull())
                return {};
            if (at(row, f_.contract).isNull())
                return state(8);
            // The VIP picture with the contract's corner flag, drawn once.
            static const QPixmap withContract = [] {
                QPixmap pm = ZakazPicture(PictureSet::ZakazPlace, 8);
                QPainter p(&pm);
                p.drawPixmap(0, 0, ZakazPicture(PictureSet::ZakazPlace, 23));
                return pm;
            }();
            return withContract;
        }
        case HourPay:
            return IntOf(v) == 1 ? state(10) : QVariant();
        case Source:
            return general(ModuleTypePicture(IntOf(v)));
        case TCImage:
            return v.isNull() ? QVariant() : general(IntOf(v));
        case Discount:
            return v.asBool() ? general(113) : QVariant();
        case Own:
            // The picture marks an order known not to be our own; NULL says nothing about it and
            // leaves the cell empty.
            return !v.isNull() && !v.asBool() ? general(111) : QVariant();
        default:
            return {};
    }
}

// Applies the rules from general to particular, each overwriting the last: time limits, then the
// state or type colour of that one column, then the user's unread mark on the font. An output left
// unset means that no rule applied.
void ZakazModel::rowColors(int row, Kind kind, const db::DateTime& now, std::optional<QRgb>& background,
                           std::optional<QRgb>& font) const {
    auto number = [](int n) { return ColorFromNumber(n).rgba(); };
    const long long state = IntOf(at(row, f_.zakazplace));
    // Closed orders skip the time rules, but the column colours and the unread mark below still
    // apply to them.
    if (state != proc::ZakazPlace::Closed) {
        const long long ttc = IntOf(at(row, f_.timeToClient));
        const db::Value& begin = at(row, f_.dateBegin);
        if (ttc != 0 && !begin.isNull() && begin.asDateTime().secs != 0 &&
            now.secs > begin.asDateTime().secs + ttc * 60 && state == paint.zakazPlaceBegin)
            background = number(paint.expiredColor);
        if (state == proc::ZakazPlace::OnTimer) {
            const db::Value& predv = at(row, f_.predvDate);
            // With 30 minutes of notice, an order for 12:00 is coloured from just after 11:30: at
            // 11:31 there are 1740 seconds left, less than 1800. A time already past gives a
            // negative difference and is coloured too.
            if (!predv.isNull() && predv.asDateTime().secs - now.secs < IntOf(at(row, f_.predvMin)) * 60) {
                font = QColor(Qt::blue).rgba();
                background = number(6183423);
            }
        }
        if (state == proc::ZakazPlace::Search || state == proc::ZakazPlace::Distribution) {
            const db::Value& in = at(row, f_.dateIn);
            // The waiting time since DATEIN is in seconds, and so is the limit. Past it, the
            // colours tell apart orders with no driver yet from those that have one.
            if (!in.isNull() && now.secs - in.asDateTime().secs > paint.timeSeachTaxiNum) {
                if (at(row, f_.driver).isNull()) {
                    font = QColor(Qt::red).rgba();
                    background = number(12498943);
                } else {
                    background = number(9961417);
                    font = QColor(Qt::darkGreen).rgba();
                }
            }
        }
    }
    if (kind == PlaceName) {
        auto it = paint.stateColors.find(state);
        // A colour of 0 in the table means none, so the background chosen by the rules above
        // stays.
        if (it != paint.stateColors.end() && it->second != 0)
            background = number(it->second);
    }
    if (kind == TypeName) {
        const long long c = IntOf(at(row, f_.carTypeColor));
        if (c != 0 && c != 16777215)
            background = number(int(c));
    }
    // The position is tested first, because an absent field would read as NULL, then as 0, and
    // turn the font of every order blue. A NULL in a present field does count as not seen.
    if ((paint.userProfile == 2 && f_.vOperator >= 0 && IntOf(at(row, f_.vOperator)) == 0) ||
        (paint.userProfile == 3 && f_.vRadist >= 0 && IntOf(at(row, f_.vRadist)) == 0))
        font = QColor(Qt::blue).rgba();
}

// Entry point of the view. Roles not handled here, and cells left to the general rules, go to
// RecordsetModel.
QVariant ZakazModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    prepareColumns();
    const auto column = static_cast<std::size_t>(index.column());
    if (column >= plan_.size())
        return {};
    const ColumnPlan& c = plan_[column];
    // With rowBackground set, plain columns are painted by the base class as well; the special
    // kinds go on below in either case.
    if (c.generic || (rowBackground && c.kind == Plain))
        return RecordsetModel::data(index, role);
    const int row = index.row();
    const Kind kind = c.kind;
    const bool isPicture = kind != Plain && kind != Countdown && kind != PlaceName && kind != TypeName;
    switch (role) {
        case Qt::DecorationRole:
            return isPicture ? picture(kind, row, at(row, c.value)) : QVariant();
        case Qt::DisplayRole: {
            if (isPicture)
                return {};
            // The text comes from three fields of the row and the current time, not from the
            // column's own value, so it moves on with each repaint.
            if (kind == Countdown)
                return CountdownText(at(row, f_.dateBegin), IntOf(at(row, f_.zakazplace)),
                                     IntOf(at(row, f_.timeToClient)), paint.zakazPlaceBegin, db::Now());
            const db::Value& v = at(row, c.value);
            switch (v.type()) {
                case db::Type::Null:
                    return {};
                // A date cell shows only through its layout's pattern; an empty date shows nothing.
                case db::Type::DateTime: {
                    const QString& pattern = columns()[column].datePattern;
                    if (pattern.isEmpty() || v.asDateTime().secs == 0)
                        return {};
                    // An empty run list means DateRuns could not take the pattern, and the general
                    // formatter handles it.
                    return c.date.empty() ? FormatDateTime(v.asDateTime(), pattern)
                                          : DateText(v.asDateTime(), c.date);
                }
                case db::Type::Currency:
                    return MoneyText(v.asCurrency());
                case db::Type::Int:
                    return QString::number(v.asInt());
                default:
                    return QString::fromStdString(v.asText());
            }
        }
        case Qt::BackgroundRole: {
            static const QVariant kWhite = QBrush(Qt::white), kRed = QBrush(Qt::red);
            // Picture and countdown cells leave before rowColors, so the warning backgrounds do
            // not cover them; a countdown turns red by its own test.
            if (isPicture)
                return kWhite;
            if (kind == Countdown)
                return CountdownExpired(at(row, f_.dateBegin), IntOf(at(row, f_.zakazplace)),
                                        IntOf(at(row, f_.timeToClient)), paint.zakazPlaceBegin, db::Now())
                           ? kRed
                           : kWhite;
            std::optional<QRgb> bg, font;
            rowColors(row, kind, db::Now(), bg, font);
            // A colour from the rules wins over the fixed colour of the column, which shows when
            // no rule applied.
            return bg ? brush(*bg) : c.background;
        }
        case Qt::ForegroundRole: {
            std::optional<QRgb> bg, font;
            rowColors(row, kind, db::Now(), bg, font);
            return font ? brush(*font) : QVariant();
        }
        default:
            return RecordsetModel::data(index, role);
    }
}

}  // namespace dorvik::desktop
