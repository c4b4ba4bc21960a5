// Drivers' photos from the photo server: the review window, the history of review
// actions and the photo picker of the car card. Photos are fetched by key through the map
// library's download and live as temporary files while a screen shows them.
#pragma once

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

#include "database/procedures/codes/P_DriversPhoto.h"
#include "desktop/cars/driver_list_frame.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QSplitter;

namespace dorvik::desktop {

// The GETFILE request of one photo: members in the order the photo server's client reads
// them, every value escaped.
QString PhotoRequest(long long key);

// The picture shown where a driver or car has none.
QPixmap PlaceholderPicture();

// Temporary files of fetched photos, each with its photo key; deleted by clear() and when
// the list goes.
class PhotoFiles {
  public:
    PhotoFiles() = default;
    PhotoFiles(const PhotoFiles&) = delete;
    PhotoFiles& operator=(const PhotoFiles&) = delete;
    ~PhotoFiles() { clear(); }
    // Downloads the photo and gives it the extension ".jpg"; its path, or empty when the
    // download failed.
    QString fetch(long long key);
    // The file of a fetched photo; empty when it was not fetched.
    QString pathOf(long long key) const;
    void clear();
    const std::vector<std::pair<long long, QString>>& files() const { return files_; }

  private:
    std::vector<std::pair<long long, QString>> files_;
};

// Fetches the photos of the list rows (P_DriversPhoto @R=1) into thumbnails: the first
// download that fails shows "Ошибка загрузки изображения id=<key>" and ends the load,
// the photos fetched so far staying; a file that is not a picture is skipped. Gives false
// after a failed download.
bool FillThumbnails(QListWidget* list, PhotoFiles& files, const db::Recordset& rows, QWidget* owner);
// The photo key of a thumbnail.
long long ThumbnailKey(const QListWidgetItem* item);

// The driver's photos as the list code gives them; false after a database error.
bool ReadDriverPhotos(long long driver, int topCount, const db::Value& date1, const db::Value& date2,
                      db::Recordset& rows, const QString& where);

class TFrameDriverPhotoHistory : public DriverListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriverPhotoHistory(QWidget* parent = nullptr);
};

class TFormDriversPhoto : public QDialog {
    Q_OBJECT
  public:
    explicit TFormDriversPhoto(QWidget* parent = nullptr);
    ~TFormDriversPhoto() override;

    void SetDriver(long long driver);
    // The first activation: the waiting drivers (no driver given) or the given driver.
    void FormActivate();
    void LoadDriver();
    void LoadPhotos();
    void LoadDriverInfo();
    void RefreshDrivers();

    // Review actions.
    void isCheckedExecute();
    void AcceptPhotoExecute();
    void DirtyCarExecute();
    void SetAsMainExecute();
    // The operational card of the driver shown.
    void ShowActionExecute();
    void HistoryExecute();
    void FilterExecute();

    long long driverKey = 0;
    long long carKey = 0;
    long long mainPhotoKey = 0;
    db::Value date1, date2;
    PhotoFiles files;
    db::Recordset photos;  // the rows of the thumbnails shown

    QTableView* MainGridDrivers;
    RecordsetModel* driversModel;
    QLabel* ImagePhoto;
    QListWidget* ListViewPhoto;
    QLabel* LabelDriverFIO;
    QLabel* LabelRejectTime;
    QLabel* LabelAcceptTime;
    QLabel* LabelGovNumber;
    QLabel* MainPhoto;
    QLabel* Photo;
    QAction* action(const QString& name) const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QWidget* driversPanel_;
    bool busy_ = false;
    bool activated_ = false;
    std::vector<QAction*> actions_;
    QListWidgetItem* selectedItem(QWidget* owner);
    // The reviewer and the moment appended to the thumbnail's caption.
    void markReviewed(QListWidgetItem* item);
    void showPicture(QLabel* label, const QString& file);
    bool review(proc::P_DriversPhoto::Code code, QListWidgetItem* item, const db::Value& reason);
};

// The photo picker of the car card: the driver's last two or five photos, or those of a
// period; the chosen photo's key and file are read after the owner's dialog closes.
class TFramePhotos : public QWidget {
    Q_OBJECT
  public:
    explicit TFramePhotos(QWidget* parent = nullptr);
    ~TFramePhotos() override { ClearFiles(); }
    void InitFrame(long long driver);
    void Refresh();
    void ClearFiles();
    void LastTwo();
    void LastFive();
    void Filter();

    long long driverKey = 0;
    int topCount = 2;
    db::Value date1, date2;
    long long selectedKey = 0;
    QString selectedPath;
    QListWidget* ListViewPhoto;
    QAction* action(const QString& name) const;

  private:
    PhotoFiles* files_ = nullptr;
    std::vector<QAction*> actions_;
    void press(const QString& name);
};

}  // namespace dorvik::desktop
