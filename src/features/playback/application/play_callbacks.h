#pragma once

// The shell's play callbacks as content screens receive them: every screen that starts playback
// asks one of these with the item to start with and the list it belongs to, and the shell decides
// the offline-only flag, the source label, the paging of long lists and whether the player opens.
// The shell keeps them on its context; this header needs no GTK.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace corvanta::telegram_sources {
class TelegramChatSummary;
}
namespace corvanta::playlists {
class Playlist;
}

namespace corvanta::playback {

// Fetches the page of a play list that starts at `offset` in its source.
using QueuePageLoader = std::function<async::Task<std::vector<library::MediaItem>>(std::int64_t offset)>;

struct ShelfPlayOptions {
  QueuePageLoader loadMore{};  // given: the queue is paged from the end of `items`
  bool openPlayer = false;     // opens the player on a compact layout whatever the item's kind
  std::optional<std::string> sourceLabel{};
  bool windowed = false;  // the queue keeps only a window of history
};

struct PlayCallbacks {
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> items,
                                  ShelfPlayOptions options)>
      playShelfQueue;
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> results)>
      playSearchResults;
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> list)>
      playDownloadedQueue;
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> list)> playQueue;
  std::function<async::Task<void>(telegram_sources::TelegramChatSummary chat)> playChat;
  // Home's play of a folder or media list: without a chat to fall back on.
  std::function<async::Task<void>(std::vector<std::int64_t> chatIds, library::MediaKind kind)> playFolder;
  std::function<async::Task<void>(playlists::Playlist playlist)> playPlaylist;
  std::function<async::Task<void>(library::MediaKind kind)> shufflePlayLibrary;
  std::function<async::Task<void>()> shufflePlayChannels;
  // Opens the full player; completes when it has closed.
  std::function<async::Task<void>(bool withQueue)> openPlayer;
};

}  // namespace corvanta::playback
