/*
 * Decides how a phone number is masked, shown, stripped and looked up, mostly from the server
 * settings. FormatPhone handles a finished number, while PhoneEditAdjustMask works on a box as it
 * is typed in; both test the international prefix, then the federal one, then the local lengths,
 * and share the mask helpers below. The remaining functions ask stored procedures about a number,
 * and some fall back to a local answer when no row comes back.
 */
#include "desktop/core/data/phone_numbers.h"
#include "database/procedures/codes/P_Phone_Patterns.h"
#include "database/procedures/codes/blacklist_up.h"
#include "database/procedures/codes/vip_up.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

bool StartsWithDigitOrPlus(const QString& s) {
    return !s.isEmpty() && (s[0].isDigit() || s[0] == QLatin1Char('+'));
}

// An empty prefix matches every number.
bool HasPrefix(const QString& s, const std::string& prefix) {
    return s.startsWith(Q(prefix));
}

// The mask has one place per digit and no separators: a length of 4 gives "!C000", and 0 or 1
// gives "!C".
QString ZeroMask(int length) {
    return QStringLiteral("!C") + QString(std::max(0, length - 1), QLatin1Char('0'));
}

// The local masks of the office's number length: display layout and edit mask.
struct LocalMask {
    int length;
    const char* mask;
    int groups[3];
};
// The groups of a row must add up to its length and match the dashes of its mask, because
// FormatPhone cuts the display by the groups while the box is laid out by the mask. For 7 digits,
// 3 + 2 + 2 fits "!C00-00-00".
constexpr LocalMask kLocalMasks[] = {
    {5, "!C-00-00;0;*", {1, 2, 2}},
    {6, "!C0-00-00;0;*", {2, 2, 2}},
    {7, "!C00-00-00;0;*", {3, 2, 2}},
};

// A "+" in a number mask is the number's own sign, not decoration: a mask that drops its
// literals would drop the sign too, and the number read back from the box would lose its
// international form (and the next key would switch the box to the local mask). Such a
// mask keeps its literals; StripPhone takes the brackets and dashes out again.
QString NumberMask(const std::string& stored) {
    const QString text = Q(stored);
    const EditMask m = EditMask::Parse(text);
    if (m.keepLiterals || !m.mask.contains(QLatin1Char('+')))
        return text;
    QStringList parts = text.split(QLatin1Char(';'));
    // The second field holds the flag for keeping literals, so a mask ending in ";0;*" comes out
    // ending in ";1;*".
    parts[1] = QStringLiteral("1");
    return parts.join(QLatin1Char(';'));
}

// Null for a length without a row, such as 4 or 8, so callers must test the result.
const LocalMask* LocalMaskOf(int numDigits) {
    for (const LocalMask& m : kLocalMasks)
        if (m.length == numDigits)
            return &m;
    return nullptr;
}

}  // namespace

// Looks the number up by key and text and copies the row into the record. On success the number
// and key are replaced by the database's own, while the owner, isReadOnly and SaveResult stay as
// the caller set them.
bool FillPhoneRecord(TPhoneRecord* rec) {
    if (!rec || (rec->Phone.isEmpty() && rec->PhoneKey == 0))
        return false;
    if (rec->PhoneKey == 0 && Local().isLocalCachePhones)
        rec->PhoneKey = PhonesCacheGetKey(rec->Phone.left(255));
    LogLine(QStringLiteral("DM.CheckPhoneNumber:") + QStringLiteral("выполнение"));
    db::Call call("blacklist_up");
    call.set("@R", proc::blacklist_up::Card).set("@NUMTEL", rec->Phone.toStdString());
    // Without a key of 1 or more a null is sent, not 0.
    call.set("@UniKey", rec->PhoneKey >= 1 ? db::Value(rec->PhoneKey) : db::Value());
    db::Recordset rs = DbLink().conn().open(call);
    if (rs.empty()) {
        // The reset wipes whatever an earlier number left in the record, so the fields belonging
        // to the caller are saved first and put back. The audio robot is then switched on
        // explicitly, since the default of the record is off.
        const TPhoneRecord kept = *rec;
        *rec = TPhoneRecord{};
        rec->isReadOnly = kept.isReadOnly;
        rec->Phone = kept.Phone;
        rec->PhoneKey = kept.PhoneKey;
        rec->OwnerKind = kept.OwnerKind;
        rec->OwnerKey = kept.OwnerKey;
        rec->SaveResult = kept.SaveResult;
        rec->isAudioRobotEnabled = true;
        return false;
    }
    rec->Phone = Q(rs["NUMTEL"].asText());
    rec->PhoneKey = rs["UniKey"].asInt32();
    rec->BlackListComment = Q(rs["BlackListComment"].asText());
    // The totals are the sum of a current and a previous counter: 12 and 30 give 42.
    rec->CallCount = rs["StatCallAll"].asInt32() + rs["PrevStatCallAll"].asInt32();
    rec->RefusalCount = rs["StatRefusal"].asInt32() + rs["PrevStatRefusal"].asInt32();
    rec->isBlackList = rs["isBlackList"].asBool();
    rec->PhoneType = rs["PhoneType"].asInt32();
    rec->Word1 = Q(rs["Word1"].asText());
    rec->isAudioRobotEnabled = rs["isAudioRobotEnabled"].asBool();
    rec->GeoRegionFrom = rs["sGeoRegionFrom"].asInt32();
    rec->StreetFrom = Q(rs["sStreetFrom"].asText());
    rec->HouseFrom = Q(rs["sHouseFrom"].asText());
    rec->LatFrom = rs["sLatFrom"].asDouble();
    rec->LonFrom = rs["sLonFrom"].asDouble();
    rec->GeoRegionTo = rs["sGeoRegionTo"].asInt32();
    rec->StreetTo = Q(rs["sStreetTo"].asText());
    rec->HouseTo = Q(rs["sHouseTo"].asText());
    rec->LatTo = rs["sLatTo"].asDouble();
    rec->LonTo = rs["sLonTo"].asDouble();
    rec->ClientNames = Q(rs["ClientNames"].asText());
    rec->ActiveZakazCount = rs["isActiveZakazCount"].asInt32();
    rec->CardKey = rs["CardKey"].asInt32();
    rec->CardCount = rs["CardCount"].asInt32();
    return true;
}

void FormatPhone(const QString& phone, QString& mask, QString& display) {
    const ServerSettings& s = Server();
    // Both results get their plain values first, so every path that finds no mask leaves an empty
    // mask and the number as it came.
    mask.clear();
    display = phone;
    if (s.isPhoneDontUseMask || (!phone.isEmpty() && !StartsWithDigitOrPlus(phone)))
        return;
    // The international test comes before the federal one, so a number matching both counts as
    // international. An empty prefix setting matches too and would send every number into its
    // branch.
    if (HasPrefix(phone, s.PhoneInternationalPrefix) || phone.startsWith(QLatin1Char('+'))) {
        mask = NumberMask(s.MaskPhoneDigitsInternational);
        display = EditMask::Parse(mask).format(phone);
    } else if (HasPrefix(phone, s.PhoneFederalPrefix)) {
        mask = NumberMask(s.MaskPhoneDigitsFederal);
        display = EditMask::Parse(mask).format(phone);
    } else if (const LocalMask* m = LocalMaskOf(s.NumPhoneDigits); m && phone.size() == s.NumPhoneDigits) {
        mask = QString::fromLatin1(m->mask);
        const int a = m->groups[0], b = m->groups[1];
        // With groups 3, 2, 2 the number 1234567 is cut into 123, 45 and 67 and shown as
        // 123-45-67.
        display = phone.left(a) + QLatin1Char('-') + phone.mid(a, b) + QLatin1Char('-') + phone.mid(a + b);
    } else if (phone.size() == s.NumPhoneDigitsATC) {
        mask = ZeroMask(static_cast<int>(phone.size()));
    }
}

// Meant to be called again as the text changes. Most branches first check whether the box already
// has the mask they would set and then leave it alone, because setting it again would overwrite
// the typed digits and move the caret.
void PhoneEditAdjustMask(TMaskEdit* edit) {
    const ServerSettings& set = Server();
    if (!edit || set.isPhoneDontUseMask)
        return;
    const QString s = StripPhone(edit->Text());
    if (s.isEmpty())
        return;
    if (!StartsWithDigitOrPlus(s)) {
        // Dropping an input mask empties the box: what was typed goes back in as free text,
        // or the letter that switched the mask off would be lost.
        const QString typed = edit->Text();
        const int caret = edit->cursorPosition();
        edit->SetEditMask(QString());
        edit->setText(typed);
        // The caret was counted with the mask's literals in place, and the stripped text can be
        // shorter, so the position is capped at its end.
        edit->SetCaret(std::min(caret, static_cast<int>(typed.size())));
        return;
    }
    // A box already under the mask for NumPhoneDigitsATC keeps it unless a plus is typed.
    if (edit->EditMask() == ZeroMask(set.NumPhoneDigitsATC) && !edit->Text().startsWith(QLatin1Char('+')))
        return;
    // The order matters: SetText lays the text out by the mask in force, so the new mask must be
    // set before it, and setText moves the caret, so the caret comes last.
    auto restart = [edit](const QString& mask, const QString& text, int caret) {
        edit->clear();
        edit->SetEditMask(mask);
        edit->SetText(text);
        edit->SetCaret(caret);
    };
    auto longMask = [&](const std::string& mask, const std::string& prefix, int digits) {
        const QString number = NumberMask(mask);
        if (edit->EditMask() == number)
            return;
        QString text = Q(prefix);
        // The prefix is padded with zeros to the full length. With prefix "8" and 11 digits the
        // text is "80000000000" and the caret goes to position 2.
        if (text.size() < digits)
            text += QString(digits - text.size(), QLatin1Char('0'));
        restart(number, text, static_cast<int>(prefix.size()) + 1);
    };
    if (HasPrefix(s, set.PhoneInternationalPrefix) || s.startsWith(QLatin1Char('+'))) {
        // A prefixed number has a mask of full length, so a digit typed past its end must not make
        // TMaskEdit drop the mask.
        edit->growsPastMask = false;
        longMask(set.MaskPhoneDigitsInternational, set.PhoneInternationalPrefix,
                 set.NumPhoneDigitsInternational);
        return;
    }
    if (HasPrefix(s, set.PhoneFederalPrefix)) {
        edit->growsPastMask = false;
        longMask(set.MaskPhoneDigitsFederal, set.PhoneFederalPrefix, set.NumPhoneDigitsFederal);
        return;
    }
    // A number with no prefix that is longer than a local one (a mobile or a city number with
    // its code, as the directory keeps them) stays as it is: no mask may cut it.
    if (s.size() > set.NumPhoneDigits && s.size() != set.NumPhoneDigitsATC) {
        // A box without a mask is left untouched, so the caret stays where the user is typing.
        if (!edit->EditMask().isEmpty()) {
            edit->SetEditMask(QString());
            edit->setText(s);
            edit->SetCaret(static_cast<int>(s.size()));
        }
        return;
    }
    // What is left has at most the local length or exactly the NumPhoneDigitsATC length. It may
    // still turn into a longer number, so the box is allowed to drop its mask when one more digit
    // arrives.
    edit->growsPastMask = true;
    if (edit->EditMask() == ZeroMask(static_cast<int>(s.size())))
        return;
    const QChar c = s[0];
    const LocalMask* m = LocalMaskOf(set.NumPhoneDigits);
    if (!m || c == QLatin1Char(' ') || edit->EditMask() == QString::fromLatin1(m->mask))
        return;
    // Digits already typed (a longer number shortened again) stay in the box.
    if (s.size() > 1 && s.size() <= m->length && edit->EditMask().isEmpty()) {
        // The two dashes of a local mask take up places as well, so the end of a 7-digit number is
        // position 9.
        restart(QString::fromLatin1(m->mask), s + QString(m->length - s.size(), QLatin1Char('0')),
                m->length + 2);
        return;
    }
    // Only the first digit is kept and zeros fill the rest. The caret goes to the next free place:
    // position 1, or 2 under the 5-digit mask, where a dash follows the first digit.
    restart(QString::fromLatin1(m->mask), c + QString(m->length - 1, QLatin1Char('0')),
            m->length == 5 ? 2 : 1);
}

QString StripPhone(const QString& phone) {
    QString s = phone;
    // A plus sign and blanks inside the number stay; the callers rely on the plus to recognise an
    // international number.
    s.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char('-'));
    return s.trimmed();
}

bool IsMobilePhone(const QString& phone) {
    LogLine(QStringLiteral("DM.IsMobilePhone:") + QStringLiteral("выполнение"));
    db::Call call("blacklist_up");
    call.set("@R", proc::blacklist_up::One).set("@NUMTEL", phone.toStdString());
    db::Recordset rs = DbLink().conn().open(call);
    // A stored type decides at once, with 0 meaning mobile; the prefix rules below serve only
    // numbers the database has no row for.
    if (!rs.empty())
        return rs["PhoneType"].asInt32() == 0;
    const ServerSettings& s = Server();
    if (phone.size() <= s.NumPhoneDigits)
        return false;
    const QString t = phone.trimmed();
    if (HasPrefix(t, s.PhoneInternationalPrefix))
        return true;
    if (HasPrefix(t, s.PhoneFederalPrefix)) {
        const int prefix = static_cast<int>(Q(s.PhoneFederalPrefix).size());
        // The code is what lies between the prefix and the local digits. With prefix "8" and 7
        // local digits, 89161234567 gives 11 - 7 - 1 = 3 digits, "916". The number counts as
        // mobile unless PhoneCityCode contains that code.
        const QString code = t.mid(prefix, t.size() - s.NumPhoneDigits - prefix);
        if (code.isEmpty())
            return true;
        return !Q(s.PhoneCityCode).trimmed().contains(code);
    }
    return false;
}

void GetPhoneFromPattern(const QString& phone, bool outgoing, bool forOperator, bool forSMS, bool forRobot,
                         QString& result) {
    // An empty number leaves the caller's result as it was.
    if (phone.isEmpty())
        return;
    LogLine(QStringLiteral("DM.GetPhoneFromPattern:") + phone + QLatin1Char(' ') +
            QStringLiteral("выполнение"));
    // A use that is not asked for is sent as null, not as false.
    auto flag = [](bool on) { return on ? db::Value(true) : db::Value(); };
    db::Call call("P_Phone_Patterns");
    call.set("@R", proc::P_Phone_Patterns::Apply).set("@InOut", outgoing).set("@Phone", phone.toStdString());
    call.set("@isEnabledOperator", flag(forOperator))
        .set("@isEnabledSMS", flag(forSMS))
        .set("@isEnabledRobot", flag(forRobot));
    db::Recordset rs = DbLink().conn().open(call);
    result = rs.empty() ? phone : Q(rs["Phone"].asText());
}

std::int32_t FindVIPByPhone(const QString& phone) {
    db::Call call("vip_up");
    call.set("@R", proc::vip_up::OfPhone).set("@TEL", phone.toStdString()).out("@UniKey");
    DbLink().conn().execute(call);
    return call.get("@UniKey").asInt32();
}

}  // namespace dorvik::desktop
