// Message templates with their order-state bindings, and the SMS channels (the devices the
// SMS service sends and receives through).
#pragma once

#include "desktop/core/data/sms_records.h"
#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

class TFrameSMSPatterns : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameSMSPatterns(QWidget* parent = nullptr);
    // kind 0 lists every template.
    void InitFrame(int kind);
    void Edit(bool isNew);
    void Delete();
};

class TFrameSMSPatternsLink : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameSMSPatternsLink(QWidget* parent = nullptr);
    void InitFrame();
    void Edit(bool isNew);
};

class TFrameSMSChannel : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameSMSChannel(QWidget* parent = nullptr);
    void InitFrame();
    void Edit(bool isNew);
};

// The template list of one kind (0: all) as a picker: true with the chosen template's text
// passed through the message macros of the order record (none: left as they are).
bool PickMessagePattern(int kind, QString& text, const TSMSPatternRecord* order = nullptr);
// The message macros (%FromStreet, %ToStreet, %Price, %GovNumber, in any case) replaced by the
// order record's values; the text as it is without a record.
QString FillMessagePattern(const QString& text, const TSMSPatternRecord* rec);

// The NPI values offered for SMPP, in the order of their items.
const std::vector<int>& SmppNpiValues();

}  // namespace dorvik::desktop
