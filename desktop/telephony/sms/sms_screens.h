// The SMS screens: the journal, the SMS card for one recipient or many, and the side panel
// of what waits for an operator (incoming SMS, web requests, drivers' messages and photos).
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/dialogs/list_frame.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace dorvik::desktop {

class TMainForm;
class TMaskEdit;

// The recipient's own texts in place of "%FIO", "%LOGIN", "%PASSWORD", "%CALLSIGN" and
// "%UPDATEURL", in that order, every occurrence, letter case ignored.
QString FillRecipientMacros(QString text, const AListPhones& r);

// States of an SMS row the screens write.
enum SmsState {
    SmsWaiting = 2,
    SmsTaken = 3,
    SmsSendError = 4,
    SmsReceived = 6,
    SmsProcessed = 7,
    SmsDeleted = 8,
    SmsRecycled = 9,
    SmsFailureKept = 11
};

class TFormAddSMS : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddSMS(QWidget* parent = nullptr);

    // ---- set by the opener before Open ----
    bool ReadOnly = false;
    bool IsNew = true;
    long long SMSKey = 0;
    long long ParentKey = 0;
    TPhoneRecord PhoneRecord;
    bool IsMulti = false;
    std::vector<AListPhones> Recipients;
    std::optional<TSMSPatternRecord> PatternRecord;
    std::int32_t OrderSrc = 0;
    bool LockNumber = false;
    int PresetPriority = -1;  // -1: the opener did not choose; shown as normal

    // Fills the card as it opens: lists, the SMS row or the new SMS's defaults. False when
    // an existing SMS cannot be read.
    bool Open();
    // OK: checks, then one write (or one per recipient); false keeps the card open.
    bool Send();

    TMaskEdit* PhoneEdit;
    QLabel* PhoneLabel;
    QLabel* InfoComment;
    QLabel* InfoOwners;
    QLabel* InfoStats;
    QPlainTextEdit* RecipientsBox;
    QPlainTextEdit* Memo;
    QLabel* Counter;
    QComboBox* State;
    QComboBox* Priority;
    QComboBox* Channel;
    QToolButton* ClearChannel;
    QLabel* DateCreate;
    QLabel* DateUpdate;
    QLabel* LinkDate;
    QLabel* LinkUser;
    QPushButton* OK;
    QPushButton* Cancel;
    QAction *SMSToZakaz, *SMSAnswer, *SMSToExistsZakaz, *SMSok, *SMSToRecycle, *ReSend, *SMSError,
        *FromPattern, *ZakazLink;

    void PhoneChanged();
    void TextChanged();
    void DoToZakaz();
    void DoToExistsZakaz();
    void DoOk();
    void DoAnswer();
    void DoFromPattern();
    void DoZakazLink();

  private:
    bool incoming_ = false;
    long long linkedOrder_ = 0;
    int smsLength_ = 0;
    void setState(int state);
    void closeWithState(int state);
    QString phone() const;
};

class TFrameSMS : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameSMS(QWidget* parent = nullptr);

    // ---- set by the host before InitFrame ----
    long long ZakazKey = 0;
    QString DefaultPhone;
    std::optional<TSMSPatternRecord> PatternRecord;
    long long HistoryKey = 0;
    QString PresetCondition;

    void InitFrame();
    void NewSMS();
    void Answer();
    void Up();
    void Delete();
    void ToRecycle();
    void Retry();
    void History();
    void UnLock();
    // The multi-row state change; the number of rows changed (0 when none was selected).
    int ChangeState(int state);

  private:
    void direction(const QString& name, const QString& condition);
    QString direction_;
};

class TFrameSMSQueue : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameSMSQueue(QWidget* parent = nullptr);
    void InitFrame();
    // One load; sounds once for an incoming item the previous load did not list.
    void RefreshQueue();
    void SMSOpen();
    QTimer* TimerSMSRefresh;

  private:
    std::vector<long long> previous_;
};

// The SMS card for a new SMS to one number (answering `parent` when not 0): the new SMS's
// key, 0 when the card was cancelled.
long long ShowSendSMSDialog(const QString& phone, const QString& text, long long parent,
                            const TSMSPatternRecord* pattern, bool lockNumber);
// The SMS of a number created in the last `seconds` (when above 0), the SMS related to one
// SMS when a history key is given, or an order's SMS: the key chosen with OK, 0 when none
// was or there is nothing to list.
std::int32_t ShowSMSOfPhone(const QString& number, bool readOnly, long long historyKey, int seconds,
                            long long order = 0);

// The navigation actions of the SMS screens and the queue's side panel.
void RegisterSmsScreens(TMainForm& form);

// A new outgoing SMS to many recipients through the one SMS card; the number of SMS queued
// (0 when cancelled).
int SendSMSToMany(QWidget* parent, std::vector<AListPhones> recipients, int priority);
// Tells how a mass SMS went: no mobile number among the chosen, or the number queued.
void ReportSmsQueued(QWidget* parent, const QString& caption, int queued, bool noRecipients,
                     const QString& prefix = QStringLiteral("Поставлено в очередь на отправку "));

}  // namespace dorvik::desktop
