/*
 * Downloads driver photos and shows them as thumbnails in two places: a review window, where an
 * operator marks, admits or refuses a photo or makes it the car's main one, and a picker that
 * keeps the chosen photo's key and path. Both read rows through ReadDriverPhotos and hand them to
 * FillThumbnails, which fetches the files through a PhotoFiles and stores the photo key in the
 * list item. That key leads back from an item to its local file and its row. In the review window
 * driverKey steers the loading, and captions and labels change after a review call succeeds.
 */
#include "desktop/cars/photos.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_DriverPhotoHistory.h"
#include "database/procedures/codes/P_DriversPhoto.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/driver_hooks.h"
#include "desktop/telephony/sms/sms_lists.h"
#include "platform/db/call.h"
#include "platform/db/database_files.h"
#include "platform/json/ordered_json.h"

namespace dorvik::desktop {

namespace {

// The grid cell, the list's minimum width in the review window and the two fixed photo labels are
// worked out from this size, the labels at twice it, 256 by 192.
const QSize kThumb(128, 96);
const QString kShownDate = QStringLiteral("dd.mm.yyyy hh:nn:ss");

QString ShownDate(const db::Value& v) {
    return v.isNull() ? QString() : FormatDateTime(v.asDateTime(), kShownDate);
}

// A date label shows "---" where the database has none.
QString DateOrDashes(const db::Value& v) {
    return v.isNull() ? QStringLiteral("---") : ShownDate(v);
}

// Holds the wait cursor for a scope; the destructor restores it on early returns too, which keeps
// Qt's stack of override cursors balanced.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds the JSON command that fetch hands to HttpGetFile. The key goes as decimal text, so 42
// becomes the string "42".
QString PhotoRequest(long long key) {
    mapjson::Object o;
    o.add("CMD", "GETFILE")
        .add("SERVER", Server().URLPhotoServer)
        .add("USERNAME", "operator")
        .add("PASSWORD", Server().PasswordFileServer)
        .add("KEY", std::to_string(key));
    return QString::fromStdString(o.str());
}

// Draws a grey head and shoulders for the driver photo pane when there is no picture to show
// there.
QPixmap PlaceholderPicture() {
    QPixmap p(64, 64);
    p.fill(QColor(0xD0, 0xD0, 0xD0));
    QPainter g(&p);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x90, 0x90, 0x90));
    g.drawEllipse(QRect(20, 8, 24, 24));
    g.drawRoundedRect(QRect(10, 36, 44, 28), 10, 10);
    return p;
}

// Downloads one photo, gives it a .jpg name and records the key with its path. An empty result
// means the download failed and nothing was recorded. Just the last suffix is replaced: "p.7.tmp"
// becomes "p.7.jpg". Fetching a key again adds a second entry and leaves the first in place.
QString PhotoFiles::fetch(long long key) {
    QString local;
    if (!HttpGetFile(PhotoRequest(key), local) || local.isEmpty())
        return {};
    const QFileInfo info(local);
    QString jpg = info.dir().filePath(info.completeBaseName() + QStringLiteral(".jpg"));
    // The photo folder is a setting: a name there never replaces one of the database's files.
    if (jpg != local && !db::IsOpenDatabaseFile(jpg.toStdString())) {
        // QFile::rename doesn't overwrite, so an older file of that name has to go first. If the
        // rename still fails, the download keeps its own name and that path is recorded.
        QFile::remove(jpg);
        if (!QFile::rename(local, jpg))
            jpg = local;
    }
    files_.emplace_back(key, jpg);
    return jpg;
}

// Searches from the newest entry back, so a key fetched twice gives the path of its latest
// download. An unknown key gives an empty string, which showPicture takes as no picture.
QString PhotoFiles::pathOf(long long key) const {
    for (auto it = files_.rbegin(); it != files_.rend(); ++it)
        if (it->first == key)
            return it->second;
    return {};
}

// Paths handed out earlier by fetch or pathOf must not be used after this, as their files are
// removed from disk.
void PhotoFiles::clear() {
    for (const auto& f : files_) QFile::remove(f.second);
    files_.clear();
}

// Gives 0 for a null item, so selection handlers can pass the current item on without a check of
// their own.
long long ThumbnailKey(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

// Adds an icon for each row whose picture loads. The first failed download shows a message and
// returns false, keeping the icons already added. The list isn't cleared here; callers do that
// first.
bool FillThumbnails(QListWidget* list, PhotoFiles& files, const db::Recordset& rows, QWidget* owner) {
    for (std::size_t r = 0; r < rows.recordCount(); ++r) {
        const auto& row = rows.row(r);
        const auto col = [&](const char* name) -> const db::Value& {
            return row.at(static_cast<std::size_t>(rows.columnIndex(name)));
        };
        const long long key = col("UniKeyPhoto").asInt();
        const QString file = files.fetch(key);
        if (file.isEmpty()) {
            UiService().message(
                owner, QStringLiteral("Ошибка"),
                QStringLiteral("Ошибка загрузки изображения") + QStringLiteral(" id=") + QString::number(key),
                Ui::Error, Ui::Ok);
            return false;
        }
        // A file that downloads but can't be read as a picture is skipped without a message. The
        // list can therefore hold fewer items than there are rows, and an item must be matched to
        // its row by key, not by position.
        QPixmap picture;
        if (!picture.load(file))
            continue;
        // A checked photo gets two more lines, the name and the check time in brackets.
        // markReviewed appends the same two lines, so the layouts must stay alike.
        QString caption = ShownDate(col("CreateDatePhoto"));
        if (col("isChecked").asBool())
            caption += QStringLiteral("\r\n") + QString::fromStdString(col("FIO").asText()) +
                       QStringLiteral("\r\n(") + ShownDate(col("CheckedDate")) + QLatin1Char(')');
        // Giving the list to the constructor adds the item at once. The icon ignores the picture's
        // proportions so that thumbnails share one size; the large view keeps them.
        auto* item = new QListWidgetItem(
            QIcon(picture.scaled(kThumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), caption, list);
        item->setData(Qt::UserRole, key);
        // Lets the new thumbnail be painted before the next download begins.
        UiService().processEvents();
    }
    // Making the first row current fires currentItemChanged, which shows the large picture in the
    // review window and sets the selected key and path in the picker.
    if (list->count() > 0)
        list->setCurrentRow(0);
    return true;
}

// Null dates are passed on as they are and mean that no period was chosen. If the call fails, the
// result is false and rows keeps what it held; where names the calling method for Guard.
bool ReadDriverPhotos(long long driver, int topCount, const db::Value& date1, const db::Value& date2,
                      db::Recordset& rows, const QString& where) {
    return DbLink().Guard(where, [&] {
        db::Call c("P_DriversPhoto");
        c.set("@R", proc::P_DriversPhoto::OfDriver)
            .set("@Driver", driver)
            .set("@TopCount", topCount)
            .set("@Date1", date1)
            .set("@Date2", date2);
        rows = DbLink().conn().open(c);
    });
}

namespace {

QListWidget* NewThumbnailList(QWidget* parent) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QStringLiteral("ListViewPhoto"));
    l->setViewMode(QListView::IconMode);
    l->setIconSize(kThumb);
    l->setResizeMode(QListView::Adjust);
    l->setMovement(QListView::Static);
    l->setWordWrap(true);
    // A cell is 152 by 160: 24 wider and 64 higher than the icon, which leaves room for the
    // caption below it.
    l->setGridSize(QSize(kThumb.width() + 24, kThumb.height() + 64));
    return l;
}

// The period dialog over the two dates; on OK the dates cover whole days.
bool AskPeriod(QWidget* parent, db::Value& date1, db::Value& date2) {
    TFormSelectDate d(parent);
    // The dialog starts from the period in force, so opening the filter again shows the last
    // choice. A null date leaves the dialog's own default.
    if (!date1.isNull()) {
        int y, m, dd, h, mi, s;
        date1.asDateTime().ToCivil(y, m, dd, h, mi, s);
        d.DateFrom->setDate(QDate(y, m, dd));
    }
    if (!date2.isNull()) {
        int y, m, dd, h, mi, s;
        date2.asDateTime().ToCivil(y, m, dd, h, mi, s);
        d.DateTo->setDate(QDate(y, m, dd));
    }
    d.ByPeriod->setChecked(true);
    // Cancelling leaves both dates untouched, and the callers then return without reloading.
    if (UiService().exec(d) != QDialog::Accepted)
        return false;
    // Picking 5 March for both ends gives 00:00:00 to 23:59:59 of that day, so photos taken during
    // the last day are covered. An invalid date is passed on as null.
    date1 = d.dateFrom.isValid()
                ? db::Value(db::DateTime::FromCivil(d.dateFrom.year(), d.dateFrom.month(), d.dateFrom.day()))
                : db::Value();
    date2 = d.dateTo.isValid() ? db::Value(db::DateTime::FromCivil(d.dateTo.year(), d.dateTo.month(),
                                                                   d.dateTo.day(), 23, 59, 59))
                               : db::Value();
    return true;
}

}  // namespace

// ---- history ----

TFrameDriverPhotoHistory::TFrameDriverPhotoHistory(QWidget* parent)
    : DriverListFrame(parent, QStringLiteral("TFrameDriverPhotoHistory"), "P_DriverPhotoHistory",
                      proc::P_DriverPhotoHistory::OfDriver,
                      {{"DateIn", QStringLiteral("Дата действия"), 130},
                       {"FIO", QStringLiteral("ФИО сотрудника"), 200},
                       {"ActionName", QStringLiteral("Действие"), 260},
                       {"CreateDatePhoto", QStringLiteral("Дата фото"), 130}}) {
    defaultOrder = QStringLiteral(" ORDER BY DateIn DESC");
    std::vector<GridColumn> columns = model->columns();
    // Index 2 is the ActionName column in the list above; a change of column order there has to be
    // followed here.
    columns[2].color = ColorFromNumber(12577279);
    model->setColumns(std::move(columns));
}

// ---- review window ----

TFormDriversPhoto::TFormDriversPhoto(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormDriversPhoto"));
    setWindowTitle(QStringLiteral("Фотографии водителя"));
    resize(1100, 640);
    auto* bar = new QToolBar(this);
    KeepToolBarWhole(bar);
    // One entry per action. An empty right means that no right is checked, and a null run means
    // that the action is connected separately after the loop.
    struct Decl {
        const char* name;
        const char* caption;
        QKeySequence key;
        const char* right;
        void (TFormDriversPhoto::*run)();
    };
    const Decl decls[] = {
        {"isChecked", "Просмотрено (F1)", Qt::Key_F1, "DriverPhotoChecked",
         &TFormDriversPhoto::isCheckedExecute},
        {"AcceptPhoto", "Допустить к работе (F2)", Qt::Key_F2, "DriverPhotoAccept",
         &TFormDriversPhoto::AcceptPhotoExecute},
        {"DirtyCar", "Отказать в допуске (F3)", Qt::Key_F3, "DriverPhotoReject",
         &TFormDriversPhoto::DirtyCarExecute},
        {"SetAsMain", "Сделать основным (F4)", Qt::Key_F4, "DriverPhotoSetAsMain",
         &TFormDriversPhoto::SetAsMainExecute},
        {"ShowAction", "Оперативка (F5)", Qt::Key_F5, "DriverPhotoShowAction",
         &TFormDriversPhoto::ShowActionExecute},
        {"History", "История", {}, "", &TFormDriversPhoto::HistoryExecute},
        {"Filter", "Фильтр", {}, "", &TFormDriversPhoto::FilterExecute},
        {"RefreshDrivers", "Обновить", {}, "", &TFormDriversPhoto::RefreshDrivers},
        {"CloseForm", "Закрыть окно (F10)", Qt::Key_F10, "", nullptr},
    };
    for (const Decl& d : decls) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setShortcut(d.key);
        if (d.run)
            connect(a, &QAction::triggered, this, [this, run = d.run] { (this->*run)(); });
        const QString right = QString::fromLatin1(d.right);
        if (!right.isEmpty()) {
            // Visible and Enabled are two separate rights, so a button can be shown but greyed
            // out. The shortcut of a disabled action doesn't fire either.
            a->setVisible(Session().CheckRight(right, QStringLiteral("Visible")));
            a->setEnabled(Session().CheckRight(right, QStringLiteral("Enabled")));
        }
        // Adding the action to the window makes its shortcut work without the toolbar.
        // RefreshDrivers stays off the bar.
        addAction(a);
        if (QString::fromLatin1(d.name) != QStringLiteral("RefreshDrivers"))
            bar->addAction(a);
        actions_.push_back(a);
    }
    // These two are found by the object names in the table. Renaming one there without changing it
    // here would give a null pointer. CloseForm accepts the dialog, so closing with it counts as
    // OK.
    connect(action(QStringLiteral("CloseForm")), &QAction::triggered, this, &QDialog::accept);
    action(QStringLiteral("ShowAction"))
        ->setToolTip(
            QStringLiteral("Вызов окна действий над водителем:\r\nпереписка, журнал, баны, рейтинг и т.п."));

    driversPanel_ = new QWidget(this);
    MainGridDrivers = new QTableView(driversPanel_);
    MainGridDrivers->setObjectName(QStringLiteral("MainGridDrivers"));
    driversModel = new RecordsetModel(this);
    driversModel->setColumns(
        {{"CallSign", QStringLiteral("Позывной"), 70}, {"DriverFIO", QStringLiteral("ФИО"), 200}});
    MainGridDrivers->setModel(driversModel);
    driversModel->applyWidths(MainGridDrivers);
    MainGridDrivers->setSelectionBehavior(QAbstractItemView::SelectRows);
    MainGridDrivers->setSelectionMode(QAbstractItemView::SingleSelection);
    MainGridDrivers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* dl = new QVBoxLayout(driversPanel_);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(MainGridDrivers);
    // The view row is used directly as the recordset row. That holds while the view sits on
    // driversModel itself, with no sorting model between them.
    connect(MainGridDrivers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) {
                // busy_ is set while the code replaces the rows or selects one itself; without it
                // such a change could start a load of its own.
                if (busy_ || !i.isValid() || driversModel->recordset().empty())
                    return;
                const db::Recordset& rs = driversModel->recordset();
                driverKey = rs.row(static_cast<std::size_t>(i.row()))
                                .at(static_cast<std::size_t>(rs.columnIndex("Driver")))
                                .asInt();
                LoadDriver();
            });

    ImagePhoto = new QLabel(this);
    ImagePhoto->setObjectName(QStringLiteral("ImagePhoto"));
    ImagePhoto->setAlignment(Qt::AlignCenter);
    ImagePhoto->setMinimumSize(320, 240);
    ListViewPhoto = NewThumbnailList(this);
    ListViewPhoto->setMinimumWidth(kThumb.width() + 48);
    // Uses the file already downloaded for the thumbnail, so changing the selection fetches
    // nothing. No current item gives an empty path, which clears the picture.
    connect(ListViewPhoto, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        showPicture(ImagePhoto, item ? files.pathOf(ThumbnailKey(item)) : QString());
    });

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    LabelDriverFIO = label("LabelDriverFIO");
    LabelDriverFIO->setStyleSheet(QStringLiteral("font-weight: bold;"));
    LabelRejectTime = label("LabelRejectTime");
    LabelAcceptTime = label("LabelAcceptTime");
    LabelGovNumber = label("LabelGovNumber");
    MainPhoto = label("MainPhoto");
    Photo = label("Photo");
    // Pictures are scaled to the label's size, so that size is fixed and doesn't change with the
    // picture shown.
    for (QLabel* l : {MainPhoto, Photo}) {
        l->setFixedSize(kThumb.width() * 2, kThumb.height() * 2);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::StyledPanel);
    }
    auto* info = new QWidget(this);
    auto* il = new QVBoxLayout(info);
    il->addWidget(LabelDriverFIO);
    il->addWidget(new QLabel(QStringLiteral("Допуск:"), info));
    il->addWidget(LabelAcceptTime);
    il->addWidget(new QLabel(QStringLiteral("Отказ:"), info));
    il->addWidget(LabelRejectTime);
    il->addWidget(LabelGovNumber);
    il->addWidget(new QLabel(QStringLiteral("Основное фото текущего ТС:"), info));
    il->addWidget(MainPhoto);
    il->addWidget(new QLabel(QStringLiteral("Фото водителя в БД:"), info));
    il->addWidget(Photo);
    il->addStretch(1);

    auto* split = new QSplitter(this);
    split->addWidget(driversPanel_);
    split->addWidget(ImagePhoto);
    split->addWidget(ListViewPhoto);
    split->addWidget(info);
    // Index 1 is the large picture, which takes the extra width when the window grows.
    split->setStretchFactor(1, 1);
    auto* v = new QVBoxLayout(this);
    v->addWidget(bar);
    v->addWidget(split, 1);
}

TFormDriversPhoto::~TFormDriversPhoto() {
    files.clear();
}

QAction* TFormDriversPhoto::action(const QString& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Stores the driver and drops the period without loading anything. Call it before the window is
// first shown, since FormActivate loads just once. A key of 0 brings up the list of drivers.
void TFormDriversPhoto::SetDriver(long long driver) {
    date1 = db::Value();
    date2 = db::Value();
    driverKey = driver;
}

// Loading waits for the first show, so SetDriver can run after the constructor. activated_ keeps a
// later show from loading again.
void TFormDriversPhoto::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!activated_)
        FormActivate();
}

void TFormDriversPhoto::FormActivate() {
    if (activated_)
        return;
    activated_ = true;
    // Without a driver the window opens the first one from the list of unchecked photos; with a
    // driver that list is hidden. If the list comes back empty, no driver is loaded and driverKey
    // stays as it was.
    if (driverKey <= 0) {
        RefreshDrivers();
        LabelDriverFIO->clear();
        const db::Recordset& rs = driversModel->recordset();
        if (!rs.empty()) {
            driverKey = rs.row(0).at(static_cast<std::size_t>(rs.columnIndex("Driver"))).asInt();
            // Selecting the row under busy_ keeps its handler quiet, so the driver is loaded once,
            // by the call below.
            busy_ = true;
            MainGridDrivers->setCurrentIndex(driversModel->index(0, 0));
            busy_ = false;
            LoadDriver();
        }
    } else {
        driversPanel_->hide();
        LoadDriver();
    }
    // Puts the keyboard on the photos and selects the current one, so the review keys work without
    // a click first.
    if (QListWidgetItem* item = ListViewPhoto->currentItem()) {
        ListViewPhoto->setFocus();
        item->setSelected(true);
    }
}

// Replaces the rows without loading a driver, as busy_ mutes the row handler meanwhile. If the
// call fails, the old rows stay.
void TFormDriversPhoto::RefreshDrivers() {
    busy_ = true;
    db::Recordset rows;
    if (DbLink().Guard(QStringLiteral("TFormDriversPhoto.RefreshDrivers"), [&] {
            db::Call c("P_DriversPhoto");
            c.set("@R", proc::P_DriversPhoto::Unchecked);
            rows = DbLink().conn().open(c);
        }))
        driversModel->setRecordset(std::move(rows));
    busy_ = false;
}

// Clears the times and the large picture before the two reads, so that the previous driver's data
// isn't seen beside the new one. The wait cursor covers both reads.
void TFormDriversPhoto::LoadDriver() {
    LabelDriverFIO->setText(QStringLiteral("Загрузка"));
    BusyCursor busy;
    LabelAcceptTime->setText(QStringLiteral("---"));
    LabelRejectTime->setText(QStringLiteral("---"));
    ImagePhoto->clear();
    LoadPhotos();
    LoadDriverInfo();
}

// The rows go into the member photos because the review steps look up the checked flag and the
// driver there by photo key. Files of earlier loads stay on disk until the window is destroyed.
void TFormDriversPhoto::LoadPhotos() {
    ListViewPhoto->clear();
    photos = db::Recordset();
    if (driverKey == 0)
        return;
    // The row limit is the user's own DriverPhotoCount, with or without a period; the picker uses
    // 2, 5 or 100 instead.
    if (!ReadDriverPhotos(driverKey, Session().user.DriverPhotoCount, date1, date2, photos,
                          QStringLiteral("TFormDriversPhoto.LoadPhotos")))
        return;
    FillThumbnails(ListViewPhoto, files, photos, this);
}

// Fits the picture into the label and keeps its proportions: 600 by 800 in a 256 by 192 label
// becomes 144 by 192. The size is raised to at least 1 by 1 so that a label without a size still
// gives a valid target.
void TFormDriversPhoto::showPicture(QLabel* label, const QString& file) {
    QPixmap p;
    if (file.isEmpty() || !p.load(file)) {
        label->clear();
        return;
    }
    label->setPixmap(
        p.scaled(label->size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFormDriversPhoto::LoadDriverInfo() {
    MainPhoto->clear();
    LabelGovNumber->clear();
    // Zeroed before the read, so SetAsMainExecute has no car to work on when the read fails or
    // finds no driver.
    carKey = 0;
    db::Recordset d;
    if (!DbLink().Guard(QStringLiteral("TFormDriversPhoto.LoadDriverInfo"), [&] {
            db::Call c("P_DRIVERS");
            c.set("@R", proc::P_DRIVERS::One).set("@UniKey", driverKey);
            d = DbLink().conn().open(c);
        }))
        return;
    if (d.empty()) {
        Photo->setPixmap(PlaceholderPicture());
        return;
    }
    LabelDriverFIO->setText(QStringLiteral("(") + QString::fromStdString(d["TaxiNum"].asText()) +
                            QStringLiteral(") ") + QString::fromStdString(d["FA"].asText()) +
                            QLatin1Char(' ') + QString::fromStdString(d["IM"].asText()) + QLatin1Char(' ') +
                            QString::fromStdString(d["OT"].asText()));
    LabelAcceptTime->setText(DateOrDashes(d["DateAcceptPhoto"]));
    LabelRejectTime->setText(DateOrDashes(d["DateRejectPhoto"]));
    LabelGovNumber->setText(QString::fromStdString(d["GOV_NUMBER"].asText()));
    carKey = d["Car"].asInt();
    mainPhotoKey = d["DriverPhotoKey"].asInt();
    // The main photo is fetched by its own key because it needn't be among the thumbnails, which
    // are limited by count and period. With key 0 the label stays empty.
    if (mainPhotoKey != 0)
        showPicture(MainPhoto, files.fetch(mainPhotoKey));
    // The picture kept in the driver card, where the card keeps one.
    const db::Value stored = d.value("Photo");
    // A missing blob and an empty one are normal and give the placeholder quietly; bytes that
    // can't be decoded, below, also bring up a message.
    if (stored.isNull() || stored.asBlob().bytes.empty()) {
        Photo->setPixmap(PlaceholderPicture());
        return;
    }
    // No format name is passed, so Qt recognises the format from the bytes themselves.
    QPixmap p;
    const auto& bytes = stored.asBlob().bytes;
    if (!p.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()))) {
        UiService().message(this, QStringLiteral("Ошибка"), QStringLiteral("Неверный формат фотографии!"),
                            Ui::Error, Ui::Ok);
        Photo->setPixmap(PlaceholderPicture());
        return;
    }
    Photo->setPixmap(p.scaled(Photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A current item may be unselected in Qt, so the first selected one is tried next. With neither,
// the warning is shown here, and callers simply return on null.
QListWidgetItem* TFormDriversPhoto::selectedItem(QWidget* owner) {
    QListWidgetItem* item = ListViewPhoto->currentItem();
    if (!item || !item->isSelected())
        item = ListViewPhoto->selectedItems().isEmpty() ? nullptr : ListViewPhoto->selectedItems().first();
    if (!item)
        UiService().message(owner, QStringLiteral("Предупреждение"), QStringLiteral("Фотография не выбрана"),
                            Ui::Warning, Ui::Ok);
    return item;
}

// Updates the caption in place, which saves downloading the photos again. The name is the current
// user's and the time comes from db::Now(), not from a row read back.
void TFormDriversPhoto::markReviewed(QListWidgetItem* item) {
    item->setText(item->text() + QStringLiteral("\r\n") + Session().user.FIO + QStringLiteral("\r\n(") +
                  FormatDateTime(db::Now(), kShownDate) + QLatin1Char(')'));
}

// Sends one review action for the item's photo. Checked passes the window's driver; the other
// codes take the driver from the photo's row and fall back to driverKey if the row isn't found. On
// false, callers leave captions and labels alone.
bool TFormDriversPhoto::review(proc::P_DriversPhoto::Code code, QListWidgetItem* item,
                               const db::Value& reason) {
    const long long key = ThumbnailKey(item);
    long long driver = driverKey;
    if (code != proc::P_DriversPhoto::Checked) {
        // Admission and refusal name the driver the photo belongs to.
        db::Recordset& rs = photos;
        if (rs.locate("UniKeyPhoto", db::Value(key)))
            driver = rs["Driver"].asInt();
    }
    return DbLink().Guard(QStringLiteral("TFormDriversPhoto.Review"), [&] {
        db::Call c("P_DriversPhoto");
        c.set("@R", code)
            .set("@UniKey", key)
            .set("@CheckedUser", Session().user.CurrentUserUniKey)
            .set("@Driver", driver);
        // The reason is set for a refusal alone; the other callers pass an empty value that isn't
        // sent.
        if (code == proc::P_DriversPhoto::Refuse)
            c.set("@RejectReason", reason);
        DbLink().conn().execute(c);
    });
}

void TFormDriversPhoto::isCheckedExecute() {
    QListWidgetItem* item = selectedItem(this);
    if (!item)
        return;
    // locate moves the recordset to the photo's row, and the isChecked test reads that row, so the
    // order of the two conditions matters.
    if (photos.locate("UniKeyPhoto", db::Value(ThumbnailKey(item))) && photos["isChecked"].asBool()) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Фотография водителя уже просмотрена"), Ui::Warning, Ui::Ok);
        return;
    }
    if (review(proc::P_DriversPhoto::Checked, item, {}))
        markReviewed(item);
}

void TFormDriversPhoto::AcceptPhotoExecute() {
    QListWidgetItem* item = selectedItem(this);
    if (!item || !review(proc::P_DriversPhoto::Admit, item, {}))
        return;
    markReviewed(item);
    // The labels are set here without reading the driver again. Admission clears the refusal time,
    // and DirtyCarExecute does the reverse.
    LabelAcceptTime->setText(FormatDateTime(db::Now(), kShownDate));
    LabelRejectTime->setText(QStringLiteral("---"));
}

void TFormDriversPhoto::DirtyCarExecute() {
    QListWidgetItem* item = selectedItem(this);
    if (!item)
        return;
    TFormSelectPlainText d(this);
    d.setWindowTitle(QStringLiteral("Причина отказа"));
    d.pickPattern = [](QString& text) { return PickMessagePattern(4, text); };
    d.SetOptions(true, false, true);
    // Closing the reason dialog without OK is how an operator takes the refusal back.
    if (UiService().exec(d) != QDialog::Accepted)
        return;
    // An empty reason is allowed and goes to the call as null rather than as an empty text.
    const QString reason = d.Memo->toPlainText();
    if (!review(proc::P_DriversPhoto::Refuse, item,
                reason.isEmpty() ? db::Value() : db::Value(reason.toStdString())))
        return;
    markReviewed(item);
    LabelAcceptTime->setText(QStringLiteral("---"));
    LabelRejectTime->setText(FormatDateTime(db::Now(), kShownDate));
}

// Needs a selected photo that isn't the main one yet and a driver with a car; each failed
// condition has its own warning, and nothing is sent.
void TFormDriversPhoto::SetAsMainExecute() {
    QListWidgetItem* item = selectedItem(this);
    if (!item)
        return;
    const long long key = ThumbnailKey(item);
    if (key == mainPhotoKey) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Выбранное фото уже является основным для текущего ТС"),
                            Ui::Warning, Ui::Ok);
        return;
    }
    if (carKey == 0) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Отсутствует транспортное средство у водителя на текущий момент"),
                            Ui::Warning, Ui::Ok);
        return;
    }
    if (!DbLink().Guard(QStringLiteral("TFormDriversPhoto.SetAsMain"), [&] {
            db::Call c("P_DriversPhoto");
            c.set("@R", proc::P_DriversPhoto::CarMainPhoto)
                .set("@UniKey", key)
                .set("@CheckedUser", Session().user.CurrentUserUniKey)
                .set("@Driver", driverKey)
                .set("@Car", carKey);
            DbLink().conn().execute(c);
        }))
        return;
    // Set after the call succeeds, so that choosing the same photo again is caught above. The
    // thumbnail's file is reused and nothing is downloaded.
    mainPhotoKey = key;
    showPicture(MainPhoto, files.pathOf(key));
}

void TFormDriversPhoto::ShowActionExecute() {
    if (driverKey != 0)
        DriversHook().ShowDriverActions(static_cast<std::int32_t>(driverKey));
}

// The frame is filled before any window appears, so an empty history opens nothing. It has no
// parent at that point and must be deleted by hand on that path.
void TFormDriversPhoto::HistoryExecute() {
    auto* frame = new TFrameDriverPhotoHistory(nullptr);
    frame->InitFrame(driverKey);
    if (frame->model->recordset().empty()) {
        delete frame;
        return;
    }
    TFormClear host(this);
    host.dock(frame);
    host.setWindowTitle(QStringLiteral("История"));
    host.resize(800, host.height());
    host.cancelDisabled = true;
    UiService().exec(host);
}

void TFormDriversPhoto::FilterExecute() {
    if (!AskPeriod(this, date1, date2))
        return;
    // Just the photos depend on the period, so the driver's details aren't read again.
    LoadPhotos();
}

// ---- picker ----

TFramePhotos::TFramePhotos(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FramePhotos"));
    auto* bar = new QToolBar(this);
    KeepToolBarWhole(bar);
    // An action group is exclusive by default, so one of the three choices is checked at a time.
    // Refresh stays outside it, as it repeats the current choice.
    auto* group = new QActionGroup(this);
    struct Decl {
        const char* name;
        const char* caption;
        void (TFramePhotos::*run)();
        bool check;
    };
    const Decl decls[] = {{"LastTwo", "Последние 2", &TFramePhotos::LastTwo, true},
                          {"LastFive", "Последние 5", &TFramePhotos::LastFive, true},
                          {"Filter", "Фильтр", &TFramePhotos::Filter, true},
                          {"Refresh", "Обновить", &TFramePhotos::Refresh, false}};
    for (const Decl& d : decls) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setCheckable(d.check);
        if (d.check)
            group->addAction(a);
        connect(a, &QAction::triggered, this, [this, run = d.run] { (this->*run)(); });
        bar->addAction(a);
        actions_.push_back(a);
    }
    ListViewPhoto = NewThumbnailList(this);
    // Keeps the key and path in step with the selection. Without an item or without files_ the
    // path is empty.
    connect(ListViewPhoto, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        selectedKey = ThumbnailKey(item);
        selectedPath = item && files_ ? files_->pathOf(selectedKey) : QString();
    });
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(bar);
    v->addWidget(ListViewPhoto, 1);
}

QAction* TFramePhotos::action(const QString& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// setChecked doesn't emit triggered, so LastTwo, LastFive and Filter can mark their own button
// without being called again.
void TFramePhotos::press(const QString& name) {
    if (QAction* a = action(name))
        a->setChecked(true);
}

// Starts the picker for a driver with the two latest photos. The old selection is dropped first,
// as it belonged to the previous driver.
void TFramePhotos::InitFrame(long long driver) {
    driverKey = driver;
    selectedKey = 0;
    selectedPath.clear();
    if (!files_)
        files_ = new PhotoFiles;
    LastTwo();
}

void TFramePhotos::Refresh() {
    BusyCursor busy;
    ListViewPhoto->clear();
    if (!files_)
        files_ = new PhotoFiles;
    // The old files are deleted before the new download, so a path taken from selectedPath is good
    // until the next refresh. Key and path are reset along with them.
    files_->clear();
    selectedKey = 0;
    selectedPath.clear();
    if (driverKey == 0)
        return;
    db::Recordset rows;
    if (!ReadDriverPhotos(driverKey, topCount, date1, date2, rows, QStringLiteral("TFramePhotos.Refresh")))
        return;
    FillThumbnails(ListViewPhoto, *files_, rows, this);
}

void TFramePhotos::LastTwo() {
    topCount = 2;
    // Null dates drop a period left by Filter; otherwise the count would apply within that period.
    date1 = date2 = db::Value();
    press(QStringLiteral("LastTwo"));
    Refresh();
}

void TFramePhotos::LastFive() {
    topCount = 5;
    date1 = date2 = db::Value();
    press(QStringLiteral("LastFive"));
    Refresh();
}

void TFramePhotos::Filter() {
    press(QStringLiteral("Filter"));
    if (!AskPeriod(this, date1, date2))
        return;
    // A period is read with a limit of 100 in place of 2 or 5. Refresh then reuses this limit and
    // the dates until another choice is made.
    topCount = 100;
    Refresh();
}

// The pointer is set to null because the selection handler tests it, and InitFrame and Refresh
// create a new PhotoFiles when they find none.
void TFramePhotos::ClearFiles() {
    delete files_;
    files_ = nullptr;
}

}  // namespace dorvik::desktop
