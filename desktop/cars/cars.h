// Cars of the service: the list (the whole fleet, one driver's cars, the car picker) and
// the car card with its tabs: audio description, drivers, stored photo, main photo and
// requirements.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/core/data/requirement_record.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace dorvik::desktop {

class PhotoFiles;

// The @SelectOrder condition of the cars list's quick search: a positive number is a
// default call sign, 0 or a text is looked for in the descriptions and transport type
// names (quoted, quotes doubled), a negative number adds nothing.
QString CarQuickSearchCondition(const QString& text);

class TFrameCars : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameCars(QWidget* parent = nullptr);
    void InitFrame(long long key, long long driver);
    void SetModified(bool flag);
    // Runs the list with the conditions of the search edit, the toggle and the driver.
    bool RefreshCars();

    // The new car's key when its card was confirmed, 0 otherwise.
    long long New();
    void Update();
    void Delete();
    void Link();
    void Unlink();
    void Assign();
    void ToggleWorking();
    void Filter();

    long long DriverKey = 0;
    bool isModified = false;
    std::function<void(bool modified, bool readOnly)> OnChanged;
    QLineEdit* FindEdit;
    QAction* Working;

  private:
    void updateConditions();
};

// One requirement line of the car card as saved: the call it needs (0: none), by the
// line's tick, whether the car has the kind, and whether the kind is valued by a range.
int RequirementSaveCode(const TCarRequirement& r);

class TFrameAudioPhrases;

class TFormAddCar : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddCar(QWidget* parent = nullptr);
    ~TFormAddCar() override;
    void LoadCar(long long key, bool readOnly);
    void done(int r) override;

    // Tabs.
    void RefreshDrivers();
    void LinkDriver();
    void UnlinkDriver();
    void LoadPhoto(const QString& file);
    void ClearStoredPhoto();
    void ChooseMainPhoto();
    void ClearMainPhoto();
    void RefreshRequirements();
    void EditRange(int line);
    bool Save();

    long long CarKey = 0;
    bool isReadOnly = false;
    long long CurrentDriver = 0;
    long long MainPhotoKey = 0;
    std::vector<TCarRequirement> Requirements;

    FieldBinder fields;
    QLineEdit* GOV_NUMBER;
    QComboBox* CarType;
    QComboBox* LegalPerson;
    QComboBox* AutoColor;
    QComboBox* AutoModel;
    QCheckBox* isJunk;
    QTabWidget* Tabs;
    QLabel* StoredPhoto;
    QLabel* MainPhotoView;
    QTreeWidget* RequirementList;
    ListFrame* DriversTab;
    TFrameAudioPhrases* AudioTab;
    QPushButton* OK;
    QAction* tabAction(const QString& name) const;

  private:
    QPixmap stored_;
    std::unique_ptr<PhotoFiles> files_;
    std::vector<QAction*> tabActions_;
    bool filling_ = false;
    void showRequirements();
};

}  // namespace dorvik::desktop
