/*
 * Finds the zone of an address and reads street names and house numbers. GetZoneFromStreet() first
 * looks the street up in the reference list, then, by the local setting HowGetZoneByHouse, either
 * compares the house with the patterns in that list or asks the P_HOUSE procedure. The lists are
 * taken by reference and walked with their own cursor, so a caller can't count on the current row
 * staying where it was.
 */
#include "desktop/core/data/addresses.h"
#include "database/procedures/codes/P_HOUSE.h"

#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/settings/local_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The first run of digits of a house text; -1 when it has none.
int HouseNumber(const QString& house) {
    int i = 0;
    while (i < house.size() && !house[i].isDigit()) ++i;
    if (i == house.size())
        return -1;
    int n = 0;
    // The cap after each digit keeps n * 10 from overflowing: "12/3" gives 12, and a run of twenty
    // digits gives 1000000.
    for (; i < house.size() && house[i].isDigit(); ++i) n = std::min(n * 10 + house[i].digitValue(), 1000000);
    return n;
}

// Does a list of house numbers and ranges ("1,3,7-15,20-") take the house?
bool PatternMatches(const QString& patterns, int house) {
    const QString text = patterns.trimmed() + QLatin1Char('z');  // the sentinel ends the last item
    QString low, high;
    bool range = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            (range ? high : low) += c;
        } else if (c == QLatin1Char('-') && !low.isEmpty() && !range) {
            range = true;
        } else {
            // Whatever is neither a digit nor the dash of a range ends an item, so blanks and
            // commas separate alike. An item without a first number is dropped.
            if (!low.isEmpty()) {
                const int a = low.toInt();
                if (range) {
                    // An open range such as "20-" runs to 10000; both ends of a range belong to
                    // it.
                    const int b = high.isEmpty() ? 10000 : high.toInt();
                    if (a <= house && house <= b)
                        return true;
                } else if (a == house) {
                    return true;
                }
            }
            low.clear();
            high.clear();
            range = false;
        }
    }
    return false;
}

bool SameText(const db::Value& v, const QString& s) {
    return Q(v.asText()).compare(s, Qt::CaseInsensitive) == 0;
}

}  // namespace

std::int32_t GetZoneFromStreet(int list, const QString& street, const QString& house, std::int32_t geoRegion,
                               std::int32_t& streetKey, double& lat, double& lon) {
    // With 0 the search is off, and as with an unknown street the output arguments keep what the
    // caller put in them.
    const int method = Local().HowGetZoneByHouse;
    if (method == 0)
        return 0;
    db::Recordset& streets = Refs().ref(list == 2 ? "Streets2" : "Streets");
    bool found = false;
    for (streets.first(); !streets.eof(); streets.next()) {
        if ((geoRegion == 0 || streets["GeoRegion"].asInt() == geoRegion) &&
            SameText(streets["NAME_STREET"], street)) {
            found = true;
            // Both methods below read on from the row where this loop stops.
            break;
        }
    }
    if (!found)
        return 0;
    if (method == 1) {
        // The zone of the first row is the fallback for a house without a number or one that no
        // pattern takes.
        std::int32_t zone = streets["Zone"].asInt32();
        const int number = HouseNumber(house);
        if (number < 0)
            return zone;
        const std::string name = streets["NAME_STREET"].asText();
        // Relies on the rows of one street standing together: the walk ends at the first row with
        // another name.
        for (; !streets.eof() && streets["NAME_STREET"].asText() == name; streets.next()) {
            // Parity 1 takes only even houses and parity 2 only odd ones; other values take both.
            const int parity = streets["Parity"].asInt32();
            if ((parity == 1 && number % 2 != 0) || (parity == 2 && number % 2 == 0))
                continue;
            const QString patterns = Q(streets["Patterns"].asText()).trimmed();
            if (patterns == QLatin1String("*"))
                return streets["Zone"].asInt32();
            if (PatternMatches(patterns, number)) {
                streetKey = streets["UniKey"].asInt32();
                return streets["Zone"].asInt32();
            }
        }
        return zone;
    }
    // By the houses' coordinates kept in the database.
    QString part;
    // Cuts the house at the first separator but keeps letters: "12b, 5" is asked as "12b". A text
    // that doesn't begin with a digit is asked as "@".
    if (!house.isEmpty() && house[0].isDigit()) {
        for (const QChar c : house) {
            if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.') ||
                c == QLatin1Char(';'))
                break;
            part += c;
        }
    }
    if (part.isEmpty())
        part = QStringLiteral("@");
    // Kept as the street's key for when P_HOUSE gives no row; otherwise the Street of its row is
    // used.
    const std::int32_t located = streets["UniKey"].asInt32();
    LogLine(QStringLiteral("DM.GetZoneFromStreet CheckPhoneNumber:") + QStringLiteral("выполнение"));
    db::Call call("P_HOUSE");
    call.set("@R", proc::P_HOUSE::Find)
        .set("@HOUSE", part.toStdString())
        .set("@StreetString", street.toStdString());
    call.set("@GeoRegion", geoRegion ? db::Value(geoRegion) : db::Value());
    db::Recordset rs = DbLink().conn().open(call);
    if (rs.empty()) {
        streetKey = located;
        return 0;
    }
    streetKey = rs["Street"].asInt32();
    lat = rs["lat"].asDouble();
    lon = rs["lon"].asDouble();
    return rs["ZONE"].asInt32();
}

QString GetStreetAlternativeName(std::int32_t streetKey) {
    db::Recordset& streets = Refs().ref("Streets");
    for (streets.first(); !streets.eof(); streets.next())
        if (streets["UniKey"].asInt() == streetKey)
            return Q(streets["alternative_name"].asText());
    return {};
}

QString ExtractHouseNumber(const QString& address) {
    const QString t = address.trimmed();
    // The separators are tried in this order, not by place in the text: "12-3 b" is cut at the
    // blank and gives "12-3", while "12-3" gives "12". One at the very start cuts nothing.
    for (const QChar sep : {QLatin1Char(' '), QLatin1Char(','), QLatin1Char('.'), QLatin1Char('-')}) {
        const int i = t.indexOf(sep);
        if (i > 0)
            return t.left(i);
    }
    return t;
}

}  // namespace dorvik::desktop
