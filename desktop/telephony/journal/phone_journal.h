// The call journal: the operators' calls (with their recordings) and the voice robot's
// tasks, in the work panel or docked in the order card for that order's calls.
#pragma once

#include <QWidget>

#include "desktop/core/dialogs/list_frame.h"

class QTabWidget;
class QTableView;

namespace dorvik::desktop {

class TFramePhoneJournal : public QWidget {
    Q_OBJECT
  public:
    explicit TFramePhoneJournal(QWidget* parent = nullptr);
    // Without an order: both lists from today. With one: that order's calls and tasks only,
    // unrestricted by date, without clearing, filters, day buttons and the order action.
    void InitFrame(long long order = 0);
    bool readOnly = false;  // set by a host before InitFrame

    QTabWidget* PC;
    QWidget* TabSheetPhoneHistory;
    QWidget* TabSheetAudioRobot;
    ListFrame* calls;
    ListFrame* robot;
    QTableView* MainGrid;
    QTableView* GridAudioRobot;

    void Listen();
    void StopListening();
    void ClearJournal();
    void SendSMS();
    void MakeCall();
    void OpenOrder(ListFrame* list);
    void CopyNumber();
    void SetRobotTaskState(int state);

  private:
    void applyRights();
    long long order_ = 0;
};

// The recording a journal row names, under the recording root: its full path, or an empty
// text with the reason in `error`. The row's name keeps the journal's backslashes; a name
// that leaves the root (absolute, or with "..") is refused.
QString RecordingPath(const QString& root, const QString& fileName, QString& error);

}  // namespace dorvik::desktop
