// The journal of price changes of the zone matrix: list, filter, delete, print and the
// mail of the changed prices to the partner organisations.
#pragma once

#include <QPlainTextEdit>

#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/mail/smtp_sender.h"

namespace dorvik::desktop {

// The today condition of the journal list, dates as ISO literals.
QString JournalTodayCondition(const QDate& today);
// One line per entry "from - to - price" with the price BASE_PRICE times the new
// coefficient, lines ended by CR LF, then the signature.
QString JournalMailBody(const db::Recordset& entries, double basePrice, const QString& signature);

class TFrameZoneRangeJournal : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameZoneRangeJournal(QWidget* parent = nullptr);
    // Switches "Все сегодня" on and loads.
    void InitFrame();
    QAction* AllToday;
    QPlainTextEdit* MailLog;
    void SetAllToday(bool on);
    void Filter();
    void Del();
    // The listed entries through the template Standard/price_change.fr3.
    void ToPrint();
    // Mails the listed prices to the recipients the operator chooses.
    void SendEmail();
    // Where the mail goes: the ini section SMTP unless a test points it elsewhere.
    std::function<SmtpSettings()> smtpSettings = &SmtpSettings::FromIni;

  private:
    QString lastFilter_;
};

}  // namespace dorvik::desktop
