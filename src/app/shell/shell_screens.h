#pragma once

// The screens the shell opens that other features build: the playlist page and the month recap.
// Each is made by one factory of `shellScreensProvider`, whose defaults are the features' screens;
// tests override the provider.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/playback/application/play_callbacks.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist.h"

namespace Gtk {
class Widget;
}
namespace corvanta::library {
struct MonthRecapWithMedia;
}

namespace corvanta::shell {

using playback::PlayCallbacks;
using playback::QueuePageLoader;
using playback::ShelfPlayOptions;

// What the playlist page is given.
struct PlaylistDetailArgs {
  playlists::Playlist playlist;
  std::string userId{};
  std::function<async::Task<std::string>()> getAccessToken{};
  // Plays the chosen item with the shown list, labelled with the playlist's name.
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> list)> onPlay{};
  std::function<async::Task<void>(library::MediaItem item)> onToggleFavorite{};
  // Shows the Chats tab.
  std::function<void()> onBrowseChats{};
  std::function<void(std::string query, library::MediaKind kind)> onSearchEverywhere{};
};

// What the month recap is given.
struct MonthRecapArgs {
  // None: the screen's default month.
  std::optional<std::string> month;
  std::function<async::Task<void>()> onPlayUnplayed;
  std::function<async::Task<library::MonthRecapWithMedia>(std::optional<std::string> month)> loadMonthRecap;
  std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> items,
                                  ShelfPlayOptions options)>
      playShelfQueue;
};

struct ShellScreens {
  // Each returns a managed widget with its own app bar.
  std::function<Gtk::Widget*(state::ProviderContainer& container, PlaylistDetailArgs args)> playlistDetail;
  std::function<Gtk::Widget*(state::ProviderContainer& container, MonthRecapArgs args)> monthRecap;
};

extern const state::Provider<ShellScreens> shellScreensProvider;

}  // namespace corvanta::shell
