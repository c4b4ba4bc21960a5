// The order card's "Таксометр" tab: the taximeter calculation rows of an order with
// their totals, the row dialog, the GPX export of the order's track and the track on the map.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <functional>

#include "desktop/core/data/rate_record.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"

class QDateEdit;
class QTimeEdit;

namespace dorvik::desktop {

// The GPX 1.0 file of an order's track: UTF-8, lines ended by CR LF, times in UTC with
// "Z", heights as ele, numbers with a decimal point whatever the locale. Only the
// driver's points unless driver is 0. Times are stored in local time.
QByteArray BuildGpx(long long order, const db::Recordset& points, long long driver,
                    const db::DateTime& exportTime);
// A money or count as "0.##".
QString FormatShort(double v);

class TFrameGPXCalc : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameGPXCalc(QWidget* parent = nullptr);
    void InitFrame(long long order, long long driver, const TRateRecord& rate);
    // The total of the last load, the landing price included.
    db::Currency total() const { return total_; }
    QLabel* Total;
    QLabel* Km;
    QLabel* Hours;
    QLabel* Waiting;
    QLabel* Landing;
    void New();
    void Update();
    void Delete();
    void GPXExport();
    void ShowOnMap();
    // The file the export writes; empty cancels (a save dialog unless a test sets it).
    std::function<QString(const QString& suggested)> chooseFile;

  private:
    void computeTotals();
    bool loadTrack(db::Recordset& points);
    long long order_ = 0;
    long long driver_ = 0;
    db::Currency landing_{};
    db::Currency total_{};
};

class TFormAddGPXCalc : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddGPXCalc(QWidget* parent = nullptr);
    FieldBinder fields;  // GPXCalcType, Price, CountElement, Summa, MaxSpeed, TrackPoints, Comment
    QDateEdit* DateBegin;
    QTimeEdit* TimeBegin;
    QDateEdit* DateEnd;
    QTimeEdit* TimeEnd;
    // The dates are empty until set.
    void setBegin(const db::Value& v);
    void setEnd(const db::Value& v);
    db::Value begin() const;
    db::Value end() const;

  protected:
    bool canAccept() override;
};

}  // namespace dorvik::desktop
