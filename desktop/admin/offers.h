// What the administration offers: the modules that need it lie below it and reach it
// through the core's administration hooks, which this module fills in from these.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace dorvik::desktop {

// The user picker under an extra condition: the user's key, else 0.
std::int32_t PickUser(const QString& condition);
// The window-object settings of a form for the current profile; after OK the data
// module's settings of the order card are read again. True on OK.
bool EditWindowSettings(QWidget* owner, const QString& formName);
// The task dialogs: a new task with a name and a
// script given (its key and final name on OK, else 0), and a task by key (true on OK).
long long NewTaskDialog(QWidget* owner, QString& name, const QString& sql);
bool EditTaskDialog(QWidget* owner, long long key);

}  // namespace dorvik::desktop
