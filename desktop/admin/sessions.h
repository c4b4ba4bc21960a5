// The database's open connections and the clean-up of old data.
#pragma once

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

class TFrameServerSessions : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameServerSessions(QWidget* parent = nullptr);
    void InitFrame();
    // "Завершить": ends the current row's session, at once.
    void KillExecute();
};

class TFormClearDatabase : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormClearDatabase(QWidget* parent = nullptr);
    // The first day of the month before the one of `today`.
    static db::DateTime DefaultDate(const db::DateTime& today);
    // Asks, and on Yes sends the request; the window closes either way.
    bool Run();
};

}  // namespace dorvik::desktop
