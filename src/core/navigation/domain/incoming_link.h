#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::navigation {

enum class LinkDestination { library, signIn, platformInterest, playlist, media, roadmap, message };

// A link the program was asked to open: its own "corvanta://open/..." links and Telegram
// message links.
struct IncomingLink {
  LinkDestination destination;
  std::optional<std::string> id;

  // The link read from a URI text, or nothing when it is not one of ours.
  static std::optional<IncomingLink> parse(std::string_view uri);
  // The one Telegram message link a text holds, or nothing (none, or more than one web address).
  static std::optional<std::string> messageFromText(std::string_view text);

  // The link written back in its own form ("corvanta://open/playlist/<uuid>", or the message link).
  std::string toUri() const;

  friend bool operator==(const IncomingLink&, const IncomingLink&) = default;
};

}  // namespace corvanta::navigation
