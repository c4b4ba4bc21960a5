// How order grids are painted: state and lock pictures, source pictures, the countdown to
// the car's arrival, the row colours of orders that wait too long and the blue font of
// orders nobody has looked at yet. Everything is a role of the grid model, so one view
// draws it and a test or a benchmark reads it without a screen.
#pragma once

#include <QColor>
#include <QPixmap>
#include <map>
#include <optional>
#include <vector>

#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

// The program's two picture sets: general pictures and the order state pictures.
enum class PictureSet { General, ZakazPlace };
// One picture of a set, 16 by 16 pixels, drawn once and kept.
QPixmap ZakazPicture(PictureSet set, int index);
// The general picture of an order source (module type): 1 telephone 100, 2 SMS 97, 3 web
// 99, 4 from the street 123, 5 from the exchange 111; -1 for any other.
int ModuleTypePicture(long long moduleType);
// The lock picture of the general set.
constexpr int kLockPicture = 91;

// What the painting reads besides the row: the settings in force, the state colours and
// the moment "now" (taken once per refresh and per repaint).
struct ZakazPaintSettings {
    long long zakazPlaceBegin = 0;         // the state in which the countdown runs
    long long timeSeachTaxiNum = 0;        // seconds before a searching order is coloured
    int expiredColor = 0xFFFF;             // background of an order whose car is late
    int userProfile = 0;                   // 2: operators' font, 3: radio dispatchers'
    std::map<long long, int> stateColors;  // ShapeColorZakaz by state code
};

// The countdown text of an order, "nn:ss" in whole minutes and seconds ("90:00" for an
// hour and a half), "00:00" once the deadline is reached; empty when no countdown runs.
// expired is set when the deadline is reached.
QString CountdownText(const db::Value& dateBegin, long long state, long long timeToClient,
                      long long zakazPlaceBegin, const db::DateTime& now, bool* expired = nullptr);

// The grid model of the order lists. A repaint asks every visible cell for several roles:
// the column plan, brushes and date layouts are made once per reset, not per cell.
class ZakazModel : public RecordsetModel {
    Q_OBJECT
  public:
    explicit ZakazModel(QObject* parent = nullptr);
    ZakazPaintSettings paint;
    // Takes the rows of a refresh. "Now" is the layer's clock at each paint.
    void setRows(db::Recordset rs);
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    enum Kind { Plain, State, Vip, HourPay, Source, TCImage, Discount, Own, Countdown, PlaceName, TypeName };
    struct Fields {
        int lockbas = -1, imageIndex = -1, contract = -1, zakazplace = -1, dateBegin = -1, timeToClient = -1,
            predvDate = -1, predvMin = -1, dateIn = -1, driver = -1, carTypeColor = -1, vOperator = -1,
            vRadist = -1;
    } f_;
    // What a column draws, read once per reset.
    struct ColumnPlan {
        Kind kind = Plain;
        int value = -1;        // the column's index in the rows
        bool generic = false;  // a mark or picture column of a layout: drawn by the list model
        QVariant background;   // the layout's cell colour as a brush
        std::vector<std::pair<char, int>> date;  // the date pattern as runs; empty: Qt formats it
    };
    mutable std::vector<ColumnPlan> plan_;
    mutable bool planned_ = false;
    mutable std::map<QRgb, QVariant> brushes_;
    void prepareColumns() const;
    const db::Value& at(int row, int column) const;
    QVariant picture(Kind kind, int row, const db::Value& v) const;
    QVariant brush(QRgb color) const;
    // The row's background and font colours; false when the rules set none.
    void rowColors(int row, Kind kind, const db::DateTime& now, std::optional<QRgb>& background,
                   std::optional<QRgb>& font) const;
};

}  // namespace dorvik::desktop
