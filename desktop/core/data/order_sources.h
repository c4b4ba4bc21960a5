// Where orders come from: the order sources (a phone line, a channel, a site) and the taxi
// services they belong to.
#pragma once

#include <QString>
#include <cstdint>

namespace dorvik::desktop {

// The enabled source of a channel; 0 for none.
std::int32_t FindOrderSrcByChannel(const QString& channel);
// A source's and a taxi service's names; "---" for an unknown key.
QString GetOrderSrcName(std::int32_t key);
QString GetTaxiServiceName(std::int32_t key);
// The taxi service of a source, or of the first source whose service is enabled.
std::int32_t GetOrderSrcLPSrc(std::int32_t key);
// The source and region the office assigns to a calling line; false for an empty line.
bool GetOrderSrcByPhone(const QString& line, std::int32_t& orderSrc, std::int32_t& geoRegion);

}  // namespace dorvik::desktop
