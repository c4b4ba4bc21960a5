/*
 * Lets the operator edit an order's route of several points in a grid and prices it from zones,
 * streets and the rate. The points array, used from 1 to count, holds the route; grid row r shows
 * point r + 1, and drawing_ marks the program's own cell writes so that they are not taken for
 * typing. Street and type are picked in a combo box laid over the cell, and its closedUp signal
 * leads to TakeStreet or ChooseType. A new street clears the types from its row on and SetZone
 * looks up its zone; choosing a type then prices the leg. LoadRoute keeps a copy of what it read
 * for RouteChanged.
 */
#include "desktop/orders/card/route_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "desktop/core/data/addresses.h"
#include "desktop/core/data/references.h"
#include "desktop/orders/card/order_data.h"

namespace dorvik::desktop {

namespace {
// Hides an in-cell editor that is still the current one of its kind; false when another
// took its place meanwhile.
bool CloseEditor(TSAEComboBox*& current, TSAEComboBox* editor) {
    // Moving the focus or hiding the editor can make it emit exited, which calls this function
    // again. The pointer is cleared first, so that nested call finds no match and returns false.
    if (current != editor)
        return false;
    current = nullptr;
    // A hidden focus widget hands the focus on as Tab does, which in the grid would move the
    // selection a cell on: the grid (the viewport's parent) takes it back first.
    if (editor->hasFocus())
        if (QWidget* viewport = editor->parentWidget(); viewport && viewport->parentWidget())
            viewport->parentWidget()->setFocus(Qt::OtherFocusReason);
    editor->hide();
    // The call comes from inside one of the editor's own signals, so it may only be destroyed once
    // control is back in the event loop.
    editor->deleteLater();
    return true;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Currency counts in ten-thousandths: 125000 units are 12.5. Two decimals are printed and the
// trailing zeros cut, so "12.50" becomes "12.5" and "12.00" becomes "12".
QString Money(db::Currency c) {
    // "0.##"
    QString s = QString::number(static_cast<double>(c.units) / 10000.0, 'f', 2);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

}  // namespace

// ---- zone matrix money ----

namespace zoneprice {

// The pair has a direction: a row from zone 3 to zone 5 does not answer for 5 to 3. When nothing
// is found, price is left untouched, so the caller must look at the result. The search moves the
// current row of the shared ZoneRange table.
bool MatrixPrice(std::int32_t zoneFrom, std::int32_t zoneTo, db::Currency& price) {
    if (!Refs().refOpen("ZoneRange"))
        return false;
    db::Recordset& m = Refs().ref("ZoneRange");
    for (std::size_t i = 0; i < m.recordCount(); ++i) {
        m.setPosition(i);
        if (m["ZoneFrom"].asInt() == zoneFrom && m["ZoneTO"].asInt() == zoneTo) {
            price = m["Price"].asCurrency();
            return true;
        }
    }
    return false;
}

db::Currency ZoneAddSum(std::int32_t zone) {
    // Zone 0 stands for "no zone" throughout the pricing, so it costs nothing and needs no lookup.
    if (zone == 0 || !Refs().refOpen("Zone"))
        return {};
    const db::Recordset& z = Refs().ref("Zone");
    for (std::size_t i = 0; i < z.recordCount(); ++i) {
        const auto& row = z.row(i);
        if (row[z.columnIndex("UniKey")].asInt() == zone)
            return row[z.columnIndex("AddSum")].asCurrency();
    }
    return {};
}

db::Currency StreetAddSum(const QString& street, std::int32_t zone) {
    if (!Refs().refOpen("Streets"))
        return {};
    const db::Recordset& s = Refs().ref("Streets");
    const int name = s.columnIndex("NAME_STREET"), z = s.columnIndex("Zone"), add = s.columnIndex("AddSum");
    if (name < 0 || z < 0 || add < 0)
        return {};
    for (std::size_t i = 0; i < s.recordCount(); ++i) {
        const auto& row = s.row(i);
        // Name and zone must both match: the same street name listed under another zone brings no
        // surcharge. Upper and lower case are treated alike.
        if (row[z].asInt() == zone && Q(row[name].asText()).compare(street, Qt::CaseInsensitive) == 0)
            return row[add].asCurrency();
    }
    return {};
}

// The product is rounded to a whole ten-thousandth, with halves going to the even neighbour in the
// default rounding mode: 25 units times 0.5 is 12.5 and gives 12.
db::Currency Times(db::Currency amount, double factor) {
    return db::Currency{
        static_cast<std::int64_t>(std::nearbyint(static_cast<double>(amount.units) * factor))};
}

}  // namespace zoneprice

// ---- the type list ----

void TSAEComboBox::showPopup() {
    // An Esc from an earlier opening must not cancel this one, so the flag is cleared each time
    // the list opens.
    escaped_ = false;
    if (view() && !watching_) {
        view()->installEventFilter(this);
        watching_ = true;
    }
    QComboBox::showPopup();
}

void TSAEComboBox::hidePopup() {
    // The list reports the highlighted entry only after it has closed: it is taken here, so
    // that the close-up chooses what the operator chose, not the entry shown before.
    const int highlighted = view() && view()->currentIndex().isValid() ? view()->currentIndex().row() : -1;
    QComboBox::hidePopup();
    // Each close reports one outcome: exited after Esc, which drops the choice, otherwise
    // closedUp, even when the highlighted entry is the one already shown.
    if (escaped_) {
        escaped_ = false;
        emit exited();
        return;
    }
    // The index has to be set before closedUp goes out, because the receivers read currentIndex()
    // to learn what was chosen.
    if (highlighted >= 0 && highlighted != currentIndex())
        setCurrentIndex(highlighted);
    emit closedUp();
}

bool TSAEComboBox::eventFilter(QObject* o, QEvent* e) {
    // The list closes on Esc as a shortcut override, before any key press reaches it.
    if (o == view() && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        escaped_ = true;
    // Esc is only noted here and the event passed on, so the list still closes in its usual way
    // and hidePopup then finds the flag.
    return QComboBox::eventFilter(o, e);
}

void TSAEComboBox::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // Its own list (or the completer's) taking the focus is no leaving.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    if (QWidget* now = QApplication::focusWidget()) {
        if (now == this || isAncestorOf(now))
            return;
        // The lists are windows of their own, so the focus in them is outside this widget.
        if (view() && now->window() == view()->window())
            return;
        if (completer() && completer()->popup() && now->window() == completer()->popup()->window())
            return;
    }
    // Real leaving drops the edit: the frame closes the editor on this signal without taking its
    // value. It also happens when no widget of the program has the focus any more.
    emit exited();
}

void TSAEComboBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // An editor opened as the result of an Enter could get that same keystroke and close at
        // once. With the flag set, one Enter is swallowed; the next one commits.
        if (ignoreFirstEnter) {
            ignoreFirstEnter = false;
            return;
        }
        emit closedUp();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        emit exited();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TSAEComboBox::keyReleaseEvent(QKeyEvent* e) {
    // The release of the Enter that opened the editor ends that keystroke.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ignoreFirstEnter && !e->isAutoRepeat()) {
        // Repeated releases while the key is held down do not count, only the real one. From here
        // on the next Enter commits the street.
        ignoreFirstEnter = false;
        return;
    }
    QComboBox::keyReleaseEvent(e);
}

// ---- the frame ----

TFrameComplexTrack::TFrameComplexTrack(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameComplexTrack"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ComplexTrackGrid = new QTableWidget(this);
    ComplexTrackGrid->setObjectName(QStringLiteral("ComplexTrackGrid"));
    ComplexTrackGrid->setColumnCount(4);
    ComplexTrackGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Объект"), QStringLiteral("Дом"), QStringLiteral("Тип"), QStringLiteral("Цена")});
    ComplexTrackGrid->verticalHeader()->hide();
    // The frame sees the grid's keys before the grid does, which lets eventFilter give Insert,
    // Enter and F4 their own meaning.
    ComplexTrackGrid->installEventFilter(this);
    lay->addWidget(ComplexTrackGrid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Итого по сложному маршруту:"), this));
    Price = new QLabel(QStringLiteral("0"), this);
    Price->setObjectName(QStringLiteral("Price"));
    bottom->addWidget(Price);
    bottom->addStretch();
    lay->addLayout(bottom);
    // cellChanged also fires when the program fills a cell. Without the drawing_ test, each redraw
    // would come back as an edit and mark the route changed.
    connect(ComplexTrackGrid, &QTableWidget::cellChanged, this, [this](int r, int c) {
        if (!drawing_)
            cellEdited(r, c);
    });
    // Only the type and object columns open an editor of the frame; house and price are typed in
    // the table's own cell editor and arrive through cellChanged.
    connect(ComplexTrackGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int c) {
        if (!viewOnly && c == 2)
            openTypeEditor();
        if (!viewOnly && c == 0)
            openStreetEditor();
    });
    ClearRoute();
}

void TFrameComplexTrack::ClearRoute() {
    count = 0;
    total = {};
    // Points are counted from 1, so the array must have room for index MaxPoints.
    for (int i = 1; i <= MaxPoints; ++i) points[i] = TComplexTrack{};
}

// Points of type 5 stay in the array but are not counted. They have no type text either, and
// resetFrom passes over them.
int TFrameComplexTrack::CountPoints() const {
    int n = 0;
    for (int i = 1; i <= count; ++i)
        if (points[i].TrackType != 5)
            ++n;
    return n;
}

QString TFrameComplexTrack::TypeText(const TComplexTrack& p) {
    // The text starts with a space to follow the type word: a leg from A to B reads "маршрут A-B"
    // for type 2 and "End: маршрут A-B" for type 6. Types 0 and 5 give an empty text.
    const QString legs = QLatin1Char(' ') + p.MStreetbegin + QLatin1Char('-') + p.MStreetEnd;
    switch (p.TrackType) {
        case 1:
            return QStringLiteral("начальный пункт");
        case 2:
            return QStringLiteral("маршрут") + legs;
        case 3:
            return QStringLiteral("заезд") + legs;
        case 4:
            return QStringLiteral("Б.заезд") + legs;
        case 6:
            return QStringLiteral("End: ") + QStringLiteral("маршрут") + legs;
        default:
            return {};
    }
}

void TFrameComplexTrack::setColumns() {
    // The house and price columns take 50 pixels each and the other two share the rest: a width of
    // 621 gives them 250 each. They never go below 40.
    const int half = std::max(40, (width() - 121) / 2);
    ComplexTrackGrid->setColumnWidth(0, half);
    ComplexTrackGrid->setColumnWidth(1, 50);
    ComplexTrackGrid->setColumnWidth(2, half);
    ComplexTrackGrid->setColumnWidth(3, 50);
}

void TFrameComplexTrack::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    setColumns();
}

// Takes a point number from 1, not a grid row. Callers set drawing_ around it, since each text,
// colour or flag set here can raise cellChanged.
void TFrameComplexTrack::fillRow(int row) {
    const TComplexTrack& p = points[row];
    auto set = [&](int c, const QString& t) {
        QTableWidgetItem* it = ComplexTrackGrid->item(row - 1, c);
        if (!it) {
            it = new QTableWidgetItem;
            ComplexTrackGrid->setItem(row - 1, c, it);
        }
        it->setText(t);
        // The house cell shows the kind of point by colour: green for types 1, 2 and 6, yellow for
        // 3 and 4. Cells are reused, so the last branch has to clear the colour left by an earlier
        // type.
        if (c == 1) {
            if (p.TrackType == 1 || p.TrackType == 2 || p.TrackType == 6)
                it->setBackground(QColor(0xCC, 0xFF, 0xCC));  // 13434828
            else if (p.TrackType == 3 || p.TrackType == 4)
                it->setBackground(QColor(0xFE, 0xFF, 0xC6));  // 13041662
            else
                it->setBackground(QBrush());
        }
        // The object and the type are chosen in their own editors.
        if (c == 0 || c == 2)
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    };
    set(0, p.Street);
    set(1, p.House);
    set(2, TypeText(p));
    set(3, Money(p.Price));
}

void TFrameComplexTrack::ShowRoute() {
    drawing_ = true;
    setColumns();
    // An empty route still shows one blank row, so there is a cell to type in. Points() leaves
    // this row out while it has neither key nor type.
    if (count == 0) {
        count = 1;
        points[1] = TComplexTrack{};
        points[1].inUse = true;
        points[1].TrackType = 0;
    }
    ComplexTrackGrid->setRowCount(count);
    for (int i = 1; i <= count; ++i)
        if (points[i].inUse)
            fillRow(i);
    drawing_ = false;
    ShowPrice();
}

// Adds whole units, so no rounding creeps into the total. It must run after each change to a price
// or to the number of points.
void TFrameComplexTrack::ShowPrice() {
    db::Currency sum{};
    for (int i = 1; i <= count; ++i)
        if (points[i].inUse)
            sum.units += points[i].Price.units;
    total = sum;
    Price->setText(Money(sum));
}

// Turns the grid's row, counted from 0, into a point number. 0 means that no point is selected,
// and the callers stop on it.
int TFrameComplexTrack::currentRow() const {
    const int r = ComplexTrackGrid->currentRow();
    return r < 0 || r >= count ? 0 : r + 1;
}

void TFrameComplexTrack::setCurrentRow(int row, int column) {
    if (row >= 1 && row <= count)
        ComplexTrackGrid->setCurrentCell(row - 1, column);
}

// Adds up the matrix price times the rate's base price, the start zone's surcharge and the street
// surcharges of both ends. With a matrix price of 10, a base price of 1.5, a zone surcharge of 2
// and street surcharges of 1 and 3, the leg costs 15 + 2 + 1 + 3 = 21. Without a rate the factor
// is 0 and only the surcharges remain. An end with zone 0 adds nothing, and the matrix part needs
// both zones.
db::Currency TFrameComplexTrack::LegPrice(const QString& fromName, const QString& toName, std::int32_t toZone,
                                          std::int32_t fromZone) const {
    db::Currency sum{};
    if (fromZone != 0 && toZone != 0) {
        db::Currency m;
        if (zoneprice::MatrixPrice(fromZone, toZone, m)) {
            sum = zoneprice::Times(m, rate ? rate->base_price : 0.0);
            sum.units += zoneprice::ZoneAddSum(fromZone).units;
        }
    }
    if (toZone != 0)
        sum.units += zoneprice::StreetAddSum(toName, toZone).units;
    if (fromZone != 0)
        sum.units += zoneprice::StreetAddSum(fromName, fromZone).units;
    return sum;
}

void TFrameComplexTrack::PointPrice(int row) {
    if (row < 1 || row > count)
        return;
    TComplexTrack& p = points[row];
    // Only route legs are calculated. Other types keep the price they have, such as the fixed one
    // from ChooseType or one typed by hand.
    if (p.TrackType == 2 || p.TrackType == 6) {
        QString fromName = p.MStreetbegin;
        std::int32_t fromZone = 0;
        // The leg stores its start by street name only, so the zone comes from the nearest earlier
        // route point with that name. If there is none, fromZone stays 0 and only the street
        // surcharge of this point is left.
        for (int i = row - 1; i >= 1; --i) {
            const TComplexTrack& q = points[i];
            if (q.Street == p.MStreetbegin && (q.TrackType == 1 || q.TrackType == 2 || q.TrackType == 6)) {
                fromName = q.Street;
                fromZone = q.Zone;
                break;
            }
        }
        p.Price = LegPrice(fromName, p.Street, p.Zone, fromZone);
    }
    drawing_ = true;
    fillRow(row);
    drawing_ = false;
    ShowPrice();
}

// Later legs name the streets of earlier points, so a change at one row makes the types, legs and
// prices from there on invalid. Street, house and zone stay. In a route of four, a reset from row
// 2 clears rows 2 to 4. The total is not refreshed here; callers do that through ShowPrice.
void TFrameComplexTrack::resetFrom(int row) {
    for (int i = row; i <= count; ++i) {
        TComplexTrack& p = points[i];
        if (p.TrackType == 5)
            continue;
        p.TrackType = 0;
        p.MStreetbegin.clear();
        p.MStreetEnd.clear();
        p.Price = {};
    }
    drawing_ = true;
    for (int i = row; i <= count; ++i)
        if (points[i].inUse)
            fillRow(i);
    drawing_ = false;
}

// Builds the choices for the selected point. The list opens with a blank entry, and a type already
// set comes second, which openTypeEditor relies on to preselect it.
std::vector<TTrackTypeItem> TFrameComplexTrack::TypeList() const {
    std::vector<TTrackTypeItem> items;
    items.push_back({});
    const int row = currentRow();
    if (row == 0)
        return items;
    const TComplexTrack& cur = points[row];
    if (cur.TrackType != 0)
        items.push_back({cur.TrackType, cur.MStreetbegin, cur.MStreetEnd, TypeText(cur)});
    if (count >= 2) {
        bool hasStart = false, hasEnd = false;
        for (int i = 1; i <= count; ++i) {
            hasStart = hasStart || points[i].TrackType == 1;
            hasEnd = hasEnd || points[i].TrackType == 6;
        }
        auto add = [&](std::int32_t t, const QString& from, const QString& to) {
            TComplexTrack p;
            p.TrackType = t;
            p.MStreetbegin = from;
            p.MStreetEnd = to;
            items.push_back({t, from, to, TypeText(p)});
        };
        if (!hasStart)
            add(1, {}, {});
        // While the route has no end, it can still grow by a leg from the nearest type 1 or 2
        // point. With A as start, B as a leg and C new in the last row, the list offers "маршрут
        // B-C" and "End: маршрут B-C". Only the last row may end the route.
        if (!hasEnd) {
            for (int i = row; i >= 1; --i) {
                if (points[i].TrackType == 1 || points[i].TrackType == 2) {
                    add(2, points[i].Street, cur.Street);
                    if (row == count)
                        add(6, points[i].Street, cur.Street);
                    break;
                }
            }
        } else {
            // Once there is an end, a point can only be a side trip between its neighbours on the
            // route. With A as start, X selected and B as end, it offers types 3 and 4 from A to
            // B. A side without a neighbour stays empty.
            QString from, to;
            for (int i = row - 1; i >= 1; --i)
                if (points[i].TrackType == 1 || points[i].TrackType == 2) {
                    from = points[i].Street;
                    break;
                }
            for (int i = row + 1; i <= count; ++i)
                if (points[i].TrackType == 2 || points[i].TrackType == 6) {
                    to = points[i].Street;
                    break;
                }
            add(3, from, to);
            add(4, from, to);
        }
    }
    items.push_back({});
    return items;
}

void TFrameComplexTrack::ChooseType(const TTrackTypeItem& item) {
    const int row = currentRow();
    if (row == 0)
        return;
    // A blank or a route leg changes what the following legs start from, so they are cleared.
    // Types 1, 3 and 4 leave the later points alone. The reset also clears this row and so must
    // come before the new type is written.
    if (item.TrackType == 0 || item.TrackType == 2 || item.TrackType == 6)
        resetFrom(row);
    TComplexTrack& p = points[row];
    p.TrackType = item.TrackType;
    p.MStreetbegin = item.MStreetbegin;
    p.MStreetEnd = item.MStreetEnd;
    // Side trips have a fixed price in the rate. It is set before PointPrice, which leaves types 3
    // and 4 as they are and only redraws the row and the total.
    if (rate && item.TrackType == 3)
        p.Price = rate->ZaezdPrice;
    if (rate && item.TrackType == 4)
        p.Price = rate->BigZaezdPrice;
    PointPrice(row);
    // Moves down in the same column, so the types can be chosen one after another.
    if (row < count)
        setCurrentRow(row + 1, ComplexTrackGrid->currentColumn());
    ShowPrice();
    changed = true;
}

// Works on the selected point, so callers select the row first. A point without a street gets zone
// 0 and no coordinates.
void TFrameComplexTrack::SetZone() {
    const int row = currentRow();
    if (row == 0)
        return;
    TComplexTrack& p = points[row];
    const std::int32_t old = p.Zone;
    if (!p.Street.isEmpty()) {
        std::int32_t key = 0;
        double lat = 0, lon = 0;
        p.Zone = GetZoneFromStreet(2, p.Street, p.House, 0, key, lat, lon);
        p.lat = lat;
        p.lon = lon;
    } else {
        p.Zone = 0;
        p.lat = p.lon = 0;
    }
    // The leg's price depends on the zone, not on the house itself, so a new house in the same
    // zone leaves the price alone, even one typed by hand.
    if (p.Zone != old) {
        if (p.TrackType == 2 || p.TrackType == 6)
            PointPrice(row);
        changed = true;
    }
}

void TFrameComplexTrack::New() {
    if (viewOnly || count >= MaxPoints)
        return;
    const bool had = count > 0;
    ++count;
    TComplexTrack& p = points[count];
    p = TComplexTrack{};
    p.inUse = true;
    p.TrackType = 0;
    // The end must be the last point, so a former end turns into an ordinary leg when a point is
    // added behind it. TypeList then offers type 6 again.
    if (had && count > 1 && points[count - 1].TrackType == 6)
        points[count - 1].TrackType = 2;
    drawing_ = true;
    ComplexTrackGrid->setRowCount(count);
    if (count > 1)
        fillRow(count - 1);
    fillRow(count);
    drawing_ = false;
    setCurrentRow(count, 0);
    ShowPrice();
    changed = true;
}

void TFrameComplexTrack::InsertNewRow() {
    const int row = currentRow();
    if (viewOnly || row == 0 || count >= MaxPoints)
        return;
    // Runs from the back so that no point is overwritten before it has been moved: with three
    // points and row 1 selected, 3 goes to 4, then 2 to 3. The check against MaxPoints above keeps
    // the slot behind the last point valid.
    for (int i = count; i > row; --i) points[i + 1] = points[i];
    ++count;
    TComplexTrack& p = points[row + 1];
    p = TComplexTrack{};
    p.inUse = true;
    // The inserted point is a leg at once and starts with the street of the point above. Its price
    // is zero, so the total needs no refresh.
    p.TrackType = 2;
    p.Street = points[row].Street;
    drawing_ = true;
    ComplexTrackGrid->setRowCount(count);
    for (int i = row + 1; i <= count; ++i) fillRow(i);
    drawing_ = false;
    setCurrentRow(row + 1, 0);
    changed = true;
}

void TFrameComplexTrack::Delete() {
    const int row = currentRow();
    if (viewOnly || row == 0)
        return;
    for (int i = row; i < count; ++i) points[i] = points[i + 1];
    if (count > 0) {
        // After the shift the last point exists twice; the spare copy is wiped before count drops.
        points[count] = TComplexTrack{};
        --count;
    }
    // Dropping all rows throws away the old cells, and ShowRoute builds them anew, with a blank
    // point if the route is now empty.
    ComplexTrackGrid->setRowCount(0);
    ShowRoute();
    changed = true;
}

void TFrameComplexTrack::cellEdited(int gridRow, int column) {
    const int row = gridRow + 1;
    if (row < 1 || row > count)
        return;
    TComplexTrack& p = points[row];
    const QString text =
        ComplexTrackGrid->item(gridRow, column) ? ComplexTrackGrid->item(gridRow, column)->text() : QString();
    if (column == 3) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        // Text that is not a number sets the price to zero.
        p.Price = ok ? db::Currency::FromDouble(v) : db::Currency{};
    } else if (column == 0) {
        if (!text.isEmpty()) {
            p.Street = text;
        } else if (Refs().refOpen("Streets") && !Refs().ref("Streets").eof()) {
            p.Street = Q(Refs().ref("Streets")["NAME_STREET"].asText());
            setCurrentRow(row, 0);
            SetZone();
        }
    } else if (column == 1) {
        p.House = text;
        // SetZone reads the selected row, and closing the cell editor may have moved the
        // selection, so it is put back on the edited point first.
        setCurrentRow(row, 1);
        SetZone();
        if (!typeEditor_ && row < count) {
            // On down to the next point's street, its editor open. Opened once the house
            // cell's own editor has closed and given the focus back to the grid.
            setCurrentRow(row + 1, 0);
            QMetaObject::invokeMethod(
                this,
                [this, next = row + 1] {
                    // The call runs later, from the event loop. If the operator has selected
                    // another cell or opened an editor meanwhile, nothing is opened over it.
                    if (viewOnly || streetEditor_ || typeEditor_ || currentRow() != next ||
                        ComplexTrackGrid->currentColumn() != 0)
                        return;
                    openStreetEditor();
                    // The Enter that finished the house may still be held down and must not commit
                    // this editor.
                    if (streetEditor_)
                        streetEditor_->ignoreFirstEnter = true;
                },
                Qt::QueuedConnection);
        }
    }
    changed = true;
    ShowPrice();
}

void TFrameComplexTrack::openTypeEditor() {
    const int row = currentRow();
    if (row == 0)
        return;
    // The list is kept as it was when the editor opened, because the chosen index is looked up in
    // it after closing.
    typeItems_ = TypeList();
    delete typeEditor_;
    typeEditor_ = new TSAEComboBox(ComplexTrackGrid->viewport());
    for (const TTrackTypeItem& it : typeItems_) typeEditor_->addItem(it.text);
    const QRect r = ComplexTrackGrid->visualRect(ComplexTrackGrid->model()->index(row - 1, 2));
    typeEditor_->setGeometry(r);
    typeEditor_->setCurrentIndex(typeItems_.size() > 1 && points[row].TrackType != 0 ? 1 : 0);
    auto* ed = typeEditor_;
    // The handler keeps its own pointer to the editor: by the time it runs, the member may point
    // to a newer one. The index is read before CloseEditor hides the box.
    connect(ed, &TSAEComboBox::closedUp, this, [this, ed] {
        const int i = ed->currentIndex();
        // Several signals can report the same closing. Only the first gets past this test, so a
        // choice is applied once.
        if (!CloseEditor(typeEditor_, ed))
            return;
        if (i >= 0 && i < static_cast<int>(typeItems_.size()))
            ChooseType(typeItems_[static_cast<std::size_t>(i)]);
        ComplexTrackGrid->setFocus();
    });
    connect(ed, &TSAEComboBox::exited, this, [this, ed] { CloseEditor(typeEditor_, ed); });
    ed->show();
    ed->setFocus();
    ed->showPopup();
}

void TFrameComplexTrack::openStreetEditor() {
    const int row = currentRow();
    if (row == 0)
        return;
    delete streetEditor_;
    streetEditor_ = new TSAEComboBox(ComplexTrackGrid->viewport());
    streetEditor_->setObjectName(QStringLiteral("StreetEditor"));
    streetEditor_->setEditable(true);
    streetEditor_->setInsertPolicy(QComboBox::NoInsert);
    if (Refs().refOpen("Streets")) {
        const db::Recordset& streets = Refs().ref("Streets");
        const int name = streets.columnIndex("NAME_STREET");
        for (std::size_t i = 0; name >= 0 && i < streets.recordCount(); ++i)
            streetEditor_->addItem(Q(streets.row(i)[static_cast<std::size_t>(name)].asText()));
    }
    if (QCompleter* c = streetEditor_->completer()) {
        c->setCaseSensitivity(Qt::CaseInsensitive);
        // The typed part may stand anywhere in the street name, not just at its start.
        c->setFilterMode(Qt::MatchContains);
        c->setCompletionMode(QCompleter::PopupCompletion);
    }
    // Selecting an entry overwrites the edit text, so the stored street is written afterwards.
    // This keeps a street that is not in the list, for which findText gives -1.
    streetEditor_->setCurrentIndex(streetEditor_->findText(points[row].Street));
    streetEditor_->setEditText(points[row].Street);
    streetEditor_->setGeometry(ComplexTrackGrid->visualRect(ComplexTrackGrid->model()->index(row - 1, 0)));
    auto* ed = streetEditor_;
    // The row is fixed when the editor opens, so the street goes to that point even if the
    // selection moves before it closes.
    connect(ed, &TSAEComboBox::closedUp, this, [this, ed, row] {
        const QString typed = ed->currentText().trimmed();
        const QString listed = ed->currentIndex() >= 0 ? ed->itemText(ed->currentIndex()) : QString();
        if (!CloseEditor(streetEditor_, ed))
            return;
        TakeStreet(row, typed, listed);
        ComplexTrackGrid->setFocus();
    });
    connect(ed, &TSAEComboBox::exited, this, [this, ed] { CloseEditor(streetEditor_, ed); });
    ed->show();
    ed->setFocus();
    ed->lineEdit()->selectAll();
}

void TFrameComplexTrack::TakeStreet(int row, const QString& typed, const QString& listed) {
    if (viewOnly || row < 1 || row > count)
        return;
    // The legs from here on were built with the old street, so they are reset before the new one
    // is stored.
    resetFrom(row);
    TComplexTrack& p = points[row];
    p.Street = typed.isEmpty() ? listed : typed;
    drawing_ = true;
    fillRow(row);
    drawing_ = false;
    // The type was just reset, so SetZone finds the zone but no price; the leg is priced when its
    // type is chosen. The selection then goes on to the house cell.
    if (!typed.isEmpty()) {
        setCurrentRow(row, 0);
        SetZone();
    }
    setCurrentRow(row, 1);
    changed = true;
    ShowPrice();
}

bool TFrameComplexTrack::eventFilter(QObject* o, QEvent* e) {
    // In view-only mode the grid handles its keys itself. Otherwise a true result keeps it from
    // also acting on a key used here.
    if (o == ComplexTrackGrid && e->type() == QEvent::KeyPress && !viewOnly) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        if (k->key() == Qt::Key_Insert) {
            ctrl ? InsertNewRow() : New();
            return true;
        }
        if (k->key() == Qt::Key_F5 && ctrl) {
            if (host)
                host->accept();
            return true;
        }
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // F4 and Alt+Down open a list where the system's drop-downs open theirs.
        const bool dropDown =
            k->key() == Qt::Key_F4 || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier));
        if ((enter || dropDown) && ComplexTrackGrid->currentColumn() == 2) {
            openTypeEditor();
            return true;
        }
        if ((enter || dropDown) && ComplexTrackGrid->currentColumn() == 0) {
            openStreetEditor();
            // Enter opens the street box for typing, while F4 and Alt+Down also drop its list. The
            // type box always drops its list.
            if (dropDown && streetEditor_)
                streetEditor_->showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---- database ----

void TFrameComplexTrack::LoadRoute(long long orderKey) {
    ClearRoute();
    // The member function hides the free one of the same name, so the call is qualified. The
    // result stays in loaded as the state to compare with. Nothing is drawn here; ShowRoute does
    // that.
    loaded = dorvik::desktop::LoadRoute(RoadFromDM(), static_cast<std::int32_t>(orderKey));
    for (const TComplexTrack& p : loaded) {
        if (count >= MaxPoints)
            break;
        points[++count] = p;
        points[count].inUse = true;
    }
    wasLoaded = true;
    ShowPrice();
}

std::vector<TComplexTrack> TFrameComplexTrack::Points() const {
    std::vector<TComplexTrack> out;
    for (int i = 1; i <= count; ++i) {
        const TComplexTrack& p = points[i];
        // A new point without a type is not part of the route yet. A stored point whose type was
        // cleared still has its key and is passed on.
        if (!p.inUse || (p.UniKey == 0 && p.TrackType == 0))
            continue;
        out.push_back(p);
    }
    return out;
}

// Compares with the loaded copy position by position, so a changed order counts too, while an edit
// that was undone does not. The changed flag plays no part. Zone and coordinates are not compared.
bool TFrameComplexTrack::RouteChanged() const {
    const std::vector<TComplexTrack> now = Points();
    if (now.size() != loaded.size())
        return true;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const TComplexTrack& a = now[i];
        const TComplexTrack& b = loaded[i];
        if (a.UniKey != b.UniKey || a.Street != b.Street || a.MStreetbegin != b.MStreetbegin ||
            a.MStreetEnd != b.MStreetEnd || a.TrackType != b.TrackType || a.House != b.House ||
            a.Price != b.Price)
            return true;
    }
    return false;
}

}  // namespace dorvik::desktop
