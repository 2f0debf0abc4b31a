#pragma once

// The round picture of a Telegram chat or account: the chat's photo from the artwork cache once it
// is there, until then (or without one) the first user-perceived character of the title, or a
// fallback icon for a blank title, on surface3.

#include <gtkmm/box.h>

#include <cstdint>
#include <optional>
#include <string>

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::widgets {

class ArtworkFrame;

class ChatAvatarImage : public Gtk::Box {
 public:
  ChatAvatarImage(state::ProviderContainer& container, std::string userId, std::int64_t chatId, double size,
                  std::string fallbackIcon = "avatar-default-symbolic",
                  std::optional<std::string> title = std::nullopt);

  // What the placeholder shows: the first character of the trimmed title, or empty for the icon.
  const std::string& initial() const { return initial_; }
  // The size of the placeholder's letter or icon.
  double glyphSize() const { return 0.45 * size_; }
  bool showsPhoto() const;

  // Makes chat avatars the source badges of artwork seals; once, at start-up.
  static void registerAsSealBadge();

 private:
  double size_;
  std::string initial_;
  ArtworkFrame* frame_;
};

}  // namespace corvanta::widgets
