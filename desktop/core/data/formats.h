// The stored notations the program shows things by: colour numbers, date patterns, edit
// masks and the SQL literals of values a list condition carries. Each is converted here
// and nowhere else.
#pragma once

#include <QColor>
#include <QString>

class QDateTimeEdit;

#include "platform/db/datetime.h"
#include "platform/db/fwd.h"

namespace dorvik::desktop {

// Colour numbers are blue * 65536 + green * 256 + red.
QColor ColorFromNumber(int number);
int ColorToNumber(const QColor& c);

// Date patterns as stored ("dd.mm.yyyy hh:nn:ss": mm is the month, nn the minutes) to
// Qt's date-time format ("dd.MM.yyyy hh:mm:ss").
QString DatePatternToQt(const QString& pattern);
QString FormatDateTime(const db::DateTime& d, const QString& pattern);
// A date in the office's format wherever the program shows one as text: "dd.mm.yyyy", with
// "hh:nn:ss" when it has a time of day; "" for NULL.
QString OfficeDate(const db::Value& v);
// A date edit showing its date in the office's format, whatever the machine's language.
void UseOfficeDateFormat(QDateTimeEdit* edit);

// Edit masks in the stored notation "<mask>;<1 keeps literals, 0 drops them>;<blank>",
// e.g. "!C00-00-00;0;*".
struct EditMask {
    QString mask;  // the mask characters
    bool keepLiterals = true;
    QChar blank = QLatin1Char('_');
    static EditMask Parse(const QString& text);
    // Qt's input mask for a line edit; empty for an empty mask.
    QString qtInputMask() const;
    // The value (without literals when they are not kept) laid into the mask.
    QString format(const QString& value) const;
    // The characters a value holds for the mask: the text without the mask's literals.
    QString strip(const QString& shown) const;
};

// A text as an SQL string literal: single quotes doubled, the whole between quotes.
QString SqlQuote(const QString& text);
// A date and time as an ISO literal both backends read: '2026-02-29 13:05:00'.
QString SqlDateLiteral(const db::DateTime& d);

}  // namespace dorvik::desktop
