// A client number's saved routes: the list docked in the phone card and the order card,
// and the dialog of one route with its map look-ups.
#pragma once

#include <QDialog>
#include <functional>

#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/fwd.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dorvik::desktop {

class TFormAddRouteByPhone : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddRouteByPhone(QWidget* parent = nullptr);

    // One end of the route.
    struct Half {
        QComboBox* GeoRegion;
        QLineEdit* Street;
        QLineEdit* House;
        QLineEdit* Lat;
        QLineEdit* Lon;
        QPushButton* ShowAddress;
        QPushButton* Find;
        QPushButton* Point;
        QLabel* RegionLabel;
    };
    Half From{}, To{};
    QPushButton* ShowRoute;

    // The route's values as the procedure takes them (from "@StreetFrom" on).
    void fill(const db::Recordset& rows, std::size_t row);
    void bind(db::Call& call) const;
    void done(int r) override;

  private:
    Half makeHalf(const QString& caption, const QString& color);
    QString cityOf(const Half& h) const;
};

class TFrameRoutesByPhone : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameRoutesByPhone(QWidget* parent = nullptr);
    void InitFrame(bool readOnly, std::int32_t phoneKey, const QString& phone);
    // Refresh with phone key 0 leaves the list closed and empty.
    bool RefreshRoutes();

    void New();
    void Update();
    void Delete();
    // Set by a host that takes the chosen route (the order card); otherwise a double click
    // changes the route.
    std::function<void(TFrameRoutesByPhone&)> onPick;

    std::int32_t phoneKey = 0;
    QString phone;

  private:
    bool runCard(db::Call& call, bool current);
};

}  // namespace dorvik::desktop
