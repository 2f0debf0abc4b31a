/*
 * Joins the library's add-to-playlist actions to the playlists feature through a provider of
 * replaceable functions. Both open functions record a telemetry event, then read the provider and
 * await the matching sheet, so an override replaces the sheet but not the report. Both default
 * sheets come from one playlists function, told apart by its last argument.
 */
#include "features/library/presentation/playlist_seams.h"

#include "core/telemetry/telemetry_service.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/presentation/add_to_playlist_sheet.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

// Wraps the item in a one-element list and drops the sheet's result; `context` and `container` are
// references and must outlive the task.
async::Task<void> showOne(Gtk::Widget& context, state::ProviderContainer& container, MediaItem item) {
  std::vector<MediaItem> one{std::move(item)};
  co_await playlists::showAddToPlaylistSheet(context, container, std::move(one), false);
}

void reportOpened(state::ProviderContainer& container, const std::vector<MediaItem>& items) {
  if (auto telemetry = container.read(telemetry::telemetryProvider)) {
    // The first item stands for a mixed selection; an empty one reports "audio" with count 0.
    telemetry->track("add_to_playlist_opened",
                     {{"kind", std::string(items.empty() ? "audio" : mediaKindName(items.front().kind()))},
                      {"count", static_cast<std::int64_t>(items.size())}});
  }
}

}  // namespace

const state::Provider<PlaylistSeams> playlistSeamsProvider(
    [](state::Ref& ref) {
      state::ProviderContainer* container = &ref.container();
      return PlaylistSeams{
          .showAddToPlaylistSheet =
              [container](Gtk::Widget& context, std::vector<MediaItem> items) {
                return playlists::showAddToPlaylistSheet(context, *container, std::move(items), true);
              },
          .showAddOneToPlaylistSheet =
              [container](Gtk::Widget& context, MediaItem item) -> async::Task<void> {
                // A plain lambda, not a coroutine: the task keeps no reference to the closure.
                return showOne(context, *container, std::move(item));
              },
          .playlistErrorMessage = [](const l10n::AppLocalizations& texts,
                                     std::exception_ptr error) { return playlists::playlistErrorMessage(texts, error); },
      };
    },
    state::Lifetime::keepAlive);

async::Task<std::optional<int>> openAddToPlaylistForSelection(Gtk::Widget& context, state::ProviderContainer& container,
                                                              std::vector<MediaItem> items) {
  reportOpened(container, items);
  // The local copy keeps the called function alive while the sheet is awaited.
  const PlaylistSeams seams = container.read(playlistSeamsProvider);
  co_return co_await seams.showAddToPlaylistSheet(context, std::move(items));
}

async::Task<void> openAddToPlaylist(Gtk::Widget& context, state::ProviderContainer& container, MediaItem item) {
  // Copies the item, which is moved only afterwards.
  reportOpened(container, {item});
  const PlaylistSeams seams = container.read(playlistSeamsProvider);
  co_await seams.showAddOneToPlaylistSheet(context, std::move(item));
}

}  // namespace corvanta::library
