#pragma once

#include <vector>

namespace corvanta::network {

// The transports a connectivity report names as up. `none` is the platform's no-link value.
enum class LinkTransport { none, wifi, ethernet, mobile, vpn, bluetooth, other };

// A link exists when at least one real transport is up.
bool hasLink(const std::vector<LinkTransport>& transports);
// Metered unless Wi-Fi or Ethernet is among the transports; no link at all counts as metered.
bool isMeteredTransport(const std::vector<LinkTransport>& transports);

}  // namespace corvanta::network
