// The administrator's screens of tariffs, order types, driver tariffs, extra services and
// taxi services.
#pragma once

#include <QLabel>

#include "database/procedures/codes/P_RateOtherServicesLink.h"
#include "database/procedures/codes/P_ZakazType.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/call.h"

class QListWidget;
class QTableWidget;

namespace dorvik::desktop {

class TMainForm;

// Adds the navigation actions of these screens to the main window.
void RegisterTariffScreens(TMainForm& form);

// ---- client tariffs ----
class TFrameRates : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameRates(QWidget* parent = nullptr);
    void InitFrame(long long key, std::int32_t taxiService);
    std::int32_t taxiService = 0;
    bool onlyCurrent = true;
    void NewRate();
    void UpdateRate();
    void SetToDrivers();
    void ChangeDrivers();
};

// The five lists hung on one tariff; one frame, told which list it is.
enum class RateSubList { AutoServices, DriverServices, ExitTypes, TaximeterRows, DriverCharges };

class TFrameRateSubList : public ListFrame {
    Q_OBJECT
  public:
    TFrameRateSubList(RateSubList kind, QWidget* parent = nullptr);
    RateSubList kind;
    long long rate = 0;
    void SetRate(long long key);
    // Called after each add, remove or move done directly in the list.
    std::function<void()> onDirectChange;

  private:
    void add();
    void remove();
    void move(proc::P_RateOtherServicesLink::Code code);
    void edit(bool isNew);
};

class TFormAddRate : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddRate(QWidget* parent = nullptr);
    void LoadRate(long long key);
    long long rateKey = 0;
    std::vector<TFrameRateSubList*> subLists;
    // The driver tariff types of the tab "Специальный" and the fields each type shows.
    void ShowTaksaType();
    QLabel* taksaComment;
    db::Recordset taksaTypes;
};

// Dialog of one taximeter price row and one additional driver charge.
class TFormAddGPXRate : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddGPXRate(QWidget* parent = nullptr);
    void LoadGPXRate(long long key, long long rate, const db::Recordset* row = nullptr,
                     std::size_t rowIndex = 0);
    bool Save();
    long long key = 0, rate = 0;
    db::Recordset calcTypes;
    QLabel* comment;
    QLabel *Created, *Creator;
};

class TFormAddRateDriverTaksa : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddRateDriverTaksa(QWidget* parent = nullptr);
    void LoadRateDriverTaksa(long long key, long long rate);
    bool Save();
    long long key = 0, rate = 0;
    QLabel *Created, *Changed, *Creator, *Changer;
};

// ---- driver tariffs ----
// Where a new item of a group starts: the group's switching time today while it is still
// ahead of `now`, else tomorrow.
db::DateTime NewItemStart(const db::DateTime& switchTime, const db::DateTime& now);

class TFormAddTaksa : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddTaksa(QWidget* parent = nullptr);
    // Opens the types, the client tariffs and the complex tariffs (keeping `group` listed).
    void Prepare(const db::Value& group);
    void ShowType();
    long long rowKey = 0;
    db::DateTime shownStart{};
    db::Recordset types;
    QLabel* comment;
};

class TFormRateChangeDriver : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormRateChangeDriver(QWidget* parent = nullptr);
    void LoadRate(long long rate, const QString& name);
    // Runs the change; the number of drivers changed.
    long long ChangeDriversTaksa();
    long long rate = 0;
    db::Recordset types;
    QLabel* comment;
};

// ---- extra services ----
class TFrameOtherServices : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameOtherServices(QWidget* parent = nullptr);
    void InitFrame();
    void edit(bool isNew);
};

// ---- taxi services ----
class TFrameLPSrc : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameLPSrc(QWidget* parent = nullptr);
    void InitFrame(long long legalPerson, long long key);
    long long legalPerson = 0;
    bool changed = false;
    std::function<void(bool)> OnChanged;
    void SetChanged(bool value);
    void edit(bool isNew);
    void remove();
};

class TFormAddLPSrc : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddLPSrc(QWidget* parent = nullptr);
    void LoadLPSrc(long long key);
    // Links what was added, unlinks what was removed; tariffs and regions by position.
    void SaveLinks();
    void bindService(db::Call& c) const;
    // 0 order sources, 1 tariffs, 2 regions.
    void addLink(int list);
    void moveLink(int list, int step);
    void addItem(int list, long long key, const QString& name, bool enabled);
    std::vector<long long> keys(int list) const;
    long long serviceKey = 0;
    QListWidget* lists_[3];
    std::vector<long long> loaded_[3];
};

// ---- order types ----
class TFrameTransportType : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameTransportType(QWidget* parent = nullptr);
    void InitFrame(long long key = 0);
    bool onlyWorking = true;
    void edit(bool isNew);
    void moveRow(proc::P_ZakazType::Code code);
};

// Analog types of a type, or the extra types of a circle: one frame.
class TFrameTypeAnalogs : public ListFrame {
    Q_OBJECT
  public:
    // circle: the list of a circle's extra types instead of the type's analogs.
    TFrameTypeAnalogs(bool circle, QWidget* parent = nullptr);
    void SetOwner(long long key, long long ownType);
    bool circle;
    long long owner = 0, ownType = 0;
    void add();
    void remove();
};

class TFrameTypeCircles : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameTypeCircles(QWidget* parent = nullptr);
    void SetType(long long key);
    long long type = 0;
    void edit(bool isNew);
    void move(proc::P_ZakazType::Code code);
};

class TFrameTypeTaksaGroups : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameTypeTaksaGroups(QWidget* parent = nullptr);
    void SetType(long long key);
    long long type = 0;
};

class TFormAddTransportType : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddTransportType(QWidget* parent = nullptr);
    void InitForm();
    bool Save();
    long long typeKey = 0;
    bool isNew = true;
    TFrameTypeCircles* circles;
    TFrameTypeAnalogs* analogs;
    TFrameTypeTaksaGroups* groups;
};

class TFormAddZakazTypeJava : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddZakazTypeJava(QWidget* parent = nullptr);
    void InitForm(long long circle, long long type);
    // The wait time never below the offers' own time.
    void FixWaitTime();
    long long circle = 0, type = 0;
    TFrameTypeAnalogs* extraTypes;
};

// ---- driver tariff groups ----
class TFrameDriverTaksaGroup : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriverTaksaGroup(QWidget* parent = nullptr);
    void InitFrame(bool readOnly);
    bool onlyEnabled = true;
    void NewGroup();
    void UpdateGroup();
    void SetToDrivers();
};

class TFrameDriverTaksaItems : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriverTaksaItems(QWidget* parent = nullptr);
    long long group = 0;
    db::DateTime switchTime = {};
    void SetGroup(long long key);
    void edit(bool isNew);
};

class TFormAddDriverTaksaGroup : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddDriverTaksaGroup(QWidget* parent = nullptr);
    void SetGroup(long long key);
    // "Дата создания:" and "Сотрудник создал:".
    void ShowCreation(const db::Value& when, const QString& who);
    long long group = 0;
    TFrameDriverTaksaItems* items;
    QLabel *Created, *Creator;
};

class TFormRateChangeDriverGroup : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormRateChangeDriverGroup(QWidget* parent = nullptr);
    void InitForm(long long group, const QString& shortName);
    long long Run();
    long long group = 0;
};

class TFormAddDriverTaksaItem : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddDriverTaksaItem(QWidget* parent = nullptr);
    bool LoadItem(long long group, long long item);
    void ShowKind();
    bool Save();
    void addPeriod(const db::DateTime& begin, const db::DateTime& end);
    // "Действует с" and "Действует по": a date and a time of day each; no date is NULL.
    db::Value start() const;
    db::Value end() const;
    void setStart(const db::Value& v);
    void setEnd(const db::Value& v);
    long long group = 0, item = 0;
    db::Recordset kinds;
    QLabel* comment;
    QLabel *Changed, *Changer;
    QTableWidget* periods;
};

// The placeholder of "Где машины".
class TFrameGeoRegion : public QWidget {
    Q_OBJECT
  public:
    explicit TFrameGeoRegion(QWidget* parent = nullptr);
    void InitFrame() {}
};

}  // namespace dorvik::desktop
