// Driver ratings: the rules list and card, the quick entry of a user rule's values for
// all drivers, one driver's values with the total, and the journal of changes.
#pragma once

#include <QDialog>

#include "database/procedures/codes/P_DriverRating.h"
#include "desktop/cars/driver_list_frame.h"
#include "desktop/core/dialogs/field_card.h"
#include "platform/db/fwd.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace dorvik::desktop {

class TFormAddDriverRating : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddDriverRating(QWidget* parent = nullptr);
    void LoadRule(long long taxiService, long long ruleKey, long long resetTask, long long ratingType,
                  long long task);
    // Fills every field from a rules list row.
    void FillFrom(const db::Recordset& row);
    // The rule parameters of a new or changed rule.
    void WriteRule(db::Call& call) const;
    void done(int r) override;

    long long ruleKey = 0;
    long long taskKey = 0;
    long long resetTaskKey = 0;
    FieldBinder fields;
    QLabel* TypeHeader;
    QLabel* DateCreate;
    QLabel* DateUpdate;
    QLineEdit* RatingName;
    QComboBox* RatingType;
    QComboBox* LPSrc;
    QPlainTextEdit* Comment;
    QButtonGroup* Interval;
    QSpinBox* Hour;
    QWidget* TimeBegin;
    QWidget* TimeEnd;
    QCheckBox* isUseSpecialTask;
    QCheckBox* isUseSpecialTaskReset;
    QLabel* TaskName;
    QLabel* TaskNameReset;
    // "Создать..." of each task: a new scheduled task for the rule, or "Настройка" of its task.
    QPushButton* TaskButton;
    QPushButton* TaskResetButton;
    QGroupBox* Settings;
    QGroupBox* IntervalGroup;
    QGroupBox* TaskGroup;
    QGroupBox* TaskResetGroup;
    QWidget* LPSrcRow;
    QWidget* DayFromRestRow;
    QCheckBox* isEnabled;

  private:
    void typeChanged();
    void intervalChanged();
    void taskBoxClicked(QCheckBox* box);
    // The task button of the rule's recalculation or of its reset to 0.
    void taskButtonClicked(bool reset);
    void showTaskButton(QPushButton* button, long long task);
};

class TFrameFastRating : public QWidget {
    Q_OBJECT
  public:
    explicit TFrameFastRating(QWidget* parent = nullptr);
    void LoadValues(long long rule);
    // Writes every row with a call sign; true when the grid had a data row. A points cell
    // that is not a whole number stops the save before anything is written.
    bool SaveValues();
    long long ruleKey = 0;
    QTableWidget* Grid;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

class TFrameRating : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameRating(QWidget* parent = nullptr);
    void InitFrame();
    void New();
    void Update();
    void Delete();
    void CalcAll();
    void RecalcSelected();
    void ZeroSelected();
    void SetValues();

  private:
    bool saveRule(TFormAddDriverRating& card, proc::P_DriverRating::Code code);
};

class TFrameDriverRatingJournal : public DriverListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriverRatingJournal(QWidget* parent = nullptr);
};

class TFrameDriverRatingSimple : public DriverListFrame {
    Q_OBJECT
  public:
    explicit TFrameDriverRatingSimple(QWidget* parent = nullptr);
    void Update();
    void Recalc();
    void Journal();
    QLabel* Total;
};

}  // namespace dorvik::desktop
