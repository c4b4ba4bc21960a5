// The multi-point route of an order: up to twenty points, each a street or object with a
// house, a zone, coordinates, a point type and a price. It sits read-only in the order
// card's route tab and is moved into a host dialog for editing.
#pragma once

#include <QComboBox>
#include <QWidget>
#include <array>
#include <vector>

#include "desktop/core/data/rate_record.h"
#include "desktop/orders/card/order_record.h"
#include "platform/db/currency.h"

class QDialog;
class QLabel;
class QTableWidget;

namespace dorvik::db {
class Connection;
}

namespace dorvik::desktop {

// One entry of the type editor's list.
struct TTrackTypeItem {
    std::int32_t TrackType = 0;
    QString MStreetbegin;
    QString MStreetEnd;
    QString text;
};

// The drop-down list of point types used as the type cell's editor: it reports its own
// close-up (the entry chosen in its list, Enter) and its leaving (Esc, the focus gone
// elsewhere than to its own list).
class TSAEComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;
    void hidePopup() override;
    // Set on a street editor opened by the Enter that finished a house: that keystroke
    // (its repeat or its release reaching the new editor) must not choose a street.
    bool ignoreFirstEnter = false;

  signals:
    void closedUp();
    void exited();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

  private:
    bool escaped_ = false;   // the list closed by Esc: nothing chosen
    bool watching_ = false;  // its list's keys are watched
};

// Money of the zone matrix and the surcharges, read from the data module's lists.
namespace zoneprice {
// The first matrix row of the pair; false without one.
bool MatrixPrice(std::int32_t zoneFrom, std::int32_t zoneTo, db::Currency& price);
db::Currency ZoneAddSum(std::int32_t zone);
// The start-street list's surcharge of a street name in a zone (case-insensitive name).
db::Currency StreetAddSum(const QString& street, std::int32_t zone);
// amount × factor to the nearest ten-thousandth, halves to even.
db::Currency Times(db::Currency amount, double factor);
}  // namespace zoneprice

class TFrameComplexTrack : public QWidget {
    Q_OBJECT
  public:
    static constexpr int MaxPoints = kMaxRoutePoints;
    explicit TFrameComplexTrack(QWidget* parent = nullptr);

    // Points 1..20; entry 0 is not used.
    std::array<TComplexTrack, MaxPoints + 1> points{};
    int count = 0;
    db::Currency total{};
    bool changed = false;
    bool viewOnly = true;
    QDialog* host = nullptr;
    const TRateRecord* rate = nullptr;

    QTableWidget* ComplexTrackGrid;
    QLabel* Price;

    void ClearRoute();
    void ShowRoute();
    void LoadRoute(long long orderKey);
    // The points the order keeps, first to last: a blank point never saved is left out.
    std::vector<TComplexTrack> Points() const;
    // Whether the points differ from the route as loaded (a new route: whether it has any).
    bool RouteChanged() const;
    int CountPoints() const;
    db::Currency LegPrice(const QString& fromName, const QString& toName, std::int32_t toZone,
                          std::int32_t fromZone) const;

    // Editing (they do nothing in view-only mode).
    void New();
    void InsertNewRow();
    void Delete();
    void ShowPrice();
    // The entries offered by the type editor for the current row.
    std::vector<TTrackTypeItem> TypeList() const;
    // Choosing a type for the current point.
    void ChooseType(const TTrackTypeItem& item);
    // The zone and coordinates of the current point from its street and house.
    void SetZone();
    // The price of one point after its type or zone changed.
    void PointPrice(int row);

    // The street look-up over the current point's object cell: the start-street list, a
    // name typed or chosen. Closed by Enter or the list's close-up (TakeStreet), Esc or
    // leaving it.
    void openStreetEditor();
    TSAEComboBox* streetEditor() const { return streetEditor_; }
    // The object of a point from the street editor: the types and prices from this point
    // on start again; a typed name finds its zone, an empty one takes the list's name.
    void TakeStreet(int row, const QString& typed, const QString& listed);

    int currentRow() const;  // 1-based point, 0 when none
    void setCurrentRow(int row, int column = 0);
    // A point's type cell text.
    static QString TypeText(const TComplexTrack& p);
    // The route's points as they were loaded (to compare on save).
    std::vector<TComplexTrack> loaded;
    bool wasLoaded = false;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void cellEdited(int gridRow, int column);
    void resetFrom(int row);
    void openTypeEditor();
    void fillRow(int row);
    void setColumns();
    TSAEComboBox* typeEditor_ = nullptr;
    TSAEComboBox* streetEditor_ = nullptr;
    std::vector<TTrackTypeItem> typeItems_;
    bool drawing_ = false;
};

}  // namespace dorvik::desktop
