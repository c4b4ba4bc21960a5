// A passenger's order made out to the driver (PASC), with the driver's answer to it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mobgate/driverproto/web_offers.h"

#include "mobgate/driverproto/commands.h"
#include "mobgate/frame/lines.h"
#include "mobgate/frame/passenger_side.h"
#include "servicekit/helpers.h"

namespace mobgate {

// Puts a passenger's order before one connected driver and settles his answer. SendWebOrderOffer
// sends the PASC line and stores the offer in that driver's WebOffers; CmdPASC later looks there
// for the entry whose webClient equals the CPK in the driver's line. The entry is taken out
// whatever he answered, and either becomes an order through PassengerSide or is reported to the
// passenger as a refusal. Both methods change the driver's list and need the state lock held.
bool PassengerOffers::SendWebOrderOffer(WebOffer offer, int clientRating) {
    const int confirm = properties_.WEBDriverConfirmTimer;
    if (confirm == 0)
        return false;
    DriverRecord* d = indexes_->DriverByKey(offer.driverKey);
    if (!d || d->Socket == 0)
        return false;
    // CPK is the only key the answer carries, so a second offer from the same passenger would make
    // the lookup in CmdPASC ambiguous.
    if (std::any_of(d->WebOffers.begin(), d->WebOffers.end(),
                    [&](const WebOffer& o) { return o.webClient == offer.webClient; }))
        return false;
    const RateRecord* rate = rules_->FindRate(offer.Rate);
    // The passenger's own texts must not close a value and add attributes.
    port_.QueueLine(d->Socket, AttrLine("PASC")
                                   .Add("STREETFROM", offer.StreetFrom, '^')
                                   .Add("HOUSEFROM", offer.HouseFrom, '^')
                                   .Add("CPK", offer.webClient)
                                   .Add("CR", clientRating)
                                   .Add("RATE", rate ? rate->RateName : std::string())
                                   .Add("LATF", sk::FloatToStr6(offer.LatFrom))
                                   .Add("LONF", sk::FloatToStr6(offer.LonFrom))
                                   .Add("WEBDCT", confirm)
                                   .Text());
    // The driver's details are stored as they stand now, so the order inserted after his answer
    // carries the ones he had when the offer was made.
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
bool PassengerOffers::CmdPASC(sk::ConnId, DriverRecord* d, const std::string& line) {
    const int client = IntAttr(line, "CPK");
    const std::string ret = sk::GetAttrValue(line, "ret");
    auto it = std::find_if(d->WebOffers.begin(), d->WebOffers.end(),
                           [&](const WebOffer& o) { return o.webClient == client; });
    PassengerSide* web = sessionSteps_.Passengers();
    if (it != d->WebOffers.end()) {
        // Moved out before the erase, which destroys the element and invalidates the iterator. A
        // repeated PASC for the same passenger then finds nothing and changes nothing.
        WebOffer offer = std::move(*it);
        d->WebOffers.erase(it);
        if (web && ret == "OK") {
            web->SendToClientSockets(client, JsonTextObject({{"CMD", "ORDERDRIVER"}, {"RES", "1"}}));
            const int key = web->InsertWebOrder(offer);
            // A key of 0 ends the handling here: the offer is already out of the driver's list and
            // no order is added.
            if (key != 0) {
                offer.WebOrderKey = key;
                web->AddWebOrder(offer);
                if (d->ClientType != 0 && web->IsOrderPushClientType(d->ClientType)) {
                    web->SendOrdersToClient(client);
                    web->SendOrderUpdate(offer);
                }
            }
        } else if (web) {
            // Any ret other than the exact text OK counts as a refusal.
            web->SendToClientSockets(
                client,
                OrderDriverRefusal("Водитель отказался от заказа.Выберите другого.", offer.driverKey));
        }
    }
    port_.Log("JAVA: PASC DRIVER=" + std::to_string(d->UniKey) + " RET=" + ret, 1);
    return true;
}

}  // namespace mobgate
