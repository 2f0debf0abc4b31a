/*
 * Classifies a list of transports by scanning it; an empty list has no link and counts as metered.
 */
#include "core/network/link_transports.h"

#include <algorithm>

namespace corvanta::network {

bool hasLink(const std::vector<LinkTransport>& transports) {
  return std::any_of(transports.begin(), transports.end(), [](LinkTransport t) { return t != LinkTransport::none; });
}

// VPN alone is metered, VPN together with Wi-Fi is not.
bool isMeteredTransport(const std::vector<LinkTransport>& transports) {
  return std::none_of(transports.begin(), transports.end(),
                      [](LinkTransport t) { return t == LinkTransport::wifi || t == LinkTransport::ethernet; });
}

}  // namespace corvanta::network
