// Announcements: the list and the card, and the main window's running line that shows the
// employees' announcement in force.
#pragma once

#include <QObject>
#include <QString>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/call.h"

class QGroupBox;
class QTimer;

namespace dorvik::desktop {

class TMainForm;

class TFrameAds : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameAds(QWidget* parent = nullptr);
    // Opens on the announcements in force.
    void InitFrame(long long key);
    void New();
    void Change();
};

class TFormAddAds : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddAds(QWidget* parent = nullptr);
    // A row of the list, or the defaults of a new announcement.
    void Load(const db::Recordset* rows, std::size_t row);
    // Sets the announcement values of a P_ADS write.
    void bindAds(db::Call& call) const;
    QGroupBox* CarTypeGroup;

  private:
    void audienceChanged();
};

// The running line of the main window (the announcement for the employees).
class AdsTicker : public QObject {
    Q_OBJECT
  public:
    explicit AdsTicker(TMainForm& main);
    // Reads the announcement in force and shows it; an error keeps the line as it was.
    void AdsUpdate();
    // Moves the line by one character.
    void TimerAdsRunningTimer();
    QTimer* TimerAdsReload;
    QTimer* TimerAdsRunning;
    QString lastText;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TMainForm& main_;
    bool started_ = false;
};

// The navigation action "Объявления" and the running line.
void RegisterAdsScreens(TMainForm& main);

}  // namespace dorvik::desktop
