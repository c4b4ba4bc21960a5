/*
 * Shows the taximeter rows of one order with their totals, edits them through a row dialog, and
 * exports or maps the order's track. InitFrame has to come first: it stores the order, driver and
 * landing price that the list query, the totals and the track filter read later. A load resets the
 * model, and the reset signal runs computeTotals, so the labels follow the list without further
 * calls. New and Update open the dialog, copy its values into a P_GPX call through Bind and pass
 * that to write. GPXExport and ShowOnMap both start from loadTrack and then filter the points by
 * driver themselves.
 */
#include "desktop/geography/gpx_calc.h"
#include "database/procedures/codes/P_GPX.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <ctime>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/rate_record.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/map/map_commands.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

// A stored local time as UTC text "2026-12-14T08:05:00Z".
std::string UtcText(const db::DateTime& local) {
    // The time_t stands for an instant, and gmtime_r spells it out in UTC: with a local zone three
    // hours ahead, a stored 11:05 is written as 08:05 with Z. The result has 20 characters, so the
    // 32-byte buffer leaves room for the terminator.
    const std::time_t t = local.ToLocalTime();
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

// Shortest text of a number with a point, never the locale's comma.
std::string Number(double v) {
    // QString::number ignores the locale. Fifteen significant digits keep a coordinate's precision
    // without showing binary rounding noise: 0.1 stays "0.1", where 17 digits would give
    // 0.10000000000000001.
    return QString::number(v, 'g', 15).toStdString();
}

// Marks an empty date in the row dialog. It is the date editors' minimum, which Qt displays as the
// blank special text, and GetDateTime turns it into null; 1 January 1900 therefore cannot be
// entered as a real date.
const QDate kNoDate(1900, 1, 1);

}  // namespace

// Formats with two decimals, then chops trailing zeros and a bare point: 12.50 becomes "12.5" and
// 3.00 becomes "3". The loop runs only while a point is present, so 100.00 stops at "100" and
// keeps its own zeros.
QString FormatShort(double v) {
    QString s = QString::number(v, 'f', 2);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s;
}

// Builds the whole document in memory, without touching the disk or the frame, with the order
// number as the track name. If no point passes the driver filter, the result is still a complete
// document with an empty trkseg.
QByteArray BuildGpx(long long order, const db::Recordset& points, long long driver,
                    const db::DateTime& exportTime) {
    std::string out =
        "<?xml version=\"1.0\"?><gpx version=\"1.0\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"http://www.topografix.com/GPX/1/0\" "
        "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 http://www.topografix.com/GPX/1/0/gpx.xsd\">"
        "<metadata><time>" +
        UtcText(exportTime) + "</time></metadata><trk><name>" + std::to_string(order) + "</name><trkseg>\r\n";
    // The column positions are looked up once, before the loop, rather than by name for each
    // point.
    const int lat = points.columnIndex("lat"), lon = points.columnIndex("lon"),
              alt = points.columnIndex("alt"), time = points.columnIndex("time"),
              drv = points.columnIndex("Driver");
    for (std::size_t r = 0; r < points.recordCount(); ++r) {
        const auto& p = points.row(r);
        auto at = [&](int c) -> const db::Value& { return p.at(static_cast<std::size_t>(c)); };
        if (driver != 0 && at(drv).asInt() != driver)
            continue;
        // The inserted values are numbers or UtcText times, so nothing here needs XML escaping; a
        // free-text column would.
        out += "<trkpt lat=\"" + Number(at(lat).asDouble()) + "\" lon=\"" + Number(at(lon).asDouble()) +
               "\"><geoidheight>" + Number(at(alt).asDouble()) + "</geoidheight><time>" +
               UtcText(at(time).asDateTime()) + "</time></trkpt>\r\n";
    }
    out += "</trkseg></trk></gpx>\r\n";
    return QByteArray::fromStdString(out);
}

// ---- the frame ----

TFrameGPXCalc::TFrameGPXCalc(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameGPXCalc"));
    logName = QStringLiteral("TFrameGPXCalc");
    procedure = "P_GPX";
    listCode = proc::P_GPX::OfOrder;
    deleteCode = proc::P_GPX::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    std::vector<GridColumn> cols{{"DateBegin", QStringLiteral("Начало"), 120},
                                 {"DateEnd", QStringLiteral("Окончание"), 120},
                                 {"Price", QStringLiteral("Цена ед."), 70, right},
                                 {"Summa", QStringLiteral("Сумма"), 70, right},
                                 {"CountElement", QStringLiteral("Кол-во"), 60, right},
                                 {"TrackPoints", QStringLiteral("Точек GPS"), 70, right},
                                 {"MaxSpeed", QStringLiteral("Макс. скорость"), 90, right},
                                 {"GPXCalcTypeName", QStringLiteral("Тип записи"), 120},
                                 {"Comment", QStringLiteral("Комментарий"), 150},
                                 {"FA", QStringLiteral("Водитель"), 120}};
    // rfind with position 0 is a "starts with" test. It matches DateBegin and DateEnd, and a new
    // column whose field starts with "Date" would get the date pattern too. The patterns must be
    // in place before setColumns receives the vector.
    for (GridColumn& c : cols)
        if (c.field.rfind("Date", 0) == 0)
            c.datePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    // The list reloads after every change; it has no button of its own.
    action(QStringLiteral("Refresh"))->setVisible(false);
    addAction(QStringLiteral("GPXCalcNew"), QStringLiteral("Новый"), QStringLiteral("GPXCalcNew"), true,
              [this] { New(); });
    addAction(QStringLiteral("GPXCalcUpdate"), QStringLiteral("Изменить"), QStringLiteral("GPXCalcUpdate"),
              true, [this] { Update(); });
    addAction(QStringLiteral("GPXCalcDel"), QStringLiteral("Удалить"), QStringLiteral("GPXCalcDel"), true,
              [this] { Delete(); });
    addAction(QStringLiteral("ShowOnMap"), QStringLiteral("На карте"), QString(), false,
              [this] { ShowOnMap(); });
    addAction(QStringLiteral("GPXExport"), QStringLiteral("Экспорт в GPX"), QString(), false,
              [this] { GPXExport(); });
    // A double click asks the edit action whether it is enabled, so it cannot open the dialog
    // while the button itself is disabled.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (QAction* a = action(QStringLiteral("GPXCalcUpdate")); a && a->isEnabled())
            Update();
    });
    // The lambda reads order_ when the call is built, not now, so one frame can be pointed at
    // another order by a further InitFrame.
    filterParams = [this](db::Call& c) { c.set("@Zakaz", order_); };
    auto* panel = new QGridLayout;
    auto label = [this](const QString& name) {
        auto* l = new QLabel(QStringLiteral("---/---"), this);
        l->setObjectName(name);
        return l;
    };
    Total = label(QStringLiteral("Total"));
    Km = label(QStringLiteral("Km"));
    Hours = label(QStringLiteral("Hours"));
    Waiting = label(QStringLiteral("Waiting"));
    Landing = label(QStringLiteral("Landing"));
    int row = 0;
    // The caption and its value share a grid row; the counter moves on only after the value is
    // placed. The captions are plain UTF-8 literals, hence fromUtf8.
    for (auto [caption, l] :
         {std::pair{"ИТОГО:", Total}, std::pair{"километраж:", Km}, std::pair{"почасовая:", Hours},
          std::pair{"ожидание:", Waiting}, std::pair{"посадка:", Landing}}) {
        panel->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        panel->addWidget(l, row++, 1);
    }
    // The cast is unchecked and relies on the ListFrame base having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(panel);
    // Hooking the model's reset rather than the callers keeps the totals in step with reloads
    // started by the base class as well.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { computeTotals(); });
    chooseFile = [this](const QString& suggested) {
        return ChooseSaveFile(this, QString(), suggested,
                              QStringLiteral("Файлы в формате GPX (*.gpx);;Все файлы (*.*)"));
    };
}

// The three fields are set before Refresh because the load reads order_ through filterParams, and
// computeTotals, run by the model reset, reads driver_ and landing_.
void TFrameGPXCalc::InitFrame(long long order, long long driver, const TRateRecord& rate) {
    order_ = order;
    driver_ = driver;
    landing_ = rate.PriceLanding;
    applyRights();
    Refresh();
    action(QStringLiteral("ShowOnMap"))->setEnabled(MapActive());
}

// Recomputes from zero over the loaded rows, skipping other drivers' rows when driver_ is set. For
// example, a type 3 row of 10 for 200, a type 9 row of 5 for 100, a type 2 row of 0.5 for 150 and
// a landing price of 50 give "15км/300" in Km, "0.5ч/150" in Hours and 500 in Total, each followed
// by the currency text. Money is added up in Currency units and becomes a double only for display.
void TFrameGPXCalc::computeTotals() {
    const QString currency = QString::fromStdString(Server().NationalCurrencyStr);
    db::Currency total{}, kmSum{}, hourSum{}, waitSum{};
    double km = 0, hours = 0, waiting = 0;
    const db::Recordset& rs = model->recordset();
    const int drv = rs.columnIndex("Driver"), type = rs.columnIndex("GPXCalcType"),
              sum = rs.columnIndex("Summa"), count = rs.columnIndex("CountElement");
    // Without a Summa column the loop is skipped entirely, because a negative index cast to size_t
    // would point far outside the row.
    for (std::size_t r = 0; sum >= 0 && r < rs.recordCount(); ++r) {
        const auto& row = rs.row(r);
        auto at = [&](int c) -> const db::Value& { return row.at(static_cast<std::size_t>(c)); };
        if (driver_ != 0 && at(drv).asInt() != driver_)
            continue;
        const db::Currency s = at(sum).asCurrency();
        // Added before the switch, so rows of types without a label of their own still count in
        // the total; the labelled parts may add up to less than it.
        total.units += s.units;
        switch (at(type).asInt()) {
            case 3:
            case 9:
                km += at(count).asDouble(), kmSum.units += s.units;
                break;
            case 2:
                hours += at(count).asDouble(), hourSum.units += s.units;
                break;
            case 8:
                waiting += at(count).asDouble(), waitSum.units += s.units;
                break;
            default:
                break;
        }
    }
    auto show = [&](QLabel* l, double n, const char* unit, db::Currency money) {
        if (n > 0)
            l->setText(FormatShort(n) + QString::fromUtf8(unit) + QStringLiteral("/") +
                       FormatShort(money.ToDouble()) + currency);
    };
    show(Km, km, "км", kmSum);
    show(Hours, hours, "ч", hourSum);
    show(Waiting, waiting, "мин", waitSum);
    // The landing price comes from the rate, not from a row. Since total is a fresh local for each
    // load, reloading does not add it twice.
    if (landing_.units > 0) {
        Landing->setText(FormatShort(landing_.ToDouble()) + currency);
        total.units += landing_.units;
    }
    total_ = total;
    Total->setText(FormatShort(total.ToDouble()) + currency);
}

namespace {

// Parameter names are the dialog's field names with "@" in front, so renaming a field in the
// dialog also changes what is sent. The caller sets @R and the keys; the two dates are bound
// separately because they live in their own editors, outside fields.
void Bind(db::Call& c, const TFormAddGPXCalc& d) {
    for (const char* f :
         {"Comment", "GPXCalcType", "Price", "Summa", "CountElement", "MaxSpeed", "TrackPoints"})
        c.set(std::string("@") + f, d.fields.value(f));
    c.set("@DATEBegin", d.begin()).set("@DATEEnd", d.end());
}

// Queried whenever a row dialog is constructed. If opening the query fails, the list comes back
// empty and the dialog has no type to offer.
std::vector<std::pair<long long, QString>> CalcTypes() {
    std::vector<std::pair<long long, QString>> out;
    DbLink().Guard(QStringLiteral("TFormAddGPXCalc.Types"), [&] {
        db::Call c("P_GPX");
        c.set("@R", proc::P_GPX::CalcTypes);
        db::Recordset rs = DbLink().conn().open(c);
        for (rs.first(); !rs.eof(); rs.next())
            out.emplace_back(rs["UniKey"].asInt(), QString::fromStdString(rs["GPXCalcTypeName"].asText()));
    });
    return out;
}

}  // namespace

void TFrameGPXCalc::New() {
    TFormAddGPXCalc d(this);
    // Only the times are preset; the dates stay blank and canAccept insists on them. Picking the
    // same day twice then gives a valid range from 00:00 to 23:59.
    d.TimeBegin->setTime(QTime(0, 0));
    d.TimeEnd->setTime(QTime(23, 59));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("P_GPX");
    c.set("@R", proc::P_GPX::Store).set("@Zakaz", order_);
    // With no driver set the parameter is left out rather than sent as 0.
    if (driver_ != 0)
        c.set("@Driver", driver_);
    Bind(c, d);
    write(c, true, false);
}

// Works on the current row, so an empty list ends it at once. The key identifies the row to save;
// unlike New, no @Driver is sent.
void TFrameGPXCalc::Update() {
    if (model->recordset().empty())
        return;
    TFormAddGPXCalc d(this);
    d.fields.fillFrom(*this);
    // fillFrom covers just the fields held by the binder, so the date and time editors are filled
    // here.
    d.setBegin(currentValue("DateBegin"));
    d.setEnd(currentValue("DateEnd"));
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    db::Call c("P_GPX");
    c.set("@R", proc::P_GPX::Save).set("@Zakaz", order_).set("@UniKey", currentKey());
    Bind(c, d);
    write(c, true, false);
}

void TFrameGPXCalc::Delete() {
    deleteCurrent();
}

// Fetches the whole order's track, and returns true only when it has at least one point. The
// emptiness test counts the points of every driver, since callers apply driver_ afterwards.
bool TFrameGPXCalc::loadTrack(db::Recordset& points) {
    const bool ok = DbLink().Guard(QStringLiteral("TFrameGPXCalc.Track"), [&] {
        db::Call c("P_GPX");
        c.set("@R", proc::P_GPX::TrackPoints).set("@Zakaz", order_);
        points = DbLink().conn().open(c);
    });
    if (!ok)
        return false;
    if (points.empty()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Нет данных для выгрузки!"), Ui::Warning, Ui::Ok);
        return false;
    }
    return true;
}

void TFrameGPXCalc::GPXExport() {
    db::Recordset points;
    if (!loadTrack(points))
        return;
    // The track is loaded before the file name is asked for, so an order without points does not
    // lead to a pointless save dialog. Order 1234 suggests "1234.gpx".
    QString path = chooseFile(QString::number(order_) + QStringLiteral(".gpx"));
    if (path.isEmpty())
        return;
    // A name typed without a suffix gets one: "track" becomes "track.gpx", while "track.txt" is
    // kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".gpx");
    TWrittenFile f(path);
    // Opened without the Text flag, so the CR LF line ends made by BuildGpx reach the file
    // untranslated.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        UiService().message(this, QStringLiteral("Ошибка"), f.errorString(), Ui::Error, Ui::Ok);
        return;
    }
    f.write(BuildGpx(order_, points, driver_, db::Now()));
}

void TFrameGPXCalc::ShowOnMap() {
    db::Recordset points;
    if (!loadTrack(points))
        return;
    std::vector<MapPoint> path;
    for (points.first(); !points.eof(); points.next()) {
        if (driver_ != 0 && points["Driver"].asInt() != driver_)
            continue;
        const double lat = points["lat"].asDouble(), lon = points["lon"].asDouble();
        // A point with zero in either coordinate is left off the drawn path, though the GPX export
        // still writes it.
        if (lat != 0 && lon != 0)
            path.push_back({lat, lon});
    }
    if (!path.empty())
        MapShowPath(path);
}

// ---- the row dialog ----

TFormAddGPXCalc::TFormAddGPXCalc(QWidget* parent) : TCheckedDialog(parent) {
    setObjectName(QStringLiteral("AddGPXCalc"));
    setWindowTitle(QStringLiteral("Строка расчета стоимости проезда по таксометру"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The binder is run twice on the same form so that the date rows land between the type and the
    // remaining fields.
    fields.build(this, form,
                 {{.name = "GPXCalcType",
                   .kind = FieldKind::Lookup,
                   .caption = QStringLiteral("Тип строки:"),
                   .zeroIsNone = true}});
    fields.setChoices("GPXCalcType", CalcTypes());
    // The editors are passed as references to pointers, so the lambda fills the dialog's own
    // members. Minimum and initial date are both kNoDate, which makes a new dialog show blank
    // dates.
    auto dateTime = [this, form](const QString& caption, QDateEdit*& date, QTimeEdit*& time) {
        date = new QDateEdit(this);
        UseOfficeDateFormat(date);
        date->setCalendarPopup(true);
        date->setMinimumDate(kNoDate);
        date->setSpecialValueText(QStringLiteral(" "));
        date->setDate(kNoDate);
        time = new QTimeEdit(this);
        auto* h = new QHBoxLayout;
        h->addWidget(date);
        h->addWidget(time);
        form->addRow(caption, h);
    };
    dateTime(QStringLiteral("Действует с"), DateBegin, TimeBegin);
    dateTime(QStringLiteral("Действует по"), DateEnd, TimeEnd);
    fields.build(
        this, form,
        {{.name = "Price", .kind = FieldKind::SpinMoney, .caption = QStringLiteral("Цена за единицу")},
         {.name = "CountElement",
          .kind = FieldKind::Real,
          .caption = QStringLiteral("Количество"),
          .decimals = 3},
         {.name = "Summa", .kind = FieldKind::SpinMoney, .caption = QStringLiteral("Сумма")},
         {.name = "MaxSpeed",
          .kind = FieldKind::Real,
          .caption = QStringLiteral("Максимальная скорость на участке"),
          .decimals = 1},
         {.name = "TrackPoints",
          .kind = FieldKind::Spin,
          .caption = QStringLiteral("Количество обрабатываемых точек координат")},
         {.name = "Comment",
          .kind = FieldKind::Text,
          .caption = QStringLiteral("Комментарий"),
          .maxLength = 32}});
    v->addLayout(form);
    v->addWidget(OkCancelButtons(this));
}

namespace {

// A null value leaves the editors as they are, which in a new dialog means a blank date.
void SetDateTime(QDateEdit* d, QTimeEdit* t, const db::Value& v) {
    if (v.isNull())
        return;
    int y, mo, da, h, mi, s;
    v.asDateTime().ToCivil(y, mo, da, h, mi, s);
    d->setDate(QDate(y, mo, da));
    t->setTime(QTime(h, mi, s));
}

// The date alone decides emptiness: a time entered beside a blank date still yields null.
db::Value GetDateTime(const QDateEdit* d, const QTimeEdit* t) {
    if (d->date() == kNoDate)
        return {};
    const QDate a = d->date();
    const QTime b = t->time();
    return db::Value(db::DateTime::FromCivil(a.year(), a.month(), a.day(), b.hour(), b.minute(), b.second()));
}

}  // namespace

void TFormAddGPXCalc::setBegin(const db::Value& v) {
    SetDateTime(DateBegin, TimeBegin, v);
}
void TFormAddGPXCalc::setEnd(const db::Value& v) {
    SetDateTime(DateEnd, TimeEnd, v);
}
db::Value TFormAddGPXCalc::begin() const {
    return GetDateTime(DateBegin, TimeBegin);
}
db::Value TFormAddGPXCalc::end() const {
    return GetDateTime(DateEnd, TimeEnd);
}

// Gathers the problems found and shows them in one message, so the user can correct them together.
bool TFormAddGPXCalc::canAccept() {
    QStringList m;
    if (begin().isNull())
        m << QStringLiteral("Не введена дата Начала! ");
    if (end().isNull())
        m << QStringLiteral("Не введена дата Окончания! ");
    if (fields.value("GPXCalcType").isNull())
        m << QStringLiteral("Не введен тип строки записи таксометра! ");
    // Compared only when both dates are present, so a blank one is reported once. The test is
    // strict: 10:00 to 10:00 is refused, 10:00 to 10:01 passes.
    if (!end().isNull() && !begin().isNull() && !(begin().asDateTime() < end().asDateTime()))
        m << QStringLiteral("Дата начала больше даты окончания! ");
    if (m.isEmpty())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"), m.join(QStringLiteral("\r\n")), Ui::Error, Ui::Ok);
    return false;
}

}  // namespace dorvik::desktop
