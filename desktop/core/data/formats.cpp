/*
 * Turns stored notations into what Qt shows and back: colour numbers, date patterns, edit masks
 * and SQL literals. The functions hold no state. Date text goes from OfficeDate through
 * FormatDateTime to DatePatternToQt. An EditMask starts in Parse, and its three methods then walk
 * the same mask string: qtInputMask translates it for a line edit, format lays a value into it and
 * strip takes the value back out.
 */
#include "desktop/core/data/formats.h"

#include <QDateTimeEdit>

namespace dorvik::desktop {

QColor ColorFromNumber(int number) {
    // Red is the lowest byte: 255 gives pure red and 65536 a blue of 1. Bits above the third byte
    // are dropped.
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

int ColorToNumber(const QColor& c) {
    return c.red() + c.green() * 256 + c.blue() * 65536;
}

QString DatePatternToQt(const QString& pattern) {
    // "mm" of the stored pattern is the month, "nn" the minutes; Qt writes them "MM" and "mm".
    QString out;
    // One pass over the characters: replacing n by m and then m by M in the whole text would turn
    // the minutes into months too.
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('m'))
            out += QLatin1Char('M');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('m');
        else
            out += c;
    }
    return out;
}

QString FormatDateTime(const db::DateTime& d, const QString& pattern) {
    int y, mo, da, h, mi, s;
    d.ToCivil(y, mo, da, h, mi, s);
    const QDateTime dt(QDate(y, mo, da), QTime(h, mi, s));
    return dt.toString(DatePatternToQt(pattern.isEmpty() ? QStringLiteral("dd.mm.yyyy hh:nn:ss") : pattern));
}

QString OfficeDate(const db::Value& v) {
    if (v.isNull())
        return {};
    const db::DateTime d = v.asDateTime();
    // A time of exactly midnight counts as no time of day, so such a value shows its date alone.
    return FormatDateTime(
        d, d.secs % 86400 == 0 ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("dd.mm.yyyy hh:nn:ss"));
}

void UseOfficeDateFormat(QDateTimeEdit* edit) {
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
}

namespace {
// Mask characters that take a character of the value; everything else is a literal.
bool IsSlot(QChar c) {
    switch (c.unicode()) {
        case '0':
        case '9':
        case '#':
        case 'L':
        case 'l':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
            return true;
        default:
            return false;
    }
}
bool IsControl(QChar c) {
    return c == QLatin1Char('!') || c == QLatin1Char('>') || c == QLatin1Char('<');
}
}  // namespace

EditMask EditMask::Parse(const QString& text) {
    EditMask m;
    const QStringList parts = text.split(QLatin1Char(';'));
    m.mask = parts.value(0);
    // Parts that are missing leave the defaults of the struct in place: literals kept and "_" as
    // the blank. "!C00-00-00;0;*" gives the mask "!C00-00-00", literals dropped and the blank "*".
    if (parts.size() > 1)
        m.keepLiterals = parts[1].trimmed() != QLatin1String("0");
    if (parts.size() > 2 && !parts[2].isEmpty())
        m.blank = parts[2][0];
    return m;
}

// Translates character by character; 0 and 9 swap meaning between the two notations.
// "!C00-00-00;0;*" becomes "X99\-99\-99;*".
QString EditMask::qtInputMask() const {
    if (mask.isEmpty())
        return {};
    QString out;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
            case '0':
                out += QLatin1Char('9');
                break;  // digit required
            case '9':
                out += QLatin1Char('0');
                break;  // digit optional
            case '#':
                out += QLatin1Char('#');
                break;
            case 'L':
                out += QLatin1Char('A');
                break;  // letter required
            case 'l':
                out += QLatin1Char('a');
                break;
            case 'A':
                out += QLatin1Char('N');
                break;  // letter or digit required
            case 'a':
                out += QLatin1Char('n');
                break;
            case 'C':
                out += QLatin1Char('X');
                break;  // any character required
            case 'c':
                out += QLatin1Char('x');
                break;
            case '>':
            case '<':
                out += c;
                break;
            case '!':
                break;  // leading blanks are trimmed by the edit anyway
            case '\\':
                if (i + 1 < mask.size())
                    out += QLatin1Char('\\') + mask[++i];
                break;
            default:
                // Qt reads letters and some signs as mask characters: escape every literal.
                out += QLatin1Char('\\') + c;
        }
    }
    // Qt takes the character after the semicolon as the blank.
    out += QLatin1Char(';') + blank;
    return out;
}

// Walks the mask with v as the place in the value. With "!C00-00-00;0;*" the value "A123456" gives
// "A12-34-56", and the shorter "A12" gives "A12-**-**".
QString EditMask::format(const QString& value) const {
    QString out;
    int v = 0;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (IsControl(c))
            continue;
        if (c == QLatin1Char('\\') && i + 1 < mask.size()) {
            const QChar lit = mask[++i];
            out += lit;
            // A kept literal is stepped over only when the value really has it here, so a value
            // stored without its dashes still lands in the right slots.
            if (keepLiterals && v < value.size() && value[v] == lit)
                ++v;
            continue;
        }
        if (IsSlot(c)) {
            out += v < value.size() ? value[v++] : blank;
        } else {
            out += c;
            if (keepLiterals && v < value.size() && value[v] == c)
                ++v;
        }
    }
    return out;
}

// Mask and text advance together, one shown character for each slot or literal; control characters
// take no place in the text. "A12-**-**" gives back "A12". Literals are dropped whatever
// keepLiterals says.
QString EditMask::strip(const QString& shown) const {
    QString out;
    int s = 0;
    for (int i = 0; i < mask.size() && s < shown.size(); ++i) {
        const QChar c = mask[i];
        if (IsControl(c))
            continue;
        if (c == QLatin1Char('\\') && i + 1 < mask.size()) {
            ++i;
            ++s;
            continue;
        }
        if (IsSlot(c)) {
            if (shown[s] != blank && shown[s] != QLatin1Char(' '))
                out += shown[s];
        }
        ++s;
    }
    return out;
}

QString SqlQuote(const QString& text) {
    QString q = text;
    // An undoubled quote would end the literal early: a'b becomes 'a''b'.
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString SqlDateLiteral(const db::DateTime& d) {
    return QLatin1Char('\'') + QString::fromStdString(d.ToString()) + QLatin1Char('\'');
}

}  // namespace dorvik::desktop
