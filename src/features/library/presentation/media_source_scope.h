#pragma once

// The callbacks content screens use to open related media and to change whether a chat or an item
// is shown, without knowing the shell. The shell attaches one above its content column; a screen
// finds it with `maybeOf`, walking up its parents (none above the shell). The scope never tells
// screens about changes: its callbacks always reach the shell as it is now.

#include <cstdint>
#include <functional>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Widget;
}

namespace corvanta::library {

class MediaSourceScope {
 public:
  using MediaAction = std::function<async::Task<void>(library::MediaItem item)>;

  // The media list of the item's source chat.
  MediaAction openSource;
  // The media list of the item's artist, for the item's kind.
  MediaAction openArtist;
  // The source chat's media around the item's publication date.
  MediaAction openChatAroundDate;
  // The list of the item's copies.
  MediaAction openCopies;
  // True when the library's summary of the chat is hidden from Home; false when unknown.
  std::function<bool(std::int64_t chatId)> isChatHiddenFromHome;
  std::function<async::Task<void>(std::int64_t chatId, bool hidden)> setChatHiddenFromHome;
  std::function<async::Task<void>(library::MediaItem item, bool hidden)> setMediaHidden;
  MediaAction editMediaDetails;

  // Makes this scope the one of `holder` and everything below it. The scope must outlive `holder`.
  void attachTo(Gtk::Widget& holder);
  // The nearest scope at or above `widget`, or null.
  static MediaSourceScope* maybeOf(const Gtk::Widget& widget);
};

}  // namespace corvanta::library
