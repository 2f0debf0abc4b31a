#pragma once

// The round picture of a Telegram chat or account: the chat's photo from the artwork cache once it
// is there, until then (or without one) the first user-perceived character of the title, or a
// fallback icon for a blank title, on surface3.

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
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
  // An avatar of no chat yet, for a recycled row made before its first chat: the fallback icon until
  // `rebind` names one.
  ChatAvatarImage(state::ProviderContainer& container, double size, std::string fallbackIcon);
  ~ChatAvatarImage() override;

  // Shows another chat with the same widgets (recycled rows): the new chat's placeholder at once,
  // its photo once the cache has it.
  void rebind(std::string userId, std::int64_t chatId, std::optional<std::string> title);

  // What the placeholder shows: the first character of the trimmed title, or empty for the icon.
  const std::string& initial() const { return initial_; }
  // The size of the placeholder's letter or icon.
  double glyphSize() const { return 0.45 * size_; }
  // The icon's edge in whole pixels, when the placeholder shows the icon.
  int iconPixels() const;
  std::int64_t chatId() const { return chatId_; }
  bool showsPhoto() const;

  // Makes chat avatars the source badges of artwork seals; once, at start-up.
  static void registerAsSealBadge();

 private:
  class Frame;
  void watchPhoto();

  state::ProviderContainer& container_;
  std::string userId_;
  std::int64_t chatId_;
  double size_;
  std::string initial_;
  Frame* frame_;  // paints the placeholder itself
  std::shared_ptr<void> watch_;
};

}  // namespace corvanta::widgets
