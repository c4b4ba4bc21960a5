// Lines the server sends drivers on its own: the photo-control reminder (PHOT) and a
// passenger's order made out to the driver (PASC), with the driver's answer to it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mobgate/driverproto/protocol.h"
#include "mobgate/frame/lines.h"
#include "mobgate/frame/passenger_side.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace {

// "hh:mm:ss dd.mm.yyyy " of a time the server keeps; empty for none.
std::string PhotoDate(std::int64_t secs) {
    if (secs == 0)
        return "";
    int y, mo, d, h, mi, s;
    dorvik::db::DateTime{secs}.ToCivil(y, mo, d, h, mi, s);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d %2.2d.%2.2d.%4.4d ", h, mi, s, d, mo, y);
    return buf;
}

}  // namespace

void DriverCommands::SendDriverPhotoState(DriverRecord& d) {
    const ZakazTypeRecord* type = Rules().FindZakazType(d.CarType);
    if (!type || type->PhotoNeedPhotoTime == 0)
        return;
    const std::int64_t now = NowSecs();
    // Within the interval after the last reminder a driver is not reminded again.
    auto throttled = [&] {
        return d.PhotoMsgTime != 0 && type->PhotoNeedWarningInterval >= now - d.PhotoMsgTime;
    };
    std::string text;
    if (d.DateAcceptPhoto == 0 && d.DateRejectPhoto != 0) {
        if (throttled())
            return;
        text = GetLngMessage("VOVOREZ_PHOTO_REJECT") + " " + PhotoDate(d.DateRejectPhoto);
    } else if (d.DateRejectPhoto == 0 && d.DateAcceptPhoto != 0) {
        const std::int64_t due = std::llabs(now + type->PhotoNeedWarningTime - d.DateAcceptPhoto);
        if (due < static_cast<std::int64_t>(type->PhotoNeedPhotoTime) * 3600)
            return;
        if (throttled())
            return;
        // A photo sent within the hour waits for its review.
        if (d.TMP_DATE_LAST_PHOTO != 0 && now - d.TMP_DATE_LAST_PHOTO < 3600)
            return;
        text = GetLngMessage("VOVOREZ_PHOTO_REQUIRES");
    } else if (d.DateAcceptPhoto == 0 && d.DateRejectPhoto == 0) {
        text = GetLngMessage("VOVOREZ_PHOTO_REQUIRES");
    }
    if (text.empty())
        return;
    d.PhotoMsgTime = now;
    if (d.Socket == 0)
        return;
    SendToDriver(d.Socket, AttrLine("PHOT")
                               .Add("MSG", text)
                               .Add("DATEPHOTOACCEPT", PhotoDate(d.DateAcceptPhoto))
                               .Add("NPT", type->PhotoNeedPhotoTime)
                               .Text());
}

bool DriverCommands::SendWebOrderOffer(WebOffer offer, int clientRating) {
    const int confirm = Properties().WEBDriverConfirmTimer;
    if (confirm == 0)
        return false;
    DriverRecord* d = DriverByKey(offer.driverKey);
    if (!d || d->Socket == 0)
        return false;
    if (std::any_of(d->WebOffers.begin(), d->WebOffers.end(),
                    [&](const WebOffer& o) { return o.webClient == offer.webClient; }))
        return false;
    const RateRecord* rate = Rules().FindRate(offer.Rate);
    // The passenger's own texts must not close a value and add attributes.
    SendToDriver(d->Socket, AttrLine("PASC")
                                .Add("STREETFROM", offer.StreetFrom, '^')
                                .Add("HOUSEFROM", offer.HouseFrom, '^')
                                .Add("CPK", offer.webClient)
                                .Add("CR", clientRating)
                                .Add("RATE", rate ? rate->RateName : std::string())
                                .Add("LATF", sk::FloatToStr6(offer.LatFrom))
                                .Add("LONF", sk::FloatToStr6(offer.LonFrom))
                                .Add("WEBDCT", confirm)
                                .Text());
    offer.FA = d->FA;
    offer.GOV_NUMBER = d->GOV_NUMBER;
    offer.DriverPhone = d->DriverPhone;
    offer.DriverPhotoKey = d->DriverPhotoKey;
    offer.offeredAt = NowSecs();
    d->WebOffers.push_back(std::move(offer));
    return true;
}

// Only an offer pending with this driver reaches the passenger side: a driver cannot
// answer for a passenger who never chose him.
bool CmdPASC(DriverCommands& s, sk::ConnId, DriverRecord* d, const std::string& line) {
    const int client = IntAttr(line, "CPK");
    const std::string ret = sk::GetAttrValue(line, "ret");
    auto it = std::find_if(d->WebOffers.begin(), d->WebOffers.end(),
                           [&](const WebOffer& o) { return o.webClient == client; });
    PassengerSide* web = s.SessionSide().Passengers();
    if (it != d->WebOffers.end()) {
        WebOffer offer = std::move(*it);
        d->WebOffers.erase(it);
        if (web && ret == "OK") {
            web->SendToClientSockets(client, JsonTextObject({{"CMD", "ORDERDRIVER"}, {"RES", "1"}}));
            const int key = web->InsertWebOrder(offer);
            if (key != 0) {
                offer.WebOrderKey = key;
                web->AddWebOrder(offer);
                if (d->ClientType != 0 && web->IsOrderPushClientType(d->ClientType)) {
                    web->SendOrdersToClient(client);
                    web->SendOrderUpdate(offer);
                }
            }
        } else if (web) {
            web->SendToClientSockets(
                client,
                OrderDriverRefusal("Водитель отказался от заказа.Выберите другого.", offer.driverKey));
        }
    }
    s.Log("JAVA: PASC DRIVER=" + std::to_string(d->UniKey) + " RET=" + ret, 1);
    return true;
}

}  // namespace mobgate
