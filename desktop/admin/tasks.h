// Scheduled server tasks: the task list with its run history, the task card and the view
// of one run's result.
#pragma once

#include <QWidget>

#include "desktop/admin/offers.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QTabWidget;

namespace dorvik::desktop {

class TFormAddTask : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddTask(QWidget* parent = nullptr);
    // Opens the start types and, for an existing task, reads and shows it.
    void LoadTask(bool isNew, long long key);
    // Shows the schedule fields the start type uses (all of them for an unknown type).
    void StartTypeChanged();
    // Whether the time text is a valid "HH:MM"; the message is shown when it is not.
    bool CheckTime();
    bool Save();
    bool isNew = true;
    long long key = 0;
};

class TFrameTasks : public QWidget {
    Q_OBJECT
  public:
    explicit TFrameTasks(QWidget* parent = nullptr);
    void InitFrame();
    void NewExecute();
    void UpExecute();
    void DelExecute();
    void ViewResult();
    QTabWidget* pages;
    ListFrame* tasks;
    ListFrame* history;
};

}  // namespace dorvik::desktop
