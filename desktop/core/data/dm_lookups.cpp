// Small questions many screens ask the data module: zones of streets and houses, console
// states, order sources and taxi services, drivers by taxi number, client cards, house
// numbers, zone polygons, message macros, the taxpayer number check and system services.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"

namespace dorvik::desktop {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The first run of digits of a house text; -1 when it has none.
int HouseNumber(const QString& house) {
    // Whatever stands before the digits is skipped and whatever follows them is dropped: "12/3"
    // gives 12, "к. 5" gives 5.
    int i = 0;
    while (i < house.size() && !house[i].isDigit()) ++i;
    if (i == house.size())
        return -1;
    int n = 0;
    // The cap at 1000000 is applied at each digit, so a long run of digits cannot overflow the
    // int.
    for (; i < house.size() && house[i].isDigit(); ++i) n = std::min(n * 10 + house[i].digitValue(), 1000000);
    return n;
}

// Does a list of house numbers and ranges ("1,3,7-15,20-") take the house?
bool PatternMatches(const QString& patterns, int house) {
    // Digits gather in `low`, or in `high` once a dash was seen; any other character closes the
    // item and tests it. For house 9 in "1,3,7-15,20-" the items 1 and 3 fail, then 7 <= 9 <= 15
    // takes it. An empty list takes no house.
    const QString text = patterns.trimmed() + QLatin1Char('z');  // the sentinel ends the last item
    QString low, high;
    bool range = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            (range ? high : low) += c;
        } else if (c == QLatin1Char('-') && !low.isEmpty() && !range) {
            // A dash counts only right after the first number. In "7 - 15" the space has already
            // closed the item 7, so the text means the houses 7 and 15, not a range.
            range = true;
        } else {
            if (!low.isEmpty()) {
                const int a = low.toInt();
                if (range) {
                    // A range without an end runs to 10000 inclusive: "20-" takes house 25.
                    const int b = high.isEmpty() ? 10000 : high.toInt();
                    if (a <= house && house <= b)
                        return true;
                } else if (a == house) {
                    return true;
                }
            }
            // Cleared even when no number was gathered, so that a stray separator or dash leaves
            // nothing behind for the next item.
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

// Finds the street in the reference list, then settles the zone as the HowGetZoneByHouse setting
// says: 0 asks nothing, 1 matches the house against the patterns of the street's rows, any other
// value asks the database. A result of 0 means no zone; lat and lon are written only when the
// database finds the house, so callers should set them beforehand.
std::int32_t TDM::GetZoneFromStreet(int list, const QString& street, const QString& house,
                                    std::int32_t geoRegion, std::int32_t& streetKey, double& lat,
                                    double& lon) {
    const int method = Local().HowGetZoneByHouse;
    if (method == 0)
        return 0;
    db::Recordset& streets = Refs().ref(list == 2 ? "Streets2" : "Streets");
    bool found = false;
    // The search moves the cursor of the shared list and stops on the found row; everything below
    // reads the street from that position. A geoRegion of 0 accepts a street of any region.
    for (streets.first(); !streets.eof(); streets.next()) {
        if ((geoRegion == 0 || streets["GeoRegion"].asInt() == geoRegion) &&
            SameText(streets["NAME_STREET"], street)) {
            found = true;
            break;
        }
    }
    if (!found)
        return 0;
    if (method == 1) {
        // The zone of the first row found is the fallback, for a house without a number and for
        // one that no row takes.
        std::int32_t zone = streets["Zone"].asInt32();
        const int number = HouseNumber(house);
        if (number < 0)
            return zone;
        const std::string name = streets["NAME_STREET"].asText();
        // A street may hold several rows, each with its own houses and zone. The walk ends at the
        // first row of another name, so it relies on the rows of a street standing together in the
        // list; the first row that takes the house wins.
        for (; !streets.eof() && streets["NAME_STREET"].asText() == name; streets.next()) {
            const int parity = streets["Parity"].asInt32();
            // Parity 1 keeps the even houses and 2 the odd ones, other values keep both: house 12
            // passes over a row with parity 2 whatever its patterns say.
            if ((parity == 1 && number % 2 != 0) || (parity == 2 && number % 2 == 0))
                continue;
            const QString patterns = Q(streets["Patterns"].asText()).trimmed();
            // A lone asterisk takes every house that passed the parity test.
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
    // Only a house that begins with a digit is sent, cut at the first space, comma, dot or
    // semicolon: "12/3 к 1" goes as "12/3".
    if (!house.isEmpty() && house[0].isDigit()) {
        for (const QChar c : house) {
            if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.') ||
                c == QLatin1Char(';'))
                break;
            part += c;
        }
    }
    // P_HOUSE is still asked when there is no usable house, with "@" in its place.
    if (part.isEmpty())
        part = QStringLiteral("@");
    // Kept for the case when the database knows no such house: the caller then still gets the
    // street, with zone 0.
    const std::int32_t located = streets["UniKey"].asInt32();
    LogLine(QStringLiteral("DM.GetZoneFromStreet CheckPhoneNumber:") + QStringLiteral("выполнение"));
    db::Call call("P_HOUSE");
    call.set("@R", 6).set("@HOUSE", part.toStdString()).set("@StreetString", street.toStdString());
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

// Builds the tail of a condition, such as " IN (1,4,7)", from the states shown to the user's
// profile; the caller puts the field name before it.
void TDM::GetConsoleStatesFilter(int consoleType, QString& filter) {
    db::Recordset rs;
    try {
        db::Call call("P_ZakazPlace");
        call.set("@R", 6).set("@ConsoleType", consoleType).set("@Profile", Session().user.UserProfile);
        rs = DbLink().conn().open(call);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("DM.GetConsoleStatesFilter") + QLatin1Char(' ') + QStringLiteral("Ошибка") +
                QLatin1Char(' ') + QString::fromUtf8(e.what()));
        // After a failure the filter keeps the value the caller passed in, unlike an empty answer,
        // which clears it.
        return;
    }
    QStringList shown;
    for (rs.first(); !rs.eof(); rs.next()) {
        const db::Value& v = rs["isVisible"];
        // The profile's own choice goes first; the default decides only where that choice is null.
        if (v.isNull() ? rs["isVisibleDef"].asBool() : v.asBool())
            shown << Q(rs["ZPLACE"].asText());
    }
    // With no state shown the filter becomes empty rather than " IN ()", which SQL would not
    // accept.
    filter = shown.isEmpty() ? QString()
                             : QStringLiteral(" IN (") + shown.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The channel must match exactly, case included, and a disabled source is passed over, so a later
// enabled one of the same channel can be found. A list not open yet gives 0.
std::int32_t TDM::FindOrderSrcByChannel(const QString& channel) {
    if (channel.isEmpty() || !Refs().refOpen("OrderSrc"))
        return 0;
    db::Recordset& src = Refs().ref("OrderSrc");
    for (src.first(); !src.eof(); src.next())
        if (Q(src["ChannelName"].asText()) == channel && src["isEnabled"].asBool())
            return src["UniKey"].asInt32();
    return 0;
}

QString TDM::GetOrderSrcName(std::int32_t key) {
    db::Recordset& src = Refs().ref("OrderSrc");
    for (src.first(); !src.eof(); src.next())
        if (src["UniKey"].asInt() == key)
            return Q(src["SrcName"].asText());
    // An unknown key gives a placeholder text, not an empty one, so a caller cannot test for a
    // miss with isEmpty().
    return QStringLiteral("---");
}

QString TDM::GetTaxiServiceName(std::int32_t key) {
    db::Recordset& lp = Refs().ref("LPSrc");
    for (lp.first(); !lp.eof(); lp.next())
        if (lp["UniKey"].asInt() == key)
            return Q(lp["TaxiName"].asText());
    return QStringLiteral("---");
}

// Gives the taxi service of an order source. A known source gives its own service without a look
// at LPSrcisEnabled; the flag matters only in the second pass.
std::int32_t TDM::GetOrderSrcLPSrc(std::int32_t key) {
    db::Recordset& src = Refs().ref("OrderSrc");
    for (src.first(); !src.eof(); src.next())
        if (src["UniKey"].asInt() == key)
            return src["LPSrc"].asInt32();
    // The source is unknown: the first row whose service is enabled stands in for it, and 0 is
    // left for a list with none.
    for (src.first(); !src.eof(); src.next())
        if (src["LPSrcisEnabled"].asBool())
            return src["LPSrc"].asInt32();
    return 0;
}

bool TDM::GetOrderSrcByPhone(const QString& line, std::int32_t& orderSrc, std::int32_t& geoRegion) {
    if (line.isEmpty())
        return false;
    LogLine(QStringLiteral("DM.GetOrderSrcByPhone:") + QStringLiteral("выполнение") + line);
    db::Call call("P_PhoneOperators");
    call.set("@R", 10).set("@PhoneMask", line.toStdString()).out("@OrderSrc").out("@GeoRegion");
    DbLink().conn().execute(call);
    orderSrc = call.get("@OrderSrc").asInt32();
    geoRegion = call.get("@GeoRegion").asInt32();
    // True says that the line was asked about, not that a source was found; both outputs are
    // overwritten by then.
    return true;
}

std::int32_t TDM::FindDriverByTaxiNum(int taxiNum) {
    db::Call call("P_DRIVERS");
    // The date goes as an empty value, so the choice of the moment is left to the procedure.
    call.set("@R", 12).set("@TaxiNum", taxiNum).set("@v_date", db::Value()).out("@UniKey");
    DbLink().conn().execute(call);
    return call.get("@UniKey").asInt32();
}

int TDM::SetDriverTaxiNum(std::int32_t driver, std::int32_t key, const db::Value& car,
                          const db::DateTime& from, const db::Value& to, int taxiNum, QString& message) {
    // The timeout is set on the connection, not on this call; a setting of zero or below becomes
    // 1.
    DbLink().conn().setCommandTimeout(std::max(1, Server().CurrentCommandTimeOut));
    db::Call call("P_TAXI_DR");
    // @R travels both ways: it carries the operation code in and the procedure's result out.
    call.out("@R", 8).set("@DRIVER", driver).set("@UniKey", key).set("@Car", car).set("@DATEIN", from);
    call.set("@DATEOUT", to).set("@TAXI", taxiNum).out("@SelectOrder");
    DbLink().conn().execute(call);
    const int r = call.get("@R").asInt32();
    // Only a positive result brings a text, and it comes in @SelectOrder; otherwise `message`
    // keeps what the caller had in it.
    if (r > 0)
        message = Q(call.get("@SelectOrder").asText());
    return r;
}

QString TDM::GetDriverTaxiNums(std::int32_t driver) {
    // Without a driver the answer is empty and the database is not asked.
    if (driver == 0)
        return {};
    DbLink().conn().setCommandTimeout(std::max(1, Server().CurrentCommandTimeOut));
    db::Call call("P_TAXI_DR");
    call.set("@R", 9).set("@DRIVER", driver).out("@SelectOrder");
    DbLink().conn().execute(call);
    return Q(call.get("@SelectOrder").asText());
}

// cardNumber goes in as typed and comes back as stored; when nothing is found, it and info stay
// untouched and the key is 0.
std::int32_t TDM::FindCard(QString& cardNumber, std::int32_t cardKey, TCardInfo& info) {
    db::Call call("P_Cards");
    call.set("@R", 7)
        .set("@CardNumber", cardNumber.toStdString())
        .set("@UniKey", cardKey ? db::Value(cardKey) : db::Value());
    db::Recordset rs = DbLink().conn().open(call);
    if (rs.empty())
        return 0;
    cardNumber = Q(rs["CardNumber"].asText());
    info.ActiveBalance = rs["ActiveBalance"].asCurrency();
    info.Discount = rs["Discount"].asDouble();
    info.isEnabled = rs["isEnabled"].asBool();
    info.isHasCash = rs["isHasCash"].asBool();
    return rs["UniKey"].asInt32();
}

// Searches the "Streets" list alone, so a key from "Streets2" must not be passed here.
QString TDM::GetStreetAlternativeName(std::int32_t streetKey) {
    db::Recordset& streets = Refs().ref("Streets");
    for (streets.first(); !streets.eof(); streets.next())
        if (streets["UniKey"].asInt() == streetKey)
            return Q(streets["alternative_name"].asText());
    return {};
}

QString TDM::ExtractHouseNumber(const QString& address) {
    const QString t = address.trimmed();
    // Separators are tried in this order, not by their place in the text: "12-3 4" is cut at the
    // space and gives "12-3", though the hyphen comes first. One at the very start does not cut,
    // as the result would be empty.
    for (const QChar sep : {QLatin1Char(' '), QLatin1Char(','), QLatin1Char('.'), QLatin1Char('-')}) {
        const int i = t.indexOf(sep);
        if (i > 0)
            return t.left(i);
    }
    return t;
}

// Drawing needs all four rights, Enabled and Visible of both keys; one refusal is enough to forbid
// it.
bool TDM::MayDrawZones() {
    for (const char* key : {"FZ_UpZone", "FZ_NewZone"})
        for (const char* parameter : {"Enabled", "Visible"})
            if (!Session().CheckRight(QString::fromLatin1(key), QString::fromLatin1(parameter)))
                return false;
    return true;
}

void TDM::ClearZoneRect(std::int32_t zone) {
    // Without the rights the call does nothing and reports nothing, so a caller that must tell the
    // user checks MayDrawZones itself.
    if (!MayDrawZones())
        return;
    db::Call call("zone_up");
    call.set("@R", 30).set("@ZoneFrom", zone);
    DbLink().conn().execute(call);
    // The list in memory is read again, otherwise the screens would go on using the old outline.
    Refs().reopenRef("ZoneRect");
}

void TDM::AddZoneRectPoint(std::int32_t zone, double lat, double lon) {
    if (!MayDrawZones())
        return;
    db::Call call("zone_up");
    call.set("@R", 25).set("@ZoneFrom", zone).set("@lat", lat).set("@lon", lon);
    DbLink().conn().execute(call);
    // Each point costs a database call and a new reading of the list.
    Refs().reopenRef("ZoneRect");
}

QString TDM::FillMessagePattern(const QString& text, const TSMSPatternRecord* rec) {
    if (!rec)
        return text;
    // The macros are replaced one after another over the whole text, in any letter case, so a
    // macro inside an inserted street name is replaced too if its turn comes later.
    QString out = text;
    out.replace(QStringLiteral("%FromStreet"), rec->FromStreet, Qt::CaseInsensitive);
    out.replace(QStringLiteral("%ToStreet"), rec->ToStreet, Qt::CaseInsensitive);
    out.replace(QStringLiteral("%Price"), rec->Price, Qt::CaseInsensitive);
    out.replace(QStringLiteral("%GovNumber"), rec->GovNumber, Qt::CaseInsensitive);
    return out;
}

bool TDM::CheckINN(const QString& inn) {
    // Must come first: digit() below subtracts '0' and is right only for the characters 0 to 9. An
    // empty text passes here and is refused by its length.
    for (const QChar c : inn)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    auto digit = [&](int i) { return inn[i].unicode() - '0'; };
    // Weighs the leading digits and compares the sum, modulo 11 and then 10, with the digit right
    // after them, where `i` stands when the loop ends. For 1234567894 the sum is 279, 279 % 11 is
    // 4 and the last digit is 4, so it passes; a remainder of 10 counts as 0.
    auto check = [&](std::initializer_list<int> weights) {
        int sum = 0, i = 0;
        for (int w : weights) sum += w * digit(i++);
        return sum % 11 % 10 == digit(i);
    };
    if (inn.size() == 10)
        return check({2, 4, 10, 3, 5, 9, 4, 6, 8});
    // The long form has two check digits: the eleventh covers the first ten, the twelfth covers
    // the first eleven.
    if (inn.size() == 12)
        return check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) && check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
    return false;
}

QString TDM::MakeTempFileName(const QString& extension) {
    // "txt" and ".txt" give the same name.
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    for (;;) {
        QTemporaryFile f(QDir::tempPath() + QStringLiteral("/~XXXXXX"));
        f.setAutoRemove(false);
        if (!f.open())
            return {};
        const QString made = f.fileName();
        f.close();
        // The file served only to obtain a unique name; the caller gets a name with no file behind
        // it and creates the file himself.
        QFile::remove(made);
        const QString name = QFileInfo(made).path() + QLatin1Char('/') + QFileInfo(made).completeBaseName() +
                             (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
        // The name was unique without the extension, so with it a file may already exist; another
        // one is then drawn.
        if (!QFileInfo::exists(name))
            return name;
    }
}

// Starts a program directly, with no shell between, so each parameter reaches it as one argument
// whatever spaces it holds. Gives its exit code when waiting, and -1 if it does not start or
// crashes.
int TDM::ShellExecuteAndWait(QWidget*, const QString& file, bool wait, const QString& folder,
                             const QStringList& params) {
    QProcess proc;
    if (!folder.isEmpty())
        proc.setWorkingDirectory(folder);
    if (!wait) {
        QProcess::startDetached(file, params, folder);
        // Without waiting the result is -1 even after a successful start, so it tells the caller
        // nothing.
        return -1;
    }
    proc.start(file, params);
    if (!proc.waitForStarted(5000))
        return -1;
    // Waits in steps of a millisecond and handles the interface's events between them, so the
    // windows stay alive; the caller must expect other handlers to run meanwhile.
    while (!proc.waitForFinished(1)) {
        // waitForFinished also gives false for a process that has already ended, so without this
        // test the loop would not stop.
        if (proc.state() == QProcess::NotRunning)
            break;
        UiService().processEvents();
        // The events just handled may have asked the program to close; the wait must not hold that
        // up.
        if (DbLink().terminateRequested())
            return 259;
    }
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

void TDM::LoadLanguage(const QString& name, const QString& programDir) {
    // Cleared before any return: for "ru", an unknown language or an unreadable file Tr then gives
    // the original texts.
    translations_.clear();
    if (name.isEmpty() || name == QLatin1String("ru"))
        return;
    // The language files of the folder are scanned; the last one of that name wins.
    const QDir dir(programDir + QStringLiteral("/languages"));
    QString chosen;
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name))
        if (fi.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            chosen = fi.filePath();
    if (chosen.isEmpty())
        return;
    QFile f(chosen);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // One original and its translation a line, separated by a tab.
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int tab = line.indexOf(QLatin1Char('\t'));
        // A line without a tab, or with nothing before it, is skipped. Only the first tab divides,
        // so later ones stay in the translation, and a repeated original takes its last
        // translation.
        if (tab > 0)
            translations_[line.left(tab)] = line.mid(tab + 1);
    }
}

QString TDM::Tr(const QString& original) const {
    auto it = translations_.find(original);
    return it == translations_.end() ? original : it->second;
}

void TDM::UnlockBaseRow(std::int32_t orderKey) {
    // Guard logs an error and hands it to connection recovery; its result is dropped here, so the
    // caller does not learn that the row stayed locked.
    DbLink().Guard(QStringLiteral("DM.UnlockBaseRow"), [&] {
        db::Call c("LOCK_ROW");
        c.set("@R", 6).set("@UNIKEY", orderKey).set("@UNIKEY_USER", Session().user.CurrentUserUniKey);
        DbLink().conn().execute(c);
    });
}

}  // namespace dorvik::desktop
