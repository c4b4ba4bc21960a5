// The address utility's window: street classifier import, house geocoding, zone binding,
// deletion of old files and the map library test, each tab's job run in the window thread.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <memory>
#include <vector>

#include "addrtool/classifier.h"
#include "addrtool/map_library.h"
#include "addrtool/zones.h"
#include "platform/db/fwd.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace addrtool {

namespace db = dorvik::db;

class LoginDialog : public QDialog {
    Q_OBJECT
  public:
    LoginDialog(const QString& user, const QString& password, QWidget* parent = nullptr);
    QLineEdit* Username;
    QLineEdit* pwd;
    QPushButton* enter;
    QPushButton* exit;
    void OKClick();
};

class TextDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TextDialog(const QString& text, QWidget* parent = nullptr);
    QPlainTextEdit* MemoText;
    QPushButton* ok;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // programDir: the folder of dorvik.ini, dorvik.udl and the map library.
    explicit MainWindow(const QString& programDir, QWidget* parent = nullptr);
    ~MainWindow() override;

    void ConnectDatabase();
    bool connected() const { return connected_; }
    db::Connection* connection() const { return conn_.get(); }
    QString statusText() const;

    // Test tab.
    void ButtonTestDllClick();
    QPlainTextEdit* MemoTestDll;
    QPlainTextEdit* MemoTestDllRes;
    QPushButton* ButtonTestDll;
    QPushButton* ButtonTestDllClear;

    // "КЛАДР" tab.
    void OpenClassifier();  // the folder's open button
    void LoadZones();       // the zone list's load button
    void RegionChosen();    // the pickers, from the region down
    void DistrictChosen();
    void CityChosen();
    void ClearDistrict();
    void ClearCity();
    void ClearSettlement();
    void EditHouseScript();
    void ButtonLoadStreetsClick();
    QLineEdit* KladrPath;
    QComboBox* ZonePicker;
    QComboBox* KLADR1;
    QComboBox* KLADR2;
    QComboBox* KLADR3;
    QComboBox* KLADR4;
    QCheckBox* LoadHouses;
    QPushButton* ButtonLoadStreets;
    QPushButton* ButtonMapStop;
    QListWidget* KladrLog;
    QString houseScript;  // empty: the program's own expansion

    // "Геопривязка" tab.
    void ButtonMapHouseClick();
    QPushButton* ButtonMapHouse;
    QPushButton* ButtonGeoStop;
    QComboBox* Provider;
    QListWidget* GeoLog;

    // "Многоугольники" tab.
    void ButtonRectStartClick();
    QPushButton* ButtonRectStart;
    QPushButton* ButtonRectStop;
    QListWidget* RectLog;

    // "Удаление файлов" tab.
    void RGFileTypeClick();
    void ButtonFilesStartClick();
    QDateEdit* DateFrom;
    QDateEdit* DateTo;
    QLineEdit* FilesFolder;
    QRadioButton* KindPhotos;
    QRadioButton* KindRecordings;
    QPushButton* ButtonFilesStart;
    QPushButton* ButtonFilesStop;
    QListWidget* FilesLog;

  private:
    class Job;
    QWidget* buildKladrTab();
    QWidget* buildGeoTab();
    QWidget* buildRectTab();
    QWidget* buildFilesTab();
    QWidget* buildTestTab();
    void fillPicker(QComboBox* picker, std::string_view a, std::string_view b, bool clear);
    void setStatus(const QString& text);
    bool loadZoneOrder();
    void LoadCartographLibrary();

    QString dir_;
    QString user_;
    QString password_;
    bool connected_ = false;
    std::unique_ptr<db::Connection> conn_;
    MapLibrary map_;
    Classifier classifier_;
    bool stop_ = false;
    std::vector<ZoneVertex> vertices_;
    std::vector<std::int32_t> zoneOrder_;
    bool zonesLoaded_ = false;
};

}  // namespace addrtool
