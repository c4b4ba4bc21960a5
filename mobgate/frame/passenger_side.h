// The passenger side of the drivers' server: what a passenger's application asks of a
// driver by name reaches the driver as an offer (PASC), and the driver's answer goes back
// to the passenger through the web server, which implements this interface.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mobgate/cache/drivers.h"
#include "mobgate/frame/main_worker.h"

namespace mobgate {

class PassengerSide {
  public:
    virtual ~PassengerSide() = default;
    // A JSON text to every connection of the web client.
    virtual void SendToClientSockets(int webClient, const std::string& json) = 0;
    // Writes the offer as a new web order; its key, 0 when it could not be written.
    virtual int InsertWebOrder(const WebOffer& offer) REQUIRES_STATE_LOCK = 0;
    // The written order joins the web server's list of web orders.
    virtual void AddWebOrder(const WebOffer& offer) REQUIRES_STATE_LOCK = 0;
    virtual void SendOrdersToClient(int webClient) REQUIRES_STATE_LOCK = 0;
    virtual void SendOrderUpdate(const WebOffer& offer) REQUIRES_STATE_LOCK = 0;
    // Whether applications of this client type are told of their orders' changes.
    virtual bool IsOrderPushClientType(int clientType) const = 0;
};

// A JSON object of text members in the given order, every value escaped.
std::string JsonTextObject(const std::vector<std::pair<std::string_view, std::string>>& members);

// What the passenger is told when the driver he chose does not take his order.
std::string OrderDriverRefusal(const std::string& why, int driver);

}  // namespace mobgate
