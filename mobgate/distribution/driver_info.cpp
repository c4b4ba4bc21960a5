// The driver information line (INFO): who the driver is, his balance and the settings his
// application obeys.
#include <ctime>

#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/lines.h"
#include "mobgate/frame/version.h"
#include "platform/db/connection.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

// Builds the INFO line a connected driver's application gets: his own data, the server settings it
// obeys, the rules of his order type, his place and the server's time. SendDriverInfo gathers the
// attributes in one AttrLine and sends them as a single text; AppUpdateInfo supplies the update
// attributes, chosen by the driver's ClientType. Most yes/no settings go as "1" or "0", while the
// optional ones are left out when unset, so a missing attribute means off or empty. Nothing here
// changes the driver's record.
std::string AppUpdateInfo(const ServerProperties& p, const DriverRecord& d) {
    if (d.ClientType == 1) {
        if (p.VOvorezURL == UpdateSource::OwnUrl && !p.VOvorezURLStr.empty())
            return Quoted("VOvorezURLStr", p.VOvorezURLStr);
        return "";
    }
    if (d.ClientType == 5) {
        // Both conditions must hold for an update to be named: the source is set to the server's
        // own address and the address is filled in. The result uses the same attribute name,
        // VOvorezURLStr, as for ClientType 1.
        if (p.VOvorezAndroidURL != UpdateSource::OwnUrl || p.VOvorezAndroidURLStr.empty())
            return "";
        std::string url = p.VOvorezAndroidURLStr;
        // The last four characters are cut as the extension: for the driver with key 57, "app.apk"
        // becomes "app57.apk". The size check keeps substr in range, so a text shorter than four
        // characters gives just "57.apk".
        if (p.VOvorezAndroidURLindividual) {
            // Each driver has a package file of his own, named after his key.
            url = url.substr(0, url.size() >= 4 ? url.size() - 4 : 0) + std::to_string(d.UniKey) + ".apk";
        }
        std::string text = Quoted("VOvorezURLStr", url);
        if (!p.VOvorezAndroidApkVer.empty())
            text += Quoted("JSAPKVER", p.VOvorezAndroidApkVer);
        return text;
    }
    return "";
}

void OrderDistribution::SendDriverInfo(DriverRecord& d, bool withQueue) {
    // Socket 0 means the driver has no connection. Returning here also skips the queue line,
    // whatever withQueue says.
    if (d.Socket == 0)
        return;
    Log("JAVA: SendDriverInfo DRIVER=" + std::to_string(d.UniKey), 1);
    const ServerProperties& p = p_.properties;
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    AttrLine line("INFO");
    line.Add("FA", d.FA).Add("IM", d.IM).Add("OT", d.OT);
    if (!d.BanReason.empty())
        line.Add("BanReason", d.BanReason);
    std::string dateEnd;
    // The attribute goes out even without a valid date, then with an empty value. Ten characters
    // and the terminator fit buf for a four-digit year, and snprintf cuts anything longer.
    if (d.v_date_end_valid) {
        int y, mo, da, h, mi, s;
        d.v_date_end.ToCivil(y, mo, da, h, mi, s);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", da, mo, y);
        dateEnd = buf;
    }
    line.Add("v_date_end", dateEnd);
    line.Add("CarType", d.CarType);
    std::string balance = sk::FloatToStr2(d.ActiveBalance);
    sk::TrimLeft(balance);
    balance += p.NationalCurrencyStr;
    // The sign picks the words after the amount: above zero one phrase, below zero the other, and
    // a balance of exactly zero gets neither.
    if (d.ActiveBalance > 0)
        balance += " " + GetLngMessage("VOVOREZ_DRIVER_BALANCE_FOR_YOU");
    if (d.ActiveBalance < 0)
        balance += " " + GetLngMessage("VOVOREZ_DRIVER_BALANCE_FOR_LP");
    line.Add("balance", balance);
    line.Add("DriverRatesStr", d.DriverRatesStr);
    line.Add("JFreeZakaz", p.JFreeZakaz);
    line.Add("JCloseOtkaz", flag(p.JCloseOtkaz));
    line.Add("JShowCar", flag(p.JShowCar));
    line.Add("JGetTimeToClient", flag(p.JGetTimeToClient));
    line.Add("JSendMsg", flag(p.JSendMsg));
    line.Add("JShowPrevZakaz", flag(p.JShowPrevZakaz));
    line.Add("JShowBalance", flag(p.JShowBalance));
    line.Add("JSQN", flag(p.JShowQueueNum));
    line.Add("JShowRating", flag(p.JShowRating));
    line.Add("JSetFree", flag(p.JSetFree));
    line.Add("JSetPlace", flag(p.JSetPlace));
    line.Add("JOtkazOtZakaza", flag(p.JOtkazOtZakaza));
    line.Add("JShowHourZakaz", flag(p.JShowHourZakaz));
    line.Add("JShowKmZakaz", flag(p.JShowKmZakaz));
    line.Add("JCheckAcceptZakaz", flag(p.JCheckAcceptZakaz));
    line.Add("JShowPredvList", flag(p.JShowPredvList));
    line.Add("JSaveGPSPeriod", p.JSaveGPSPeriod);
    line.Add("JShowNewToAll", flag(p.JShowNewToAll));
    line.Add("JSendAlert", p.JSendAlert);
    // Fixed, not taken from the properties; the start and stop settings of the order type further
    // down are the part that varies.
    line.Add("JShowTaximeter", "1");
    line.Add("JGPSisFilterEnabled", flag(p.JGPSisFilterEnabled));
    line.Add("JGPSMaxSpeed", p.JGPSMaxSpeed);
    line.Add("JGPSMinSpeed", p.JGPSMinSpeed);
    line.Add("JGPSMaxMeters", p.JGPSMaxMeters);
    line.Add("JClientMainWindow", p.JClientMainWindow);
    line.Add("NatCur", p.NationalCurrencyStr);
    line.Add("NOOPINTERVAL", p_.noopInterval);
    line.Add("NOOPINTERVALCOUNT", p_.noopIntervalCount);
    // From here on many attributes are added only when they carry something, so the application
    // must take a missing one as off, zero or empty.
    if (!d.GOV_NUMBER.empty())
        line.Add("GOV_NUMBER", d.GOV_NUMBER);
    if (!p.JDispPhone.empty())
        line.Add("JDispPhone", p.JDispPhone);
    line.Add("JUsePwdProp", flag(p.JUsePwdProp));
    if (p.JUsePwdProp)
        line.Add("JPwdProp", p.JPwdProp);
    if (p.JPortPhotoServer != 0)
        line.Add("JPPS", p.JPortPhotoServer);
    if (p.JisUniAcc)
        line.Add("JisUniAcc", "1");
    if (p.JAutoMsgPassOrder)
        line.Add("JAutoMsgPassOrder", "1");
    if (p.JShowCarsCount)
        line.Add("JSCC", "1");
    if (p.JSendPhoneRobot)
        line.Add("JSPR", "1");
    if (p.isRobotDriverToOperator)
        line.Add("RDTO", "1");
    if (d.TaxiNum != 0)
        line.Add("CALLSIGN", d.TaxiNum);
    if (d.PROMOCODE != 0)
        line.Add("PROMO", d.PROMOCODE);
    // The rules come from the order type whose key is the driver's CarType. If no such type is
    // found, none of these attributes is sent.
    if (const ZakazTypeRecord* t = Rules().FindZakazType(d.CarType)) {
        if (t->JShowTaximeterStart)
            line.Add("JSTSTART", "1");
        if (t->JShowTaximeterStop)
            line.Add("JSTSTOP", "1");
        if (t->isMakePhoto)
            line.Add("ISMP", "1");
        if (t->JShowEnterPIN)
            line.Add("JSEP", "1");
        if (t->LimitOrders > 0)
            line.Add("JSLO", t->LimitOrders);
        if (t->TaksaGroupCount > 0)
            line.Add("JTGO", t->TaksaGroupCount);
        if (t->OrderCreateGetTo)
            line.Add("JCGT", "1");
        if (t->isOrderCreate)
            line.Add("isOC", "1");
    }
    line.Add("Ver", p.VOvorezVersion ? p.VOvorezVersionStr : VersionText());
    // Added raw because AppUpdateInfo returns complete name and value pairs already; it is empty
    // when there is no update to name.
    line.Raw(AppUpdateInfo(p_.properties, d));
    if (!p.VOVOREZS_UPDATE_URL.empty())
        line.Add("JUURL", p.VOVOREZS_UPDATE_URL);
    if (!p.VOvorezAddressRes.empty())
        line.Add("VOvorezAddressRes", p.VOvorezAddressRes);
    if (p.VOvorezPortRes > 0)
        line.Add("JSPORTR", p.VOvorezPortRes);
    if (d.JEnterPrice)
        line.Add("JEnterPrice", "1");
    // The number and the name must be chosen by the same test, or the application would show a
    // zone's number beside a region's name.
    line.Add("WhereDriverZoneNumber", p.JParkType == ParkType::Zone ? d.Zone : d.GeoRegion);
    line.Add("WhereDriverZoneName", p.JParkType == ParkType::Zone ? d.NAMEZONE : d.NameGeoRegion);
    // The driver may also set his place by hand when the server does not set the zone from GPS,
    // even if the manual setting itself is off.
    line.Add("JisGPSManualSet", flag(p.JisGPSManualSet || !p.GPSAutoSetZone));
    const std::time_t now = db::Now().ToLocalTime();
    std::tm tm{};
    localtime_r(&now, &tm);
    char stime[32];
    std::strftime(stime, sizeof stime, "%d.%m.%Y %H:%M:%S", &tm);
    line.Add("STIME", stime);
    SendToDriver(d.Socket, line.Text());
    // The queue line follows INFO on request. The status refresh passes false, because it sends
    // the queue lines itself after the drivers are sorted again.
    if (withQueue)
        SendDriverQueue(d.UniKey);
}

}  // namespace mobgate
