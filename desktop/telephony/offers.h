// What the telephony offers the modules above it: the workplace's phone or call recorder, the
// SMS card and message templates, and the pages and frames other modules' cards embed. The
// modules below reach the same and the rest of the telephony's services through the core's
// telephony hooks, which this module fills in.
#pragma once

#include <QString>
#include <vector>

#include "desktop/telephony/audio/audio_phrases.h"
#include "desktop/telephony/recorder/sp_settings_page.h"
#include "desktop/telephony/sip_settings.h"

class QWidget;

namespace dorvik::desktop {

// Whether the workplace can dial out at all (a phone or a recorder in use).
bool CanDial();
// Dials a number on the workplace for an order (0: none); false when it cannot.
bool DialPhone(const QString& number, long long order);
void HangUpCall();
void AnswerCall();
// Whether the workplace's line is busy with a call.
bool GetCallState();

struct AListPhones;
struct TSMSPatternRecord;

// The SMS card for a new SMS to one number (answering `parent` when not 0): the new SMS's
// key, 0 when the card was cancelled.
long long ShowSendSMSDialog(const QString& phone, const QString& text, long long parent,
                            const TSMSPatternRecord* pattern, bool lockNumber);

// A new outgoing SMS to many recipients through the one SMS card; the number of SMS queued
// (0 when cancelled).
int SendSMSToMany(QWidget* parent, std::vector<AListPhones> recipients, int priority);

// The recipient's own texts in place of "%FIO", "%LOGIN", "%PASSWORD", "%CALLSIGN" and
// "%UPDATEURL", in that order, every occurrence, letter case ignored.
QString FillRecipientMacros(QString text, const AListPhones& r);

// The template list of one kind (0: all) as a picker: true with the chosen template's text
// passed through the message macros of the order record (none: left as they are).
bool PickMessagePattern(int kind, QString& text, const TSMSPatternRecord* order = nullptr);

}  // namespace dorvik::desktop
